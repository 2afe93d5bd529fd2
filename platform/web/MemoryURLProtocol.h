#pragma once

#include "platform/web/VXURLProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace web {

// Bytes that a part of the program hands to its web views through the "memory" scheme. The
// address names the bytes as "memory://" and "n%d/%d/%s": the registration's number (never
// reused, and nothing of where the bytes lie), how many bytes there are and their MIME type. Only
// bytes registered here are served, and only while their registration lives; the address of an
// unknown buffer fails without any memory being read. Main thread only.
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

    // Registers the bytes under the type. Empty bytes, and a type that is empty, too long or
    // holds a blank, give an empty registration.
    [[nodiscard]] static Registration add(const QByteArray& bytes, const QByteArray& mimeType);

    struct Buffer {
        QByteArray bytes;
        QByteArray mimeType;
    };
    // The registered bytes that the address names (its part after "memory://"), when address,
    // length and type all match a live registration.
    [[nodiscard]] static std::optional<Buffer> lookup(const QString& specifier);
    // How many registrations live.
    [[nodiscard]] static std::size_t count();
};

// Serves "memory" addresses from MemoryBuffers, never cached.
class MemoryURLProtocol final : public VXURLProtocol {
public:
    using VXURLProtocol::VXURLProtocol;

    [[nodiscard]] static QString protocolScheme() { return QStringLiteral("memory"); }
    [[nodiscard]] static bool canInitWithRequest(const QUrl& url) {
        return VXURLProtocol::canInitWithRequest(protocolScheme(), url);
    }

    void startLoadingOnMainThread() override;
};

} // namespace web
