#pragma once

#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

namespace ui {
class DomNode;
} // namespace ui

namespace chatlog {

// Turns the plain text of a chat message into nodes of the log page: web links, emoticon
// pictures, links to groups written in square brackets and line breaks; everything else
// becomes text nodes, so "<" and "&" show as themselves. Positions count UTF-16 code units.
class VXStyledTextParser final {
public:
    VXStyledTextParser() = default;

    bool parseLineBreaks = false;
    // Width and height of emoticon pictures in CSS pixels (truncated to an integer).
    double smileySize = 0;
    bool parseURLs = false;
    bool parseGroupNames = false;
    bool parseEmoticons = false;

    // Appends the nodes of the text to the element (which it does not empty first). Each
    // group link is an anchor with the attributes data-action "joinGroup" and data-link, the
    // link's number among the group links this parser has made; groupNames() holds their
    // names in that order.
    void parseText(const QString& text, ui::DomNode& element);
    // Appends to the HTML what the nodes of the text would write, without making them: how
    // the log renders messages. True when that is more than the text itself (a link, a
    // picture, a group link or a line break).
    bool parseText(const QString& text, QString& html);

    [[nodiscard]] const std::vector<QString>& groupNames() const { return groupNames_; }

    // The address a "bundle://" picture of the emoticon table is loaded from in the page.
    [[nodiscard]] static QString emoticonSource(const QString& imageURL);

private:
    template <class Writer>
    void parse(const QString& text, Writer& writer);

    std::vector<QString> groupNames_;
};

// The most of a message's payload the log shows, in bytes. Longer messages are cut there and
// marked, so that a message of many megabytes is rendered and put into the page as quickly
// as any other and no change of it holds the main thread.
inline constexpr std::size_t kMaxShownMessageBytes = 64 * 1024;

// The text of a message as the log shows it.
struct ShownMessageText {
    QString text;
    // The payload went on beyond what the text holds.
    bool cut = false;
};

// The payload up to its first NUL, decoded as UTF-8, or "<INVALID STRING>" when it is not
// UTF-8. Only the first maxBytes are read: beyond them the text is cut before the character
// the limit falls in, and what follows is neither decoded nor checked.
[[nodiscard]] ShownMessageText shownMessageText(std::string_view payload,
                                                std::size_t maxBytes = kMaxShownMessageBytes);

} // namespace chatlog
