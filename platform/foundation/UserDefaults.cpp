#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Paths.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kOwnerOnlyFile = 0600;
constexpr mode_t kOwnerOnlyFolder = 0700;

// Creates the folders of a path that do not exist yet, for the owner only.
void makeParentFolders(const std::string& filePath) {
    for (std::size_t slash = filePath.find('/', 1); slash != std::string::npos;
         slash = filePath.find('/', slash + 1)) {
        const std::string folder = filePath.substr(0, slash);
        if (::mkdir(folder.c_str(), kOwnerOnlyFolder) != 0 && errno != EEXIST) {
            return;
        }
    }
}

// QSettings rewrites the file through a temporary copy that keeps the permissions of the
// file it replaces, so a file made owner-only before the first write stays owner-only.
void makeOwnerOnlyFile(const std::string& filePath) {
    makeParentFolders(filePath);
    const int fd = ::open(filePath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kOwnerOnlyFile);
    if (fd >= 0) {
        ::close(fd);
    }
    ::chmod(filePath.c_str(), kOwnerOnlyFile);
}

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Texts are stored as strings so that the file stays readable; bytes that are not UTF-8
// would not survive that, so they are stored as a byte array instead.
QVariant toStoredValue(std::string_view value) {
    const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes) {
        return text;
    }
    return bytes;
}

std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> slot;
    return slot;
}

} // namespace

class UserDefaults::Impl {
public:
    explicit Impl(const std::string& filePath)
        : settings(QString::fromStdString(filePath), QSettings::IniFormat) {}

    QSettings settings;
    bool fileMade = false;
};

UserDefaults::UserDefaults(std::string filePath)
    : itsFilePath(std::move(filePath)), itsImpl(std::make_unique<Impl>(itsFilePath)) {}

UserDefaults::~UserDefaults() {
    sync();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    const QVariant value = itsImpl->settings.value(toQString(key));
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return value.toString().toStdString();
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
    prepareWrite();
    itsImpl->settings.setValue(toQString(key), toStoredValue(value));
}

void UserDefaults::remove(std::string_view key) {
    prepareWrite();
    itsImpl->settings.remove(toQString(key));
}

void UserDefaults::prepareWrite() {
    if (!itsImpl->fileMade) {
        makeOwnerOnlyFile(itsFilePath);
        itsImpl->fileMade = true;
    }
}

bool UserDefaults::sync() {
    itsImpl->settings.sync();
    if (itsImpl->fileMade) {
        ::chmod(itsFilePath.c_str(), kOwnerOnlyFile);
    }
    return itsImpl->settings.status() == QSettings::NoError;
}

std::string UserDefaults::defaultFilePath() {
    return Paths::Folder(Paths::Kind::Config) + "quorvane.ini";
}

UserDefaults& UserDefaults::standard() {
    std::unique_ptr<UserDefaults>& slot = standardSlot();
    if (!slot) {
        slot = std::make_unique<UserDefaults>(defaultFilePath());
    }
    return *slot;
}

void UserDefaults::setStandard(std::unique_ptr<UserDefaults> defaults) {
    standardSlot() = std::move(defaults);
}

} // namespace platform
