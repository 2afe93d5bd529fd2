/*
 * Offers a closing window's handle to each holder in turn until one claims it.
 */
#include "ui/common/WindowRegistry.h"

namespace ui {

bool WindowRegistry::windowWillClose(const void* window) {
    if (window == nullptr) {
        return false;
    }
    for (WindowHolder* holder : holders_) {
        if (holder->dropWindow(window)) {
            return true;
        }
    }
    return false;
}

} // namespace ui
