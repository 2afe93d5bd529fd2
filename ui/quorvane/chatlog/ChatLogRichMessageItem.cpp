#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"

#include "core/api/Message.h"
#include "platform/web/BundleScheme.h"
#include "ui/common/DomNode.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/RichMessageFragment.h"

namespace chatlog {

namespace {

void showPicture(ui::DomNode* area, const QString& source) {
    if (area == nullptr) {
        return;
    }
    area->removeAllChildren();
    area->appendChild(ui::DomNode::element(QStringLiteral("img")))
        .setAttribute(QStringLiteral("src"), source);
}

} // namespace

QString ChatLogItem_RichMessage::fragment() const {
    return richMessageFragment(richMessageHTMLPart(payload(), hMessage()->imageLength()));
}

void ChatLogItem_RichMessage::update() {
    DOMElement();
    const VX_MESSAGEDATA& record = mdCache();
    bool runScripts = false;
    if (record.isFailed || !record.isComplete) {
        if (!bubbleElement()->hasClass(QStringLiteral("std"))) {
            buildStandardBubble();
        }
        showPicture(messageElement(),
                    web::bundleURL(record.isFailed
                                       ? QStringLiteral("chatlog/warning.svg")
                                       : QStringLiteral("chatlog/loadingAnimation.svg")));
    } else {
        ui::DomNode& bubble = *bubbleElement();
        bubble.removeAllChildren();
        bubble.setClassName(QStringLiteral("richmessage"));
        bubble.appendChild(ui::DomNode::trustedHTML(fragment()));
        // The name, time and badges are built here and moved by the page into the fragment's
        // own elements of those classes; the holder goes once they are moved.
        ui::DomNode& fields = bubble.appendChild(ui::DomNode::element(QStringLiteral("div")));
        fields.setClassName(QStringLiteral("richfields"));
        fields.setAttribute(QStringLiteral("hidden"), QString());
        ui::DomNode& nickname = fields.appendChild(ui::DomNode::element(QStringLiteral("strong")));
        nickname.setClassName(QStringLiteral("nickname"));
        ui::DomNode& timestamp = fields.appendChild(ui::DomNode::element(QStringLiteral("span")));
        timestamp.setClassName(QStringLiteral("timestamp"));
        ui::DomNode& flags = fields.appendChild(ui::DomNode::element(QStringLiteral("span")));
        flags.setClassName(QStringLiteral("flags"));
        setBubbleParts(&nickname, &timestamp, &flags, nullptr);
        runScripts = true;
    }
    refreshBubble();
    elementChanged();
    if (runScripts) {
        chatLogView().runScriptsOfRow(*this);
    }
}

} // namespace chatlog
