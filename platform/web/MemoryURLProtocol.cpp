#include "platform/web/MemoryURLProtocol.h"

#include <charconv>
#include <limits>
#include <unordered_map>
#include <utility>

namespace web {

namespace {

struct Entry {
    QByteArray bytes;
    QByteArray mimeType;
};

std::unordered_map<std::uint64_t, Entry>& registry() {
    static std::unordered_map<std::uint64_t, Entry> entries;
    return entries;
}

// The last number handed out: a number names one registration for the life of the process,
// so that a page that cached it never shows other bytes under it, and it tells a script that
// reads it nothing of the program's memory.
std::uint64_t lastNumber = 0;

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

// Reads "n<decimal>", the number of a registration. The letter keeps an address parser from
// taking a bare number for an IPv4 host and rewriting it.
std::optional<std::uint64_t> parseNumber(const QString& text) {
    QByteArray latin = text.toLatin1();
    if (!latin.startsWith('n')) {
        return std::nullopt;
    }
    latin.remove(0, 1);
    if (latin.isEmpty() || latin.front() == '0' || latin.front() == '+') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] =
        std::from_chars(latin.constData(), latin.constData() + latin.size(), value, 10);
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
    const std::uint64_t key = ++lastNumber;
    const QString url = QStringLiteral("memory://n%1/%2/%3")
                            .arg(key)
                            .arg(bytes.size())
                            .arg(QString::fromLatin1(mimeType));
    registry().emplace(key, Entry{bytes, mimeType});
    return Registration(key, url);
}

std::optional<MemoryBuffers::Buffer> MemoryBuffers::lookup(const QString& specifier) {
    const QStringList parts = specifier.split(u'/');
    // number / length / type, and the type holds one "/" of its own.
    if (parts.size() < 3) {
        return std::nullopt;
    }
    const auto number = parseNumber(parts[0]);
    bool lengthOk = false;
    const int length = parts[1].toInt(&lengthOk);
    const QByteArray type = parts.mid(2).join(u'/').toLatin1();
    if (!number || !lengthOk) {
        return std::nullopt;
    }
    const auto found = registry().find(*number);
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
