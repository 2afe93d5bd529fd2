#pragma once

#include "ui/quorvane/shell/ShellParts.h"

#include <memory>
#include <string>
#include <vector>

namespace shell {

// Stand-in for the Facebook sign-in helper: nothing is under way, so a failed sign-in is
// not its concern and signing out does nothing.
class StandInFacebookConnect final : public FacebookConnect {
public:
    bool handleLoginError() override { return false; }
    void logout() override {}
};

// Stand-in for the HTTP download cache: it holds nothing, so clearing it does nothing.
class StandInDownloadCache final : public DownloadCache {
public:
    void clearCachedResponsesForStoragePolicy(int policy) override { cleared_.push_back(policy); }
    [[nodiscard]] const std::vector<int>& cleared() const { return cleared_; }

private:
    std::vector<int> cleared_;
};

// The program's shell parts: the real conversation store for the session breaks, and
// stand-ins for the objects that later versions build (location plug-in, notification
// handler, chat window registry, user-notification manager, notification banner, Facebook
// helper, download cache).
class StandInShellParts final : public ShellParts {
public:
    std::vector<std::unique_ptr<session::SessionComponent>> startupComponents() override;
    void markSessionBreaks() override;
    FacebookConnect& facebook() override { return facebook_; }
    DownloadCache& downloadCache() override { return downloadCache_; }

    // The names of the start-up components, in order.
    [[nodiscard]] static std::vector<std::string> componentNames();
    // A start-up component that does nothing, under the name of the object it stands for.
    [[nodiscard]] static std::unique_ptr<session::SessionComponent>
    makeStandInComponent(const std::string& name);

private:
    StandInFacebookConnect facebook_;
    StandInDownloadCache downloadCache_;
};

} // namespace shell
