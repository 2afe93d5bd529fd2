#include "ui/common/QuorvaneLocalization.h"

namespace ui {

QString QuorvaneLocalization::stringForConnectionState(int) { return {}; }
QString QuorvaneLocalization::stringForOnlineStatus(int) { return {}; }
QString QuorvaneLocalization::stringForDeviceType(int) { return {}; }

} // namespace ui
