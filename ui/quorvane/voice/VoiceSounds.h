#pragma once

#include <QByteArray>
#include <QString>

namespace voice {

// The raw samples (voice format, no header) of the named sound among the program's
// resources, such as "sound_message_tone"; empty when there is none.
[[nodiscard]] QByteArray soundEffect(const QString& name);

} // namespace voice
