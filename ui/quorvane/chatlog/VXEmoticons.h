#pragma once

#include <QImage>
#include <QString>
#include <QStringView>

#include <bitset>
#include <utility>
#include <vector>

namespace chatlog {

// The emoticon table: the short codes users type (":)", "(ninja)"), matched exactly and
// case-sensitively, each with the address of its picture, "bundle://emoticon_default_32px-"
// and the picture's name and ".png". One process-wide table, made on first use.
class VXEmoticons final {
public:
    [[nodiscard]] static VXEmoticons& instance();

    // The picture address of a code, or an empty text when the text is no code. Asked for
    // every short word of every message, so it rejects most words by their first character
    // and finds the rest by a binary search.
    [[nodiscard]] QString imageURLForCode(QStringView code) const;
    // Whether any code begins with the character.
    [[nodiscard]] bool mayBeginCode(char16_t c) const {
        return c < asciiFirst_.size() ? asciiFirst_.test(c) : otherFirst_;
    }
    // Every code with its address, in the order the table is built.
    [[nodiscard]] const std::vector<std::pair<QString, QString>>& emoticonDictionary() const {
        return dictionary_;
    }
    void setEmoticonDictionary(std::vector<std::pair<QString, QString>> dictionary);
    // The codes whose pictures the picker shows, one per picture, in the picker's order.
    [[nodiscard]] static const std::vector<QString>& sortedEmoticons();

    // The shortest and longest code.
    static constexpr int kMinCodeLength = 2;
    static constexpr int kMaxCodeLength = 7;

private:
    VXEmoticons();
    void index();

    std::vector<std::pair<QString, QString>> dictionary_;
    // The dictionary's positions ordered by code; equal codes keep the dictionary's order, so
    // the first entry of a code wins as in the dictionary itself.
    std::vector<std::size_t> byCode_;
    // The first characters of the codes, for the ASCII ones; a code beginning with any other
    // character is looked up whatever the word's first character.
    std::bitset<128> asciiFirst_;
    bool otherFirst_ = false;
};

// One entry of the emoticon picker. Entries with the same picture are equal, so codes that
// share a picture make one entry.
class EmoticonModel final {
public:
    EmoticonModel(QString code, QString imageURL)
        : code_(std::move(code)), imageURL_(std::move(imageURL)) {}

    [[nodiscard]] const QString& code() const { return code_; }
    [[nodiscard]] const QString& imageURL() const { return imageURL_; }
    // The program's picture named by the address without "bundle://"; null when none.
    [[nodiscard]] QImage image() const;

    bool operator==(const EmoticonModel& other) const { return imageURL_ == other.imageURL_; }

    // One entry per code of sortedEmoticons, skipping any equal to one already made.
    [[nodiscard]] static std::vector<EmoticonModel> pickerEntries();
    // One entry per code, with its address in the dictionary; codes the dictionary lacks are
    // left out, and so are entries equal to one already made.
    [[nodiscard]] static std::vector<EmoticonModel>
    pickerEntries(const std::vector<QString>& sortedCodes,
                  const std::vector<std::pair<QString, QString>>& dictionary);

private:
    QString code_;
    QString imageURL_;
};

// The resource name of a "bundle://" address (the text after the scheme), or an empty text
// for any other address.
[[nodiscard]] QString bundleResourceName(const QString& url);

} // namespace chatlog
