/*
 * Wraps one member object of the statistics reply. The constructor settles the name and contact id
 * once, while the counts and the quote are read from the item's own copy of the object at each
 * call.
 */
#include "ui/quorvane/groups/GroupStatsTop25Item.h"

#include "ui/common/JSONMembers.h"

namespace groups {

namespace jm = ui::jsonmembers;

GroupStatsTop25Item::GroupStatsTop25Item(const json::JSONDictionary& statDictionary, int rank,
                                         const ContactNameLookup& lookup)
    : statDictionary_(statDictionary), rank_(rank),
      contactId_(jm::integer(statDictionary, "subId")) {
    // An empty lookup is allowed; calling an empty std::function would throw.
    if (lookup) {
        contactName_ = lookup(contactId_);
    }
    if (contactName_.isEmpty()) {
        contactName_ = jm::text(statDictionary_, "nickname");
    }
}

QString GroupStatsTop25Item::randomQuote() const {
    return jm::text(statDictionary_, "randomQuote");
}

std::int64_t GroupStatsTop25Item::lineCount() const {
    return jm::integer(statDictionary_, "lineCount");
}

std::int64_t GroupStatsTop25Item::textLines() const {
    return jm::integer(statDictionary_, "textCount");
}

std::int64_t GroupStatsTop25Item::wordCount() const {
    return jm::integer(statDictionary_, "wordCount");
}

float GroupStatsTop25Item::wordsPerLine() const {
    // Divides by the text messages, not by lineCount: 30 words in 12 text messages give 2.5.
    const std::int64_t lines = textLines();
    return lines == 0 ? 0.0F : static_cast<float>(wordCount()) / static_cast<float>(lines);
}

QString GroupStatsTop25Item::runnerUpCaption() const {
    return QStringLiteral("%1. %2 (%3)")
        .arg(QString::number(rank_), contactName_, QString::number(lineCount()));
}

} // namespace groups
