// Cleaning a peer's markup (the nesting pre-pass, the bounded parse, the allow-list, the
// styles, and reading the output again as the engine will) against the parser's bare parse of
// the same input: what the cleaner costs over reading the markup at all. Ordinary cards, and
// the shapes that make a bare parse build far more than the markup says. The two are sampled
// in turn, so that a busy machine slows both alike, and the medians are compared. A second
// ratio per shape shows that the cleaner's cost grows in step with the input: the time for a
// quarter of the input, four times over, against the time for all of it.

#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "support/html/PeerMarkup.h"

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qvbench::median;
using qvbench::secondsOf;

const int kSamples = qvbench::FullOrQuick(15, 3);

const html::PeerContentPlaces kPlaces{"quorvane-bundle", {"media.example.com"}};

// Repeats the piece after the head until the markup reaches the size.
std::string filled(const std::string& head, const std::string& piece, std::size_t size) {
    std::string markup = head;
    while (markup.size() + piece.size() <= size) {
        markup += piece;
    }
    return markup;
}

// A birthday card as a sender writes one: a style sheet, a table, pictures, a form.
std::string ordinaryCard(int number) {
    const std::string n = std::to_string(number);
    return "<style>.card" + n +
           "{color:#333;background:#fff url(\"https://media.example.com/bg.png\") no-repeat;"
           "border:1px solid #ccc;border-radius:6px;padding:8px 12px;font:bold 13px/1.4 "
           "\"Helvetica Neue\",Arial,sans-serif;box-shadow:0 2px 4px rgba(0,0,0,.3)}"
           ".card" +
           n + " td:nth-child(2n+1){text-align:center}@media (max-width:400px){.card" + n +
           "{padding:2px}}</style><div class=\"card" + n +
           "\" style=\"transform:rotate(-2deg) scale(1.1);margin:0 auto\"><h1>Happy birthday, "
           "<span class=nickname>Ann</span>!</h1><p class=x data-entry=" +
           n +
           ">Tom &amp; Jerry &lt;3 wish you a wonderful day.</p><img src=\"https://media."
           "example.com/cake.png\" width=64 height=64 alt=cake><table cellpadding=2><tr><td "
           "colspan=2 bgcolor=#eee><font color=red face=Arial>hi</font></td></tr><tr><td>one"
           "</td><td>two</td></tr></table><form action=/send><input name=n value=Ann><button>"
           "Send</button></form><p>Lots of love,<br>the gang</p></div>";
}

struct Shape {
    const char* name;
    std::string markup;
    double goal;
};

std::vector<Shape> shapes(std::size_t size) {
    std::string formatting = "<p>";
    for (int i = 0; i < 100; ++i) {
        formatting += "<b id=f" + std::to_string(i) + ">";
    }
    std::string cards = ordinaryCard(0);
    for (int i = 1; cards.size() + ordinaryCard(i).size() <= size; ++i) {
        cards += ordinaryCard(i);
    }
    std::string marquee;
    for (int i = 0; i < 60; ++i) {
        marquee += "<a><b id=m" + std::to_string(i) + "><marquee><a>";
    }
    // An item closed early by the engine where the marquee stood: every formatting element
    // rebuilt into every later block.
    std::string items = "<ul><li>";
    for (int i = 0; i < 28; ++i) {
        items += "<b id=m" + std::to_string(i) + ">";
    }
    items += "<marquee><li>";
    return {
        {"ordinary_cards", cards, 0.2},
        {"formatting_rebuilt", filled(formatting, "<div>x</div>", size), 0.5},
        {"self_closed_lists", filled("", "<ul/>", size), 1},
        {"stray_end_tags", filled("", "<span><div></span>", size), 1},
        {"nested_tables", filled("", "<table><tr><td>", size), 1},
        {"marquee_scopes", filled(marquee, "<p>x", size), 0.15},
        {"marquee_items", filled(items, "<div>x</div>", size), 0.2},
        {"escaped_text", std::string(size, '&'), 0.2},
    };
}

void bareParse(const std::string& markup) {
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* output = gumbo_parse_with_options(&options, markup.data(), markup.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&options, output);
}

void clean(const std::string& markup) {
    const html::CleanedMarkup cleaned = html::cleanPeerMarkup(markup, kPlaces);
    benchmark::DoNotOptimize(cleaned.body.data());
}

double cleanSeconds(const std::string& markup) {
    std::vector<double> times;
    for (int i = 0; i < kSamples; ++i) {
        times.push_back(secondsOf([&] { clean(markup); }));
    }
    return median(times);
}

} // namespace

int main() {
    // Small enough that the bare parse of the worst shapes ends in a reasonable time: it grows
    // with the square of the input, which is what the cleaner bounds.
    const std::size_t size = qvbench::FullOrQuick<std::size_t>(32 * 1024, 8 * 1024);
    for (const Shape& shape : shapes(size)) {
        std::vector<double> parseTimes;
        std::vector<double> cleanTimes;
        bareParse(shape.markup); // warm both up
        clean(shape.markup);
        for (int i = 0; i < kSamples; ++i) {
            // Alternate which goes first, so that neither always finds the caches warm.
            if (i % 2 == 0) {
                parseTimes.push_back(secondsOf([&] { bareParse(shape.markup); }));
                cleanTimes.push_back(secondsOf([&] { clean(shape.markup); }));
            } else {
                cleanTimes.push_back(secondsOf([&] { clean(shape.markup); }));
                parseTimes.push_back(secondsOf([&] { bareParse(shape.markup); }));
            }
        }
        const double parseSeconds = median(parseTimes);
        const double cleanerSeconds = median(cleanTimes);
        std::printf("%-20s %zu bytes: bare parse %9.3f ms, cleaner %9.3f ms\n", shape.name,
                    shape.markup.size(), parseSeconds * 1e3, cleanerSeconds * 1e3);
        std::printf("ratio cleaner_vs_parse_%s = %.4f (goal >= %g)\n", shape.name,
                    cleanerSeconds > 0 ? parseSeconds / cleanerSeconds : 0.0, shape.goal);
    }
    // The cleaner alone at the input bound, against four times a quarter of it.
    const std::size_t full = html::MarkupBounds{}.maxInputBytes;
    const std::vector<Shape> large = shapes(full);
    const std::vector<Shape> quarter = shapes(full / 4);
    for (std::size_t i = 0; i < large.size(); ++i) {
        const double whole = cleanSeconds(large[i].markup);
        const double part = cleanSeconds(quarter[i].markup);
        std::printf("%-20s cleaner at %zu bytes %9.3f ms, at %zu bytes %9.3f ms\n", large[i].name,
                    large[i].markup.size(), whole * 1e3, quarter[i].markup.size(), part * 1e3);
        std::printf("ratio cleaner_linear_%s = %.4f (goal >= 0.5)\n", large[i].name,
                    whole > 0 ? 4 * part / whole : 0.0);
    }
    return 0;
}
