#include "ui/common/VXTemporaryFile.h"

#include "ui/common/InstanceFolders.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <utility>

namespace ui {

PrivateTemporaryFolder::PrivateTemporaryFolder(QString kind) : kind_(std::move(kind)) {}

// QTemporaryDir removes the folder and what is in it.
PrivateTemporaryFolder::~PrivateTemporaryFolder() = default;

QString PrivateTemporaryFolder::path() {
    const std::lock_guard lock(mutex_);
    if (!dir_) {
        // mkdtemp makes the folder for the owner alone, under a name nobody can take first.
        auto dir = std::make_unique<QTemporaryDir>(
            InstanceFolders::pattern(QDir::cleanPath(QDir::tempPath()), kind_));
        if (!dir->isValid()) {
            return {};
        }
        dir_ = std::move(dir);
    }
    return dir_->path() + u'/';
}

VXTemporaryFile::VXTemporaryFile(QString extension) : extension_(std::move(extension)) {}

QString VXTemporaryFile::privateFolder() {
    // Destroyed, and so removed, when the program ends.
    static PrivateTemporaryFolder folder;
    return folder.path();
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
