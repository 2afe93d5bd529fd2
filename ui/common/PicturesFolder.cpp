/*
 * Chooses the folder in which a picture dialog opens, trying the system's pictures folder first
 * and falling back to the home folder.
 */
#include "ui/common/PicturesFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ui {

QString picturesFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system may name a pictures folder that was never created, so the name alone is not
    // enough. isDir() is false for a missing path and for a plain file.
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) {
        return pictures;
    }
    return QDir::homePath();
}

} // namespace ui
