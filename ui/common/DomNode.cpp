/*
 * Keeps a small tree of HTML nodes that can be built, searched by class or tag, and written out as
 * markup. A node is an element, a text, or ready markup; the last two are both leaves marked by
 * isText_ and differ in whether writeHTML escapes them. Tags and attribute names are lower-cased
 * when stored, so lookups compare exactly. Each parent owns its children on the heap, so a
 * reference to a child outlives further appends but not the child's removal.
 */
#include "ui/common/DomNode.h"

#include "support/html/HTMLEscaping.h"

#include <QStringList>

#include <algorithm>

namespace ui {

namespace {

// Names are written out unescaped, so only ASCII letters, digits and hyphens pass: data-id is
// accepted, while a name with a space, quote or colon is not.
bool isAttributeName(const QString& name) {
    if (name.isEmpty()) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-';
    });
}

// Elements that have no end tag.
bool isVoidElement(const QString& tag) {
    return tag == u"img" || tag == u"br" || tag == u"hr" || tag == u"input" || tag == u"link" ||
           tag == u"meta";
}

} // namespace

QString escapeHTML(const QString& text) {
    // The helper works on bytes, hence the way through UTF-8 and back. writeHTML uses the result
    // between double quotes as well, so double quotes must be escaped too.
    const QByteArray utf8 = text.toUtf8();
    const std::string escaped =
        html::vx_stringByEscapingForHTML(std::string_view(utf8.constData(), utf8.size()));
    return QString::fromUtf8(escaped.data(), static_cast<qsizetype>(escaped.size()));
}

DomNode DomNode::element(const QString& tag) {
    DomNode node;
    // Lower case is what isVoidElement and the tag search compare with. Apart from that the tag is
    // written out as given.
    node.tag_ = tag.toLower();
    return node;
}

DomNode DomNode::text(const QString& text) {
    DomNode node;
    node.isText_ = true;
    // Stored unescaped; escaping happens on writing, so innerText gives the original back.
    node.text_ = text;
    return node;
}

DomNode DomNode::trustedHTML(const QString& markup) {
    DomNode node;
    // Counts as text, so it takes no attributes and searches pass it by. The markup is not parsed:
    // elements inside it cannot be found, and the caller answers for its escaping.
    node.isText_ = true;
    node.isTrustedHTML_ = true;
    node.text_ = markup;
    return node;
}

DomNode::DomNode(const DomNode& other)
    : isText_(other.isText_), isTrustedHTML_(other.isTrustedHTML_), tag_(other.tag_),
      text_(other.text_), attributes_(other.attributes_) {
    children_.reserve(other.children_.size());
    for (const auto& child : other.children_) {
        // Copies the whole subtree, as each child's copy runs this constructor again.
        children_.push_back(std::make_unique<DomNode>(*child));
    }
}

DomNode& DomNode::operator=(const DomNode& other) {
    if (this != &other) {
        // Copying first lets a node be assigned from its own descendant, which would otherwise
        // vanish with the old children. The next line must reach the move assignment; with the
        // copy assignment alone it would call itself endlessly.
        DomNode copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void DomNode::setAttribute(const QString& name, const QString& value) {
    // Text nodes and unfit names are ignored silently.
    if (isText_ || !isAttributeName(name)) {
        return;
    }
    const QString key = name.toLower();
    for (auto& [existing, existingValue] : attributes_) {
        if (existing == key) {
            // A name is held once and keeps its first place: setting Data-ID after data-id
            // replaces the value.
            existingValue = value;
            return;
        }
    }
    attributes_.emplace_back(key, value);
}

void DomNode::removeAttribute(const QString& name) {
    const QString key = name.toLower();
    std::erase_if(attributes_, [&](const auto& entry) { return entry.first == key; });
}

QString DomNode::attribute(const QString& name) const {
    const QString key = name.toLower();
    for (const auto& [existing, value] : attributes_) {
        if (existing == key) {
            return value;
        }
    }
    // An absent attribute and an empty one look alike here; hasAttribute tells them apart.
    return {};
}

bool DomNode::hasAttribute(const QString& name) const {
    const QString key = name.toLower();
    return std::any_of(attributes_.begin(), attributes_.end(),
                       [&](const auto& entry) { return entry.first == key; });
}

bool DomNode::hasClass(const QString& name) const {
    // Whole names are compared, with case: "row selected" has the class "selected" but not
    // "select" or "Row".
    const QStringList classes = className().split(u' ', Qt::SkipEmptyParts);
    return classes.contains(name);
}

DomNode& DomNode::appendChild(DomNode child) {
    // Meant for elements that have an end tag; writeHTML leaves out the children of the others.
    children_.push_back(std::make_unique<DomNode>(std::move(child)));
    return *children_.back();
}

void DomNode::setInnerText(const QString& text) {
    // References to earlier children end here. An empty text leaves the node without children.
    children_.clear();
    if (!text.isEmpty()) {
        appendChild(DomNode::text(text));
    }
}

void DomNode::removeAllChildren() {
    children_.clear();
}

QString DomNode::innerText() const {
    // Ready markup adds nothing, as its text is unknown without parsing: the texts "a" and "c"
    // around such a node give "ac".
    if (isTrustedHTML_) {
        return {};
    }
    if (isText_) {
        return text_;
    }
    QString out;
    for (const auto& child : children_) {
        out += child->innerText();
    }
    return out;
}

// Searches depth first in document order: a child is tested before its descendants, and those
// before the next sibling. The node itself is not tested.
DomNode* DomNode::firstElementWithClass(const QString& name) {
    for (auto& child : children_) {
        if (child->isText_) {
            continue;
        }
        if (child->hasClass(name)) {
            return child.get();
        }
        if (DomNode* found = child->firstElementWithClass(name)) {
            return found;
        }
    }
    return nullptr;
}

const DomNode* DomNode::firstElementWithClass(const QString& name) const {
    // Casting const away is sound because the search changes nothing, and the result is const
    // again.
    return const_cast<DomNode*>(this)->firstElementWithClass(name);
}

DomNode* DomNode::firstElementWithTag(const QString& tag) {
    // Same walk as the class search, with the wanted tag brought to the stored case first.
    const QString wanted = tag.toLower();
    for (auto& child : children_) {
        if (child->isText_) {
            continue;
        }
        if (child->tag_ == wanted) {
            return child.get();
        }
        if (DomNode* found = child->firstElementWithTag(wanted)) {
            return found;
        }
    }
    return nullptr;
}

const DomNode* DomNode::firstElementWithTag(const QString& tag) const {
    return const_cast<DomNode*>(this)->firstElementWithTag(tag);
}

QString DomNode::outerHTML() const {
    QString out;
    writeHTML(out);
    return out;
}

QString DomNode::innerHTML() const {
    QString out;
    for (const auto& child : children_) {
        child->writeHTML(out);
    }
    return out;
}

// Appends to one string through the whole recursion instead of joining a string per node.
void DomNode::writeHTML(QString& out) const {
    if (isText_) {
        out += isTrustedHTML_ ? text_ : escapeHTML(text_);
        return;
    }
    out += u'<';
    out += tag_;
    for (const auto& [name, value] : attributes_) {
        out += u' ';
        out += name;
        out += QStringLiteral("=\"");
        out += escapeHTML(value);
        out += u'"';
    }
    out += u'>';
    // Returns before the children, so any that were appended to such an element are not written.
    if (isVoidElement(tag_)) {
        return;
    }
    for (const auto& child : children_) {
        child->writeHTML(out);
    }
    out += QStringLiteral("</");
    out += tag_;
    out += u'>';
}

} // namespace ui
