/*
 * Gives each chat row its number and its element, and builds the two rows with fixed content, the
 * older-history button and the download notice. The element is made when DOMElement is first
 * called rather than in the constructor, because buildElement is virtual and has to reach the
 * derived class. Later changes go through elementChanged, which lets the row prepare what its
 * element refers to before the view is told.
 */
#include "ui/quorvane/chatlog/ChatLogItem.h"

#include "platform/web/BundleScheme.h"
#include "ui/quorvane/chatlog/ChatLogView.h"

namespace chatlog {

namespace {

// The increment comes first, so the first item gets 1 and the second 2. The counter has no lock
// and relies on the main-thread rule.
ItemId nextItemId() {
    static ItemId next = 0;
    return ++next;
}

} // namespace

ChatLogItem::ChatLogItem(ChatLogView& chatLogView) : view_(chatLogView), id_(nextItemId()) {}

ChatLogItem::~ChatLogItem() = default;

ui::DomNode& ChatLogItem::DOMElement() {
    if (!element_) {
        // Stored before buildElement runs, so a buildElement that calls DOMElement again gets this
        // same element instead of starting a second build.
        element_.emplace(ui::DomNode::element(QStringLiteral("div")));
        element_->setAttribute(QStringLiteral("ChatLogItem"), QString::number(id_));
        buildElement(*element_);
    }
    return *element_;
}

void ChatLogItem::elementChanged() {
    prepareElement();
    view_.itemChanged(*this);
}

void ChatLogItem_HistoryButton::buildElement(ui::DomNode& element) {
    element.setAttribute(QStringLiteral("id"), QStringLiteral("oldermessages"));
    ui::DomNode& link = element.appendChild(ui::DomNode::element(QStringLiteral("a")));
    link.setAttribute(QStringLiteral("href"), QStringLiteral("#"));
    link.setAttribute(QStringLiteral("data-action"), QStringLiteral("historyButtonClicked"));
    link.setInnerText(QString(QChar(0x25B2)));
}

void ChatLogItem_HistoryPlaceholder::buildElement(ui::DomNode& element) {
    element.setAttribute(QStringLiteral("id"), QStringLiteral("loading"));
    element.setClassName(QStringLiteral("loading"));
    ui::DomNode& box = element.appendChild(ui::DomNode::element(QStringLiteral("div")));
    box.setClassName(QStringLiteral("message system"));
    box.appendChild(ui::DomNode::text(QStringLiteral("\t")));
    ui::DomNode& picture = box.appendChild(ui::DomNode::element(QStringLiteral("img")));
    // Our own animation, from the program's resources.
    picture.setAttribute(QStringLiteral("src"),
                         web::bundleURL(QStringLiteral("chatlog/loadingAnimation.svg")));
    box.appendChild(ui::DomNode::text(QStringLiteral("\t")));
    box.appendChild(ui::DomNode::element(QStringLiteral("span")))
        .setInnerText(QStringLiteral("Downloading History..."));
}

} // namespace chatlog
