#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace ui::InstanceFolders {

// The program's temporary folders (picture previews, tones, forwarding pages, ...) carry the
// process that owns them in their names: "quorvane-<kind>-<process id>-<start time>-XXXXXX",
// the start time in the kernel's clock ticks since boot, so that a process id used again later
// does not pass for the owner. A folder whose owner has gone (a crash or a kill left it) can
// then be told from another running instance's and removed at the next start.

// The QTemporaryDir pattern for a folder of this process under `parent` (given without "/").
// `kind` is lower-case letters.
[[nodiscard]] QString pattern(const QString& parent, const QString& kind);

// The start time of a process, or -1 when it does not run (or has ended and waits to be
// reaped) or the system does not tell.
[[nodiscard]] long long startTimeOf(pid_t pid);

// Removes this user's folders in `parent` that are named as above and whose owner no longer
// runs; folders of running processes, other users' folders, links and other names stay.
// Returns the paths removed. Does nothing where the system does not tell start times.
QStringList sweep(const QString& parent);

// The folders where the program makes such folders: the temporary folder and the user's
// runtime folder, when there is one.
[[nodiscard]] QStringList parents();

// At start: sweeps every parent.
void sweepLeftovers();

} // namespace ui::InstanceFolders
