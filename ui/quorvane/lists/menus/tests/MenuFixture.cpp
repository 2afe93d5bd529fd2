/*
 * Sets up the fakes that stand behind the menus. The constructor registers a function for each
 * command, and most of these push their argument into the vector whose address was given as
 * context, so a test reads the vectors after acting. Sent messages are caught through an event
 * subscription instead. The helpers put contacts into groups, make contacts of a second account
 * and turn menu entries into comparable text.
 */
#include "ui/quorvane/lists/menus/tests/MenuFixture.h"

#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroupAdmin.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiMessages.h"
#include "core/api/ApiServices.h"
#include "core/api/Contact.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Message.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"

namespace menutest {

namespace {

// The cast from void* is unchecked, so T must be exactly the element type of the vector registered
// as context. That is why both chat lists hold Q::Contactable*, the type that openChat pushes, and
// not contacts or groups.
template <class T>
void pushArgument(void* context, T value) {
    static_cast<std::vector<T>*>(context)->push_back(value);
}

} // namespace

MenuFixture::MenuFixture() {
    // These commands belong to an account, so their names are built from the signed-in user's
    // service.
    const auto name = [this](const char* command) {
        return api::ServiceFunctionName(myService_, command);
    };
    // The functions are plain pointers and cannot capture anything; what they need reaches them
    // through the context.
    api::VX_RegisterFunction(
        name("AdminContact").c_str(),
        [](void* context, void* argument) -> std::size_t {
            const auto* request = static_cast<const api::AdminContactRequest*>(argument);
            pushArgument(context, AdminCall{request->target, request->group, request->action});
            return 1;
        },
        &adminCalls_);
    api::VX_RegisterFunction(
        name("DeleteContact").c_str(),
        [](void* context, void* argument) -> std::size_t {
            // This command gets the address of a contact pointer, while "LeaveGroup" below gets
            // the group pointer itself.
            pushArgument(context, *static_cast<Q::Contact**>(argument));
            return 1;
        },
        &deleted_);
    api::VX_RegisterFunction(
        name("LeaveGroup").c_str(),
        [](void* context, void* argument) -> std::size_t {
            pushArgument(context, static_cast<Q::Group*>(argument));
            return 1;
        },
        &left_);
    // Needs the whole fixture as context, because it records the lookup, consults knownIds_ and
    // makes the contact.
    api::VX_RegisterFunction(
        name("GetContactHandle").c_str(),
        [](void* context, void* argument) -> std::size_t {
            auto* self = static_cast<MenuFixture*>(context);
            auto* request = static_cast<ContactHandleRequest*>(argument);
            self->lookups_.push_back({request->id, request->create});
            // For an unknown id the request's result is left as the caller set it. The lookup is
            // recorded either way, so tests can tell a failed one from none.
            if (self->knownIds_.count(request->id) != 0) {
                request->result = self->contact(request->id);
            }
            return 1;
        },
        this);
    const api::VX_Function openChat = [](void* context, void* argument) -> std::size_t {
        pushArgument(context, static_cast<Q::Contactable*>(argument));
        return 1;
    };
    // The chat commands are not tied to an account and have fixed names.
    api::VX_RegisterFunction("Messaging/Chat/Contact", openChat, &chatsOpened_);
    api::VX_RegisterFunction("Messaging/Chat/Group", openChat, &groupChatsOpened_);
    outgoingSubscription_ =
        api::ScopedSubscription::Event("messages.new.outgoing", [this](void* argument) {
            VX_MESSAGEDATA record{};
            api::VX_GetMessageInfo(static_cast<Q::Message*>(argument), &record);
            // Type and payload are copied into strings, so tests can read them after the event is
            // over. The payload is taken by its length, not up to a zero byte.
            outgoing_.push_back({record.hTarget, record.szType != nullptr ? record.szType : "",
                                 std::string(record.pData, record.cbData), record.isComplete});
        });
}

MenuFixture::~MenuFixture() {
    // The callback writes to outgoing_ through "this", so it is detached before anything else is
    // taken down.
    outgoingSubscription_ = {};
    // Gives back the reference each stranger was created with, before the account they point to is
    // released.
    for (Q::Contact* stranger : strangers_) {
        stranger->release();
    }
    // The last reference takes the account off the store's list.
    api::VX_ReleaseService(otherService_);
}

void MenuFixture::setMember(Q::Group* group, Q::Contact* contact, std::uint32_t state) {
    // For the owner the group's owner id is set first; the state is then recorded as for other
    // members.
    if (state == Q::kCapabilityOwner) {
        VX_GROUPDATA owner{};
        owner.uFlags = VX_GROUPDATA::kOwnerId;
        owner.ownerId = contact->id;
        api::VX_UpdateGroup(group, &owner);
    }
    api::VX_SetGroupMember(group, contact, &state);
}

Q::Contact* MenuFixture::strangerOnOtherService(std::int64_t id) {
    // The second account is made on first use and shared by all strangers of a test.
    if (otherService_ == nullptr) {
        otherService_ = api::NewServiceHandle();
    }
    auto* stranger = new Q::Contact();
    stranger->id = id;
    stranger->setService(otherService_);
    strangers_.push_back(stranger);
    return stranger;
}

// The check mark comes before the disabled mark, so a checked, disabled "Admin" reads "Admin [x]
// (off)". Without marks both states are ignored.
std::vector<std::string> MenuFixture::describe(const lists::MenuItems& items, bool marks) {
    std::vector<std::string> lines;
    for (const lists::MenuItem& item : items) {
        std::string line;
        switch (item.kind) {
        case lists::MenuItem::Kind::Separator:
            line = "-";
            break;
        case lists::MenuItem::Kind::Submenu:
            line = item.title.toStdString() + ">";
            break;
        case lists::MenuItem::Kind::Action:
            line = item.title.toStdString();
            break;
        }
        if (marks && item.checked) {
            line += " [x]";
        }
        if (marks && !item.enabled) {
            line += " (off)";
        }
        lines.push_back(line);
    }
    return lines;
}

// One recorder serves as both openers, since it implements both interfaces.
lists::MenuServices MenuFixture::services() {
    lists::MenuServices services;
    services.alerts = &alerts_;
    services.mainWindow = &mainWindow_;
    services.contactDetails = &openers_;
    services.groupProperties = &openers_;
    return services;
}

} // namespace menutest
