#include "ui/quorvane/chatlog/ChatLogRichMessageItem.h"

#include "core/api/Contactable.h"
#include "core/api/Message.h"
#include "platform/web/BundleScheme.h"
#include "ui/common/DomNode.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/chatlog/ChatLogEnvironment.h"
#include "ui/quorvane/chatlog/ChatLogView.h"
#include "ui/quorvane/chatlog/RichMessageFragment.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"
#include "ui/quorvane/peercontent/PeerContentRoom.h"

#include <QCoreApplication>
#include <QThread>

#include <deque>

namespace chatlog {

namespace {

// The kind a rich message's mark is made with (WithheldMessages::keyOf).
constexpr char kRichMessageKind[] = "image/jpeghtml";
// The most of a rich message's text that a log showing them as text puts in a bubble.
constexpr qsizetype kMaxTextLength = 4000;

QByteArray senderOf(Q::Message* message) {
    return message->sender() != nullptr ? QByteArray::number(message->sender()->id) : QByteArray();
}

std::int64_t serverTimeOf(Q::Message* message) {
    return message->serverTime.Seconds() * 1000000 + message->serverTime.Microseconds();
}

void showPicture(ui::DomNode* area, const QString& source) {
    if (area == nullptr) {
        return;
    }
    area->removeAllChildren();
    area->appendChild(ui::DomNode::element(QStringLiteral("img")))
        .setAttribute(QStringLiteral("src"), source);
}

// Cleanings wait here, holding nothing of their message, until one of the few that run at once
// ends: each running one holds a copy of its markup and then its cleaned content, so a chat of
// many cards arriving at once costs no more than those few. A document a frame near the view
// asked for goes before the cards still arriving. Main thread only.
class CleaningLine final {
public:
    // Ends a running cleaning when it goes: answered, or dropped unanswered.
    class Ticket final {
    public:
        explicit Ticket(CleaningLine& line) : line_(line) {}
        ~Ticket() {
            // A queue dropped on its own thread at exit ends nothing here.
            if (QCoreApplication::instance() == nullptr ||
                QThread::currentThread() == QCoreApplication::instance()->thread()) {
                line_.finished();
            }
        }
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        CleaningLine& line_;
    };
    // Starts a cleaning with the ticket it hands to its answer; false when nothing was
    // started (its row went or wants another one now).
    using Start = std::function<bool(std::shared_ptr<Ticket>)>;

    static CleaningLine& shared() {
        static CleaningLine line;
        return line;
    }

    void add(Start start, bool asked) {
        if (asked) {
            waiting_.push_front(std::move(start));
        } else {
            waiting_.push_back(std::move(start));
        }
        startSome();
    }

private:
    static constexpr int kAtOnce = 2;

    void finished() {
        --running_;
        startSome();
    }

    void startSome() {
        // A cleaning that answers at once ends inside its start: the loop goes on from here.
        if (starting_) {
            return;
        }
        starting_ = true;
        while (running_ < kAtOnce && !waiting_.empty()) {
            Start start = std::move(waiting_.front());
            waiting_.pop_front();
            ++running_;
            auto ticket = std::make_shared<Ticket>(*this);
            if (!start(ticket)) {
                ticket.reset();
            }
        }
        starting_ = false;
    }

    std::deque<Start> waiting_;
    int running_ = 0;
    bool starting_ = false;
};

// Cleans the markup through the environment's runner; done holds the ticket until it is
// answered or dropped.
void cleanInLine(ChatLogEnvironment& environment, const QByteArray& htmlPart,
                 std::shared_ptr<CleaningLine::Ticket> ticket,
                 std::function<void(std::optional<RichFrameContent>)> done) {
    cleanAsync(
        htmlPart,
        [&environment](std::function<void()> work, std::function<void()> answer) {
            environment.runMarkupWork(std::move(work), std::move(answer));
        },
        [ticket = std::move(ticket),
         done = std::move(done)](std::optional<RichFrameContent> content) mutable {
            done(std::move(content));
            ticket.reset();
        });
}

} // namespace

void ChatLogItem_RichMessage::makeFragment() {
    const VX_MESSAGEDATA& record = mdCache();
    const std::size_t size = record.pData == nullptr ? 0 : record.cbData;
    if (made_ && madeFrom_ == record.pData && madeFromSize_ == size) {
        return;
    }
    made_ = true;
    madeFrom_ = record.pData;
    madeFromSize_ = size;
    content_.reset();
    cleaned_ = false;
    // An answer still on its way is for the payload as it was.
    text_.clear();
    cleaning_ = false;
    ++cleanings_;
    const QByteArray payload = QByteArray::fromRawData(record.pData == nullptr ? "" : record.pData,
                                                       static_cast<qsizetype>(size));
    withheldKey_ = peercontent::WithheldMessages::keyOf(kRichMessageKind, senderOf(hMessage()),
                                                        serverTimeOf(hMessage()), payload);
    withheld_ = !shownOnce_ &&
                chatLogView().environment().peerContent().withheldMessages().contains(withheldKey_);
    if (withheld_) {
        return;
    }
    // A message may be many megabytes: one too large to show is not even copied.
    const std::size_t imageLength = hMessage()->imageLength();
    const std::size_t htmlSize = imageLength >= size ? size : size - imageLength;
    if (htmlSize > kMaxRichFragmentBytes) {
        return;
    }
    // Cleaned away from the main thread, within bounds of memory and time; the text comes from
    // the cleaned tree, never from a rich-text reader of Qt's (they load files the markup
    // names). The row shows the loading picture until the answer is back.
    cleaning_ = true;
    makingFragment_ = true;
    const std::uint64_t cleaning = cleanings_;
    const std::weak_ptr<int> alive = alive_;
    CleaningLine::shared().add(
        [this, alive, cleaning](std::shared_ptr<CleaningLine::Ticket> ticket) {
            if (alive.expired() || cleaning != cleanings_) {
                return false;
            }
            // The payload as it stands when the cleaning starts, copied only then.
            const VX_MESSAGEDATA& now = mdCache();
            if (now.pData == nullptr || now.pData != madeFrom_ || now.cbData != madeFromSize_) {
                return false;
            }
            cleanInLine(chatLogView().environment(),
                        richMessageHTMLPart(
                            QByteArray::fromRawData(now.pData, static_cast<qsizetype>(now.cbData)),
                            hMessage()->imageLength()),
                        std::move(ticket),
                        [this, alive, cleaning](std::optional<RichFrameContent> content) {
                            if (alive.expired() || cleaning != cleanings_) {
                                return;
                            }
                            cleaning_ = false;
                            if (!withheld_ && content) {
                                text_ = content->text.left(kMaxTextLength);
                                ownFields_ = richFrameFields(*content);
                                cleaned_ = true;
                                content_ = std::move(content);
                            }
                            if (!makingFragment_) {
                                update();
                            }
                        });
            return true;
        },
        false);
    makingFragment_ = false;
}

void ChatLogItem_RichMessage::showFrame() {
    // Every card shows its sender's name, time and badges: in the places its markup has for
    // them, and above the frame for those it has none for, never both.
    const RichFrameFields own = ownFields_;
    ui::DomNode& bubble = *bubbleElement();
    bubble.removeAllChildren();
    bubble.setClassName(QStringLiteral("richmessage"));
    fields_.emplace(ui::DomNode::element(QStringLiteral("div")));
    // Badges go above the frame only beside a name or time that does; alone they would take
    // a line of their own, mostly empty.
    const RichFrameFields inCard = {own.nickname, own.timestamp,
                                    own.flags || (own.nickname && own.timestamp)};
    ui::DomNode* head = nullptr;
    if (!inCard.nickname || !inCard.timestamp) {
        head = &bubble.appendChild(ui::DomNode::element(QStringLiteral("p")));
        head->setClassName(QStringLiteral("richhead"));
    }
    const auto place = [&](bool inside, const QString& tag, const QString& className) {
        ui::DomNode& node = (inside ? *fields_ : *head).appendChild(ui::DomNode::element(tag));
        if (!inside) {
            node.setClassName(className);
        }
        return &node;
    };
    ui::DomNode* nickname =
        place(inCard.nickname, QStringLiteral("strong"), QStringLiteral("nickname"));
    ui::DomNode* timestamp =
        place(inCard.timestamp, QStringLiteral("span"), QStringLiteral("timestamp"));
    ui::DomNode* flags = place(inCard.flags, QStringLiteral("span"), QStringLiteral("flags"));
    setBubbleParts(nickname, timestamp, flags, nullptr);
    shownFieldsOwn_ = own;

    ui::DomNode& frame = bubble.appendChild(ui::DomNode::element(QStringLiteral("iframe")));
    frame.setClassName(QStringLiteral("richframe"));
    // No script of the peer runs; the frame has no origin of its own, submits nothing, opens
    // nothing and never navigates the log.
    frame.setAttribute(QStringLiteral("sandbox"), QString::fromLatin1(kRichFrameSandbox));
    frame.setAttribute(QStringLiteral("referrerpolicy"), QStringLiteral("no-referrer"));
    frame_ = &frame;
    // The document changes with the fields the card fills.
    shownFields_.clear();
}

void ChatLogItem_RichMessage::update() {
    DOMElement();
    const VX_MESSAGEDATA& record = mdCache();
    if (!record.isFailed && record.isComplete) {
        makeFragment();
    }
    asText_ = asText_ || chatLogView().richMessagesAsText();
    const bool shown = !record.isFailed && record.isComplete && cleaned_;
    const bool framed = shown && !setAside_ && !asText_;
    if (!framed) {
        frame_ = nullptr;
        if (!bubbleElement()->hasClass(QStringLiteral("std"))) {
            buildStandardBubble();
            fields_.reset();
        }
        if (record.isFailed || !record.isComplete || (shown && setAside_ && !asText_) ||
            cleaning_) {
            showPicture(messageElement(),
                        web::bundleURL(record.isFailed
                                           ? QStringLiteral("chatlog/warning.svg")
                                           : QStringLiteral("chatlog/loadingAnimation.svg")));
        } else if (withheld_) {
            ui::DomNode& area = *messageElement();
            area.setInnerText(ui::LocalizedString(peercontent::kWithheldSentence) + u' ');
            ui::DomNode& show = area.appendChild(ui::DomNode::element(QStringLiteral("a")));
            show.setAttribute(QStringLiteral("href"), QStringLiteral("#"));
            show.setAttribute(QStringLiteral("data-action"), QStringLiteral("showWithheldMessage"));
            show.setClassName(QStringLiteral("showwithheld"));
            show.setInnerText(ui::LocalizedString("Show"));
        } else if (shown) {
            messageElement()->setInnerText(text_);
        } else {
            messageElement()->setInnerText(
                ui::LocalizedString("This message is too large to show."));
        }
    } else if (frame_ == nullptr || !(ownFields_ == shownFieldsOwn_)) {
        showFrame();
    }
    freshDocument_ = framed;
    refreshBubble();
    elementChanged();
}

void ChatLogItem_RichMessage::withhold() {
    if (withheld_ || withheldKey_.isEmpty()) {
        return;
    }
    chatLogView().environment().peerContent().withheldMessages().add(withheldKey_);
    withheld_ = true;
    shownOnce_ = false;
    setAside_ = false;
    content_.reset();
    cleaned_ = false;
    update();
}

void ChatLogItem_RichMessage::showOnce() {
    if (!withheld_) {
        return;
    }
    shownOnce_ = true;
    withheld_ = false;
    // The fragment is made again from the payload.
    made_ = false;
    update();
}

void ChatLogItem_RichMessage::setAside(bool aside) {
    if (setAside_ == aside) {
        return;
    }
    setAside_ = aside;
    update();
}

void ChatLogItem_RichMessage::showAsText() {
    if (asText_) {
        return;
    }
    asText_ = true;
    update();
}

void ChatLogItem_RichMessage::prepareElement() {
    // The cleaned content serves the first document made from it at most: past this, the
    // document is made from the payload again when asked, so a row far from the view holds no
    // second copy of the message.
    std::optional<RichFrameContent> content = std::move(content_);
    content_.reset();
    if (frame_ == nullptr) {
        frameDocument_ = {};
        shownFields_.clear();
        return;
    }
    // Only the fields the card fills go into its document; the others are in the bubble.
    const QString nickname = shownFieldsOwn_.nickname ? nicknameElement()->innerHTML() : QString();
    const QString timestamp =
        shownFieldsOwn_.timestamp ? timestampElement()->innerHTML() : QString();
    const QString flags = shownFieldsOwn_.flags ? flagsElement()->innerHTML() : QString();
    const QString shown = nickname + u'\0' + timestamp + u'\0' + flags;
    if (!freshDocument_ && shown == shownFields_) {
        return;
    }
    freshDocument_ = false;
    QByteArray made;
    if (content) {
        made = richFrameDocument(*content, nickname, timestamp, flags);
    } else if (shown == shownFields_ && frameDocument_.isValid()) {
        // The same payload with the same fields: the same document, when it is still kept.
        if (const auto kept = web::MemoryBuffers::lookup(frameDocument_.url().mid(9))) {
            made = kept->bytes;
        }
    }
    shownFields_ = shown;
    // Made before the old one goes, so that the address is new and the frame loads again.
    web::MemoryBuffers::Registration document = web::MemoryBuffers::addMadeWhenAsked(
        QByteArray(kRichFrameMimeType),
        [this, alive = std::weak_ptr<int>(alive_), nickname, timestamp,
         flags](web::MemoryBuffers::Reply reply) {
            if (alive.expired()) {
                reply({});
                return;
            }
            makeDocument(nickname, timestamp, flags, std::move(reply));
        },
        made);
    frame_->setAttribute(QStringLiteral("src"), document.url());
    frameDocument_ = std::move(document);
}

void ChatLogItem_RichMessage::makeDocument(const QString& nickname, const QString& timestamp,
                                           const QString& flags, web::MemoryBuffers::Reply reply) {
    const VX_MESSAGEDATA& record = mdCache();
    if (withheld_ || !cleaned_ || record.pData == nullptr || record.pData != madeFrom_ ||
        record.cbData != madeFromSize_) {
        reply({});
        return;
    }
    CleaningLine::shared().add(
        [this, alive = std::weak_ptr<int>(alive_), nickname, timestamp, flags,
         reply](std::shared_ptr<CleaningLine::Ticket> ticket) {
            // The row went, or its payload changed, while the request waited: its address is
            // gone or is another's now.
            if (alive.expired()) {
                reply({});
                return false;
            }
            const VX_MESSAGEDATA& now = mdCache();
            if (withheld_ || now.pData == nullptr || now.pData != madeFrom_ ||
                now.cbData != madeFromSize_) {
                reply({});
                return false;
            }
            cleanInLine(
                chatLogView().environment(),
                richMessageHTMLPart(
                    QByteArray::fromRawData(now.pData, static_cast<qsizetype>(now.cbData)),
                    hMessage()->imageLength()),
                std::move(ticket),
                [reply, nickname, timestamp, flags](std::optional<RichFrameContent> content) {
                    reply(content ? richFrameDocument(*content, nickname, timestamp, flags)
                                  : QByteArray());
                });
            return true;
        },
        true);
}

std::size_t ChatLogItem_RichMessage::heldBytes() const {
    const auto bytesOf = [](const QString& text) {
        return static_cast<std::size_t>(text.capacity()) * sizeof(QChar);
    };
    std::size_t held =
        bytesOf(text_) + bytesOf(shownFields_) + static_cast<std::size_t>(withheldKey_.capacity());
    if (content_) {
        held += bytesOf(content_->body) + bytesOf(content_->styleSheet) + bytesOf(content_->text);
    }
    return held;
}

} // namespace chatlog
