#pragma once

#include "platform/web/MemoryURLProtocol.h"
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"
#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace chatlog {

// A message made from a message pack ("image/jpeghtml": a JPEG followed by HTML). Once
// complete, the bubble shows the message's own HTML, cleaned and without forms, in a sandboxed
// frame of its own where none of its script runs (RichMessageFrame.h); the name, time and
// badges go into the fragment's first elements of class "nickname", "timestamp" and "flags",
// and those it has no element for go in a line above the frame, so that every card says who
// sent it and when, in a bubble on its sender's side. Its scripts never run: markup from another
// person is not trusted. A message whose HTML is larger than the log shows says so in a plain
// bubble. A failed message shows the warning picture; one still arriving the loading animation. The
// picture part is not shown. A message caught taking the log's renderer past its memory or time is
// held back for good (peercontent/WithheldMessages.h): it shows a sentence and a "Show" in a plain
// bubble, and its HTML runs again only when the user asks, once. A message set aside while the log
// finds which one ran away shows the loading animation until its trial; a log that ran away too
// often shows every rich message as its text. Far from the view a card costs little: the row keeps
// the message's payload (the message's own, not a copy), its text for previews and its fields; the
// frame's document is made from the payload again, away from the main thread, whenever the page
// asks for it and the memory scheme no longer keeps it (web::MemoryBuffers::addMadeWhenAsked).
class ChatLogItem_RichMessage final : public ChatLogItem_BubbledMessage {
public:
    using ChatLogItem_BubbledMessage::ChatLogItem_BubbledMessage;

    void update() override;

    // The address of the document the row's frame shows; empty while it shows none.
    [[nodiscard]] const QString& frameURL() const { return frameDocument_.url(); }
    // Whether the row shows the message's HTML in a frame.
    [[nodiscard]] bool showsFrame() const { return frame_ != nullptr; }
    // The message took the renderer past its bounds: the message is held back for good and
    // the row shows the sentence in its place.
    void withhold();
    [[nodiscard]] bool isWithheld() const { return withheld_; }
    // The user asked to see the withheld message once more: it is shown in this log until it
    // runs away again.
    void showOnce();
    // Set aside until its trial (no frame), or brought back.
    void setAside(bool aside);
    [[nodiscard]] bool isSetAside() const { return setAside_; }
    // The log shows its rich messages as text from now on.
    void showAsText();
    // The bytes the row holds for the message beyond its payload: what a row far from the view
    // costs.
    [[nodiscard]] std::size_t heldBytes() const;

protected:
    void prepareElement() override;

private:
    // The fragment made from the payload as it stands: once per payload, not once per change.
    void makeFragment();
    void showFrame();
    // Makes the frame's document from the payload again, cleaning it away from the main thread,
    // with the fields as they were when its address was handed out.
    void makeDocument(const QString& nickname, const QString& timestamp, const QString& flags,
                      web::MemoryBuffers::Reply reply);

    // The payload the fragment was made from.
    const char* madeFrom_ = nullptr;
    std::size_t madeFromSize_ = 0;
    bool made_ = false;
    // The fragment cleaned for its frame, held only until the frame's first document is made
    // from it; whether the payload cleaned to something the row shows (not too large), and
    // which fields it fills.
    std::optional<RichFrameContent> content_;
    bool cleaned_ = false;
    RichFrameFields ownFields_;
    // The message's mark among the withheld ones, and whether it is one.
    QByteArray withheldKey_;
    bool withheld_ = false;
    bool shownOnce_ = false;
    bool setAside_ = false;
    bool asText_ = false;
    // The fragment's text, for a log that shows rich messages as text.
    QString text_;
    // The fragment is being cleaned away from the main thread; the cleaning whose answer the
    // row waits for (an older one's is dropped); the cleaning's answer came at once.
    bool cleaning_ = false;
    std::uint64_t cleanings_ = 0;
    bool makingFragment_ = false;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);

    // The name, time and badges, filled by the bubble and copied into the frame's document.
    std::optional<ui::DomNode> fields_;
    // Which fields the card fills itself (the others are in the bubble's line).
    RichFrameFields shownFieldsOwn_;
    ui::DomNode* frame_ = nullptr;
    // A new document for the next element sent: the message changed.
    bool freshDocument_ = false;
    QString shownFields_;
    web::MemoryBuffers::Registration frameDocument_;
};

} // namespace chatlog
