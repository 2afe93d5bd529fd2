#include "ui/common/VXGroupStats.h"

#include "ui/common/JSONMembers.h"

namespace ui {

std::int64_t VXGroupStats::detailNumber(std::string_view key) const {
    return jsonmembers::integer(details_, key);
}

QString VXGroupStats::strNumberOfTextMessages() const {
    return QString::number(numberOfTextMessages());
}
QString VXGroupStats::strNumberOfImageMessages() const {
    return QString::number(numberOfImageMessages());
}
QString VXGroupStats::strNumberOfVoiceMessages() const {
    return QString::number(numberOfVoiceMessages());
}
QString VXGroupStats::strNumberOfPackMessages() const {
    return QString::number(numberOfPackMessages());
}

} // namespace ui
