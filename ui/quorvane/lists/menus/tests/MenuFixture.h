#pragma once

#include "core/api/ScopedSubscription.h"
#include "tests/support/core/ConversationFixture.h"
#include "ui/common/AlertPresenter.h"
#include "ui/quorvane/lists/menus/MenuItem.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace menutest {

// Records the windows it is asked to open.
class RecordingOpeners final : public lists::ContactDetailOpener,
                               public lists::GroupPropertiesOpener {
public:
    void showContactDetails(Q::Contact* contact) override { contacts.push_back(contact); }
    void showGroupPropertiesForGroup(Q::Group* group) override { groups.push_back(group); }

    std::vector<Q::Contact*> contacts;
    std::vector<Q::Group*> groups;
};

// The signed-in user of ConversationFixture with fakes of the commands that the menus
// call, each recording what it was given: the account's "AdminContact", "DeleteContact",
// "LeaveGroup" and "GetContactHandle", the chat openers, and "messages.new.outgoing".
class MenuFixture : public qvtest::ConversationFixture {
protected:
    MenuFixture();
    ~MenuFixture() override;

    struct AdminCall {
        Q::Contact* target = nullptr;
        Q::Group* group = nullptr;
        std::int32_t action = 0;
    };
    struct OutgoingMessage {
        Q::Contactable* target = nullptr;
        std::string type;
        std::string payload;
        bool complete = false;
    };

    // The contact as a member of the group with that state (the owner's is set through the
    // group's owner id, as the server does).
    void setMember(Q::Group* group, Q::Contact* contact, std::uint32_t state);
    // A contact of another account.
    Q::Contact* strangerOnOtherService(std::int64_t id);

    // The entries as one text each: "-" a separator, "title>" a submenu, "title" an action;
    // with marks, "[x]" checked and "(off)" disabled are appended.
    [[nodiscard]] static std::vector<std::string> describe(const lists::MenuItems& items,
                                                           bool marks = false);

    lists::MenuServices services();

    ui::RecordingAlertPresenter alerts_;
    RecordingOpeners openers_;
    int mainWindow_ = 0;

    std::vector<AdminCall> adminCalls_;
    std::vector<Q::Contact*> deleted_;
    std::vector<Q::Group*> left_;
    std::vector<Q::Contactable*> chatsOpened_;
    std::vector<Q::Contactable*> groupChatsOpened_;
    std::vector<OutgoingMessage> outgoing_;
    struct Lookup {
        std::int64_t id = 0;
        bool create = false;
    };
    std::vector<Lookup> lookups_;
    // Ids that "GetContactHandle" knows (or makes when asked to).
    std::set<std::int64_t> knownIds_;

private:
    ServiceHandle* otherService_ = nullptr;
    std::vector<Q::Contact*> strangers_;
    api::ScopedSubscription outgoingSubscription_;
};

} // namespace menutest
