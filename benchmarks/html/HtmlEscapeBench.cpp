// Escaping a page's worth of chat text for HTML, against copying the same bytes: how much
// the escaper costs over touching the bytes at all. The two are sampled in turn, so that a
// busy machine slows both alike, and the medians are compared.

#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "support/html/HTMLEscaping.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qvbench::median;
using qvbench::secondsOf;

constexpr std::size_t kSize = 1 << 20;
const int kSamples = qvbench::FullOrQuick(41, 3);

// Chat lines as people type them: mostly plain words, some markup characters, accented
// letters, typographic punctuation, CJK and emoji.
std::string mixedText() {
    const char* const pieces[] = {
        "Hello there, how are you today? ",
        "Tom & Jerry <3 \"quotes\" and 'apostrophes' ",
        "caf\u00e9 na\u00efve r\u00e9sum\u00e9 ",
        "\u2014 \u201cfancy\u201d \u20ac5 \u2026 ",
        "\u4e2d\u6587\u6d88\u606f ",
        "\U0001F600\U0001F44D ",
        "see https://example.com/?a=1&b=2 ",
        "plain words keep coming in long runs without anything to escape at all. ",
    };
    std::string text;
    text.reserve(kSize + 128);
    for (std::size_t i = 0; text.size() < kSize; ++i) {
        text += pieces[(i * 7 + i / 3) % std::size(pieces)];
    }
    text.resize(kSize);
    // Never end inside a character.
    while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80 ||
           static_cast<unsigned char>(text.back()) >= 0xC0) {
        text.pop_back();
    }
    return text;
}

} // namespace

int main() {
    const std::string text = mixedText();
    std::string copy(text.size(), '\0');
    std::vector<double> escapeTimes;
    std::vector<double> copyTimes;
    std::size_t escapedSize = 0;
    const auto escape = [&] {
        std::string escaped = html::vx_stringByEscapingForHTML(text);
        escapedSize = escaped.size();
        benchmark::DoNotOptimize(escaped.data());
        benchmark::ClobberMemory();
    };
    const auto plainCopy = [&] {
        std::memcpy(copy.data(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    };
    escape(); // warm both up
    plainCopy();
    for (int i = 0; i < kSamples; ++i) {
        // Alternate which goes first, so that neither always finds the caches warm.
        if (i % 2 == 0) {
            escapeTimes.push_back(secondsOf(escape));
            copyTimes.push_back(secondsOf(plainCopy));
        } else {
            copyTimes.push_back(secondsOf(plainCopy));
            escapeTimes.push_back(secondsOf(escape));
        }
    }
    const double escapeSeconds = median(escapeTimes);
    const double copySeconds = median(copyTimes);
    const double mib = static_cast<double>(text.size()) / (1 << 20);
    std::printf("html escape: %8.3f ms  %8.1f MiB/s  (%zu bytes in, %zu out)\n",
                escapeSeconds * 1e3, mib / escapeSeconds, text.size(), escapedSize);
    std::printf("plain copy:  %8.3f ms  %8.1f MiB/s\n", copySeconds * 1e3, mib / copySeconds);
    // Throughput of the escaper as a share of the copy's.
    std::printf("ratio html_escape_vs_copy = %.4f (goal >= 0)\n",
                escapeSeconds > 0 ? copySeconds / escapeSeconds : 0.0);
    return 0;
}
