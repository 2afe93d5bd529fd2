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
// often shows every rich message as its text.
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

protected:
    void prepareElement() override;

private:
    // The fragment made from the payload as it stands: once per payload, not once per change.
    void makeFragment();
    void showFrame();

    // The payload the fragment was made from.
    const char* madeFrom_ = nullptr;
    std::size_t madeFromSize_ = 0;
    bool made_ = false;
    // The fragment cleaned for its frame; none when the message is too large to show.
    std::optional<RichFrameContent> content_;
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
