#pragma once

#include "support/webrequests/WRCacheDelegate.h"
#include "support/webrequests/WRHTTPUtilities.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace webrequests {

// What the cache reads of a request, so that its rules can be used (and tested) without one.
struct WRCacheRequest {
    QUrl url;
    int cachePolicy = 0;
    int cacheStoragePolicy = 0;
    bool failed = false;
    bool complete = false;
    std::optional<WRHeaders> responseHeaders;
    int responseStatusCode = 0;
    bool responseCompressed = false;
    // The body as it is to be stored (decoded), asked for only when storing.
    std::function<std::optional<Bytes>()> body;
    // Where the body was downloaded to, when it went to a file.
    std::string downloadDestinationPath;

    // The request's state as the cache sees it.
    [[nodiscard]] static WRCacheRequest of(WRHTTPRequest& request);
};

// HTTP responses kept on disk under a root folder, in a session store (emptied whenever the
// root is set) and a permanent one: a property-list headers file and a data file per URL,
// named by the URL's key. Safe from any thread. A root that cannot be made is logged and
// leaves the cache without storage.
class WRDownloadCache final : public WRCacheDelegate {
public:
    WRDownloadCache();

    // The process-wide cache under "WRHTTPRequestCache" in the application's cache folder.
    [[nodiscard]] static WRDownloadCache& sharedCache();

    [[nodiscard]] std::string storagePath();
    void setStoragePath(const std::string& path);
    [[nodiscard]] bool shouldRespectCacheControlHeaders();
    void setShouldRespectCacheControlHeaders(bool respect);
    [[nodiscard]] int defaultCachePolicy() override;
    // 0 stands for the default, 4.
    void setDefaultCachePolicy(int policy);

    // The cache protocol.
    void removeCachedDataForRequest(WRHTTPRequest& request) override;
    void updateExpiryForRequest(WRHTTPRequest& request, double maxAge) override;
    [[nodiscard]] std::optional<WRHeaders> cachedResponseHeadersForURL(const QUrl& url) override;
    [[nodiscard]] std::optional<Bytes> cachedResponseDataForURL(const QUrl& url) override;
    [[nodiscard]] std::optional<std::string>
    pathToCachedResponseDataForURL(const QUrl& url) override;
    [[nodiscard]] std::optional<std::string>
    pathToCachedResponseHeadersForURL(const QUrl& url) override;
    void storeResponseForRequest(WRHTTPRequest& request, double maxAge) override;
    [[nodiscard]] bool canUseCachedDataForRequest(WRHTTPRequest& request) override;
    void clearCachedResponsesForStoragePolicy(int storagePolicy) override;

    // The same rules on a request's state.
    void storeResponse(const WRCacheRequest& request, double maxAge);
    [[nodiscard]] bool canUseCachedData(const WRCacheRequest& request);
    [[nodiscard]] bool isCachedDataCurrent(const WRCacheRequest& request);
    void updateExpiry(const WRCacheRequest& request, double maxAge);

    void removeCachedDataForURL(const QUrl& url);
    [[nodiscard]] std::optional<std::string> pathToFile(const std::string& name);
    [[nodiscard]] std::optional<std::string>
    pathToStoreCachedResponseHeaders(const WRCacheRequest& request);
    [[nodiscard]] std::optional<std::string>
    pathToStoreCachedResponseData(const WRCacheRequest& request);

    // 32 upper-case hexadecimal digits of the MD5 of the URL's text without one trailing "/";
    // none for an empty URL.
    [[nodiscard]] static std::optional<std::string> keyForURL(const QUrl& url);
    // The data file's extension: the last path component's, unless it is missing, one of the
    // HTML-like ones, or holds a character a file name must not.
    [[nodiscard]] static std::string fileExtensionForURL(const QUrl& url);
    // False when the whole "Cache-Control" value is "no-cache" or "no-store", or the whole
    // "Pragma" value is "no-cache".
    [[nodiscard]] static bool serverAllowsResponseCaching(const WRCacheRequest& request);
    [[nodiscard]] static const std::vector<std::string>& fileExtensionsToHandleAsHTML();

    static constexpr const char* kSessionStore = "SessionStore";
    static constexpr const char* kPermanentStore = "PermanentStore";

private:
    [[nodiscard]] std::optional<std::string> storeFolder(int storagePolicy);
    // isCachedDataCurrent on the cached headers, once they and the data file were found.
    [[nodiscard]] bool isCurrent(const WRCacheRequest& request, const WRHeaders& cached);
    void clearFolder(const std::string& folder);

    std::recursive_mutex accessLock_;
    std::string storagePath_;
    int defaultCachePolicy_ = kWRAskServerIfModifiedWhenStaleCachePolicy;
    bool shouldRespectCacheControlHeaders_ = true;
};

} // namespace webrequests
