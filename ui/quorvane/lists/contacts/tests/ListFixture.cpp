/*
 * Provides the session, account, contacts and groups that the list tests share, and the fake view
 * that writes a list as text. The constructor starts the session first, then takes the service and
 * registers functions whose context pointers lead straight to the fixture's own containers. What a
 * test adds later is therefore seen by the next call without registering again. The contacts
 * belong to the fixture until its destructor, while the groups belong to the store.
 */
#include "ui/quorvane/lists/contacts/tests/ListFixture.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiLocation.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/DataMapHandle.h"
#include "core/api/FunctionNames.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/quorvane/ContactLookup.h"
#include "ui/common/ListedContact.h"
#include "ui/quorvane/lists/contacts/ContactListSource.h"

#include <algorithm>

namespace liststest {

namespace {

// The caller's argument is cast to this type unchecked, so the order and size of the fields must
// match what the caller passes.
struct BlockedRequest {
    std::uint64_t* ids = nullptr;
    std::uint64_t count = 0;
};

std::size_t getContactHandle(void* context, void* argument) {
    auto* contacts = static_cast<std::map<std::int64_t, Q::Contact*>*>(context);
    auto* request = static_cast<ContactHandleRequest*>(argument);
    // An unknown id leaves the result as the caller set it; the return value is 1 either way.
    const auto found = contacts->find(request->id);
    if (found != contacts->end()) {
        request->result = found->second;
    }
    return 1;
}

std::size_t getBlockedContacts(void* context, void* argument) {
    const auto& blocked = *static_cast<std::vector<std::uint64_t>*>(context);
    auto& request = *static_cast<BlockedRequest*>(argument);
    // Answers in two steps. With two blocked ids, a call without a buffer sets the count to 2, and
    // a second call with a buffer and count 2 gets the ids. A count that does not match gets the
    // right number and no ids, so the buffer is not overrun.
    if (request.ids != nullptr && request.count == blocked.size()) {
        std::copy(blocked.begin(), blocked.end(), request.ids);
    } else {
        request.count = blocked.size();
    }
    return 1;
}

// Serves contacts and groups alike; the context decides which list records the chat. The cast from
// void adjusts nothing, so the argument must have been passed as a Contactable pointer.
std::size_t recordChat(void* context, void* argument) {
    static_cast<std::vector<Q::Contactable*>*>(context)->push_back(
        static_cast<Q::Contactable*>(argument));
    return 1;
}

std::string nicknameOf(const lists::ContactListRow& row) {
    if (const lists::ContactListItem* item = lists::contactItemOf(row)) {
        // Reads the listed record and not the contact itself, so the user's own row shows his
        // account's nickname.
        const VX_CONTACTDATA record = ui::listedContactInfo(item->pContact());
        return record.szNickname != nullptr ? record.szNickname : "";
    }
    return "group:" + lists::groupItemOf(row)->groupName().toStdString();
}

void setLocation(DataMapHandle* map, float latitude, float longitude) {
    VX_LOCATIONDATA record{};
    record.uFlags = 0x1 | 0x2;
    record.latitude = latitude;
    record.longitude = longitude;
    api::VX_SetLocationInDataMap(map, &record, true);
}

} // namespace

std::vector<std::string> FakeContactListView::rows() const {
    std::vector<std::string> out;
    if (source_ == nullptr) {
        return out;
    }
    const int count = source_->numberOfTopLevelRows();
    for (int index = 0; index < count; ++index) {
        lists::ContactListSection* section = source_->sectionAtIndex(index);
        if (section == nullptr) {
            // A missing section becomes a row of its own, so a comparison of rows fails visibly
            // and does not pass over the gap.
            out.emplace_back("FIXME");
            continue;
        }
        out.push_back(section->description().toStdString());
        // Children are written out even for a collapsed section, so the banned members show up in
        // the text.
        for (int child = 0; child < lists::ContactListSource::numberOfChildren(*section); ++child) {
            out.push_back("  " + nicknameOf(source_->childOfSection(*section, child)));
        }
    }
    return out;
}

ListFixture::ListFixture() {
    // Comes first, because the service and the functions below belong to the running session.
    session_.start();
    myService_ = api::VX_GetMyService();
    VX_SERVICEDATA account{};
    account.uFlags = VX_SERVICEDATA::kUserName;
    account.szUserName = "alice";
    api::VX_UpdateService(myService_, &account);
    api::VX_RegisterFunction(api::ServiceFunctionName(myService_, "GetContactHandle").c_str(),
                             getContactHandle, &contacts_);
    api::VX_RegisterFunction(api::ServiceFunctionName(myService_, "GetBlockedContacts").c_str(),
                             getBlockedContacts, &blockedIds_);
    api::VX_RegisterFunction("Messaging/Chat/Contact", recordChat, &openedContactChats_);
    api::VX_RegisterFunction("Messaging/Chat/Group", recordChat, &openedGroupChats_);
}

ListFixture::~ListFixture() {
    api::VX_UnregisterFunction("Messaging/Chat/Contact");
    api::VX_UnregisterFunction("Messaging/Chat/Group");
    // The session stops before the contacts it could look up are released, and the service
    // reference taken in the constructor goes last.
    session_.stop();
    for (auto& [id, contact] : contacts_) {
        contact->release();
    }
    api::VX_ReleaseService(myService_);
}

Q::Contact* ListFixture::contact(std::int64_t id, const std::string& nickname, int onlineStatus) {
    // A reference to the map's slot: a new id inserts null, and the assignment below then stores
    // the contact in the map.
    Q::Contact*& contact = contacts_[id];
    if (contact == nullptr) {
        contact = new Q::Contact();
        contact->id = id;
        contact->setService(myService_);
        contact->updateHash();
    }
    // Runs for known contacts too, so asking again with the same id renames the contact and resets
    // its presence, without a change signal.
    contact->nickname = nickname;
    contact->onlineStatus = onlineStatus;
    return contact;
}

Q::Group* ListFixture::group(std::int64_t id, const std::string& name) {
    Q::Group* const group = api::VX_GetGroup(id, true);
    group->setService(myService_);
    group->name = name;
    // The store keeps its own reference.
    group->release();
    // The pointer is borrowed and stays good only while the store keeps the group.
    return group;
}

void ListFixture::addMember(Q::Group* group, Q::Contact* contact, std::uint32_t state) {
    api::VX_SetGroupMember(group, contact, &state);
}

void ListFixture::placeContact(Q::Contact* contact, float latitude, float longitude) {
    DataMapHandle* data = DataMap_Create();
    setLocation(data, latitude, longitude);
    contact->setUserData(data);
    // Gives up the reference from creating the map, after the contact has been handed it.
    DataMap_Release(data);
}

void ListFixture::placeMe(float latitude, float longitude) {
    // The profile's map is only borrowed, so unlike the contact's it is not released here.
    setLocation(api::MyProfileUserData(), latitude, longitude);
}

} // namespace liststest
