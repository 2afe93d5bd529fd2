#pragma once

#include "core/client/AvatarRequestQueue.h"
#include "core/libcommon/Singleton.h"

#include <cstddef>
#include <string>

struct ServiceHandle;

namespace Q {
class Contactable;
} // namespace Q

// The entry point of avatars: asks the protocol client's queue for a contact's or group's
// picture, and keeps arrived pictures in the account's avatar cache (an image file and a
// side file naming the avatar id and the cache name). Made on first use; main thread only.
class AvatarManager final : public fwk::Singleton<AvatarManager> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    AvatarManager() = default;
    // The picture sizes the server serves; others are asked for at kDefaultSize.
    static constexpr int kDefaultSize = 150;
    [[nodiscard]] static int SupportedSize(int size);

    // The cache name of a contact ("%lld" of its id) or a group ("group%lld").
    [[nodiscard]] static std::string CacheName(const Q::Contactable& subject);

    // Queues a request for the subject's picture at that size on the protocol client's
    // queue. Null when nothing was queued: no subject, its avatar id is 0 (none, or a
    // request for it lives), or "Display/ShowAvatars" is 0. The queue owns the request and
    // may have failed and freed it already: use the result only as a yes or no.
    AvatarRequestQueue::AvatarRequest* RequestQuorvaneAvatar(Q::Contactable* subject,
                                                             const char* avatarIdText, int size,
                                                             void* target,
                                                             AvatarRequestQueue::Completion done);
    // The same on a given queue.
    AvatarRequestQueue::AvatarRequest* RequestQuorvaneAvatar(AvatarRequestQueue& queue,
                                                             Q::Contactable* subject,
                                                             const char* avatarIdText, int size,
                                                             void* target,
                                                             AvatarRequestQueue::Completion done);

    // Writes the image and then its side file (the key text and the cache name, each with
    // its zero byte) for the account of the service, sets the subject's has-avatar flag and
    // announces the avatar change. With an empty key text, or when a write fails, removes
    // both files, clears the flag and announces likewise. Each file is replaced whole (a
    // crash leaves the old file or the new one), and no side file stands beside an image
    // that is being replaced. True when both files were written.
    bool WriteCache(ServiceHandle* service, Q::Contactable* subject, const std::string& cacheName,
                    const std::string& keyText, const char* bytes, std::size_t length);

private:
};
