// The screenshot run's message-pack pictures: a chat's pack panel with the demo user's packs,
// a pack's entries, the chat with one sent, the panel when the web API cannot be reached, and
// the panel once the user owns no pack (both packs removed from the tray through the web
// service).

#include "ui/quorvane/app/ScreenshotDriver.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/WebServiceRecords.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/ServiceHosts.h"
#include "ui/quorvane/chat/ChatWindowController.h"
#include "ui/quorvane/chat/ChatWindowWidget.h"
#include "ui/quorvane/chat/ChatWindows.h"
#include "ui/quorvane/media/MessagePackTileViews.h"
#include "ui/quorvane/media/MessagePackTrayWidget.h"

#include <QApplication>

#include <memory>

namespace {

// The demo world's contact whose chat shows the panel.
constexpr std::int64_t kKiraId = 2012;

chat::ChatWindowWidget* kiraChat() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* chat = dynamic_cast<chat::ChatWindowWidget*>(window);
            chat != nullptr && chat->isVisible() &&
            chat->windowTitle().startsWith(QStringLiteral("Kira"))) {
            return chat;
        }
    }
    return nullptr;
}

bool tilesWithIcons(chat::ChatWindowWidget* chat, std::size_t count) {
    if (chat == nullptr) {
        return false;
    }
    const auto tiles = chat->packPanel().tiles();
    if (tiles.size() != count) {
        return false;
    }
    for (const media::VXMPMessagePacksView* tile : tiles) {
        if (!tile->hasIcon()) {
            return false;
        }
    }
    return !chat->packPanel().isMaskVisible();
}

// Opens or closes the pack tray of Kira's chat.
void toggleKiraPacks() {
    ServiceHandle* const mine = api::VX_GetMyService();
    Q::Contact* const contact = FindContact(mine, kKiraId);
    api::VX_ReleaseService(mine);
    if (chat::ChatWindowController* controller = chat::ChatWindows::Instance()->FindChat(contact)) {
        controller->toggleMessagePacks();
    }
}

// Kira's tray shows the page (0 the packs, 1 a pack's entries) and loads nothing.
bool trayOnPage(int page) {
    chat::ChatWindowWidget* const chat = kiraChat();
    return chat != nullptr && chat->packPanel().currentPage() == page &&
           !chat->packPanel().isMaskVisible();
}

// Kira's tray shows its error line and loads nothing.
bool trayShowsError() {
    chat::ChatWindowWidget* const chat = kiraChat();
    return chat != nullptr && chat->packPanel().isErrorVisible() &&
           !chat->packPanel().isMaskVisible();
}

} // namespace

void ScreenshotDriver::addMessagePackSteps() {
    auto packsRemoved = std::make_shared<int>(0);
    auto webHost = std::make_shared<QString>();
    step(
        "message-packs", [] { return true; },
        [] {
            ServiceHandle* const mine = api::VX_GetMyService();
            if (Q::Contact* contact = FindContact(mine, kKiraId)) {
                api::call<api::commands::OpenContactChat>(contact);
            }
            api::VX_ReleaseService(mine);
        });
    step(
        "message-packs-open", [] { return kiraChat() != nullptr; },
        [] {
            kiraChat()->resize(560, 560);
            toggleKiraPacks();
        });
    step(
        "message-packs-shown", [this] { return tilesWithIcons(kiraChat(), 3) && settle(1000); },
        [this] {
            chat::ChatWindowWidget* const chat = kiraChat();
            save(chat, "chat-message-packs");
            media::MessagePackTrayWidget& panel = chat->packPanel();
            panel.controller().messagePackChosen(panel.tiles()[1]->item());
        });
    step(
        "message-pack-entries", [this] { return trayOnPage(1) && settle(2000); },
        [this] {
            chat::ChatWindowWidget* const chat = kiraChat();
            save(chat, "chat-message-pack-entries");
            chat->packPanel().controller().sendCurrentMessage();
        });
    // Sent: the tray closes and the log shows the entry as the service made it.
    step(
        "message-pack-sent", [this] { return trayOnPage(0) && settle(2000); },
        [this, webHost] {
            save(kiraChat(), "chat-message-pack-sent");
            // Open again on the list, which then cannot be fetched: nothing listens on port 9.
            toggleKiraPacks();
            *webHost = ui::ServiceHosts::webHost();
            ui::ServiceHosts::setWebHostOverride(QStringLiteral("127.0.0.1:9"));
            kiraChat()->packPanel().controller().reloadPackList();
        });
    step(
        "message-packs-failed", [this] { return trayShowsError() && settle(500); },
        [this, packsRemoved, webHost] {
            save(kiraChat(), "chat-message-packs-failed");
            ui::ServiceHosts::setWebHostOverride(*webHost);
            // Both packs leave the tray, as the expired-pack sheet's "Yes" does it.
            for (std::int64_t pack : {1, 2}) {
                api::MessagePackCancelArgs cancel;
                cancel.packId = pack;
                cancel.completion = [packsRemoved](const api::MessagePackCancelResult&) {
                    ++*packsRemoved;
                };
                api::call<api::commands::MessagePackCancel>(cancel);
            }
        });
    step(
        "message-packs-none", [packsRemoved] { return *packsRemoved == 2; },
        [] { kiraChat()->packPanel().controller().reloadPackList(); });
    step(
        "message-packs-empty",
        [this] { return trayShowsError() && tilesWithIcons(kiraChat(), 1) && settle(500); },
        [this] {
            save(kiraChat(), "chat-message-packs-empty");
            kiraChat()->close();
        });
}
