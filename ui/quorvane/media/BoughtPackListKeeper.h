#pragma once

#include "core/api/ScopedSubscription.h"
#include "core/libcommon/SessionComponent.h"
#include "ui/quorvane/media/CachedWebGet.h"

#include <memory>
#include <string>

namespace media {

// A bought pack belongs in every pack panel opened afterwards, in any chat, open or not: a
// purchase makes the shared download cache forget the user's pack list, which panels read
// for a day otherwise. Lives from start-up to the end of the session.
class BoughtPackListKeeper final : public session::SessionComponent {
public:
    // The cache of the program's pack panels when `web` is null.
    explicit BoughtPackListKeeper(CachedWebGet* web = nullptr);
    ~BoughtPackListKeeper() override;

    [[nodiscard]] std::string name() const override { return "bought pack lists"; }
    void start() override;
    void stop() override;

private:
    std::unique_ptr<CachedWebGet> own_;
    CachedWebGet& web_;
    api::ScopedSubscription purchased_;
};

} // namespace media
