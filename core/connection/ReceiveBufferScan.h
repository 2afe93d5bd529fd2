#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fwk {

// The marks of a text's first line, as offsets into the text.
struct LineMarks {
    static constexpr std::size_t npos = std::string_view::npos;
    std::size_t end = npos;     // the line feed; npos when the text holds none
    std::size_t colon = npos;   // the first ':' before the line feed
    std::size_t firstCr = npos; // the first carriage return before the line feed
    std::size_t lastCr = npos;  // the last carriage return before the line feed
};

namespace detail {

// Notes the marks among one group of bytes, given as bit masks (bit n for byte n of the
// group) of the bytes before the line feed.
inline void MarkGroup(LineMarks& line, std::size_t at, unsigned colons, unsigned crs) {
    if (colons != 0 && line.colon == LineMarks::npos) {
        line.colon = at + static_cast<std::size_t>(__builtin_ctz(colons));
    }
    if (crs != 0) {
        if (line.firstCr == LineMarks::npos) {
            line.firstCr = at + static_cast<std::size_t>(__builtin_ctz(crs));
        }
        line.lastCr = at + static_cast<std::size_t>(31 - __builtin_clz(crs));
    }
}

} // namespace detail

// Finds the first line feed of the text and the colons and carriage returns before it in one
// pass; header lines are short, so this runs inline in the reader's loop.
inline LineMarks ScanFirstLine(const char* text, std::size_t size) {
    LineMarks line;
#if defined(__SSE2__)
    // Sixteen bytes at a time: three comparisons give the line feeds, carriage returns and
    // colons of a group at once.
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i colon = _mm_set1_epi8(':');
    for (std::size_t at = 0; at < size; at += 16) {
        __m128i bytes;
        unsigned valid = 0xffff;
        if (size - at >= 16) {
            bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        } else {
            // The last few bytes, copied so that nothing past the text is read.
            alignas(16) char tail[16] = {};
            std::memcpy(tail, text + at, size - at);
            bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(tail));
            valid = (1u << (size - at)) - 1;
        }
        const auto mask = [&bytes, valid](__m128i of) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, of))) & valid;
        };
        const unsigned lfs = mask(lf);
        if (lfs != 0) {
            const auto stop = static_cast<unsigned>(__builtin_ctz(lfs));
            const unsigned before = (1u << stop) - 1;
            detail::MarkGroup(line, at, mask(colon) & before, mask(cr) & before);
            line.end = at + stop;
            return line;
        }
        detail::MarkGroup(line, at, mask(colon), mask(cr));
    }
#else
    for (std::size_t at = 0; at < size; ++at) {
        switch (text[at]) {
        case '\n':
            line.end = at;
            return line;
        case '\r':
            detail::MarkGroup(line, at, 0, 1);
            break;
        case ':':
            detail::MarkGroup(line, at, 1, 0);
            break;
        default:
            break;
        }
    }
#endif
    return line;
}

// Line feeds, carriage returns and colons among the first 64 bytes of a text, as bit masks
// (bit n for byte n): a reader takes the lines of a header block from three words instead of
// scanning each line on its own.
struct BlockMarks {
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t colon = 0;
};

inline BlockMarks MarkBlock(const char* text, std::size_t size) {
    BlockMarks marks;
    alignas(16) char tail[64];
    if (size < 64) {
        // Copied so that nothing past the text is read; the zeros match nothing.
        std::memset(tail, 0, sizeof tail);
        std::memcpy(tail, text, size);
        text = tail;
    }
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i colon = _mm_set1_epi8(':');
    for (unsigned at = 0; at < 64; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        const auto mask = [&bytes](__m128i of) {
            return static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, of))));
        };
        marks.lf |= mask(lf) << at;
        marks.cr |= mask(cr) << at;
        marks.colon |= mask(colon) << at;
    }
#else
    for (unsigned at = 0; at < 64; ++at) {
        const std::uint64_t bit = std::uint64_t{1} << at;
        marks.lf |= text[at] == '\n' ? bit : 0;
        marks.cr |= text[at] == '\r' ? bit : 0;
        marks.colon |= text[at] == ':' ? bit : 0;
    }
#endif
    return marks;
}

} // namespace fwk
