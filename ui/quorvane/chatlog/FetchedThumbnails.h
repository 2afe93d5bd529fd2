#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace chatlog {

// The thumbnails that came over the chat connection lately, by the picture's address, kept
// until a linked-image row writes them to its cache (or newer ones push them out). The page
// tells the row when the picture has loaded; the bytes themselves never travel back from the
// page. Main thread only.
class FetchedThumbnails final {
public:
    // How many are kept at most.
    static constexpr int kCapacity = 64;

    static void remember(const QString& address, const QByteArray& bytes);
    // The bytes of the address, which are then forgotten.
    [[nodiscard]] static std::optional<QByteArray> take(const QString& address);
    static void clear();
};

} // namespace chatlog
