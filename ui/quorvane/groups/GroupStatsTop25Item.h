#pragma once

#include "support/json/JSONDictionary.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace groups {

// One member of a group's statistics with its rank: the member object of the statistics
// reply and the name to show for the member.
class GroupStatsTop25Item {
public:
    // The name the client knows for a contact id (nickname, else user name); empty when the
    // contact is unknown or has no name.
    using ContactNameLookup = std::function<QString(std::int64_t contactId)>;

    // The name is the contact's when the client knows one, else the member object's
    // "nickname".
    GroupStatsTop25Item(const json::JSONDictionary& statDictionary, int rank,
                        const ContactNameLookup& lookup);

    [[nodiscard]] int rank() const { return rank_; }
    [[nodiscard]] std::int64_t contactId() const { return contactId_; }
    [[nodiscard]] const QString& contactName() const { return contactName_; }
    [[nodiscard]] const json::JSONDictionary& statDictionary() const { return statDictionary_; }
    [[nodiscard]] QString randomQuote() const;
    [[nodiscard]] std::int64_t lineCount() const;
    [[nodiscard]] std::int64_t textLines() const;
    [[nodiscard]] std::int64_t wordCount() const;
    // Words per text message; 0 without text messages.
    [[nodiscard]] float wordsPerLine() const;

    // "rank. name (messages)", as a runner-up is captioned.
    [[nodiscard]] QString runnerUpCaption() const;

private:
    json::JSONDictionary statDictionary_;
    int rank_;
    std::int64_t contactId_;
    QString contactName_;
};

} // namespace groups
