#pragma once

#include <QString>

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

    [[nodiscard]] const std::vector<QString>& groupNames() const { return groupNames_; }

    // The address a "bundle://" picture of the emoticon table is loaded from in the page.
    [[nodiscard]] static QString emoticonSource(const QString& imageURL);

private:
    std::vector<QString> groupNames_;
};

} // namespace chatlog
