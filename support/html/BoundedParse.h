#pragma once

#include <gumbo.h>

#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <string_view>

// A parse of markup from another person whose cost cannot run past its limits, whatever the
// markup holds. The parser's own work has no bound (it rebuilds open formatting elements into
// every later block, for one), so the limits are held from outside it: every byte it allocates
// goes through us, and once it holds more than the limit, or its thread has spent more than the
// limit of processor time, the parse stops there and everything it made is released at once.
namespace html {

struct ParseLimits {
    // What the parser may hold at once: its tree, its buffers and their bookkeeping.
    std::size_t maxBytes = 64 * 1024 * 1024;
    // Processor time of the parsing thread: a busy machine slows the parse, not this.
    std::chrono::milliseconds maxTime{1000};
};

// What a parse built.
struct ParseShape {
    std::size_t elements = 0;
    // The deepest element, the fragment's top-level ones at depth 1.
    std::size_t depth = 0;
    // The most the parser held at once.
    std::size_t peakBytes = 0;
};

// The markup parsed as the content of a body element, as a browser reads markup put into one.
class BoundedParse final {
public:
    BoundedParse(std::string_view markup, const ParseLimits& limits);
    ~BoundedParse();
    BoundedParse(const BoundedParse&) = delete;
    BoundedParse& operator=(const BoundedParse&) = delete;

    // The fragment's root (an html element holding what was read); null when the parse
    // stopped at a limit.
    [[nodiscard]] const GumboNode* root() const { return root_; }
    [[nodiscard]] bool stopped() const { return stopped_; }
    // Elements and depth of the tree (none when stopped), and the most memory held.
    [[nodiscard]] ParseShape shape() const;

private:
    struct Block;
    static void* allocate(void* self, std::size_t size);
    static void deallocate(void* self, void* pointer);
    [[noreturn]] void stop();
    GumboOutput* parse(std::string_view markup);
    [[nodiscard]] std::chrono::nanoseconds threadTime() const;

    ParseLimits limits_;
    GumboOptions options_{};
    std::jmp_buf escape_{};
    Block* blocks_ = nullptr;
    std::size_t held_ = 0;
    std::size_t peak_ = 0;
    unsigned sinceClock_ = 0;
    std::chrono::nanoseconds started_{};
    bool stopped_ = false;
    GumboOutput* output_ = nullptr;
    const GumboNode* root_ = nullptr;
};

// The shape of the markup as an engine reads it in a body; none when reading it runs past the
// limits.
struct MarkupShape {
    bool complete = false;
    ParseShape shape;
};
[[nodiscard]] MarkupShape shapeOfMarkup(std::string_view markup, const ParseLimits& limits = {});

} // namespace html
