#pragma once

#include "platform/web/VXURLProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace web {

// Bytes that a part of the program hands to its web views through the "memory" scheme. The
// address names the bytes as "memory://" and "n%d/%d/%s": the registration's number (never
// reused, and nothing of where the bytes lie), how many bytes there are (0 for bytes made when
// asked) and their MIME type. Only bytes registered here are served, and only while their
// registration lives; the address of an unknown buffer fails without any memory being read.
// Bytes that are large and rarely shown (a card's document, far from the view) need not be
// held at all: their registration keeps a maker that builds them when the engine asks, and only
// the most recently made are kept, within kMaxMadeBytes altogether. Main thread only.
class MemoryBuffers final {
public:
    // Keeps the bytes (shared, not copied) while it lives.
    class Registration final {
    public:
        Registration() = default;
        ~Registration();
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        // The "memory" address of the bytes; empty for an empty registration.
        [[nodiscard]] const QString& url() const { return url_; }
        [[nodiscard]] bool isValid() const { return key_ != 0; }

    private:
        friend class MemoryBuffers;
        Registration(std::uint64_t key, QString url) : key_(key), url_(std::move(url)) {}
        std::uint64_t key_ = 0;
        QString url_;
    };

    // Longest MIME type an address may carry.
    static constexpr int kMaxMimeTypeLength = 127;
    // The most bytes kept of those made when asked, the most recently served first.
    static constexpr std::size_t kMaxMadeBytes = 16 * 1024 * 1024;

    // Hands made bytes back, at once or later, on the main thread; empty bytes for a failure.
    using Reply = std::function<void(QByteArray bytes)>;
    // Makes the bytes of a registration when they are asked for and not kept. It must give the
    // same bytes each time: a page may load the address again at any moment.
    using Maker = std::function<void(Reply reply)>;

    // Registers the bytes under the type. Empty bytes, and a type that is empty, too long or
    // holds a blank, give an empty registration.
    [[nodiscard]] static Registration add(const QByteArray& bytes, const QByteArray& mimeType);
    // Registers bytes made by the maker whenever they are asked for and not kept; `made`, when
    // not empty, are the bytes already made, kept as if just served. A type that cannot travel
    // in the address, or no maker, gives an empty registration.
    [[nodiscard]] static Registration addMadeWhenAsked(const QByteArray& mimeType, Maker maker,
                                                       const QByteArray& made = {});

    struct Buffer {
        QByteArray bytes;
        QByteArray mimeType;
    };
    // The registered bytes that the address names (its part after "memory://"), when address,
    // length and type all match a live registration; for bytes made when asked, only while
    // they are kept.
    [[nodiscard]] static std::optional<Buffer> lookup(const QString& specifier);
    // The registered bytes that the address names, made first when they are not kept: done
    // runs once, at once or later on the main thread, with nothing when the address names no
    // live registration, its maker failed or the registration went before they were made.
    static void load(const QString& specifier, std::function<void(std::optional<Buffer>)> done);
    // The MIME type of the live registration that the address names, made or not.
    [[nodiscard]] static std::optional<QByteArray> typeOf(const QString& specifier);
    // How many registrations live.
    [[nodiscard]] static std::size_t count();
    // The bytes held for every live registration: those added whole and those made and kept.
    [[nodiscard]] static std::size_t heldBytes();
};

// Serves "memory" addresses from MemoryBuffers, never cached; bytes made when asked are served
// when made, unless the load was stopped first.
class MemoryURLProtocol final : public VXURLProtocol {
public:
    using VXURLProtocol::VXURLProtocol;

    [[nodiscard]] static QString protocolScheme() { return QStringLiteral("memory"); }
    [[nodiscard]] static bool canInitWithRequest(const QUrl& url) {
        return VXURLProtocol::canInitWithRequest(protocolScheme(), url);
    }

    void startLoadingOnMainThread() override;
    void stopLoading() override { alive_.reset(); }

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace web
