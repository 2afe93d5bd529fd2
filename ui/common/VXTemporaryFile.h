#pragma once

#include <QString>

#include <memory>
#include <mutex>

class QTemporaryDir;

namespace ui {

// A folder of our own under the system's temporary folder: made on first use for the owner
// alone (mode 0700, under a name nobody can take first), and removed with everything in it
// when the object goes. Its name tells its kind and owner, so that one left by a crash is
// swept at the next start (InstanceFolders).
class PrivateTemporaryFolder final {
public:
    // kind: lower-case letters, as InstanceFolders names it.
    explicit PrivateTemporaryFolder(QString kind = QStringLiteral("files"));
    ~PrivateTemporaryFolder();

    PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
    PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;

    // The folder (ends in "/"); empty when it cannot be made. Safe from any thread.
    [[nodiscard]] QString path();

private:
    QString kind_;
    std::mutex mutex_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// The owner of a temporary file name; the caller writes the file. The name is made on first
// use in the program's private temporary folder from a random number, with the given
// extension. Letting the object go leaves the file where it is, until the program ends.
class VXTemporaryFile final {
public:
    // extension: without the dot; empty for none.
    explicit VXTemporaryFile(QString extension = {});

    const QString& path();
    void setPath(QString path) { path_ = std::move(path); }

    // The program's private temporary folder (ends in "/"), made on first use and removed
    // when the program ends; empty when it cannot be made.
    [[nodiscard]] static QString privateFolder();

private:
    QString extension_;
    QString path_;
};

} // namespace ui
