// Taking the form tags out of a rich message's HTML: a fragment of deeply nested form tags
// ("<fo" k times, "<form>", "rm>" k times, the worst a sender can make) against a fragment of
// the same size as message packs make them (cards with a few fields). Both are one pass over
// the text, the nested one noting and resuming a tag at nearly every character; a pass per
// level of nesting would make the ratio fall below 1/10000.
// Samples alternate between the two; medians are compared.

#include "benchmarks/common/Quick.h"
#include "benchmarks/common/Timing.h"
#include "ui/quorvane/chatlog/RichMessageFragment.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using qvbench::median;
using qvbench::secondsOf;

constexpr qsizetype kSize = 1 << 20;
const int kSamples = qvbench::FullOrQuick(21, 3);

QString nestedFragment() {
    const qsizetype depth = kSize / 6;
    return QStringLiteral("<fo").repeated(depth) + QStringLiteral("<form>") +
           QStringLiteral("rm>").repeated(depth);
}

// Cards as message packs make them: text, styled boxes, a form with a few fields, a script.
QString cardFragment() {
    const QString card = QStringLiteral(
        "<div class=\"message-pack-entry\" data-entry=\"101\"><p class=\"title\" "
        "style=\"color:#c33\">Happy birthday!</p><form action=\"#\" onsubmit=\"return false\">"
        "<label>Name <input name=\"name\" value=\"\"></label><select name=\"colour\">"
        "<option>red</option><option>blue</option></select></form><img src=\"data:,\" "
        "alt=\"\"><script>MessagePack.fields=['name','colour'];</script></div>\n");
    QString text;
    while (text.size() < kSize) {
        text += card;
    }
    text.truncate(kSize);
    return text;
}

} // namespace

int main() {
    const QString nested = nestedFragment();
    const QString cards = cardFragment();
    std::vector<double> nestedTimes;
    std::vector<double> cardTimes;
    const auto removeNested = [&] {
        const QString shown = chatlog::withoutForms(nested);
        benchmark::DoNotOptimize(shown.constData());
    };
    const auto removeCards = [&] {
        const QString shown = chatlog::withoutForms(cards);
        benchmark::DoNotOptimize(shown.constData());
    };
    removeNested(); // warm both up
    removeCards();
    for (int i = 0; i < kSamples; ++i) {
        if (i % 2 == 0) {
            nestedTimes.push_back(secondsOf(removeNested));
            cardTimes.push_back(secondsOf(removeCards));
        } else {
            cardTimes.push_back(secondsOf(removeCards));
            nestedTimes.push_back(secondsOf(removeNested));
        }
    }
    const double nestedSeconds = median(nestedTimes);
    const double cardSeconds = median(cardTimes);
    std::printf("forms out of 1 Mi characters, nested: %8.3f ms\n", nestedSeconds * 1e3);
    std::printf("forms out of 1 Mi characters, cards:  %8.3f ms\n", cardSeconds * 1e3);
    std::printf("ratio rich_forms_nested_vs_cards = %.4f (goal >= 0.3)\n",
                nestedSeconds > 0 ? cardSeconds / nestedSeconds : 0.0);
    return 0;
}
