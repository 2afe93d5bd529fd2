#pragma once

#include "ui/quorvane/media/MediaTrayController.h"

#include <QWidget>

namespace media {

// Stand-in for the message-pack panel of the store parts: an empty pack list that only
// counts and logs the requests for it.
class StandInMessagePackPanel final : public QWidget, public MessagePackPanel {
public:
    explicit StandInMessagePackPanel(QWidget* parent = nullptr);

    void requestMessagePackListAndClearCache(bool clear) override;
    [[nodiscard]] int selectedTabIndex() const override { return 0; }
    [[nodiscard]] int requests() const { return requests_; }

private:
    int requests_ = 0;
};

} // namespace media
