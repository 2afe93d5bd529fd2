#pragma once

#include <QImage>
#include <QString>

struct ServiceHandle;

namespace ui {

// The pictures of accounts: the account's icon with the overlay of the status the user chose,
// greyed while the account is offline.
class ServiceIcons final {
public:
    ServiceIcons() = delete;

    [[nodiscard]] static QString serviceIconResource(ServiceHandle* service);
    [[nodiscard]] static QImage serviceIcon(ServiceHandle* service, int size);
};

} // namespace ui
