/*
 * Reads a named sound's raw samples from the Qt resources; a name with a slash is refused so it
 * cannot point into another directory.
 */
#include "ui/quorvane/voice/VoiceSounds.h"

#include <QFile>

namespace voice {

QByteArray soundEffect(const QString& name) {
    QFile file(QStringLiteral(":/sounds/") + name + QStringLiteral(".pcm"));
    if (name.contains(u'/') || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray samples = file.readAll();
    // Whole samples only.
    samples.truncate(samples.size() & ~qsizetype{1});
    return samples;
}

} // namespace voice
