/*
 * Decides where a contact's or group's avatar file lies in the cache and whether the object counts
 * as having an avatar. The account decides the route: objects of the user's own account are
 * checked against the avatar id in the cached side file, and a mismatch sends a fetch request,
 * while contacts of other accounts only get a path. Both routes end at the same test for the file
 * on disk. The flag only ever goes from false to true here.
 */
#include "ui/common/AvatarLookup.h"

#include "ui/common/IconDecisions.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"

#include <QFileInfo>

#include <string>

namespace ui {

namespace {

constexpr std::size_t kSideFileBuffer = 127;

void markHasAvatar(const AvatarLookup::Subject& subject) {
    if (subject.isGroup) {
        VX_GROUPDATA record{};
        record.uFlags = VX_GROUPDATA::kHasAvatar;
        record.flagBits = VX_GROUPDATA::kFlagHasAvatar;
        api::VX_UpdateGroup(static_cast<Q::Group*>(subject.object), &record);
    } else {
        VX_CONTACTDATA record{};
        record.uFlags = VX_CONTACTDATA::kHasAvatar;
        record.bHasAvatar = true;
        api::VX_UpdateContact(static_cast<Q::Contact*>(subject.object), &record, true);
    }
}

// The user's own account, released when the lookup ends.
class MyService final {
public:
    MyService() : handle_(api::VX_GetMyService()) {}
    ~MyService() { api::VX_ReleaseService(handle_); }
    MyService(const MyService&) = delete;
    MyService& operator=(const MyService&) = delete;
    [[nodiscard]] ServiceHandle* get() const { return handle_; }

private:
    ServiceHandle* handle_ = nullptr;
};

} // namespace

AvatarLookup::Result AvatarLookup::check(const Subject& subject) {
    Result result;
    result.hasAvatar = subject.hasAvatar;

    const MyService mine;
    VX_SERVICEDATA account{};
    api::VX_GetServiceInfo(subject.service, &account);
    const bool otherAccount = subject.service != mine.get();

    std::string path;
    if (otherAccount) {
        if (subject.isGroup) {
            // The result carries the caller's own flag and an empty path; no file is looked for.
            return result;
        }
        path = api::AvatarCachePath(account.szHash,
                                    subject.userName == nullptr ? "" : subject.userName);
    } else {
        const QByteArray cacheName =
            (subject.isGroup ? IconDecisions::groupCacheName(subject.id)
                             : IconDecisions::contactCacheName(false, subject.id, nullptr))
                .toUtf8();
        // An id of 0 skips the comparison and the fetch, but the path is still built below, so a
        // file already on disk is still found.
        if (subject.avatarId != 0) {
            // The extra zeroed byte ends the text even when the read fills all 127 bytes, since
            // QByteArray(side) reads up to the first zero.
            char side[kSideFileBuffer + 1] = {};
            const std::size_t size =
                api::VX_ReadCachedAvatar(account.szHash, cacheName.constData(), side,
                                         kSideFileBuffer, true, subject.isGroup);
            const bool matches =
                size != 0 && IconDecisions::sideFileAvatarId(QByteArray(side)) == subject.avatarId;
            if (!matches) {
                api::AvatarFetchRequest request;
                request.contactable = subject.object;
                request.avatarId = subject.avatarId;
                request.size = kRequestedSize;
                // The lookup goes on after asking, so an outdated file is still reported by its
                // path.
                api::call<api::commands::GetQuorvaneAvatar>(request);
            } else if (!result.hasAvatar) {
                result.hasAvatar = true;
                markHasAvatar(subject);
            }
        }
        path = api::AvatarCachePath(account.szHash, cacheName.toStdString());
    }
    result.path = QString::fromStdString(path);
    // The file alone is enough, whatever its id. Testing the flag first avoids a disk access and a
    // second update when it was set already.
    if (!result.hasAvatar && !result.path.isEmpty() && QFileInfo(result.path).isFile()) {
        result.hasAvatar = true;
        markHasAvatar(subject);
    }
    return result;
}

} // namespace ui
