/*
 * Reads a picture file within a size limit and words the alert for one that is refused. read
 * assigns the caller's image only when it returns Status::Read; its other results are meant for
 * refusal.
 */
#include "ui/quorvane/account/PictureFile.h"

#include "ui/common/BoundedImageReader.h"
#include "ui/common/LocalizedStrings.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace account {

PictureFile::Status PictureFile::read(const QString& path, QImage& picture) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        return Status::Unreadable;
    }
    // Checking the size first avoids reading an oversized file; the check after reading covers one
    // that has grown since.
    if (info.size() > kMaxFileBytes) {
        return Status::TooLarge;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Status::Unreadable;
    }
    // One byte more than allowed tells a file that grew since it was looked at.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        return Status::TooLarge;
    }
    ui::BoundedImageReader reader(bytes);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        // A file within the byte limit can still be refused as too large by the reader, and that
        // reason is kept so that the alert fits.
        return reader.status() == ui::BoundedImageReader::Status::TooLarge ? Status::TooLarge
                                                                           : Status::Unreadable;
    }
    picture = std::move(image);
    return Status::Read;
}

ui::Alert PictureFile::refusal(Status status, const void* sheetWindow) {
    ui::Alert alert;
    alert.message = ui::LocalizedString("This picture cannot be used.");
    // Every status except TooLarge gets the second text, so call this only after a refusal.
    alert.informativeText =
        status == Status::TooLarge
            ? ui::LocalizedString("The picture is too large. Choose a smaller picture.")
            : ui::LocalizedString("The file could not be read as a picture. It may be damaged, "
                                  "or too large to open.");
    alert.buttons = {ui::LocalizedString("OK")};
    alert.sheetWindow = sheetWindow;
    return alert;
}

} // namespace account
