// The libcurl functions the program calls, each forwarding to libcurl opened on first use.
// Every entry point makes sure the library is open: any of them may come first, from any
// thread.

// The functions are defined here, not the type-checking macros over them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_reset) easyReset = nullptr;
    // The variadic ones are called as variadic, with the one argument of the option's type.
    CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
    decltype(&::curl_easy_pause) easyPause = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_wakeup) multiWakeup = nullptr;
    decltype(&::curl_multi_timeout) multiTimeout = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_share_init) shareInit = nullptr;
    CURLSHcode (*shareSetopt)(CURLSH*, CURLSHoption, ...) = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
};

[[noreturn]] void missing(const char* what) {
    // The program was linked against libcurl; without it no transfer can ever be made.
    std::fprintf(stderr, "quorvane: cannot load libcurl: %s\n", what);
    std::abort();
}

template <class Function>
void bind(void* library, const char* name, Function& function) {
    void* const symbol = dlsym(library, name);
    if (symbol == nullptr) {
        missing(name);
    }
    function = reinterpret_cast<Function>(symbol);
}

const Curl& curl() {
    static Curl functions;
    static std::once_flag opened;
    std::call_once(opened, [] {
        // Kept open for the rest of the run.
        void* const library = dlopen(QV_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* const error = dlerror();
            missing(error != nullptr ? error : QV_LIBCURL_SONAME);
        }
        Curl& f = functions;
        bind(library, "curl_global_init", f.globalInit);
        bind(library, "curl_easy_init", f.easyInit);
        bind(library, "curl_easy_cleanup", f.easyCleanup);
        bind(library, "curl_easy_reset", f.easyReset);
        bind(library, "curl_easy_setopt", f.easySetopt);
        bind(library, "curl_easy_getinfo", f.easyGetinfo);
        bind(library, "curl_easy_pause", f.easyPause);
        bind(library, "curl_easy_strerror", f.easyStrerror);
        bind(library, "curl_multi_init", f.multiInit);
        bind(library, "curl_multi_cleanup", f.multiCleanup);
        bind(library, "curl_multi_add_handle", f.multiAddHandle);
        bind(library, "curl_multi_remove_handle", f.multiRemoveHandle);
        bind(library, "curl_multi_perform", f.multiPerform);
        bind(library, "curl_multi_poll", f.multiPoll);
        bind(library, "curl_multi_wakeup", f.multiWakeup);
        bind(library, "curl_multi_timeout", f.multiTimeout);
        bind(library, "curl_multi_info_read", f.multiInfoRead);
        bind(library, "curl_share_init", f.shareInit);
        bind(library, "curl_share_setopt", f.shareSetopt);
        bind(library, "curl_slist_append", f.slistAppend);
        bind(library, "curl_slist_free_all", f.slistFreeAll);
    });
    return functions;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().globalInit(flags);
}

CURL* curl_easy_init() {
    return curl().easyInit();
}

void curl_easy_cleanup(CURL* handle) {
    curl().easyCleanup(handle);
}

void curl_easy_reset(CURL* handle) {
    curl().easyReset(handle);
}

// Each option takes one argument, read here as libcurl reads it: by the option's number, a
// long, a pointer (to data, a function or a blob) or a curl_off_t.
CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    CURLcode result = CURLE_OK;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = curl().easySetopt(handle, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_OFF_T || option >= CURLOPTTYPE_BLOB) {
        result = curl().easySetopt(handle, option, va_arg(arguments, void*));
    } else {
        result = curl().easySetopt(handle, option, va_arg(arguments, curl_off_t));
    }
    va_end(arguments);
    return result;
}

// Every piece of information is written through the one pointer given.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = curl().easyGetinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

CURLcode curl_easy_pause(CURL* handle, int bitmask) {
    return curl().easyPause(handle, bitmask);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().easyStrerror(code);
}

CURLM* curl_multi_init() {
    return curl().multiInit();
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return curl().multiCleanup(multi);
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return curl().multiAddHandle(multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return curl().multiRemoveHandle(multi, handle);
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return curl().multiPerform(multi, running);
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count,
                          int timeoutMs, int* ready) {
    return curl().multiPoll(multi, extra, count, timeoutMs, ready);
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return curl().multiWakeup(multi);
}

CURLMcode curl_multi_timeout(CURLM* multi, long* timeoutMs) {
    return curl().multiTimeout(multi, timeoutMs);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    return curl().multiInfoRead(multi, queued);
}

CURLSH* curl_share_init() {
    return curl().shareInit();
}

// What to share and what to stop sharing are ints; the lock functions and their data are
// pointers.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result = CURLSHE_OK;
    if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
        result = curl().shareSetopt(share, option, va_arg(arguments, int));
    } else {
        result = curl().shareSetopt(share, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
    return curl().slistAppend(list, text);
}

void curl_slist_free_all(struct curl_slist* list) {
    curl().slistFreeAll(list);
}

} // extern "C"
