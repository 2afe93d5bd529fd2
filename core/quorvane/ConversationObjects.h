#pragma once

#include "core/api/UnreadCountKeeper.h"
#include "core/quorvane/ConversationDatabase.h"
#include "core/quorvane/ConversationStore.h"
#include "core/quorvane/ConversationUnreadCount.h"

#include <memory>
#include <optional>

// The conversation store's step of the start-up: the history file, the unread counts and the
// store that writes and counts what the events carry, made and installed in this order and
// destroyed in reverse. Needs the data store. The client session holds one; a unit test of
// the history holds its own.
class ConversationObjects final {
public:
    ConversationObjects() {
        database_.emplace(std::make_unique<ConversationDatabase>());
        unreadCounts_.emplace(std::make_unique<ConversationUnreadCount>());
        store_.emplace(std::make_unique<ConversationStore>());
    }
    ~ConversationObjects() {
        store_.reset();
        // The api layer's unread counts must not reach for the keeper that goes next.
        api::BindUnreadCountKeeper(nullptr);
        unreadCounts_.reset();
        database_.reset();
    }
    // The history as the protocol client sees it: the store, for as long as these objects live.
    [[nodiscard]] HistoryPort& History() { return *ConversationStore::Instance(); }

    ConversationObjects(const ConversationObjects&) = delete;
    ConversationObjects& operator=(const ConversationObjects&) = delete;

private:
    std::optional<fwk::Singleton<ConversationDatabase>::Installed> database_;
    std::optional<fwk::Singleton<ConversationUnreadCount>::Installed> unreadCounts_;
    std::optional<fwk::Singleton<ConversationStore>::Installed> store_;
};
