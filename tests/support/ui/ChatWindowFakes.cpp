/*
 * Stands in for the desktop side of the chat windows, keeping what the controllers ask for as
 * plain state that a test can read. FakeDesktop makes the views, recorders and sheets, hands their
 * ownership to the caller and keeps bare pointers to them. A window's log is either FakeChatLog, a
 * list of rows that hold message references, or MemoryLog, the real log view on a page in memory.
 * Input such as voice frames, loaded pictures and closing the window comes from the test, which
 * passes it on to the delegate, callback or owner.
 */
#include "tests/support/ui/ChatWindowFakes.h"

#include "core/api/ApiEvents.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiVariables.h"
#include "core/api/CommandRecords.h"
#include "core/api/Contact.h"
#include "core/api/Message.h"
#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/TimerService.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/chat/PushToTalkController.h"
#include "ui/quorvane/chatlog/ChatLogItem.h"
#include "ui/quorvane/chatlog/ChatLogMessageItems.h"
#include "ui/quorvane/chatlog/VoiceRx.h"
#include "ui/quorvane/media/ImageProcessor.h"

#include <QImage>

#include <climits>
#include <cstring>

namespace chattest {

// ---- FakeChatLog ----

FakeChatLog::~FakeChatLog() {
    clear();
}

void FakeChatLog::clear() {
    for (Row& row : rows) {
        api::VX_ReleaseMessage(row.message);
    }
    rows.clear();
}

void FakeChatLog::addMessage(Q::Message* message) {
    // The row holds its own reference, which clear gives back.
    rows.push_back({'M', api::VX_RetainMessage(message)});
}

std::size_t FakeChatLog::historyRow() const {
    // Without a controller, or with a negative row from it, the history row counts as 0.
    const int row = controller_ != nullptr ? controller_->nHistoryDownloadRow() : 0;
    return static_cast<std::size_t>(row < 0 ? 0 : row);
}

void FakeChatLog::addHistoryMessage(Q::Message* message) {
    // The last placeholder of the run below the history row takes the message.
    std::size_t index = historyRow() + 1;
    std::size_t last = index;
    bool found = false;
    // Placeholders fill from the bottom up. With the history row at 0, "BPPM" becomes "BPHM" after
    // the first message and "BHHM" after the second.
    while (index < rows.size() && rows[index].kind == 'P') {
        last = index;
        found = true;
        ++index;
    }
    if (!found) {
        // With no placeholder to take, the message goes in just below the history row. The limit
        // keeps the position inside a short list: for an empty one, min(1, 0) is 0.
        rows.insert(rows.begin() + static_cast<long>(std::min(historyRow() + 1, rows.size())),
                    Row{'H', api::VX_RetainMessage(message)});
        return;
    }
    rows[last] = Row{'H', api::VX_RetainMessage(message)};
}

void FakeChatLog::addHistoryPlaceholder() {
    const std::size_t at = std::min(historyRow() + 1, rows.size());
    rows.insert(rows.begin() + static_cast<long>(at), Row{'P', nullptr});
}

void FakeChatLog::popHistoryPlaceholder() {
    if (rows.size() > 1 && rows[1].kind == 'P') {
        rows.erase(rows.begin() + 1);
    }
}

void FakeChatLog::removeHistoryButton() {
    const std::size_t row = historyRow();
    // A row of another kind stays, so a call when the button is gone changes nothing.
    if (row < rows.size() && rows[row].kind == 'B') {
        rows.erase(rows.begin() + static_cast<long>(row));
    }
}

void FakeChatLog::addHistoryScrollIndicator(int /*discontinuity*/) {
    rows.push_back({'B', nullptr});
}

// Finds the first message at or after the row that has a server time, and counts in skip the
// messages without one that it passes. For server times 0, 0 and 1700 it returns 1700 with skip at
// 2.
timeval FakeChatLog::timestampAfterRow(int row, int* skip) const {
    *skip = 0;
    for (std::size_t index = static_cast<std::size_t>(std::max(row, 0)); index < rows.size();
         ++index) {
        const Q::Message* const message = rows[index].message;
        // Rows without a message and types that begin with "quorvane/x-" are passed over and not
        // counted. The search is held to position 0, so it matches a prefix only.
        if (message == nullptr || message->type.rfind("quorvane/x-", 0) == 0) {
            continue;
        }
        if (message->serverTime.Seconds() != 0) {
            timeval time{};
            time.tv_sec = static_cast<time_t>(message->serverTime.Seconds());
            time.tv_usec = message->serverTime.Microseconds();
            return time;
        }
        ++*skip;
    }
    timeval none{};
    // When no row has a server time, the result is the largest int as seconds; skip still holds
    // the count.
    none.tv_sec = INT_MAX;
    return none;
}

void FakeChatLog::windowWillClose() {
    closed = true;
    controller_ = nullptr;
    // The messages are released at closing and not only at destruction. The destructor's own clear
    // then finds no rows.
    clear();
}

std::string FakeChatLog::kinds() const {
    std::string out;
    for (const Row& row : rows) {
        out += row.kind;
    }
    return out;
}

std::vector<std::string> FakeChatLog::payloads() const {
    std::vector<std::string> out;
    for (const Row& row : rows) {
        if (row.message != nullptr) {
            out.push_back(row.message->payload);
        }
    }
    return out;
}

// ---- MemoryLog ----

QDateTime QuietLogEnvironment::now() const {
    // A fixed moment keeps whatever depends on the current date the same in each run.
    return QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc());
}

std::unique_ptr<chatlog::VoiceRx> QuietLogEnvironment::makeVoicePlayer() {
    return nullptr;
}

std::string MemoryLog::kinds() const {
    std::string out;
    for (const auto& item : view.items()) {
        if (dynamic_cast<const chatlog::ChatLogItem_HistoryButton*>(item.get()) != nullptr) {
            out += 'B';
        } else if (dynamic_cast<const chatlog::ChatLogItem_HistoryPlaceholder*>(item.get()) !=
                   nullptr) {
            out += 'P';
        } else {
            // Everything else counts as a message, so downloaded history shows as 'M' here, where
            // FakeChatLog shows 'H'.
            out += 'M';
        }
    }
    return out;
}

std::vector<std::string> MemoryLog::payloads() const {
    std::vector<std::string> out;
    for (const auto& item : view.items()) {
        // Other items have no payload to give, so the result can be shorter than kinds.
        if (const auto* message = dynamic_cast<const chatlog::ChatLogItem_Message*>(item.get())) {
            out.push_back(message->hMessage()->payload);
        }
    }
    return out;
}

// ---- FakeMediaTray ----

double FakeMediaTray::animateFrames(int trayOriginY, int /*composerBarOriginY*/) {
    // The origin is the tray's lower edge: an origin of 0 puts the top at 150, and -150 puts it at
    // 0.
    trayTop = trayOriginY + kTrayHeight;
    ++slides;
    return 0.0;
}

// ---- FakeChatWindowView ----

FakeChatWindowView::~FakeChatWindowView() {
    // The list was given memberListView, which dies with this window, so it has to let go first.
    // The list itself must still be alive here.
    if (memberList != nullptr) {
        memberList->detachView();
    }
}

void FakeChatWindowView::setDrawerContent(lists::ContactListController& list) {
    memberList = &list;
    ++drawerContents;
    list.awakeFromNib(memberListView);
}

void FakeChatWindowView::showWindow() {
    visible = true;
    ++showRequests;
    // Showing a window that is in the dock also takes it out, and the owner hears of that through
    // deminiaturise.
    if (miniaturised) {
        deminiaturise();
    }
}

void FakeChatWindowView::showMiniaturised() {
    visible = true;
    miniaturised = true;
}

void FakeChatWindowView::performClose() {
    // The state changes before the owner is told, so the owner already finds the window hidden.
    visible = false;
    if (owner != nullptr) {
        owner->windowWillClose();
    }
}

void FakeChatWindowView::setTargetDetails(const QString& newTitle, const QImage& newImage) {
    title = newTitle;
    hasImage = !newImage.isNull();
    image = newImage;
}

void FakeChatWindowView::deminiaturise() {
    miniaturised = false;
    if (owner != nullptr) {
        owner->windowDidDeminiaturize();
    }
}

// ---- FakeVoiceRecorder ----

FakeVoiceRecorder::~FakeVoiceRecorder() {
    // The flag belongs to the test and must outlive the recorder.
    if (destroyed != nullptr) {
        *destroyed = true;
    }
}

void FakeVoiceRecorder::frame(const std::string& bytes) {
    // A frame sent with no delegate, or while recording is off, is dropped.
    if (delegate != nullptr && recording) {
        delegate->voiceTxDidRecordFrame(*this, bytes.data(), static_cast<int>(bytes.size()));
    }
}

// ---- FakeMediaPicker ----

FakeMediaPicker::FakeMediaPicker(ui::AlertPresenter& alerts, bool photo) {
    if (photo) {
        // The controllers work on the view and pasteboard members, which are declared before
        // controller_ and so are destroyed after it.
        controller_ = std::make_unique<media::PhotoPickerController>(view, alerts, pasteboard);
    } else {
        controller_ = std::make_unique<media::MediaPickerController>(view, alerts);
    }
}

FakeMediaPicker::~FakeMediaPicker() {
    if (destroyed != nullptr) {
        *destroyed = true;
    }
}

// ---- FakeDesktop ----

std::unique_ptr<chat::ChatWindowView> FakeDesktop::makeView(chat::ChatWindowController& owner) {
    auto view = std::make_unique<FakeChatWindowView>();
    view->owner = &owner;
    if (memoryLogs) {
        view->memory = std::make_unique<MemoryLog>();
    }
    // This pointer is good only while the caller keeps the view; the same holds for the recorders,
    // pickers and sheets recorded below.
    views.push_back(view.get());
    return view;
}

std::unique_ptr<chat::PushToTalk> FakeDesktop::makePushToTalk(chat::PushToTalkHost& host) {
    return std::make_unique<chat::PushToTalkController>(host);
}

std::unique_ptr<chat::VoiceTx> FakeDesktop::makeVoiceRecorder() {
    if (!microphone) {
        return nullptr;
    }
    auto recorder = std::make_unique<FakeVoiceRecorder>();
    recorders.push_back(recorder.get());
    return recorder;
}

std::unique_ptr<chatlog::JoinHelper>
FakeDesktop::makeJoinHelper(std::function<const void*()> /*window*/) {
    return std::make_unique<FakeJoinHelper>();
}

std::unique_ptr<chat::ChatMediaPicker> FakeDesktop::makePhotoPicker() {
    auto picker = std::make_unique<FakeMediaPicker>(alerts_, true);
    photoPickers.push_back(picker.get());
    return picker;
}

std::unique_ptr<chat::ChatMediaPicker> FakeDesktop::makeCameraCapture() {
    auto picker = std::make_unique<FakeMediaPicker>(alerts_, false);
    cameras.push_back(picker.get());
    return picker;
}

std::unique_ptr<chat::ChatLocationSharing> FakeDesktop::makeLocationSharing() {
    auto sheet = std::make_unique<FakeLocationSharing>();
    locationSheets.push_back(sheet.get());
    return sheet;
}

Q::Message* FakeDesktop::prepareImageMessage(const QImage& image) {
    const QByteArray jpeg = media::ImageProcessor::scaleImage(image);
    // An empty result from the scaling gives no message at all.
    return jpeg.isEmpty() ? nullptr : media::ImageProcessor::prepareImageMessage(jpeg);
}

std::shared_ptr<void> FakeDesktop::loadImage(const QUrl& url,
                                             std::function<void(const QImage&)> done) {
    loads.push_back(url);
    // Nothing is loaded here: the test calls pendingLoad with a picture when it wants the load to
    // finish. A second request replaces the first callback, while loads keeps both addresses.
    pendingLoad = std::move(done);
    // The handle is only a non-null token. Dropping it leaves pendingLoad in place.
    return std::make_shared<int>(0);
}

} // namespace chattest
