/*
 * Turns the live client into a clientstate::ClientState snapshot and back, and guards when a
 * stored snapshot may be used. On the way out, Capture gathers the session, contacts, groups,
 * miscellaneous values and awaiting requests, and Save encodes and writes them and raises a
 * counter kept in the settings. On the way in, Load checks that counter, takes the file, decodes
 * it and tests its maps before Apply touches the client. Most helpers come in pairs, one writing a
 * block and one reading it, so key names and value widths must change on both sides together.
 */
#include "core/client/VexilonClientSerializer.h"

#include "core/api/ApiFolders.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiProfile.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/Data.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/client/AwaitingContactRequests.h"
#include "core/client/VexilonClient.h"
#include "core/client/WireNumbers.h"
#include "core/connection/ServerList.h"
#include "support/logging/VxLog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Gives the value's bytes exactly as they lie in memory, so the result depends on the width and
// byte order of the type: a 32-bit 5 on a little-endian machine becomes 05 00 00 00. readRaw is
// the counterpart and must be used with a type of the same width.
template <typename T>
std::string raw(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

// Copies the leading bytes of the value into the field when there are enough of them.
template <typename T>
bool readRaw(const DataMap& map, std::string_view key, T& field) {
    const std::string* const value = map.Find(key);
    // A missing or short value leaves the field as it was, so callers can pass a live member and
    // ignore the result. Extra bytes at the end are accepted and dropped.
    if (value == nullptr || value->size() < sizeof(T)) {
        return false;
    }
    std::memcpy(&field, value->data(), sizeof(T));
    return true;
}

// A time written as seconds and microseconds, two 64-bit values (anything after them is
// reserved).
bool readTime(const DataMap& map, std::string_view key, fwk::Time& time) {
    std::int64_t pair[2] = {};
    const std::string* const value = map.Find(key);
    if (value == nullptr || value->size() < sizeof pair) {
        return false;
    }
    std::memcpy(pair, value->data(), sizeof pair);
    // Microseconds must already be below one second: 999999 passes and 1000000 is refused. The
    // caller's time is changed only after this test.
    if (pair[1] < 0 || pair[1] > 999999) {
        return false;
    }
    time.Set(pair[0], static_cast<std::int32_t>(pair[1]));
    return true;
}

// Asks twice: the first call has no buffer and yields the length, the second fills the text. For a
// value of three characters the buffer is 4 bytes, with room for the terminator, and is then cut
// back to 3.
std::string variableText(const char* name) {
    const std::size_t length = api::VX_GetVariableString(name, nullptr, 0);
    std::string text(length + 1, '\0');
    api::VX_GetVariableString(name, text.data(), text.size());
    text.resize(length);
    return text;
}

// Building a std::string from a null pointer is undefined, so an unset field of a service record
// becomes an empty string here.
std::string text(const char* value) {
    return value != nullptr ? std::string(value) : "";
}

// One DataMap entry per piece of at most 65535 bytes, in the order written (a contact record
// keeps its fields' order rather than a map's).
void appendEntry(std::string& out, std::string_view key, std::string_view value) {
    // The test comes last so that an empty value still writes one entry, of length 0. A value of
    // 70000 bytes gives two entries under the same key, of 65535 and 4465 bytes, while one of
    // exactly 65535 gives a single entry.
    do {
        const std::size_t piece = std::min(value.size(), DataMap::kMaxPiece);
        out.append(key);
        out.push_back('\0');
        // The length follows the key's zero byte, high byte first: 300 is written as 01 2C.
        out.push_back(static_cast<char>((piece >> 8) & 0xFF));
        out.push_back(static_cast<char>(piece & 0xFF));
        out.append(value.substr(0, piece));
        value.remove_prefix(piece);
    } while (!value.empty());
}

// A zero is expressed by leaving the entry out, so a record carries only the numbers that are set.
void appendNumber(std::string& out, std::string_view key, long long value) {
    if (value != 0) {
        appendEntry(out, key, std::to_string(value));
    }
}

void appendText(std::string& out, std::string_view key, const std::string& value) {
    if (!value.empty()) {
        appendEntry(out, key, value);
    }
}

// Fills the record by appending entries directly instead of going through a DataMap, which would
// not keep this order. Applying it later hands the same bytes to VexilonClient::ReadContactRecord.
clientstate::ContactRecord contactRecord(const Q::Contact& contact, ServiceHandle* own) {
    clientstate::ContactRecord record;
    record.id = static_cast<std::uint64_t>(contact.id);
    std::string& out = record.entries;
    appendNumber(out, "Device-Type", contact.deviceType);
    appendText(out, "Custom-Nickname", contact.customNickname);
    appendText(out, "Nickname", contact.nickname);
    appendNumber(out, "Online-Status", contact.onlineStatus);
    appendNumber(out, "Privileges", contact.privileges);
    if (contact.reputation != 0) {
        appendEntry(out, "rep", std::to_string(contact.reputation));
    }
    appendNumber(out, "Blocked", contact.blockFlags);
    appendNumber(out, "Icon-Id", contact.avatarId);
    appendText(out, "Status", contact.statusMessage);
    appendText(out, "Username", contact.username);
    // Only a contact of another service gets a "state" entry, taken from its capability in the
    // group with id 0. If that group is absent or does not know the contact, no entry is written.
    if (contact.service() != own) {
        const auto& groups = vexilon::Data::Instance()->Groups();
        const auto group = groups.find(0);
        std::uint32_t capability = 0;
        if (group != groups.end() && group->second != nullptr &&
            group->second->memberCapability(&contact, &capability)) {
            // The division drops the low eight bits: a capability of 768 is stored as 3, and one
            // below 256 gives 0, which appendNumber leaves out.
            appendNumber(out, "state", capability / 256);
        }
    }
    if (contact.userData() != nullptr && contact.userData()->map != nullptr &&
        !contact.userData()->map->Empty()) {
        appendEntry(out, "user_data", DataMap_SerialiseToString(contact.userData()));
    }
    return record;
}

// Puts the group's own fields and its members in one map: each member is a top-level key, its id
// in decimal, next to "name" and "owner".
std::string groupBlock(const Q::Group& group, ServiceHandle* own) {
    DataMap map;
    map.Set("name", group.name);
    map.Set("desc", group.description);
    map.Set("icon-id", std::to_string(group.avatarId));
    map.Set("owner", std::to_string(group.ownerId));
    if (group.attribute11 != 0) {
        map.SetPathValue("attributes.0.attribute_type", "11");
        map.SetPathValue("attributes.0.data", "1");
    }
    for (const auto& [member, data] : group.members()) {
        // Members of other services are not listed in the block.
        if (member == nullptr || member->service() != own) {
            continue;
        }
        std::string value;
        // A member without a capability still gets its key, with an empty value, so membership is
        // kept. Otherwise the value is a serialised map of its own inside the outer one.
        if (data.capability != 0) {
            DataMap capabilities;
            capabilities.Set("capabilities", std::to_string(data.capability));
            value = capabilities.Serialise();
        }
        map.Set(std::to_string(member->id), value);
    }
    return map.Serialise();
}

// Builds the session block that applySession and applyService read. Values made with raw() are
// binary and the others are text or serialised maps, so each key has to be read back in the form
// it was written in.
std::string serviceMap(VexilonClient& client) {
    DataMap map;
    map.Set("subscriberId_", raw(client.OwnUserId()));
    const fwk::Time& delta = client.ServerTimeDelta();
    // The microseconds are widened to 64 bits because readTime expects two values of that size, 16
    // bytes together.
    map.Set("serverTimeDelta_",
            raw(delta.Seconds()) + raw(static_cast<std::int64_t>(delta.Microseconds())));
    // The cast fixes the stored width at 32 bits, which is what applySession reads.
    map.Set("serverWordSize_", raw(static_cast<std::int32_t>(client.ServerWordSize())));
    map.Set("sessionAckedSeqId_", raw(client.AcknowledgedSequence()));
    map.Set("sessionRxSeqId_", raw(client.packetsReceived));
    map.Set("sessionReconnectKey_", client.ReconnectKey());
    // Seconds and microseconds, then eight reserved bytes that keep the field's width.
    const fwk::Time& expiry = client.ReconnectKeyExpiry();
    map.Set("sessionReconnectKeyExpiry_",
            raw(expiry.Seconds()) + raw(static_cast<std::int64_t>(expiry.Microseconds())) +
                raw(std::int64_t{0}));
    // Stores the cipher object as it lies in memory. If its type grows, an older and shorter value
    // fails the size test in readRaw and the live cipher is left alone.
    map.Set("sessionSalsa_", raw(client.SessionCipher()));
    map.Set("serverHost", ServerList::Instance()->CurrentHost());
    map.Set("serverPort", std::to_string(ServerList::Instance()->CurrentPort()));
    map.Set("user_data", DataMap_SerialiseToString(api::MyProfileUserData()));
    map.Set("user_acl", DataMap_SerialiseToString(api::MyProfileUserAcl()));

    VX_SERVICEDATA info{};
    api::VX_GetServiceInfo(client.MyService(), &info);
    map.Set("sd.szUserName", text(info.szUserName));
    map.Set("sd.szNickName", text(info.szNickName));
    map.Set("sd.szPassword", text(info.szPassword));
    map.Set("sd.md5Password", text(info.md5Password));
    map.Set("sd.szFailReason", text(info.szFailReason));
    map.Set("sd.szStatusMessage", text(info.szStatusMessage));
    map.Set("sd.bNotify", info.bNotify ? "1" : "0");
    map.Set("sd.hOtherSettings", DataMap_SerialiseToString(info.hOtherSettings));
    map.Set("sd.nOnlineStatus", raw(info.nOnlineStatus));
    map.Set("sd.nDesiredOnlineStatus", raw(info.nDesiredOnlineStatus));
    map.Set("sd.nFailCode", raw(info.nFailCode));
    return map.Serialise();
}

// Replaces the live map rather than merging into it, hence the clear before the parse. When the
// entry is missing, the live map keeps its content.
void applyProfileMap(DataMapHandle* handle, const std::string* bytes) {
    if (handle != nullptr && bytes != nullptr) {
        DataMap_Clear(handle);
        DataMap_Parse(handle, bytes->data(), static_cast<std::int32_t>(bytes->size()));
    }
}

// Collects the stored fields in one record, where uFlags names those that VX_UpdateService is to
// take. A key missing from the map sets no flag, while one that is present but empty does, and so
// passes on the empty text.
void applyService(VexilonClient& client, const DataMap& map) {
    VX_SERVICEDATA record{};
    const auto textField = [&map, &record](const char* key, std::uint32_t flag,
                                           const char*& field) {
        if (const std::string* const value = map.Find(key)) {
            record.uFlags |= flag;
            // The record only points into the map's strings, so the map must stay alive and
            // unchanged until the update has run.
            field = value->c_str();
        }
    };
    textField("sd.szUserName", VX_SERVICEDATA::kUserName, record.szUserName);
    textField("sd.szNickName", VX_SERVICEDATA::kNickName, record.szNickName);
    textField("sd.szPassword", VX_SERVICEDATA::kPassword, record.szPassword);
    textField("sd.szFailReason", VX_SERVICEDATA::kFailReason, record.szFailReason);
    textField("sd.szStatusMessage", VX_SERVICEDATA::kStatusMessage, record.szStatusMessage);
    DataMapHandle* settings = nullptr;
    if (const std::string* const value = map.Find("sd.bNotify")) {
        record.uFlags |= VX_SERVICEDATA::kNotify;
        // Only the exact text "1" turns the flag on; any other stored text turns it off.
        record.bNotify = *value == "1";
    }
    if (const std::string* const value = map.Find("sd.hOtherSettings")) {
        record.uFlags |= VX_SERVICEDATA::kOtherSettings;
        settings = DataMap_Create();
        DataMap_Parse(settings, value->data(), static_cast<std::int32_t>(value->size()));
        record.hOtherSettings = settings;
    }
    if (readRaw(map, "sd.nOnlineStatus", record.nOnlineStatus)) {
        record.uFlags |= VX_SERVICEDATA::kOnlineStatus;
    }
    if (readRaw(map, "sd.nDesiredOnlineStatus", record.nDesiredOnlineStatus)) {
        record.uFlags |= VX_SERVICEDATA::kDesiredOnlineStatus;
    }
    if (readRaw(map, "sd.nFailCode", record.nFailCode)) {
        record.uFlags |= VX_SERVICEDATA::kFailCode;
    }
    api::VX_UpdateService(client.MyService(), &record);
    // After the password, whose update computes a digest of its own: the stored one wins.
    if (const std::string* const digest = map.Find("sd.md5Password")) {
        VX_SERVICEDATA digestRecord{};
        digestRecord.uFlags = VX_SERVICEDATA::kPasswordDigest;
        // The digest field is a fixed array: snprintf cuts a longer text to fit and ends it with a
        // zero byte.
        std::snprintf(digestRecord.md5Password, sizeof(digestRecord.md5Password), "%s",
                      digest->c_str());
        api::VX_UpdateService(client.MyService(), &digestRecord);
    }
    // Gives up the handle created above, after the update that reads it through the record.
    DataMap_Release(settings);
}

// Restores each value only if its entry is there and long enough, so a missing one leaves the
// client's current value. The DataMap lives to the end of the function because applyService keeps
// pointers into it.
void applySession(VexilonClient& client, const std::string& bytes) {
    DataMap map;
    map.Parse(bytes);
    std::uint64_t subscriberId = 0;
    if (readRaw(map, "subscriberId_", subscriberId)) {
        client.SetOwnUserId(subscriberId);
        api::VX_SetVariableInt64("Quorvane/Connection/Sub-Id",
                                 static_cast<std::int64_t>(subscriberId));
    }
    readRaw(map, "sessionRxSeqId_", client.packetsReceived);
    std::int32_t wordSize = 0;
    if (readRaw(map, "serverWordSize_", wordSize)) {
        client.SetServerWordSize(wordSize);
    }
    std::uint32_t acknowledged = 0;
    if (readRaw(map, "sessionAckedSeqId_", acknowledged)) {
        client.SetAcknowledgedSequence(acknowledged);
    }
    // One variable serves both times. Each setter runs only after a successful readTime, so the
    // server delta cannot end up as the key's expiry.
    fwk::Time time(0);
    if (readTime(map, "serverTimeDelta_", time)) {
        client.SetServerTimeDelta(time);
    }
    if (readTime(map, "sessionReconnectKeyExpiry_", time)) {
        client.SetReconnectKeyExpiry(time);
    }
    if (const std::string* const key = map.Find("sessionReconnectKey_")) {
        client.SetReconnectKey(*key);
    }
    // Overwrites the client's cipher in place through the reference that SessionCipher returns.
    readRaw(map, "sessionSalsa_", client.SessionCipher());
    const std::string* const host = map.Find("serverHost");
    const std::string* const port = map.Find("serverPort");
    // Host and port are set together or not at all, so a stored host is never paired with a port
    // from elsewhere.
    if (host != nullptr && port != nullptr) {
        ServerList::Instance()->SetHost(*host);
        ServerList::Instance()->SetPort(vexilon::ReadInt(*port));
    }
    applyProfileMap(api::MyProfileUserData(), map.Find("user_data"));
    applyProfileMap(api::MyProfileUserAcl(), map.Find("user_acl"));
    applyService(client, map);
}

// Hands the record to the client's own reader, then does extra work for the user's own contact,
// which also receives the data of the profile map.
void applyContact(VexilonClient& client, const clientstate::ContactRecord& record) {
    VexilonClient::ReadContactRecord(&client, record.id, true, record.entries.data(),
                                     record.entries.size());
    // The test for 0 matters when no own id is known: without it, a record with id 0 would pass as
    // the user's own.
    if (record.id != client.OwnUserId() || client.OwnUserId() == 0) {
        return;
    }
    Q::Contact* const own = client.GetContact(static_cast<long long>(record.id), false);
    DataMapHandle* const profile = api::MyProfileUserData();
    if (own == nullptr || profile == nullptr) {
        return;
    }
    // The contact needs a map to parse into. The release drops the reference made here, and the
    // contact's own keeps the map alive for the lines below.
    if (own->userData() == nullptr) {
        DataMapHandle* const made = DataMap_Create();
        own->setUserData(made);
        DataMap_Release(made);
    }
    // Copies by way of the serialised bytes, so the contact and the profile keep separate maps and
    // a later change to one does not show in the other.
    const std::string bytes = DataMap_SerialiseToString(profile);
    DataMap_Parse(own->userData(), bytes.data(), static_cast<std::int32_t>(bytes.size()));
    own->notifyChanged();
}

// Restores the values that Capture puts in the misc block. An entry that is missing leaves its
// variable or table as it is.
void applyMisc(VexilonClient& client, const std::string& bytes) {
    DataMap map;
    map.Parse(bytes);
    if (const std::string* const balance = map.Find("misc.balance")) {
        api::VX_SetVariableString("credits/balance", balance->c_str());
    }
    if (const std::string* const addons = map.Find("misc.addons")) {
        DataMap table;
        // Undoes Capture's steps in reverse order: decrypt first, then parse the table of decimal
        // ids and values.
        table.Parse(api::VX_DecryptString(*addons));
        for (const auto& [id, value] : table.entries()) {
            const std::int32_t addOn = vexilon::ReadInt(id);
            if (addOn != 0) {
                // Adds or overwrites single entries; add-ons the client already holds under other
                // ids stay. An id that reads as 0 was skipped above.
                client.AddOns()[addOn] = static_cast<unsigned>(vexilon::ReadUnsigned64(value));
            }
        }
    }
    if (const std::string* const disabled = map.Find("misc.achievements_disabled")) {
        api::VX_SetVariableString("achievements.disabled", disabled->c_str());
    }
    if (const std::string* const rank = map.Find("misc.leaderboard.global")) {
        api::VX_SetVariableString("leaderboard.rank.global", rank->c_str());
    }
}

// Every block that holds a DataMap reads to its end: a damaged map refuses the whole file
// rather than applying half of it.
bool wellFormed(const clientstate::ClientState& state) {
    // Parses into a temporary map and keeps only the verdict, so the client is untouched while the
    // file is being judged.
    const auto parses = [](const std::string& bytes) { return DataMap().Parse(bytes); };
    if (!parses(state.session) || !parses(state.misc)) {
        return false;
    }
    for (const clientstate::GroupBlock& group : state.groups) {
        if (!parses(group.map)) {
            return false;
        }
    }
    for (const clientstate::RequestRecord& request : state.requests) {
        if (!parses(request.map)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Joins folder and file name without adding a separator.
VexilonClientSerializer::VexilonClientSerializer(VexilonClient& client)
    : VexilonClientSerializer(client,
                              api::AppFolderPath(api::kAppDataFolder) + clientstate::kFileName) {}

// Keeps a reference, not a copy: the client must outlive the serializer.
VexilonClientSerializer::VexilonClientSerializer(VexilonClient& client, std::string path)
    : client_(client), path_(std::move(path)) {}

// Reads the client without changing it. Null contacts and groups are skipped, so the snapshot may
// hold fewer entries than the client's tables.
clientstate::ClientState VexilonClientSerializer::Capture() const {
    clientstate::ClientState state;
    ServiceHandle* const own = client_.MyService();
    state.session = serviceMap(client_);
    for (const auto& [id, contact] : client_.Contacts()) {
        if (contact != nullptr) {
            state.contacts.push_back(contactRecord(*contact, own));
        }
    }
    for (const auto& [id, group] : vexilon::Data::Instance()->Groups()) {
        if (group != nullptr) {
            state.groups.push_back({static_cast<std::uint64_t>(id), groupBlock(*group, own)});
        }
    }
    DataMap misc;
    misc.Set("misc.balance", variableText("credits/balance"));
    DataMap addOns;
    for (const auto& [id, value] : client_.AddOns()) {
        addOns.Set(std::to_string(id), std::to_string(value));
    }
    // The add-on table is serialised and encrypted before it goes into the map, unlike the other
    // misc values.
    misc.Set("misc.addons", api::VX_EncryptString(addOns.Serialise()));
    misc.Set("misc.achievements_disabled", variableText("achievements.disabled"));
    misc.Set("misc.leaderboard.global", variableText("leaderboard.rank.global"));
    state.misc = misc.Serialise();
    for (const auto& [id, request] : client_.AwaitingContacts().requests()) {
        // A request without a contact cannot be stored, because Apply files it under the contact's
        // id.
        if (request.get() == nullptr || request->contact() == nullptr) {
            continue;
        }
        DataMap message;
        message.Set("message", request->message());
        // The whole contact record travels with the request, so Apply can restore the contact from
        // the request alone.
        state.requests.push_back({message.Serialise(), contactRecord(*request->contact(), own)});
    }
    return state;
}

// The session has to come first: applyContact recognises the user's own contact by the restored id
// and copies the restored profile data into it. There is no way back from a partial run, which is
// why Load tests the state beforehand.
void VexilonClientSerializer::Apply(const clientstate::ClientState& state) {
    applySession(client_, state.session);
    for (const clientstate::ContactRecord& contact : state.contacts) {
        applyContact(client_, contact);
    }
    for (const clientstate::GroupBlock& block : state.groups) {
        const auto id = static_cast<long long>(block.id);
        VexilonClient::ReadGroupRecord(&client_, block.id, block.map.data(), block.map.size());
        if (Q::Group* const group = api::VX_GetGroup(id, false)) {
            api::emitEvent<api::events::GroupsChanged>(group);
            // Balances VX_GetGroup, and comes after the event so that the group is still held
            // while it is announced.
            api::VX_ReleaseGroup(group);
        }
    }
    applyMisc(client_, state.misc);
    for (const clientstate::RequestRecord& request : state.requests) {
        DataMap map;
        map.Parse(request.map);
        // Restores the contact before the request is added, so the contact passed to Add already
        // carries the stored fields.
        applyContact(client_, request.contact);
        const std::string* const message = map.Find("message");
        client_.AwaitingContacts().Add(
            static_cast<std::int64_t>(request.contact.id), message != nullptr ? *message : "",
            client_.GetContact(static_cast<long long>(request.contact.id), true));
    }
}

void VexilonClientSerializer::Save() {
    VX_LOG(logging::kLogInfo, "Saving...");
    if (!clientstate::WriteFile(path_, clientstate::Encode(Capture()))) {
        return;
    }
    VX_LOG(logging::kLogInfo, "Saved");
    // Counts only a completed write. From 0, one save gives 1, which Load accepts; a second gives
    // 2, which it refuses.
    api::VX_SetSettingInt(kCounterSetting, api::VX_GetSettingInt(kCounterSetting, 0) + 1);
}

bool VexilonClientSerializer::Load() {
    VX_LOG(logging::kLogInfo, "");
    const int saves = api::VX_GetSettingInt(kCounterSetting, 0);
    // The counter goes back to 0 before the file is even opened, so if applying it ends the
    // process, the next start does not try the same file again.
    api::VX_SetSettingInt(kCounterSetting, 0);
    // Returns before the file is touched, so a refused snapshot stays on disk until a later save
    // or Discard.
    if (saves != 1) {
        return false;
    }
    const std::optional<std::string> bytes = clientstate::TakeFile(path_);
    if (!bytes) {
        return false;
    }
    const std::optional<clientstate::ClientState> state = clientstate::Decode(*bytes);
    if (!state || !wellFormed(*state)) {
        // An empty file is turned down without a warning; only one with content is reported as
        // damaged.
        if (!bytes->empty()) {
            VX_LOG(logging::kLogWarning, "Ignoring a damaged client state file of %zu bytes",
                   bytes->size());
        }
        return false;
    }
    Apply(*state);
    return true;
}

void VexilonClientSerializer::Discard() {
    // With the counter at 0, Load will not apply the file even if the deletion fails, so the
    // result of unlink is not checked.
    api::VX_SetSettingInt(kCounterSetting, 0);
    ::unlink(path_.c_str());
}
