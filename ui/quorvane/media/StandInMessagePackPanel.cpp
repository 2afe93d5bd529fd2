/*
 * Counts each request for the pack list and logs whether clearing was asked for; it fetches and
 * clears nothing.
 */
#include "ui/quorvane/media/StandInMessagePackPanel.h"

#include "support/logging/VxLog.h"

namespace media {

StandInMessagePackPanel::StandInMessagePackPanel(QWidget* parent) : QWidget(parent) {}

void StandInMessagePackPanel::requestMessagePackListAndClearCache(bool clear) {
    ++requests_;
    VX_LOG(logging::kLogInfo, "Message pack list asked for%s", clear ? ", cache cleared" : "");
}

} // namespace media
