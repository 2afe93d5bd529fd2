#pragma once

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace ui {

// A small document tree that our web pages are built from: elements with attributes and
// children, and text nodes. Text and attribute values are only ever written out escaped, so
// text from the wire shows as itself and never becomes markup. Children are held by pointer,
// so a node's address stays valid while its parent keeps it.
class DomNode final {
public:
    [[nodiscard]] static DomNode element(const QString& tag);
    [[nodiscard]] static DomNode text(const QString& text);
    // Markup of our own written out as it stands: never text from the wire.
    [[nodiscard]] static DomNode trustedHTML(const QString& markup);

    DomNode(const DomNode& other);
    DomNode& operator=(const DomNode& other);
    DomNode(DomNode&&) noexcept = default;
    DomNode& operator=(DomNode&&) noexcept = default;
    ~DomNode() = default;

    [[nodiscard]] bool isText() const { return isText_; }
    [[nodiscard]] bool isTrustedHTML() const { return isTrustedHTML_; }
    // Lower-case tag name; empty for a text node.
    [[nodiscard]] const QString& tag() const { return tag_; }
    // The text of a text node.
    [[nodiscard]] const QString& data() const { return text_; }

    // Attribute names are ours, letters, digits and "-" only; any other name is ignored.
    void setAttribute(const QString& name, const QString& value);
    void removeAttribute(const QString& name);
    [[nodiscard]] QString attribute(const QString& name) const;
    [[nodiscard]] bool hasAttribute(const QString& name) const;
    [[nodiscard]] const std::vector<std::pair<QString, QString>>& attributes() const {
        return attributes_;
    }
    void setClassName(const QString& value) { setAttribute(QStringLiteral("class"), value); }
    [[nodiscard]] QString className() const { return attribute(QStringLiteral("class")); }
    // Whether the class list holds the name.
    [[nodiscard]] bool hasClass(const QString& name) const;

    // Appends a child and returns it where it now lives.
    DomNode& appendChild(DomNode child);
    // Replaces every child by one text node (none for an empty text).
    void setInnerText(const QString& text);
    void removeAllChildren();
    [[nodiscard]] std::size_t childCount() const { return children_.size(); }
    [[nodiscard]] DomNode& child(std::size_t index) { return *children_[index]; }
    [[nodiscard]] const DomNode& child(std::size_t index) const { return *children_[index]; }

    // The text of every text node below, in document order.
    [[nodiscard]] QString innerText() const;
    // The first element below this one (itself not included), in document order, whose class
    // list holds the name, or whose tag is the name; null when none.
    [[nodiscard]] DomNode* firstElementWithClass(const QString& name);
    [[nodiscard]] const DomNode* firstElementWithClass(const QString& name) const;
    [[nodiscard]] DomNode* firstElementWithTag(const QString& tag);
    [[nodiscard]] const DomNode* firstElementWithTag(const QString& tag) const;

    // The node as HTML, and its children as HTML.
    [[nodiscard]] QString outerHTML() const;
    [[nodiscard]] QString innerHTML() const;

private:
    DomNode() = default;
    void writeHTML(QString& out) const;

    bool isText_ = false;
    bool isTrustedHTML_ = false;
    QString tag_;
    QString text_;
    std::vector<std::pair<QString, QString>> attributes_;
    std::vector<std::unique_ptr<DomNode>> children_;
};

// Text escaped for HTML text and attribute values.
[[nodiscard]] QString escapeHTML(const QString& text);

} // namespace ui
