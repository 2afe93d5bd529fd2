#pragma once

#include "support/webrequests/CompressionCompressor.h"
#include "support/webrequests/WRHeaders.h"

#include <QUrl>

#include <optional>
#include <string>

namespace webrequests {

class WRHTTPRequest;

// Cache policy bits of a request (its cachePolicy) as the cache reads them.
enum WRCachePolicy : int {
    kWRUseDefaultCachePolicy = 0,
    kWRDoNotReadFromCacheCachePolicy = 1,
    kWRDoNotWriteToCacheCachePolicy = 2,
    kWRAskServerIfModifiedWhenStaleCachePolicy = 4,
    kWRAskServerIfModifiedCachePolicy = 8,
    kWROnlyLoadIfNotCachedCachePolicy = 16,
    kWRDontLoadCachePolicy = 32,
    kWRFallbackToCacheIfLoadFailsCachePolicy = 64,
};

// Where the cache keeps a response (a request's cacheStoragePolicy).
enum WRCacheStoragePolicy : int {
    kWRCacheForSessionDurationCacheStoragePolicy = 0,
    kWRCachePermanentlyCacheStoragePolicy = 1,
};

// The header entries the cache adds to a stored response's headers.
inline constexpr const char* kWRCachedExpiresHeader = "X-WRHTTPRequest-Expires";
inline constexpr const char* kWRCachedStatusCodeHeader = "X-WRHTTPRequest-Response-Status-Code";

// What a request asks of its response cache.
class WRCacheDelegate {
public:
    virtual ~WRCacheDelegate() = default;

    // The policy a request with policy 0 takes.
    [[nodiscard]] virtual int defaultCachePolicy() = 0;
    virtual void removeCachedDataForRequest(WRHTTPRequest& request) = 0;
    virtual void updateExpiryForRequest(WRHTTPRequest& request, double maxAge) = 0;
    // The stored headers (with the two entries above), none when nothing is stored.
    [[nodiscard]] virtual std::optional<WRHeaders> cachedResponseHeadersForURL(const QUrl& url) = 0;
    [[nodiscard]] virtual std::optional<Bytes> cachedResponseDataForURL(const QUrl& url) = 0;
    [[nodiscard]] virtual std::optional<std::string>
    pathToCachedResponseDataForURL(const QUrl& url) = 0;
    [[nodiscard]] virtual std::optional<std::string>
    pathToCachedResponseHeadersForURL(const QUrl& url) = 0;
    virtual void storeResponseForRequest(WRHTTPRequest& request, double maxAge) = 0;
    [[nodiscard]] virtual bool canUseCachedDataForRequest(WRHTTPRequest& request) = 0;
    virtual void clearCachedResponsesForStoragePolicy(int storagePolicy) = 0;
};

} // namespace webrequests
