#include "ui/common/VXTemporaryFile.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace ui {

VXTemporaryFile::VXTemporaryFile(QString extension) : extension_(std::move(extension)) {}

QString VXTemporaryFile::privateFolder() {
    static const QString folder = [] {
        // mkdtemp makes the folder for the owner alone, under a name nobody can take first.
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/quorvane-XXXXXX"));
        if (!dir.isValid()) {
            return QString();
        }
        dir.setAutoRemove(false);
        return dir.path() + u'/';
    }();
    return folder;
}

const QString& VXTemporaryFile::path() {
    if (path_.isEmpty()) {
        const QString folder = privateFolder();
        if (!folder.isEmpty()) {
            path_ = folder + QString::number(QRandomGenerator::system()->generate64(), 16);
            if (!extension_.isEmpty()) {
                path_ += u'.' + extension_;
            }
        }
    }
    return path_;
}

} // namespace ui
