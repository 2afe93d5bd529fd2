#include "platform/web/MemoryURLProtocol.h"

#include <QStringList>

#include <charconv>
#include <limits>
#include <list>
#include <unordered_map>
#include <utility>
#include <vector>

namespace web {

namespace {

using Done = std::function<void(std::optional<MemoryBuffers::Buffer>)>;

struct Entry {
    // The bytes added whole; for a made entry, those made while they are kept.
    QByteArray bytes;
    QByteArray mimeType;
    // Null for bytes added whole.
    std::shared_ptr<const MemoryBuffers::Maker> maker;
    // Loads waiting for the maker's answer: one making serves them all.
    std::vector<Done> waiting;
    // Where the entry's made bytes stand among the kept ones.
    std::optional<std::list<std::uint64_t>::iterator> kept;
};

std::unordered_map<std::uint64_t, Entry>& registry() {
    static std::unordered_map<std::uint64_t, Entry> entries;
    return entries;
}

// The entries whose made bytes are kept, the most recently served first, and their bytes.
std::list<std::uint64_t>& keptOrder() {
    static std::list<std::uint64_t> order;
    return order;
}
std::size_t keptBytes = 0;

void forget(Entry& entry) {
    if (entry.kept) {
        keptBytes -= static_cast<std::size_t>(entry.bytes.size());
        keptOrder().erase(*entry.kept);
        entry.kept.reset();
        entry.bytes = QByteArray();
    }
}

// Keeps the made bytes as the most recent, and lets the oldest go past the bound.
void keep(std::uint64_t key, Entry& entry, const QByteArray& bytes) {
    forget(entry);
    if (static_cast<std::size_t>(bytes.size()) > MemoryBuffers::kMaxMadeBytes) {
        return;
    }
    entry.bytes = bytes;
    keptOrder().push_front(key);
    entry.kept = keptOrder().begin();
    keptBytes += static_cast<std::size_t>(bytes.size());
    while (keptBytes > MemoryBuffers::kMaxMadeBytes) {
        forget(registry().at(keptOrder().back()));
    }
}

void touch(Entry& entry) {
    if (entry.kept) {
        keptOrder().splice(keptOrder().begin(), keptOrder(), *entry.kept);
    }
}

// Ends the registration's entry; loads still waiting for it find nothing.
void erase(std::uint64_t key) {
    const auto found = registry().find(key);
    if (found == registry().end()) {
        return;
    }
    forget(found->second);
    std::vector<Done> waiting = std::move(found->second.waiting);
    registry().erase(found);
    for (Done& done : waiting) {
        done(std::nullopt);
    }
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

// The live entry that the address names: number, length (0 for made bytes) and type.
std::optional<std::uint64_t> entryOf(const QString& specifier) {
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
    if (found == registry().end() || found->second.mimeType != type) {
        return std::nullopt;
    }
    const Entry& entry = found->second;
    if (entry.maker ? length != 0 : entry.bytes.size() != length) {
        return std::nullopt;
    }
    return *number;
}

QString addressOf(std::uint64_t key, qsizetype length, const QByteArray& mimeType) {
    return QStringLiteral("memory://n%1/%2/%3")
        .arg(key)
        .arg(length)
        .arg(QString::fromLatin1(mimeType));
}

// The maker answered for the entry: its waiting loads get the bytes, and they are kept.
void madeFor(std::uint64_t key, const QByteArray& bytes) {
    const auto found = registry().find(key);
    if (found == registry().end()) {
        return;
    }
    Entry& entry = found->second;
    std::vector<Done> waiting = std::move(entry.waiting);
    entry.waiting.clear();
    std::optional<MemoryBuffers::Buffer> buffer;
    if (!bytes.isEmpty()) {
        keep(key, entry, bytes);
        buffer = MemoryBuffers::Buffer{bytes, entry.mimeType};
    }
    for (Done& done : waiting) {
        done(buffer);
    }
}

} // namespace

MemoryBuffers::Registration::~Registration() {
    if (key_ != 0) {
        erase(key_);
    }
}

MemoryBuffers::Registration::Registration(Registration&& other) noexcept
    : key_(std::exchange(other.key_, 0)), url_(std::move(other.url_)) {}

MemoryBuffers::Registration& MemoryBuffers::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        const std::uint64_t old = std::exchange(key_, 0);
        if (old != 0) {
            erase(old);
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
    Entry entry;
    entry.bytes = bytes;
    entry.mimeType = mimeType;
    registry().emplace(key, std::move(entry));
    return Registration(key, addressOf(key, bytes.size(), mimeType));
}

MemoryBuffers::Registration MemoryBuffers::addMadeWhenAsked(const QByteArray& mimeType, Maker maker,
                                                            const QByteArray& made) {
    if (!isMimeType(mimeType) || !maker) {
        return {};
    }
    const std::uint64_t key = ++lastNumber;
    Entry entry;
    entry.mimeType = mimeType;
    entry.maker = std::make_shared<const Maker>(std::move(maker));
    Entry& added = registry().emplace(key, std::move(entry)).first->second;
    if (!made.isEmpty()) {
        keep(key, added, made);
    }
    return Registration(key, addressOf(key, 0, mimeType));
}

std::optional<MemoryBuffers::Buffer> MemoryBuffers::lookup(const QString& specifier) {
    const auto key = entryOf(specifier);
    if (!key) {
        return std::nullopt;
    }
    const Entry& entry = registry().at(*key);
    if (entry.maker && !entry.kept) {
        return std::nullopt;
    }
    return Buffer{entry.bytes, entry.mimeType};
}

void MemoryBuffers::load(const QString& specifier,
                         std::function<void(std::optional<Buffer>)> done) {
    const auto key = entryOf(specifier);
    if (!key) {
        done(std::nullopt);
        return;
    }
    Entry& entry = registry().at(*key);
    if (!entry.maker || entry.kept) {
        touch(entry);
        done(Buffer{entry.bytes, entry.mimeType});
        return;
    }
    entry.waiting.push_back(std::move(done));
    if (entry.waiting.size() > 1) {
        return;
    }
    // The maker may answer at once, or after its registration went: the answer finds the
    // entry by its number again.
    const std::shared_ptr<const Maker> maker = entry.maker;
    (*maker)([key = *key](QByteArray bytes) { madeFor(key, bytes); });
}

std::optional<QByteArray> MemoryBuffers::typeOf(const QString& specifier) {
    const auto key = entryOf(specifier);
    if (!key) {
        return std::nullopt;
    }
    return registry().at(*key).mimeType;
}

std::size_t MemoryBuffers::count() {
    return registry().size();
}

std::size_t MemoryBuffers::heldBytes() {
    std::size_t held = 0;
    for (const auto& [key, entry] : registry()) {
        held += static_cast<std::size_t>(entry.bytes.size());
    }
    return held;
}

void MemoryURLProtocol::startLoadingOnMainThread() {
    // The resource specifier without its leading "//".
    QString specifier = url().toString(QUrl::RemoveScheme | QUrl::RemoveQuery |
                                       QUrl::RemoveFragment | QUrl::FullyEncoded);
    if (specifier.startsWith(QStringLiteral("//"))) {
        specifier.remove(0, 2);
    }
    const std::weak_ptr<int> alive = alive_;
    MemoryBuffers::load(specifier, [this, alive](std::optional<MemoryBuffers::Buffer> buffer) {
        if (alive.expired()) {
            return;
        }
        if (!buffer) {
            failedWithError(404);
            return;
        }
        client().didLoad(buffer->mimeType, buffer->bytes, false);
    });
}

} // namespace web
