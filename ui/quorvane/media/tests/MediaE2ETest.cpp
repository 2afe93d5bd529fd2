/*
 * Sends a picture from a file through the real photo picker, outgoing queue and chat server, and
 * compares what the other user receives with what was sent. The picker reduces the picture and
 * hands the message to a delegate, which addresses it and announces it to the queue. The test then
 * pumps until the queue has let go of the message and asks the server what the receiver heard.
 */
#include "core/api/ApiMessages.h"
#include "core/api/Contact.h"
#include "core/api/Records.h"
#include "core/client/OutgoingMessageQueue.h"
#include "core/client/VexilonClient.h"
#include "tests/e2e/ChatServerProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/e2e/SignedInClient.h"
#include "tests/support/ui/PickerFakes.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/media/PhotoPickerController.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

namespace {

using connectiontest::ChatServerProcess;

// Sends what a picker composes to one contact, as a chat window does: bound to the target,
// then announced to the outgoing queue.
class SendingDelegate final : public media::ComposeMediaDelegate {
public:
    explicit SendingDelegate(Q::Contactable* target) : target_(target) {}
    // Gives back the references taken when the messages were composed.
    ~SendingDelegate() override {
        for (Q::Message* message : sent) {
            api::VX_ReleaseMessage(message);
        }
    }

    void mediaPickerControllerComposedMessage(media::MediaPickerController& /*picker*/,
                                              Q::Message* message) override {
        VX_MESSAGEDATA record{};
        record.uFlags = 0x0C;
        record.hTarget = target_;
        record.targetIsGroup = false;
        // The target has to be in the message before the queue hears of it, because the picker
        // composes messages without one.
        api::VX_UpdateMessage(message, &record);
        // An extra reference keeps the message readable for the test after the picker and the
        // queue are done with it.
        sent.push_back(api::VX_RetainMessage(message));
        api::VX_NotifyOutgoingMessage(message);
    }

    std::vector<Q::Message*> sent;

private:
    Q::Contactable* target_ = nullptr;
};

class PictureE2E : public connectiontest::SignedInClient {
protected:
    PictureE2E()
        : SignedInClient(
              {session::CorePart::ProtocolClient, session::CorePart::OutgoingMessageQueue}) {}

    // A fatal failure in the base set-up only returns from that function, so it is checked here;
    // otherwise the commands would go to a server that may not be running.
    void SetUp() override {
        SignedInClient::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ok(server.command("ACCOUNT alice secret id=2001 nick=Alice"));
        ok(server.command("ACCOUNT bob hunter2 id=2002 nick=Bob"));
        // Each user is entered as a contact of the other, so both directions are known before
        // anyone signs in.
        ok(server.command("CONTACT alice bob"));
        ok(server.command("CONTACT bob alice"));
    }

    qvtest::TempFolder folder_{"qv-picture"};
};

TEST_F(PictureE2E, APictureFromAFileReachesTheOtherUserByteForByte) {
    ASSERT_TRUE(signIn());
    // A large gradient: the picker brings it down to 1024 pixels before it goes.
    QImage photo(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
    }
    // PNG keeps the gradient exactly, so the one lossy step is the picker's own JPEG.
    const QString path = QString::fromStdString(folder_.path()) + "/holiday.png";
    ASSERT_TRUE(QImageWriter(path).write(photo));

    mediatest::FakePhotoPickerView view;
    ui::RecordingAlertPresenter alerts;
    mediatest::FakePasteboard pasteboard;
    // 2002 is the id given to bob in the set-up, which makes him the target of whatever the picker
    // composes.
    SendingDelegate delegate(VexilonClient::Instance()->GetContact(2002, true));
    media::PhotoPickerController picker(view, alerts, pasteboard);
    picker.setDelegate(&delegate);
    const int chatWindow = 0;
    picker.presentModalForWindow(&chatWindow);
    // Stands for the user confirming the file panel; the fake panel does not open by itself.
    view.panelDone(1, QUrl::fromLocalFile(path));
    picker.sendButtonClicked();
    ASSERT_EQ(delegate.sent.size(), 1u);
    ASSERT_TRUE(alerts.alerts().empty());

    Q::Message* const message = delegate.sent[0];
    OutgoingMessageQueue* const queue = OutgoingMessageQueue::Instance();
    // Sending goes on while events are pumped, and the message leaving the queue marks its end.
    ASSERT_TRUE(pumpUntil([&] { return !queue->Contains(message); }));
    VX_MESSAGEDATA record{};
    api::VX_GetMessageInfo(message, &record);
    const std::string payload(record.pData, record.cbData);
    ASSERT_LE(payload.size(), 98304u);

    const std::string heard = ok(server.command("HEAR 5000 bob"));
    // The server's answer names sender, receiver and type before the body, so a match here checks
    // the routing as well.
    const std::string prefix = "alice bob image/jpeg ";
    ASSERT_EQ(heard.substr(0, prefix.size()), prefix);
    // The body is binary but travels in a text answer, so it must be unescaped before the bytes
    // are compared.
    const std::string body = ChatServerProcess::unescape(heard.substr(prefix.size()));
    EXPECT_EQ(body, payload);
    QBuffer buffer;
    buffer.setData(QByteArray::fromStdString(body));
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    // The longer side goes from 2400 to 1024 and the other to 1600 * 1024 / 2400 = 682.67,
    // truncated to 682.
    EXPECT_EQ(reader.size(), QSize(1024, 682));
}

} // namespace
