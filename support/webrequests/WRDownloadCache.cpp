/*
 * Caches HTTP responses on disk as two files per entry, one with the headers as a property list
 * and one with the body, both named after a hash of the URL. Requests are first copied into a
 * WRCacheRequest; storeResponse writes an entry from it, and canUseCachedData decides by policy
 * whether one may answer. Entries live in a session folder, emptied whenever a storage path is
 * set, or in a permanent one. The access lock guards the path and settings and is taken again by
 * nested calls, so it has to be recursive. An empty storage path turns the cache off.
 */
#include "support/webrequests/WRDownloadCache.h"

#include "support/webrequests/WRHTTPRequest.h"
#include "support/webrequests/WRPropertyList.h"

#include "platform/foundation/Paths.h"
#include "support/logging/VxLog.h"

#include <QCryptographicHash>
#include <QUuid>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace webrequests {
namespace {

constexpr const char* kHeadersExtension = "cachedheaders";

// stat follows links, so a link to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// lstat looks at the name itself, so even a link that points nowhere counts as existing and is
// reported as being in the way.
bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// An empty file gives an empty string; none means that the file could not be opened, measured or
// read in full.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (!in && size > 0) {
        return std::nullopt;
    }
    return bytes;
}

// Writes a temporary file beside the target and renames it into place, so that a reader
// never sees half a file and a failed write leaves the old one.
bool writeFile(const std::string& path, const void* data, std::size_t size) {
    // The temporary file is in the target's folder because a rename is atomic only within one file
    // system. The random suffix keeps two writers of the same entry from sharing it.
    const std::string temporary =
        path + ".part-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(data, 1, size, file) == size;
    // Buffered bytes may reach the disk only when the file is closed, so a full disk can first
    // show here.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Copies in blocks, so a large download is not held in memory, and uses the same temporary file
// and rename as writeFile.
bool copyFile(const std::string& from, const std::string& to) {
    std::FILE* source = std::fopen(from.c_str(), "rb");
    if (source == nullptr) {
        return false;
    }
    const std::string temporary =
        to + ".part-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    std::FILE* target = std::fopen(temporary.c_str(), "wb");
    if (target == nullptr) {
        std::fclose(source);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, source);
        if (got == 0) {
            // Zero bytes can mean the end or a read error; only the end lets the copy replace the
            // target.
            ok = std::ferror(source) == 0;
            break;
        }
        if (std::fwrite(buffer, 1, got, target) != got) {
            ok = false;
            break;
        }
    }
    std::fclose(source);
    // fclose stands first so that the target is closed even when the copy has already failed.
    ok = std::fclose(target) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), to.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Reads back the expiry that storeResponse or updateExpiry wrote. None, for a missing or
// unreadable number, makes isCurrent treat the entry as stale when cache headers are respected.
std::optional<WRDate> cachedExpiry(const WRHeaders& headers) {
    const std::optional<std::string> text = headers.value(kWRCachedExpiresHeader);
    if (!text) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc()) {
        return std::nullopt;
    }
    (void)end;
    return value;
}

} // namespace

// Copies what the cache's decisions need, so that they work on one fixed state. The body is left
// as a call, since only storeResponse needs it and it may be large. That call refers to the
// request, which must outlive the returned state.
WRCacheRequest WRCacheRequest::of(WRHTTPRequest& request) {
    WRCacheRequest state;
    state.url = request.url();
    state.cachePolicy = request.cachePolicy();
    state.cacheStoragePolicy = request.cacheStoragePolicy();
    state.failed = request.error().has_value();
    state.complete = request.complete();
    state.responseHeaders = request.responseHeaders();
    state.responseStatusCode = request.responseStatusCode();
    state.responseCompressed = request.isResponseCompressed();
    state.downloadDestinationPath = request.downloadDestinationPath();
    state.body = [&request] { return request.responseData(); };
    return state;
}

WRDownloadCache::WRDownloadCache() = default;

WRDownloadCache& WRDownloadCache::sharedCache() {
    // Allocated once and never deleted, so the cache can still be used while other static objects
    // are destroyed at exit.
    static WRDownloadCache* cache = [] {
        auto* made = new WRDownloadCache();
        const std::string folder = platform::Paths::Folder(platform::Paths::Kind::Cache);
        (void)platform::Paths::MakeFolder(folder);
        made->setStoragePath(folder + "WRHTTPRequestCache");
        return made;
    }();
    return *cache;
}

// Entries must be lower case, because fileExtensionForURL lower-cases an extension before it
// compares.
const std::vector<std::string>& WRDownloadCache::fileExtensionsToHandleAsHTML() {
    static const std::vector<std::string> extensions = {"asp", "aspx", "jsp", "php",
                                                        "rb",  "py",   "pl",  "cgi"};
    return extensions;
}

std::string WRDownloadCache::storagePath() {
    const std::lock_guard lock(accessLock_);
    return storagePath_;
}

void WRDownloadCache::setStoragePath(const std::string& path) {
    const std::lock_guard lock(accessLock_);
    // Session entries belong to the path in use, so they are cleared before the path is replaced.
    if (!storagePath_.empty()) {
        clearFolder(storagePath_ + "/" + kSessionStore);
    }
    storagePath_ = path;
    if (path.empty()) {
        return;
    }
    // The parent comes first, because mkdir creates only one level. A failure at any of the three
    // clears the path, which leaves the cache off rather than half set up.
    for (const std::string& folder :
         {path, path + "/" + kSessionStore, path + "/" + kPermanentStore}) {
        if (exists(folder) && !isFolder(folder)) {
            VX_LOG(logging::kLogError,
                   "Cannot create a directory for the cache at '%s', because a file already "
                   "exists",
                   folder.c_str());
            storagePath_.clear();
            return;
        }
        if (!exists(folder)) {
            ::mkdir(folder.c_str(), 0700);
        }
        // The outcome is tested, not mkdir's result, so a folder that another process created in
        // the meantime is accepted.
        if (!isFolder(folder)) {
            VX_LOG(logging::kLogError, "Failed to create a directory for the cache at '%s'",
                   folder.c_str());
            storagePath_.clear();
            return;
        }
    }
    // Removes session entries that an earlier process left behind in this folder.
    clearFolder(path + "/" + kSessionStore);
}

bool WRDownloadCache::shouldRespectCacheControlHeaders() {
    const std::lock_guard lock(accessLock_);
    return shouldRespectCacheControlHeaders_;
}

void WRDownloadCache::setShouldRespectCacheControlHeaders(bool respect) {
    const std::lock_guard lock(accessLock_);
    shouldRespectCacheControlHeaders_ = respect;
}

int WRDownloadCache::defaultCachePolicy() {
    const std::lock_guard lock(accessLock_);
    return defaultCachePolicy_;
}

void WRDownloadCache::setDefaultCachePolicy(int policy) {
    const std::lock_guard lock(accessLock_);
    // The default cannot refer to itself, so "use the default" is stored as a concrete policy.
    defaultCachePolicy_ =
        policy == kWRUseDefaultCachePolicy ? kWRAskServerIfModifiedWhenStaleCachePolicy : policy;
}

// The key is the MD5 of the encoded URL as 32 upper-case hex digits, which gives names of fixed
// length without special characters. An empty URL has no key.
std::optional<std::string> WRDownloadCache::keyForURL(const QUrl& url) {
    std::string text = url.toString(QUrl::FullyEncoded).toStdString();
    if (text.empty()) {
        return std::nullopt;
    }
    // One trailing slash is dropped, so a URL ending in "/docs/" shares its entry with the one
    // ending in "/docs".
    if (text.back() == '/') {
        text.pop_back();
    }
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(text.data(), qsizetype(text.size())), QCryptographicHash::Md5);
    return digest.toHex().toUpper().toStdString();
}

// Chooses the extension of the body file; storing and looking up both go through here, so they
// agree on the name. "photo.PNG" keeps "PNG", while "index.php" becomes "html" because a script's
// name says nothing about the type of its output.
std::string WRDownloadCache::fileExtensionForURL(const QUrl& url) {
    const std::string path = url.path(QUrl::FullyDecoded).toStdString();
    // Without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole path is taken.
    const std::string last = path.substr(path.rfind('/') + 1);
    const std::size_t dot = last.rfind('.');
    // No dot, only a leading dot as in ".profile", or a dot at the very end leaves no usable
    // extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == last.size()) {
        return "html";
    }
    // The path was percent-decoded above, so the extension may contain characters that were
    // escaped in the URL. The explicit length of 3 in the check below keeps the NUL in the set of
    // characters searched for.
    const std::string extension = last.substr(dot + 1);
    // Whatever the URL says, the name stays one file name inside the store.
    if (extension.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        return "html";
    }
    const std::string lower = wrLowercase(extension);
    for (const std::string& html : fileExtensionsToHandleAsHTML()) {
        if (lower == html) {
            return "html";
        }
    }
    return extension;
}

std::optional<std::string> WRDownloadCache::pathToFile(const std::string& name) {
    const std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) {
        return std::nullopt;
    }
    // The session folder is searched first, so its copy wins when both folders hold the name.
    for (const char* store : {kSessionStore, kPermanentStore}) {
        const std::string path = storagePath_ + "/" + store + "/" + name;
        if (exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

// The caller must hold the access lock. Every policy value other than the session one selects the
// permanent folder.
std::optional<std::string> WRDownloadCache::storeFolder(int storagePolicy) {
    if (storagePath_.empty()) {
        return std::nullopt;
    }
    return storagePath_ + "/" +
           (storagePolicy == kWRCacheForSessionDurationCacheStoragePolicy ? kSessionStore
                                                                          : kPermanentStore);
}

std::optional<std::string>
WRDownloadCache::pathToStoreCachedResponseHeaders(const WRCacheRequest& request) {
    // Gives the place to write to, whether or not a file is there yet;
    // pathToCachedResponseHeadersForURL, by contrast, finds only existing files.
    const std::lock_guard lock(accessLock_);
    const std::optional<std::string> folder = storeFolder(request.cacheStoragePolicy);
    const std::optional<std::string> key = keyForURL(request.url);
    if (!folder || !key) {
        return std::nullopt;
    }
    return *folder + "/" + *key + "." + kHeadersExtension;
}

std::optional<std::string>
WRDownloadCache::pathToStoreCachedResponseData(const WRCacheRequest& request) {
    // Uses the same folder and key as the headers path, so the two files of an entry stay together
    // and differ only in their extension.
    const std::lock_guard lock(accessLock_);
    const std::optional<std::string> folder = storeFolder(request.cacheStoragePolicy);
    const std::optional<std::string> key = keyForURL(request.url);
    if (!folder || !key) {
        return std::nullopt;
    }
    return *folder + "/" + *key + "." + fileExtensionForURL(request.url);
}

std::optional<std::string> WRDownloadCache::pathToCachedResponseHeadersForURL(const QUrl& url) {
    const std::optional<std::string> key = keyForURL(url);
    return key ? pathToFile(*key + "." + kHeadersExtension) : std::nullopt;
}

std::optional<std::string> WRDownloadCache::pathToCachedResponseDataForURL(const QUrl& url) {
    const std::optional<std::string> key = keyForURL(url);
    return key ? pathToFile(*key + "." + fileExtensionForURL(url)) : std::nullopt;
}

std::optional<WRHeaders> WRDownloadCache::cachedResponseHeadersForURL(const QUrl& url) {
    // Held from finding the file to reading it, so no other thread can remove or replace the entry
    // through this cache in between.
    const std::lock_guard lock(accessLock_);
    const std::optional<std::string> path = pathToCachedResponseHeadersForURL(url);
    if (!path) {
        return std::nullopt;
    }
    const std::optional<std::string> document = readFile(*path);
    if (!document) {
        return std::nullopt;
    }
    const std::optional<WRPropertyList::Entries> entries = WRPropertyList::read(*document);
    if (!entries) {
        return std::nullopt;
    }
    WRHeaders headers;
    // Values come back as text, whatever type they were stored with; cachedExpiry parses the
    // expiry number from that text again.
    for (const auto& [name, value] : *entries) {
        headers.add(name, value.toText());
    }
    return headers;
}

std::optional<Bytes> WRDownloadCache::cachedResponseDataForURL(const QUrl& url) {
    // A missing or unreadable body gives none, while an empty one gives an empty Bytes, so callers
    // can tell the two apart.
    const std::lock_guard lock(accessLock_);
    const std::optional<std::string> path = pathToCachedResponseDataForURL(url);
    if (!path) {
        return std::nullopt;
    }
    const std::optional<std::string> bytes = readFile(*path);
    if (!bytes) {
        return std::nullopt;
    }
    return Bytes(bytes->begin(), bytes->end());
}

bool WRDownloadCache::serverAllowsResponseCaching(const WRCacheRequest& request) {
    // Without response headers there is nothing that forbids caching.
    if (!request.responseHeaders) {
        return true;
    }
    const std::string control =
        wrLowercase(request.responseHeaders->value("Cache-Control").value_or(""));
    if (control == "no-cache" || control == "no-store") {
        return false;
    }
    return wrLowercase(request.responseHeaders->value("Pragma").value_or("")) != "no-cache";
}

// Checks that the response may be kept, works out both paths, then writes the headers and after
// them the body. An entry counts as usable only with both files present, so stopping between the
// two writes on a new entry leaves nothing that would be served.
void WRDownloadCache::storeResponse(const WRCacheRequest& request, double maxAge) {
    const std::lock_guard lock(accessLock_);
    const int code = request.responseStatusCode;
    // The policy is a set of bits, so it is tested with a mask and the write ban works together
    // with other flags. Besides 200, only the listed redirects are stored.
    if (request.failed || !request.responseHeaders ||
        (request.cachePolicy & kWRDoNotWriteToCacheCachePolicy) != 0 ||
        (code != 200 && code != 301 && code != 302 && code != 303 && code != 307)) {
        return;
    }
    if (shouldRespectCacheControlHeaders_ && !serverAllowsResponseCaching(request)) {
        return;
    }
    const std::optional<std::string> headersPath = pathToStoreCachedResponseHeaders(request);
    const std::optional<std::string> dataPath = pathToStoreCachedResponseData(request);
    if (!headersPath || !dataPath) {
        return;
    }
    // The body is kept decoded: a compressed one is inflated first, and its headers then
    // describe what is stored.
    std::optional<Bytes> body;
    // The body is fetched only when it is in memory; a response downloaded to a file is copied
    // from there further down.
    if (request.downloadDestinationPath.empty() && request.body) {
        body = request.body();
    }
    WRPropertyList::Entries entries;
    for (const auto& [name, value] : request.responseHeaders->merged()) {
        // The stored bytes are no longer compressed, so keeping this header would make a reader
        // try to decode them again.
        if (request.responseCompressed && WRHeaders::sameName(name, "Content-Encoding")) {
            continue;
        }
        // The server's length counts the compressed bytes. If 300 were sent and they inflate to
        // 1200, the entry says 1200.
        if (request.responseCompressed && body && WRHeaders::sameName(name, "Content-Length")) {
            entries.emplace_back(name, WRPropertyList::Value::string(std::to_string(body->size())));
            continue;
        }
        entries.emplace_back(name, WRPropertyList::Value::string(value));
    }
    // The expiry is worked out once, at the time of storing, and kept as a date. Without one no
    // entry is added, and the response counts as stale wherever cache headers are respected.
    if (const std::optional<WRDate> expires =
            WRHTTPUtilities::expiryDateForResponseHeaders(*request.responseHeaders, maxAge)) {
        entries.emplace_back(kWRCachedExpiresHeader, WRPropertyList::Value::number(*expires));
    }
    // The status is not one of the headers, so it gets an entry of its own; otherwise a cached
    // redirect would look like a 200.
    entries.emplace_back(kWRCachedStatusCodeHeader, WRPropertyList::Value::whole(code));
    const std::string document = WRPropertyList::write(entries);
    // Failures to write leave the cache without this entry; the response is fine anyway.
    (void)writeFile(*headersPath, document.data(), document.size());
    if (request.downloadDestinationPath.empty()) {
        if (body) {
            (void)writeFile(*dataPath, body->data(), body->size());
        }
    } else if (request.downloadDestinationPath != *dataPath) {
        // The old body goes first, so that a failed copy leaves no body at all rather than an old
        // one beside the new headers.
        std::remove(dataPath->c_str());
        (void)copyFile(request.downloadDestinationPath, *dataPath);
    }
}

// Rewrites only the expiry of a stored entry and keeps its other headers and its body. The entry
// is looked up in the folder that the request's storage policy selects.
void WRDownloadCache::updateExpiry(const WRCacheRequest& request, double maxAge) {
    const std::lock_guard lock(accessLock_);
    const std::optional<std::string> path = pathToStoreCachedResponseHeaders(request);
    if (!path || !request.responseHeaders) {
        return;
    }
    const std::optional<std::string> document = readFile(*path);
    if (!document) {
        return;
    }
    std::optional<WRPropertyList::Entries> entries = WRPropertyList::read(*document);
    const std::optional<WRDate> expires =
        WRHTTPUtilities::expiryDateForResponseHeaders(*request.responseHeaders, maxAge);
    // Without a new expiry the earlier one stands, and an unreadable document is not overwritten.
    if (!entries || !expires) {
        return;
    }
    bool replaced = false;
    for (auto& [name, value] : *entries) {
        if (name == kWRCachedExpiresHeader) {
            value = WRPropertyList::Value::number(*expires);
            replaced = true;
        }
    }
    // An entry stored without an expiry gets one now.
    if (!replaced) {
        entries->emplace_back(kWRCachedExpiresHeader, WRPropertyList::Value::number(*expires));
    }
    const std::string updated = WRPropertyList::write(*entries);
    (void)writeFile(*path, updated.data(), updated.size());
}

bool WRDownloadCache::isCachedDataCurrent(const WRCacheRequest& request) {
    const std::lock_guard lock(accessLock_);
    if (storagePath_.empty()) {
        return false;
    }
    // Both files must exist; headers without a body cannot answer a request.
    const std::optional<WRHeaders> cached = cachedResponseHeadersForURL(request.url);
    if (!cached || !pathToCachedResponseDataForURL(request.url)) {
        return false;
    }
    return isCurrent(request, *cached);
}

// Decides whether an entry is still good, first by the server's answer and then by age. The caller
// must hold the access lock, because a setting is read here.
bool WRDownloadCache::isCurrent(const WRCacheRequest& request, const WRHeaders& cached) {
    // 304 is the server's own word that the copy has not changed, so neither validators nor age
    // matter.
    if (request.responseStatusCode == 304) {
        return true;
    }
    // A finished response must carry both validators, each equal to the stored one. If either is
    // missing or different, the entry counts as changed.
    if (request.responseHeaders && request.complete) {
        for (const char* name : {"Etag", "Last-Modified"}) {
            const std::optional<std::string> fresh = request.responseHeaders->value(name);
            if (!fresh || fresh != cached.value(name)) {
                return false;
            }
        }
    }
    // With cache headers ignored, age plays no part and the entry stays current.
    if (!shouldRespectCacheControlHeaders_) {
        return true;
    }
    const std::optional<WRDate> expires = cachedExpiry(cached);
    // The limit is inclusive: an entry that expires at 1000 is current at 1000 and stale at 1001.
    // No expiry means stale.
    return expires && *expires >= WRHTTPUtilities::now();
}

// Tests the policy bits from strongest to weakest and lets the first that applies decide, so the
// order of the checks is part of the rules. For example, the read ban beats every other flag set
// with it.
bool WRDownloadCache::canUseCachedData(const WRCacheRequest& request) {
    const std::lock_guard lock(accessLock_);
    const int policy = request.cachePolicy;
    if ((policy & kWRDoNotReadFromCacheCachePolicy) != 0) {
        return false;
    }
    // True even when nothing is cached, because this policy rules out loading; the caller must be
    // ready to find no data.
    if ((policy & kWRDontLoadCachePolicy) != 0) {
        return true;
    }
    // The headers are read once here and serve the currency check below.
    const std::optional<WRHeaders> cached = cachedResponseHeadersForURL(request.url);
    if (!cached || !pathToCachedResponseDataForURL(request.url)) {
        return false;
    }
    // Being present is enough here; the age is not looked at.
    if ((policy & kWROnlyLoadIfNotCachedCachePolicy) != 0) {
        return true;
    }
    // Applies only once the request is complete, so the network gets its chance first.
    if (request.complete && (policy & kWRFallbackToCacheIfLoadFailsCachePolicy) != 0) {
        return true;
    }
    // This can be answered before a request is sent, from the stored expiry alone, which is what
    // saves a trip to the server.
    if ((policy & kWRAskServerIfModifiedWhenStaleCachePolicy) != 0) {
        return isCurrent(request, *cached);
    }
    // Here the server must have answered: without response headers the result is false, however
    // fresh the entry is.
    if ((policy & kWRAskServerIfModifiedCachePolicy) != 0) {
        return request.responseHeaders && isCurrent(request, *cached);
    }
    return false;
}

void WRDownloadCache::removeCachedDataForURL(const QUrl& url) {
    const std::lock_guard lock(accessLock_);
    // Both paths are worked out before the first file is removed; one that was not found is
    // skipped.
    for (const std::optional<std::string>& path :
         {pathToCachedResponseHeadersForURL(url), pathToCachedResponseDataForURL(url)}) {
        if (path) {
            std::remove(path->c_str());
        }
    }
}

// Removes the files in a folder but keeps the folder itself for later entries. A missing folder
// counts as already empty.
void WRDownloadCache::clearFolder(const std::string& folder) {
    if (!isFolder(folder)) {
        return;
    }
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        VX_LOG(logging::kLogError, "Listing cache directory failed at path '%s'", folder.c_str());
        return;
    }
    bool failed = false;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // A failure is noted and the loop goes on, so one stubborn entry does not keep the rest.
        // unlink does not remove subfolders, so one in here is reported as a failure.
        if (::unlink((folder + "/" + name).c_str()) != 0) {
            failed = true;
        }
    }
    ::closedir(listing);
    if (failed) {
        VX_LOG(logging::kLogError, "Failed to remove cached data at path '%s'", folder.c_str());
    }
}

void WRDownloadCache::clearCachedResponsesForStoragePolicy(int storagePolicy) {
    const std::lock_guard lock(accessLock_);
    // With the cache off there is no folder, and nothing is done.
    if (const std::optional<std::string> folder = storeFolder(storagePolicy)) {
        clearFolder(*folder);
    }
}

void WRDownloadCache::removeCachedDataForRequest(WRHTTPRequest& request) {
    // The URL alone names an entry, so no copy of the request's state is needed.
    removeCachedDataForURL(request.url());
}

void WRDownloadCache::updateExpiryForRequest(WRHTTPRequest& request, double maxAge) {
    updateExpiry(WRCacheRequest::of(request), maxAge);
}

void WRDownloadCache::storeResponseForRequest(WRHTTPRequest& request, double maxAge) {
    // The copied state refers back to the request for its body, which works because the request
    // outlives this call.
    storeResponse(WRCacheRequest::of(request), maxAge);
}

bool WRDownloadCache::canUseCachedDataForRequest(WRHTTPRequest& request) {
    // The state is copied afresh on each call, so asking before and after the response arrives can
    // give different answers.
    return canUseCachedData(WRCacheRequest::of(request));
}

} // namespace webrequests
