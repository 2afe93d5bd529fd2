#include "support/json/JSONBlocks.h"
#include "support/json/DictionaryJSONReading.h"
#include "support/json/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace json::detail {
namespace {

// Sizes on both sides of the steps the blocks are kept in, and past the largest kept.
const std::size_t kSizes[] = {1, 15, 16, 17, 100, 511, 512, 513, 4096};

TEST(JSONBlocksTest, ResizingKeepsTheBytesThatFitBetweenAnySizes) {
    for (const std::size_t from : kSizes) {
        for (const std::size_t to : kSizes) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
            auto* block = static_cast<unsigned char*>(allocateBlock(from));
            for (std::size_t n = 0; n < from; ++n) {
                block[n] = static_cast<unsigned char>(n * 7 + 1);
            }
            auto* resized = static_cast<unsigned char*>(resizeBlock(block, from, to));
            for (std::size_t n = 0; n < std::min(from, to); ++n) {
                ASSERT_EQ(resized[n], static_cast<unsigned char>(n * 7 + 1)) << n;
            }
            // All of the new size is usable.
            std::memset(resized, 0xAB, to);
            freeBlock(resized, to);
        }
    }
}

TEST(JSONBlocksTest, BlocksGivenBackAreNotHandedOutTwice) {
    // More blocks of one size than are kept, given back and asked for again: each one
    // handed out is distinct from the others still held.
    std::vector<void*> held;
    for (int round = 0; round < 3; ++round) {
        for (int n = 0; n < 200; ++n) {
            held.push_back(allocateBlock(48));
            std::memset(held.back(), n, 48);
        }
        for (std::size_t n = 0; n < held.size(); n += 2) {
            freeBlock(held[n], 48);
            held[n] = nullptr;
        }
        std::erase(held, nullptr);
    }
    std::vector<void*> sorted = held;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (void* block : held) {
        freeBlock(block, 48);
    }
}

TEST(JSONBlocksTest, TreesOutliveTheThreadThatReadThemAndTheOtherWayRound) {
    const std::string text =
        R"({"results": [{"id": 1, "name": "a name longer than fifteen bytes", "tags": [1, 2]},
                        {"id": 2, "name": "another name past the inline size", "tags": []}]})";
    std::optional<JSONValue> fromThread;
    std::thread reader([&] {
        fromThread = dictionaryWithJSONString(text, nullptr);
        // Trees read and dropped here fill the thread's kept blocks before it ends.
        for (int n = 0; n < 10; ++n) {
            (void)dictionaryWithJSONString(text, nullptr);
        }
    });
    reader.join();
    ASSERT_TRUE(fromThread.has_value());
    const std::optional<JSONValue> here = dictionaryWithJSONString(text, nullptr);
    ASSERT_TRUE(here.has_value());
    EXPECT_EQ(*fromThread, *here);

    // A tree read here, let go of on a thread of its own.
    std::optional<JSONValue> moved = here;
    std::thread dropper([&] { moved.reset(); });
    dropper.join();
    fromThread.reset();
    EXPECT_EQ(dictionaryWithJSONString(text, nullptr), here);
}

} // namespace
} // namespace json::detail
