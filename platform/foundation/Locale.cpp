/*
 * Resets only LC_NUMERIC; the other locale categories stay as they are.
 */
#include "platform/foundation/Locale.h"

#include <clocale>

namespace platform {

void useCNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

} // namespace platform
