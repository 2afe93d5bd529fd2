/*
 * Queues picture requests and stores arrived pictures on disk. A request passes the checks on
 * avatar id and setting, gets a supported size and goes to the queue; when its picture comes, the
 * request calls WriteCache, which replaces an image file and the side file that vouches for it.
 * The side file is removed first and written last, so its presence means the image beside it is
 * complete.
 */
#include "core/client/AvatarManager.h"

#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/Contactable.h"
#include "core/api/Records.h"
#include "core/client/VexilonClient.h"
#include "support/logging/VxLog.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 10> kSupportedSizes{32, 45, 50, 52, 75, 100, 104, 144, 150, 214};

// write may take fewer bytes than asked: if 4 of 10 go out, done becomes 4 and the next call
// offers the remaining 6. A result of 0 counts as failure, which keeps the loop from spinning.
bool writeAll(int fd, const char* bytes, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t wrote = ::write(fd, bytes + done, length - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes the bytes to a new file beside the path and renames it over the path once they are
// on disk, so the path holds either its old contents or all of the new ones.
bool replaceFile(const std::string& path, std::string_view bytes) {
    // The temporary file sits beside the target because rename works only within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // mkostemp creates the file accessible to its owner alone, hence the chmod. The fsync comes
    // before the rename so that the path does not come to name data still unwritten.
    bool written =
        ::fchmod(fd, 0644) == 0 && writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // close stands first in the expression so that the descriptor is closed even when an earlier
    // step failed.
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

int AvatarManager::SupportedSize(int size) {
    if (std::find(kSupportedSizes.begin(), kSupportedSizes.end(), size) != kSupportedSizes.end()) {
        return size;
    }
    VX_LOG(logging::kLogInfo, "AVATAR size not supported - defaulting to 150");
    return kDefaultSize;
}

// The prefix keeps a group and a contact with the same number apart: id 42 gives "group42" or
// "42".
std::string AvatarManager::CacheName(const Q::Contactable& subject) {
    std::string name = subject.isGroup() ? "group" : "";
    name.append(std::to_string(subject.id));
    return name;
}

AvatarRequestQueue::AvatarRequest*
AvatarManager::RequestQuorvaneAvatar(Q::Contactable* subject, const char* avatarIdText, int size,
                                     void* target, AvatarRequestQueue::Completion done) {
    return RequestQuorvaneAvatar(VexilonClient::Instance()->AvatarRequests(), subject, avatarIdText,
                                 size, target, done);
}

AvatarRequestQueue::AvatarRequest*
AvatarManager::RequestQuorvaneAvatar(AvatarRequestQueue& queue, Q::Contactable* subject,
                                     const char* avatarIdText, int size, void* target,
                                     AvatarRequestQueue::Completion done) {
    if (subject == nullptr || subject->avatarId == 0) {
        VX_LOG(logging::kLogWarning, "Subject's handle value set to NULL/avatar id is 0");
        return nullptr;
    }
    if (api::VX_GetSettingInt("Display/ShowAvatars", 1) == 0) {
        return nullptr;
    }
    // Building the request sets the subject's avatarId to 0, so a second call for the same subject
    // stops at the first check until this request ends or a new id arrives.
    AvatarRequestQueue::Handle request(new AvatarRequestQueue::AvatarRequest(
        subject, avatarIdText != nullptr ? avatarIdText : "", SupportedSize(size), target, done));
    AvatarRequestQueue::AvatarRequest* const made = request.get();
    queue.Push(std::move(request));
    return made;
}

bool AvatarManager::WriteCache(ServiceHandle* service, Q::Contactable* subject,
                               const std::string& cacheName, const std::string& keyText,
                               const char* bytes, std::size_t length) {
    if (subject == nullptr) {
        return false;
    }
    VX_SERVICEDATA account;
    api::VX_GetServiceInfo(service, &account);
    const std::string image = api::AvatarCachePath(account.szHash, cacheName);
    const std::string side = image + (subject->isGroup() ? ".group" : ".user");

    bool written = false;
    if (!image.empty()) {
        // The side file names the picture the image holds: it goes while the image changes
        // and comes back only once the new image is whole.
        ::unlink(side.c_str());
        if (!keyText.empty() && (bytes != nullptr || length == 0) &&
            replaceFile(image, std::string_view(bytes != nullptr ? bytes : "", length))) {
            // Key text "7" with the name "group42" gives 7, a zero byte, group42 and a zero byte,
            // 10 bytes in total.
            std::string sideText = keyText;
            sideText.push_back('\0');
            sideText.append(cacheName);
            sideText.push_back('\0');
            written = replaceFile(side, sideText);
        }
        if (!written) {
            ::unlink(side.c_str());
            ::unlink(image.c_str());
        }
    }
    // Reached on failure and with an empty cache path too; listeners then hear of the change with
    // the flag cleared.
    subject->hasAvatar = written;
    subject->notifyAvatarChanged();
    return written;
}
