/*
 * Measures user idle time by asking the X screen-saver extension, without linking against X11. The
 * first query loads both libraries and looks up their functions; later queries reuse that table.
 * Each query opens its own display connection, reads one record and closes the connection again,
 * so no X state is kept between calls. Every failure on the way ends in -1. idleTime() chooses
 * between a bound source and this one.
 */
#include "platform/foundation/IdleTime.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform {
namespace {

// The few X11 and screen-saver extension entry points the query needs, loaded at run time
// so that the program starts (and counts the user as active) on machines without them.
struct XScreenSaverInfoRecord {
    // The library fills this record through a pointer, so the order and types of the fields must
    // match the C struct of the extension.
    unsigned long window = 0;
    int state = 0;
    int kind = 0;
    unsigned long tilOrSince = 0;
    unsigned long idle = 0;
    unsigned long eventMask = 0;
};

using OpenDisplayFn = void* (*)(const char*);
using CloseDisplayFn = int (*)(void*);
using DefaultRootWindowFn = unsigned long (*)(void*);
using FreeFn = int (*)(void*);
using QueryExtensionFn = int (*)(void*, int*, int*);
using AllocInfoFn = XScreenSaverInfoRecord* (*)();
using QueryInfoFn = int (*)(void*, unsigned long, XScreenSaverInfoRecord*);

struct XLibraries {
    OpenDisplayFn openDisplay = nullptr;
    CloseDisplayFn closeDisplay = nullptr;
    DefaultRootWindowFn defaultRootWindow = nullptr;
    FreeFn free = nullptr;
    QueryExtensionFn queryExtension = nullptr;
    AllocInfoFn allocInfo = nullptr;
    QueryInfoFn queryInfo = nullptr;

    // The query calls through all seven pointers without further checks, so a single missing
    // symbol has to rule out the whole table.
    [[nodiscard]] bool complete() const {
        return openDisplay != nullptr && closeDisplay != nullptr && defaultRootWindow != nullptr &&
               free != nullptr && queryExtension != nullptr && allocInfo != nullptr &&
               queryInfo != nullptr;
    }
};

// Gives null when the library lacks the name, which complete() later detects.
template <typename Fn>
Fn symbol(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// Loaded once and kept for the process: the libraries stay mapped either way.
const XLibraries& xLibraries() {
    static const XLibraries libraries = [] {
        XLibraries loaded;
        void* const x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        void* const xss = dlopen("libXss.so.1", RTLD_LAZY | RTLD_LOCAL);
        // With either library absent the table is returned with all its pointers null, so
        // complete() is false and idle time is reported as unknown.
        if (x11 == nullptr || xss == nullptr) {
            return loaded;
        }
        loaded.openDisplay = symbol<OpenDisplayFn>(x11, "XOpenDisplay");
        loaded.closeDisplay = symbol<CloseDisplayFn>(x11, "XCloseDisplay");
        loaded.defaultRootWindow = symbol<DefaultRootWindowFn>(x11, "XDefaultRootWindow");
        loaded.free = symbol<FreeFn>(x11, "XFree");
        loaded.queryExtension = symbol<QueryExtensionFn>(xss, "XScreenSaverQueryExtension");
        loaded.allocInfo = symbol<AllocInfoFn>(xss, "XScreenSaverAllocInfo");
        loaded.queryInfo = symbol<QueryInfoFn>(xss, "XScreenSaverQueryInfo");
        return loaded;
    }();
    return libraries;
}

class X11IdleTime final : public IdleTimeSource {
public:
    std::int64_t idleNanoseconds() override {
        const XLibraries& x = xLibraries();
        // Without a display (a console or CI) XOpenDisplay would only fail more slowly.
        if (!x.complete() || std::getenv("DISPLAY") == nullptr) {
            return -1;
        }
        void* const display = x.openDisplay(nullptr);
        if (display == nullptr) {
            return -1;
        }
        // Stays -1 unless the extension is present, a record is allocated and the query succeeds.
        std::int64_t result = -1;
        int eventBase = 0;
        int errorBase = 0;
        if (x.queryExtension(display, &eventBase, &errorBase) != 0) {
            XScreenSaverInfoRecord* const info = x.allocInfo();
            if (info != nullptr) {
                // X calls of this kind return 0 on failure. On success an idle value of 2500 ms
                // becomes 2,500,000,000 ns; the cast to 64 bits comes before the multiplication.
                if (x.queryInfo(display, x.defaultRootWindow(display), info) != 0) {
                    // The extension counts milliseconds.
                    result = static_cast<std::int64_t>(info->idle) * 1000000;
                }
                // The record was allocated by the X library, so XFree must release it, not delete
                // or free().
                x.free(info);
            }
        }
        // Reached on every path once the display is open, so repeated queries don't pile up
        // connections.
        x.closeDisplay(display);
        return result;
    }
};

IdleTimeSource* bound = nullptr;

} // namespace

IdleTimeSource& idleTime() {
    if (bound != nullptr) {
        return *bound;
    }
    // Built on the first call made with nothing bound; a program that always binds a source never
    // creates it.
    static X11IdleTime system;
    return system;
}

void bindIdleTime(IdleTimeSource* source) {
    bound = source;
}

} // namespace platform
