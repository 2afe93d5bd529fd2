#include "platform/web/MemoryURLProtocol.h"

#include <charconv>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace web {

namespace {

struct Entry {
    QByteArray bytes;
    QByteArray mimeType;
};

std::unordered_map<std::uintptr_t, Entry>& registry() {
    static std::unordered_map<std::uintptr_t, Entry> entries;
    return entries;
}

// Addresses once registered: never handed out again, so that an address names one picture
// for the life of the process and a page that cached it never shows another under it.
std::unordered_set<std::uintptr_t>& retired() {
    static std::unordered_set<std::uintptr_t> keys;
    return keys;
}

bool isMimeType(const QByteArray& type) {
    if (type.isEmpty() || type.size() > MemoryBuffers::kMaxMimeTypeLength) {
        return false;
    }
    for (const char c : type) {
        if (c <= ' ' || c > '~') {
            return false;
        }
    }
    return true;
}

// Reads "0x<hex>" (or plain hex) as an address.
std::optional<std::uintptr_t> parseAddress(const QString& text) {
    QByteArray latin = text.toLatin1();
    if (latin.startsWith("0x") || latin.startsWith("0X")) {
        latin.remove(0, 2);
    }
    if (latin.isEmpty()) {
        return std::nullopt;
    }
    std::uintptr_t value = 0;
    const auto [end, error] =
        std::from_chars(latin.constData(), latin.constData() + latin.size(), value, 16);
    if (error != std::errc() || end != latin.constData() + latin.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

MemoryBuffers::Registration::~Registration() {
    if (key_ != 0) {
        registry().erase(key_);
    }
}

namespace {

bool isTaken(std::uintptr_t key) {
    return registry().contains(key) || retired().contains(key);
}

} // namespace

MemoryBuffers::Registration::Registration(Registration&& other) noexcept
    : key_(std::exchange(other.key_, 0)), url_(std::move(other.url_)) {}

MemoryBuffers::Registration& MemoryBuffers::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        if (key_ != 0) {
            registry().erase(key_);
        }
        key_ = std::exchange(other.key_, 0);
        url_ = std::move(other.url_);
    }
    return *this;
}

MemoryBuffers::Registration MemoryBuffers::add(const QByteArray& bytes,
                                               const QByteArray& mimeType) {
    if (bytes.isEmpty() || !isMimeType(mimeType) ||
        bytes.size() > std::numeric_limits<std::int32_t>::max()) {
        return {};
    }
    // The shared copy keeps the bytes where they are, so their address names them for as
    // long as the registration lives. Bytes at an address that is taken, or was, get a copy
    // of their own; the copies tried stay alive meanwhile, so each lands somewhere new.
    Entry entry{bytes, mimeType};
    std::vector<QByteArray> tried;
    while (isTaken(reinterpret_cast<std::uintptr_t>(entry.bytes.constData()))) {
        tried.push_back(entry.bytes);
        entry.bytes = QByteArray(bytes.constData(), bytes.size());
    }
    const auto key = reinterpret_cast<std::uintptr_t>(entry.bytes.constData());
    retired().insert(key);
    const QString url = QStringLiteral("memory://0x%1/%2/%3")
                            .arg(QString::number(static_cast<qulonglong>(key), 16))
                            .arg(bytes.size())
                            .arg(QString::fromLatin1(mimeType));
    registry().emplace(key, std::move(entry));
    return Registration(key, url);
}

std::optional<MemoryBuffers::Buffer> MemoryBuffers::lookup(const QString& specifier) {
    const QStringList parts = specifier.split(u'/');
    // address / length / type, and the type holds one "/" of its own.
    if (parts.size() < 3) {
        return std::nullopt;
    }
    const auto address = parseAddress(parts[0]);
    bool lengthOk = false;
    const int length = parts[1].toInt(&lengthOk);
    const QByteArray type = parts.mid(2).join(u'/').toLatin1();
    if (!address || !lengthOk) {
        return std::nullopt;
    }
    const auto found = registry().find(*address);
    if (found == registry().end() || found->second.bytes.size() != length ||
        found->second.mimeType != type) {
        return std::nullopt;
    }
    return Buffer{found->second.bytes, found->second.mimeType};
}

std::size_t MemoryBuffers::count() {
    return registry().size();
}

void MemoryURLProtocol::startLoadingOnMainThread() {
    // The resource specifier without its leading "//".
    QString specifier = url().toString(QUrl::RemoveScheme | QUrl::RemoveQuery |
                                       QUrl::RemoveFragment | QUrl::FullyEncoded);
    if (specifier.startsWith(QStringLiteral("//"))) {
        specifier.remove(0, 2);
    }
    const auto buffer = MemoryBuffers::lookup(specifier);
    if (!buffer) {
        failedWithError(404);
        return;
    }
    client().didLoad(buffer->mimeType, buffer->bytes, false);
}

} // namespace web
