#pragma once

#include "ui/quorvane/shell/StandInShellParts.h"

namespace ui {
class AlertPresenter;
} // namespace ui

namespace app {

// The HTTP download cache of the web requests, as the server's clear-cache order uses it.
class SharedDownloadCache final : public shell::DownloadCache {
public:
    void clearCachedResponsesForStoragePolicy(int policy) override;
};

// The objects start-up brings up beside the core: the real chat window registry and download
// cache, and stand-ins for what later versions build (location plug-in, notification
// handler, user-notification manager, notification banner, Facebook helper).
class QuorvaneShellParts final : public shell::ShellParts {
public:
    // The presenter must outlive the parts.
    explicit QuorvaneShellParts(ui::AlertPresenter& alerts) : alerts_(alerts) {}

    std::vector<std::unique_ptr<session::SessionComponent>> startupComponents() override;
    void markSessionBreaks() override { standIns_.markSessionBreaks(); }
    shell::FacebookConnect& facebook() override { return standIns_.facebook(); }
    shell::DownloadCache& downloadCache() override { return downloadCache_; }

private:
    ui::AlertPresenter& alerts_;
    shell::StandInShellParts standIns_;
    SharedDownloadCache downloadCache_;
};

} // namespace app
