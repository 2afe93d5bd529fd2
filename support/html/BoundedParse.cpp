/*
 * Runs the gumbo parser with this object as its allocator, so that memory and processor time can
 * be checked whenever the parser asks for memory. The constructor does the whole parse; a request
 * past a limit calls stop(), which jumps back into parse() and leaves the object without a root.
 * The blocks hang in a list from blocks_, from which the destructor frees what the parser did not.
 * shape() walks the finished tree.
 */
#include "support/html/BoundedParse.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace html {

// Each allocation carries a header that links it to the others, so that a parse stopped in the
// middle can release all it made without the parser's help.
struct alignas(std::max_align_t) BoundedParse::Block {
    Block* previous = nullptr;
    Block* next = nullptr;
    std::size_t size = 0;
};

namespace {

// How many allocations pass between two looks at the clock: reading it costs more than most
// allocations, and the parser allocates for every tag it reads.
constexpr unsigned kAllocationsPerClockReading = 64;

} // namespace

BoundedParse::BoundedParse(std::string_view markup, const ParseLimits& limits) : limits_(limits) {
    options_ = kGumboDefaultOptions;
    options_.allocator = &BoundedParse::allocate;
    options_.deallocator = &BoundedParse::deallocate;
    options_.userdata = this;
    options_.max_errors = 0;
    options_.fragment_context = GUMBO_TAG_BODY;
    options_.fragment_namespace = GUMBO_NAMESPACE_HTML;
    // Read before the parse starts, since allocate() measures the time spent against it.
    started_ = threadTime();
    output_ = parse(markup);
    if (output_ != nullptr && output_->root != nullptr &&
        output_->root->type == GUMBO_NODE_ELEMENT) {
        root_ = output_->root;
    }
}

BoundedParse::~BoundedParse() {
    // A normal parse gives its blocks back here, each unlinking itself. After a stop there is no
    // output to destroy, and the loop below frees the whole list.
    if (output_ != nullptr) {
        gumbo_destroy_output(&options_, output_);
    }
    while (blocks_ != nullptr) {
        Block* next = blocks_->next;
        std::free(blocks_);
        blocks_ = next;
    }
}

// No object with a destructor lives in this frame: a stop comes back here by a long jump over
// the parser's own frames, which are C.
GumboOutput* BoundedParse::parse(std::string_view markup) {
    if (setjmp(escape_) != 0) {
        return nullptr;
    }
    return gumbo_parse_with_options(&options_, markup.data(), markup.size());
}

// The jump needs the frame of parse() to be still on the stack, so this may be called only from
// within the parser's run.
void BoundedParse::stop() {
    stopped_ = true;
    std::longjmp(escape_, 1);
}

std::chrono::nanoseconds BoundedParse::threadTime() const {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) {
        return {};
    }
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void* BoundedParse::allocate(void* self, std::size_t size) {
    auto& parse = *static_cast<BoundedParse*>(self);
    const std::size_t cost = size + sizeof(Block);
    // The size is compared alone first because the sum can wrap: a size of SIZE_MAX would make the
    // cost sizeof(Block) - 1 and pass the second test.
    if (size > parse.limits_.maxBytes || parse.held_ + cost > parse.limits_.maxBytes) {
        parse.stop();
    }
    if (++parse.sinceClock_ >= kAllocationsPerClockReading) {
        parse.sinceClock_ = 0;
        if (parse.threadTime() - parse.started_ > parse.limits_.maxTime) {
            parse.stop();
        }
    }
    void* raw = std::malloc(cost);
    if (raw == nullptr) {
        parse.stop();
    }
    auto* block = new (raw) Block{nullptr, parse.blocks_, size};
    if (parse.blocks_ != nullptr) {
        parse.blocks_->previous = block;
    }
    parse.blocks_ = block;
    parse.held_ += cost;
    parse.peak_ = std::max(parse.peak_, parse.held_);
    // The parser gets the memory just behind the header. The header's alignment makes its size a
    // multiple of the strictest one, so this address is aligned for any ordinary type.
    return block + 1;
}

void BoundedParse::deallocate(void* self, void* pointer) {
    if (pointer == nullptr) {
        return;
    }
    auto& parse = *static_cast<BoundedParse*>(self);
    Block* block = static_cast<Block*>(pointer) - 1;
    if (block->previous != nullptr) {
        block->previous->next = block->next;
    } else {
        parse.blocks_ = block->next;
    }
    if (block->next != nullptr) {
        block->next->previous = block->previous;
    }
    // Must take off exactly what allocate() added, header included, or the limit would drift.
    parse.held_ -= block->size + sizeof(Block);
    std::free(block);
}

ParseShape BoundedParse::shape() const {
    ParseShape shape;
    shape.peakBytes = peak_;
    if (root_ == nullptr) {
        return shape;
    }
    struct Entry {
        const GumboNode* node;
        std::size_t depth;
    };
    // A stack of its own instead of recursion, so deeply nested markup cannot use up the call
    // stack. The root has depth 0 and is not counted: "<p><b>x</b></p>" gives 2 elements and depth
    // 2.
    std::vector<Entry> stack{{root_, 0}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        // Children are read from the element member of a union, which other node types, such as
        // text, do not fill.
        if (entry.node->type != GUMBO_NODE_ELEMENT && entry.node->type != GUMBO_NODE_TEMPLATE) {
            continue;
        }
        if (entry.depth > 0) {
            ++shape.elements;
            shape.depth = std::max(shape.depth, entry.depth);
        }
        const GumboVector& children = entry.node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i) {
            stack.push_back({static_cast<const GumboNode*>(children.data[i]), entry.depth + 1});
        }
    }
    return shape;
}

MarkupShape shapeOfMarkup(std::string_view markup, const ParseLimits& limits) {
    const BoundedParse parse(markup, limits);
    MarkupShape shape;
    shape.complete = !parse.stopped() && parse.root() != nullptr;
    shape.shape = parse.shape();
    return shape;
}

} // namespace html
