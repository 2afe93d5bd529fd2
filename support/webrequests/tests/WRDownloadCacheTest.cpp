// The download cache: keys and file names, what is stored, where it is looked up, the
// decision table of the cache policies, currency, and a root that cannot be made.

#include "support/webrequests/WRDownloadCache.h"
#include "support/logging/LgAbstractLogger.h"
#include "support/logging/LgLog.h"
#include "support/logging/LgLogMessage.h"
#include "support/webrequests/WRPropertyList.h"
#include "tests/support/CommaLocale.h"

#include "tests/support/Bindings.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace webrequests;

// Seconds since 1970, the same instant as the Last-Modified dates below. The fake clock starts
// here, so expected expiries can be written as offsets, such as kNow + 60 for max-age=60.
constexpr std::int64_t kNow = 1623233894;

// Gives each test a new temporary folder, a clock that moves when the test moves it, and a cache
// rooted below that folder. The tests fill a WRCacheRequest as a finished or pending load would
// look, hand it to storeResponse, then ask the cache by URL or through canUseCachedData. Expiries
// follow clock_, so a test that needs a stale entry advances it instead of waiting.
class DownloadCache : public ::testing::Test {
protected:
    DownloadCache() { cache_.setStoragePath(root()); }

    // A folder under the temporary one, so that tests can put other files beside the root, such as
    // the blocking file further down, without them landing in the cache.
    [[nodiscard]] std::string root() const { return folder_.path() + "/cache"; }

    // A finished 200 response for the URL with the headers and body.
    static WRCacheRequest response(const QUrl& url, WRHeaders headers, std::string body = "body",
                                   int status = 200) {
        WRCacheRequest request;
        request.url = url;
        request.complete = true;
        request.responseStatusCode = status;
        request.responseHeaders = std::move(headers);
        // The body is a function that builds new Bytes at each call from its own captured copy of
        // the text, so the request stays usable after the arguments of response() are gone.
        request.body = [body] { return Bytes(body.begin(), body.end()); };
        return request;
    }

    [[nodiscard]] std::string dataName(const QUrl& url) const {
        // The URL must have a key, so it may not be a null QUrl. For url_ the name is 32 hex
        // digits followed by ".json".
        return *WRDownloadCache::keyForURL(url) + "." + WRDownloadCache::fileExtensionForURL(url);
    }

    // The order of these members matters: bound_ refers to clock_ and the constructor needs
    // folder_. Destruction runs backwards, so the cache goes first, while its folder and clock
    // still exist.
    qvtest::TempFolder folder_;
    qvtest::FakeClock clock_{kNow};
    qvtest::ScopedClock bound_{clock_};
    WRDownloadCache cache_;
    const QUrl url_{"http://example.com/list.json"};
};

TEST_F(DownloadCache, KeysAreTheMD5OfTheURLWithoutOneTrailingSlash) {
    EXPECT_EQ(WRDownloadCache::keyForURL(QUrl("http://example.com/a/")),
              WRDownloadCache::keyForURL(QUrl("http://example.com/a")));
    // One slash goes and no more: "a//" is keyed as "a/", which is not the key of "a".
    EXPECT_NE(WRDownloadCache::keyForURL(QUrl("http://example.com/a//")),
              WRDownloadCache::keyForURL(QUrl("http://example.com/a")));
    // MD5("http://example.com") in upper case.
    EXPECT_EQ(WRDownloadCache::keyForURL(QUrl("http://example.com/")),
              "A9B9F04336CE0181A08E774E01113B31");
    // A null URL has no key at all, so callers must check the result before using it.
    EXPECT_EQ(WRDownloadCache::keyForURL(QUrl()), std::nullopt);
}

TEST_F(DownloadCache, DataFilesTakeTheExtensionOfTheLastPathComponentOnly) {
    struct Case {
        const char* url;
        const char* extension;
    };
    // Script extensions become html whatever their case, while others keep theirs, as PNG does.
    // The dot in "folder.d" belongs to a folder and gives nothing. The escaped rows decode to a
    // slash, a backslash and a NUL; an extension such as "/escape" would put a path separator into
    // the file name, so html replaces it.
    const Case cases[] = {
        {"http://example.com/index.php", "html"},
        {"http://example.com/run.CGI?x=1", "html"},
        {"http://example.com/picture.PNG", "PNG"},
        {"http://example.com/list.json", "json"},
        {"http://example.com/folder.d/file", "html"},
        {"http://example.com/", "html"},
        {"http://example.com/x.a%2F..%2Fescape", "html"},
        {"http://example.com/x.a%5Cb", "html"},
        {"http://example.com/x.a%00b", "html"},
        {"http://example.com/archive.tar.gz", "gz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WRDownloadCache::fileExtensionForURL(QUrl(c.url)), c.extension) << c.url;
    }
}

TEST_F(DownloadCache, StoresTheRightResponsesWithStatusAndExpiry) {
    struct Case {
        int status;
        WRHeaders headers;
        bool failed;
        int policy;
        bool respect;
        bool stored;
    };
    // The 200 row with nothing set is the base, and the others vary the status, the failure, the
    // policy or the headers. A directive is matched against the whole header value without regard
    // to case: "NO-CACHE" prevents storing, "private, no-cache" does not. With respect set to
    // false, even "no-store" is ignored.
    const Case cases[] = {
        {200, {}, false, 0, true, true},
        {301, {}, false, 0, true, true},
        {302, {}, false, 0, true, true},
        {303, {}, false, 0, true, true},
        {307, {}, false, 0, true, true},
        {304, {}, false, 0, true, false},
        {404, {}, false, 0, true, false},
        {200, {}, true, 0, true, false},
        {200, {}, false, kWRDoNotWriteToCacheCachePolicy, true, false},
        {200, {{"Cache-Control", "no-store"}}, false, 0, true, false},
        {200, {{"Cache-Control", "NO-CACHE"}}, false, 0, true, false},
        {200, {{"Pragma", "no-cache"}}, false, 0, true, false},
        {200, {{"Cache-Control", "no-store"}}, false, 0, false, true},
        {200, {{"Cache-Control", "private, no-cache"}}, false, 0, true, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each row has a URL of its own (0.json, 1.json and so on), so an entry stored by one row
        // cannot answer for a later row that expects none.
        const QUrl url(QString("http://example.com/%1.json").arg(index++));
        WRCacheRequest request = response(url, c.headers, "body", c.status);
        request.failed = c.failed;
        request.cachePolicy = c.policy;
        cache_.setShouldRespectCacheControlHeaders(c.respect);
        cache_.storeResponse(request, 0);
        EXPECT_EQ(cache_.cachedResponseHeadersForURL(url).has_value(), c.stored)
            << c.status << " " << (c.headers.empty() ? "" : c.headers.fields()[0].second);
    }
    // The flag belongs to the cache and keeps the value of the last row. Setting it here makes the
    // checks below independent of the table's order.
    cache_.setShouldRespectCacheControlHeaders(true);

    // The second argument is an age that would take the place of the header's; 0 gives none, so
    // max-age=60 decides the expiry.
    cache_.storeResponse(
        response(url_, {{"Content-Type", "application/json"}, {"Cache-Control", "max-age=60"}}), 0);
    const std::optional<WRHeaders> headers = cache_.cachedResponseHeadersForURL(url_);
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->value("Content-Type"), "application/json");
    EXPECT_EQ(headers->value(kWRCachedStatusCodeHeader), "200");
    // The expiry comes back as whole seconds in text, here 1623233954, although the file holds it
    // as a real.
    EXPECT_EQ(headers->value(kWRCachedExpiresHeader), std::to_string(kNow + 60));
    const std::optional<Bytes> data = cache_.cachedResponseDataForURL(url_);
    EXPECT_EQ(std::string(data->begin(), data->end()), "body");
    // response() names no storage policy, and such a response goes to the session store.
    EXPECT_EQ(cache_.pathToCachedResponseDataForURL(url_),
              root() + "/SessionStore/" + dataName(url_));

    // The headers file is a property list with typed numbers.
    std::ifstream in(*cache_.pathToCachedResponseHeadersForURL(url_));
    const std::string document((std::istreambuf_iterator<char>(in)), {});
    // The status must be written as an integer and the expiry as a real, not both as strings. The
    // two tabs are the indent inside the dict, so this check also depends on the writer's layout.
    EXPECT_NE(document.find("<key>X-WRHTTPRequest-Response-Status-Code</key>\n"
                            "\t\t<integer>200</integer>"),
              std::string::npos)
        << document;
    EXPECT_NE(document.find("<real>"), std::string::npos);
}

TEST_F(DownloadCache, ACompressedResponseIsKeptDecoded) {
    WRCacheRequest request = response(
        url_,
        {{"Content-Encoding", "gzip"}, {"Content-Length", "31"}, {"Cache-Control", "max-age=60"}},
        "the decoded text");
    // The flag says that the body arrived compressed, while body() already gives the decoded
    // bytes. The stored headers must describe those bytes, or a reader would try to unpack plain
    // text.
    request.responseCompressed = true;
    cache_.storeResponse(request, 0);
    const std::optional<WRHeaders> headers = cache_.cachedResponseHeadersForURL(url_);
    EXPECT_FALSE(headers->contains("Content-Encoding"));
    // "the decoded text" has 16 bytes; the 31 that the server sent counted the compressed form.
    EXPECT_EQ(headers->value("Content-Length"), "16");
    const std::optional<Bytes> data = cache_.cachedResponseDataForURL(url_);
    EXPECT_EQ(std::string(data->begin(), data->end()), "the decoded text");
    // Written whole under its own name: no temporary file is left beside it.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root() + "/SessionStore")) {
        (void)entry;
        ++files;
    }
    // One file holds the data and one the headers.
    EXPECT_EQ(files, 2U);
}

TEST_F(DownloadCache, HeaderBytesAreKeptAsTheyCameAndStayCurrent) {
    // An ISO Latin 1 byte in the tag, a UTF-8 text, a control character.
    const WRHeaders fresh{{"Etag", "\"caf\xE9\""},
                          {"Last-Modified", "Wed, 09 Jun 2021 10:18:14 GMT"},
                          {"Content-Disposition", "attachment; filename=\"caf\xC3\xA9.txt\""},
                          {"X-Odd", "a\x01\rb"},
                          {"Cache-Control", "max-age=60"}};
    cache_.storeResponse(response(url_, fresh), 0);
    const std::optional<WRHeaders> cached = cache_.cachedResponseHeadersForURL(url_);
    ASSERT_TRUE(cached);
    // The loop runs over the headers sent, not those read back, because the cache adds its own
    // status and expiry fields.
    for (const auto& [name, value] : fresh.fields()) {
        EXPECT_EQ(cached->value(name), value) << name;
    }
    // This policy compares the Etag and Last-Modified of the new response with the stored ones. If
    // one byte of the tag changed on its way through the file, an unmodified entry would look
    // modified and no longer be used.
    WRCacheRequest again = response(url_, fresh);
    again.cachePolicy = kWRAskServerIfModifiedCachePolicy;
    EXPECT_TRUE(cache_.canUseCachedData(again));

    // Text stays text; other bytes are data.
    std::ifstream in(*cache_.pathToCachedResponseHeadersForURL(url_));
    const std::string document((std::istreambuf_iterator<char>(in)), {});
    // A lone E9 byte is not valid UTF-8, so the tag is written as Base64: the bytes 22 63 61 66 E9
    // 22 give ImNhZuki. The file name below is valid UTF-8 and stays readable, with its quotes
    // escaped for XML.
    EXPECT_NE(document.find("<key>Etag</key>\n\t\t<data>ImNhZuki</data>"), std::string::npos)
        << document;
    EXPECT_NE(document.find("<string>attachment; filename=&quot;caf\xC3\xA9.txt&quot;</string>"),
              std::string::npos)
        << document;
}

TEST_F(DownloadCache, AnEndlessMaxAgeStoresNoExpiry) {
    // Both words can be read as floating-point numbers but name no point in time. The response
    // must still be stored with its status, just without the expiry field.
    for (const char* age : {"max-age=nan", "max-age=inf"}) {
        cache_.storeResponse(response(url_, {{"Cache-Control", age}}), 0);
        const std::optional<WRHeaders> cached = cache_.cachedResponseHeadersForURL(url_);
        ASSERT_TRUE(cached) << age;
        EXPECT_FALSE(cached->contains(kWRCachedExpiresHeader)) << age;
        EXPECT_EQ(cached->value(kWRCachedStatusCodeHeader), "200") << age;
    }
}

TEST_F(DownloadCache, TheSessionStoreIsSearchedFirstAndRemovedAlone) {
    // Both stores get an entry for the same URL with different bodies, so the text that comes back
    // tells which store answered.
    WRCacheRequest permanent = response(url_, {}, "permanent");
    permanent.cacheStoragePolicy = kWRCachePermanentlyCacheStoragePolicy;
    cache_.storeResponse(permanent, 0);
    cache_.storeResponse(response(url_, {}, "session"), 0);
    std::optional<Bytes> data = cache_.cachedResponseDataForURL(url_);
    EXPECT_EQ(std::string(data->begin(), data->end()), "session");

    // This removes the entry that a look-up would find, the session one. The permanent entry was
    // hidden behind it and now answers; a second call or a clear is needed to be rid of it.
    cache_.removeCachedDataForURL(url_);
    data = cache_.cachedResponseDataForURL(url_);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "permanent");

    cache_.clearCachedResponsesForStoragePolicy(kWRCachePermanentlyCacheStoragePolicy);
    EXPECT_FALSE(cache_.cachedResponseDataForURL(url_));
}

TEST_F(DownloadCache, SettingTheRootEmptiesTheSessionStoreOnly) {
    WRCacheRequest permanent = response(QUrl("http://example.com/p"), {});
    permanent.cacheStoragePolicy = kWRCachePermanentlyCacheStoragePolicy;
    cache_.storeResponse(permanent, 0);
    cache_.storeResponse(response(QUrl("http://example.com/s"), {}), 0);
    // The root is the same as before, yet setting it again still empties the session store. The
    // permanent entry must survive.
    cache_.setStoragePath(root());
    EXPECT_FALSE(cache_.cachedResponseHeadersForURL(QUrl("http://example.com/s")));
    EXPECT_TRUE(cache_.cachedResponseHeadersForURL(QUrl("http://example.com/p")));
}

TEST_F(DownloadCache, PoliciesDecideWhetherCachedDataAnswers) {
    cache_.storeResponse(response(url_, {{"Cache-Control", "max-age=60"},
                                         {"Etag", "\"v1\""},
                                         {"Last-Modified", "Wed, 09 Jun 2021 10:18:14 GMT"}}),
                         0);
    const QUrl missing("http://example.com/missing");
    // The first two arguments are what the caller wants; the other three describe how far the load
    // has come and what the server answered. The defaults stand for a request that has not been
    // sent.
    auto ask = [&](const QUrl& url, int policy, bool complete = false,
                   std::optional<WRHeaders> headers = std::nullopt, int status = 0) {
        WRCacheRequest request;
        request.url = url;
        request.cachePolicy = policy;
        request.complete = complete;
        request.responseHeaders = std::move(headers);
        request.responseStatusCode = status;
        return cache_.canUseCachedData(request);
    };
    const WRHeaders same{{"Etag", "\"v1\""}, {"Last-Modified", "Wed, 09 Jun 2021 10:18:14 GMT"}};
    const WRHeaders changed{{"Etag", "\"v2\""}, {"Last-Modified", "Wed, 09 Jun 2021 10:18:14 GMT"}};

    // Not reading wins over not loading, although the latter alone answers true in the next line.
    EXPECT_FALSE(ask(url_, kWRDoNotReadFromCacheCachePolicy | kWRDontLoadCachePolicy));
    // True here means that the network is not to be used, not that data exists: nothing is stored
    // for this URL, so a caller must be ready to find none.
    EXPECT_TRUE(ask(missing, kWRDontLoadCachePolicy));
    EXPECT_FALSE(ask(missing, kWROnlyLoadIfNotCachedCachePolicy));
    EXPECT_TRUE(ask(url_, kWROnlyLoadIfNotCachedCachePolicy));
    // The fallback counts once the load has ended; while it is pending the same entry is refused.
    EXPECT_TRUE(ask(url_, kWRFallbackToCacheIfLoadFailsCachePolicy, true));
    EXPECT_FALSE(ask(url_, kWRFallbackToCacheIfLoadFailsCachePolicy, false));
    // The entry is valid for 60 more seconds, so this policy answers without asking the server.
    EXPECT_TRUE(ask(url_, kWRAskServerIfModifiedWhenStaleCachePolicy));
    EXPECT_FALSE(ask(url_, kWRAskServerIfModifiedCachePolicy)); // no headers yet
    EXPECT_TRUE(ask(url_, kWRAskServerIfModifiedCachePolicy, true, same, 200));
    // The dates are equal and the tags differ, which is enough to call the entry modified.
    EXPECT_FALSE(ask(url_, kWRAskServerIfModifiedCachePolicy, true, changed, 200));
    // A 304 settles the matter by itself: the tag differs and the request is not complete, yet the
    // entry is used.
    EXPECT_TRUE(ask(url_, kWRAskServerIfModifiedCachePolicy, false, changed, 304));
    EXPECT_FALSE(ask(url_, 0));

    // 61 seconds pass the 60-second expiry by one. The tests above depend on a current entry, so
    // this step must stay after them.
    clock_.advanceMs(61000); // stale now
    EXPECT_FALSE(ask(url_, kWRAskServerIfModifiedWhenStaleCachePolicy));
    EXPECT_TRUE(ask(url_, kWRAskServerIfModifiedWhenStaleCachePolicy, false, std::nullopt, 304));
    // Without respect for the cache headers the stored expiry is not consulted, so the stale entry
    // answers again.
    cache_.setShouldRespectCacheControlHeaders(false);
    EXPECT_TRUE(ask(url_, kWRAskServerIfModifiedWhenStaleCachePolicy));
}

TEST_F(DownloadCache, ARevalidationMovesTheExpiry) {
    cache_.storeResponse(response(url_, {{"Cache-Control", "max-age=60"}}), 0);
    clock_.advanceMs(120000);
    WRCacheRequest revalidated = response(url_, {{"Cache-Control", "max-age=30"}}, "", 304);
    // Checked before updateExpiry, which makes the entry current again: it expired at kNow + 60
    // and the clock stands at kNow + 120.
    EXPECT_FALSE(cache_.isCachedDataCurrent(response(url_, {})));
    cache_.updateExpiry(revalidated, 0);
    // The new age counts from the moment of revalidation, not from the first storing: 120 + 30 =
    // 150.
    EXPECT_EQ(cache_.cachedResponseHeadersForURL(url_)->value(kWRCachedExpiresHeader),
              std::to_string(kNow + 150));
    EXPECT_TRUE(cache_.canUseCachedData([&] {
        WRCacheRequest r;
        r.url = url_;
        r.cachePolicy = kWRAskServerIfModifiedWhenStaleCachePolicy;
        return r;
    }()));
}

TEST_F(DownloadCache, TheDefaultPolicyIsFourAndZeroKeepsIt) {
    EXPECT_EQ(cache_.defaultCachePolicy(), 4);
    cache_.setDefaultCachePolicy(kWRAskServerIfModifiedCachePolicy);
    EXPECT_EQ(cache_.defaultCachePolicy(), 8);
    // Zero is not kept as an empty policy but brings the default of 4 back, even after 8 was set.
    cache_.setDefaultCachePolicy(0);
    EXPECT_EQ(cache_.defaultCachePolicy(), 4);
}

TEST_F(DownloadCache, ARootThatCannotBeMadeLeavesTheCacheWithoutStorage) {
    const std::string blocked = folder_.path() + "/file";
    // The temporary stream closes at the end of this statement, so a plain file stands where the
    // cache wants a folder.
    std::ofstream(blocked) << "in the way";
    cache_.setStoragePath(blocked);
    EXPECT_EQ(cache_.storagePath(), "");
    // With an empty storage path, storing, looking up and clearing must do nothing and return
    // normally. The clear has no result to check; it is here to show that it comes back.
    cache_.storeResponse(response(url_, {}), 0);
    EXPECT_FALSE(cache_.cachedResponseHeadersForURL(url_));
    cache_.clearCachedResponsesForStoragePolicy(0);

    // Several levels are missing here. The cache does not create the parents of its root, so this
    // fails as well.
    cache_.setStoragePath(folder_.path() + "/no/such/parent");
    EXPECT_EQ(cache_.storagePath(), "");
    EXPECT_FALSE(cache_.isCachedDataCurrent(response(url_, {})));
}

// Keeps the messages that reach the logging core.
class CaptureLogger final : public LgAbstractLogger {
public:
    CaptureLogger() : LgAbstractLogger("test.webrequests.capture") {}

    void logMessage(const LgLogMessage& message) override {
        const std::lock_guard lock(mutex_);
        lines_.push_back(message.logMsg());
    }

    [[nodiscard]] std::vector<std::string> lines() const {
        // The flush comes before the lock. Delivering pending messages calls logMessage, which
        // takes the same mutex, so flushing while holding it could block for good.
        LgLog::flushLog();
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

class DownloadCacheLog : public DownloadCache {
protected:
    // The base constructor has already set the root by now, so messages from that step are not
    // captured and the tests see those of their own calls.
    DownloadCacheLog() { LgLog::addLogger(logger_); }
    ~DownloadCacheLog() override {
        LgLog::removeLogger(logger_);
        LgLog::flushLog();
    }

    std::shared_ptr<CaptureLogger> logger_ = std::make_shared<CaptureLogger>();
};

TEST_F(DownloadCacheLog, ARootThatCannotBeMadeIsLogged) {
    using ::testing::HasSubstr;
    const std::string blocked = folder_.path() + "/file";
    std::ofstream(blocked) << "in the way";
    cache_.setStoragePath(blocked);
    cache_.setStoragePath(folder_.path() + "/no/such/parent");
    // ElementsAre wants exactly these two messages in this order, one for each failed call; one
    // more log line would fail the test.
    EXPECT_THAT(logger_->lines(),
                ::testing::ElementsAre(HasSubstr("because a file already exists"),
                                       HasSubstr("Failed to create a directory for the cache")));
}

TEST_F(DownloadCacheLog, AStoreThatCannotBeClearedIsLoggedAndTheCacheCarriesOn) {
    cache_.storeResponse(response(url_, {}, "before"), 0);
    // A folder inside the store cannot be unlinked, not even by root.
    std::filesystem::create_directory(root() + "/SessionStore/stuck");
    // Clearing must go on past the folder it cannot remove, and report that one failure once.
    cache_.clearCachedResponsesForStoragePolicy(kWRCacheForSessionDurationCacheStoragePolicy);
    EXPECT_THAT(logger_->lines(),
                ::testing::ElementsAre(::testing::HasSubstr("Failed to remove cached data")));
    // The files that could go went.
    EXPECT_FALSE(cache_.cachedResponseDataForURL(url_));

    // The leftover folder must not stop the store from taking new entries.
    cache_.storeResponse(response(url_, {}, "after"), 0);
    const std::optional<Bytes> data = cache_.cachedResponseDataForURL(url_);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->end()), "after");
}

TEST(PropertyList, KeepsTextsAndNumbers) {
    // One value of each kind. The text holds characters that XML must escape, and the expiry has a
    // fraction that would be lost if it were written as an integer.
    const WRPropertyList::Entries entries = {
        {"Content-Type", WRPropertyList::Value::string("text/html; <&> \"x\"")},
        {"X-WRHTTPRequest-Expires", WRPropertyList::Value::number(1623233894.5)},
        {"X-WRHTTPRequest-Response-Status-Code", WRPropertyList::Value::whole(200)},
    };
    EXPECT_EQ(WRPropertyList::read(WRPropertyList::write(entries)), entries);
    // One value of an unknown type rejects the whole document, not just its own entry.
    EXPECT_EQ(WRPropertyList::read("<plist><dict><key>k</key><date>x</date></dict></plist>"),
              std::nullopt);
    EXPECT_EQ(WRPropertyList::read("not xml"), std::nullopt);
    EXPECT_EQ(WRPropertyList::read("<plist><dict><key>n</key><real>1,5</real></dict></plist>"),
              std::nullopt);
}

TEST(PropertyList, KeepsTextBytesExactly) {
    // Text that XML can carry stays a string; other bytes become data. FF FE is not UTF-8, NUL is
    // not allowed in XML and a parser would turn CR LF into LF, and EF BF BF is valid UTF-8 for
    // U+FFFF, which XML excludes. The explicit length of 3 keeps the text from ending at its NUL.
    const WRPropertyList::Entries entries = {
        {"utf8", WRPropertyList::Value::string("caf\xC3\xA9 \t tab")},
        {"latin1", WRPropertyList::Value::string("\xFF\xFE")},
        {"controls", WRPropertyList::Value::string(std::string("\0\r\n", 3))},
        {"non-character", WRPropertyList::Value::string("\xEF\xBF\xBF")},
        {"empty", WRPropertyList::Value::string("")},
    };
    const std::string document = WRPropertyList::write(entries);
    EXPECT_EQ(WRPropertyList::read(document), entries);
    // The exact text fixes the order of the entries and the layout too. In Base64, FF FE is "//4="
    // and 00 0D 0A is "AA0K". An empty value stays a string.
    EXPECT_EQ(document, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<plist version=\"1.0\">\n"
                        "\t<dict>\n"
                        "\t\t<key>utf8</key>\n"
                        "\t\t<string>caf\xC3\xA9 \t tab</string>\n"
                        "\t\t<key>latin1</key>\n"
                        "\t\t<data>//4=</data>\n"
                        "\t\t<key>controls</key>\n"
                        "\t\t<data>AA0K</data>\n"
                        "\t\t<key>non-character</key>\n"
                        "\t\t<data>77+/</data>\n"
                        "\t\t<key>empty</key>\n"
                        "\t\t<string></string>\n"
                        "\t</dict>\n"
                        "</plist>\n");
    // Files written before data existed keep reading as they did; data may be wrapped.
    EXPECT_EQ(WRPropertyList::read("<plist><dict><key>k</key><string>caf\xC3\xA9</string>"
                                   "<key>d</key><data>\n  //4=\n</data></dict></plist>"),
              (WRPropertyList::Entries{{"k", WRPropertyList::Value::string("caf\xC3\xA9")},
                                       {"d", WRPropertyList::Value::string("\xFF\xFE")}}));
    EXPECT_EQ(WRPropertyList::read("<plist><dict><key>k</key><data>@@</data></dict></plist>"),
              std::nullopt);
}

TEST(PropertyList, RealsKeepTheirPointUnderACommaLocale) {
    const qvtest::CommaLocale locale;
    // Machines differ in the locales they offer, so a missing one skips the test instead of
    // failing it.
    if (!locale.active()) {
        GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    const WRPropertyList::Entries entries = {
        {"X-WRHTTPRequest-Expires", WRPropertyList::Value::number(1623233894.5)},
    };
    const std::string document = WRPropertyList::write(entries);
    // C number formatting follows the locale and would write "1623233894,5" here, which the reader
    // refuses. Writing and reading both run while the locale is in force.
    EXPECT_NE(document.find("<real>1623233894.5</real>"), std::string::npos) << document;
    EXPECT_EQ(WRPropertyList::read(document), entries);
}

} // namespace
