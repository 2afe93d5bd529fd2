#pragma once

#include <memory>
#include <vector>

namespace session {
class SessionComponent;
} // namespace session

namespace shell {

// The Facebook sign-in helper, as the application delegate uses it.
class FacebookConnect {
public:
    virtual ~FacebookConnect() = default;
    // Told when the server refused a sign-in or signed the user out elsewhere.
    virtual bool handleLoginError() = 0;
    virtual void logout() = 0;

protected:
    FacebookConnect() = default;
    FacebookConnect(const FacebookConnect&) = default;
    FacebookConnect& operator=(const FacebookConnect&) = default;
};

// The HTTP download cache, as the clear-cache order of the server uses it.
class DownloadCache {
public:
    // The cache's storage policies.
    static constexpr int kSessionStorage = 0;
    static constexpr int kPermanentStorage = 1;

    virtual ~DownloadCache() = default;
    // May throw when the cache folder cannot be read or a file cannot be removed.
    virtual void clearCachedResponsesForStoragePolicy(int policy) = 0;

protected:
    DownloadCache() = default;
    DownloadCache(const DownloadCache&) = default;
    DownloadCache& operator=(const DownloadCache&) = default;
};

// The objects that start-up brings up beside the core, each behind the interface the delegate
// uses; the program's composition root makes the real ones.
class ShellParts {
public:
    virtual ~ShellParts() = default;

    // The process-wide objects made after the core, in start-up order: the location plug-in
    // (started at once), the notification handler, the chat window registry, the
    // user-notification manager and the notification banner. The session starts them after
    // the core and stops them in reverse.
    virtual std::vector<std::unique_ptr<session::SessionComponent>> startupComponents() = 0;

    // Marks where the previous run ended in every stored conversation.
    virtual void markSessionBreaks() = 0;

    virtual FacebookConnect& facebook() = 0;
    virtual DownloadCache& downloadCache() = 0;

protected:
    ShellParts() = default;
    ShellParts(const ShellParts&) = default;
    ShellParts& operator=(const ShellParts&) = default;
};

} // namespace shell
