/*
 * Tests how product icons arrive: avatarWithSize takes a picture from the product or the cache
 * folder, or returns null and starts a download that is answered through a callback. FakeFetcher
 * holds that callback, so the test decides when and how the download ends. A good answer is
 * written to the fixture's temporary folder, kept on the product and counted in arrived_. The
 * network is not used.
 */
#include "tests/support/TempFolder.h"
#include "ui/quorvane/store/ProductIcons.h"
#include "ui/quorvane/store/VXStoreProduct.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using store::ProductIcons;
using store::VXStoreProduct;

// Keeps each fetch for the test to answer.
class FakeFetcher final : public store::IconFetcher {
public:
    struct Fetch {
        QUrl url;
        Done done;
    };
    void fetch(const QUrl& url, Done done) override { fetches.push_back({url, std::move(done)}); }
    std::vector<Fetch> fetches;
};

// Encodes a real PNG in memory, because the code under test has to decode the bytes it receives.
QByteArray pngBytes(int side, QRgb colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each call makes a new product without a kept icon, so two products with one address can share
// only the cache file.
std::shared_ptr<VXStoreProduct> productWithPicture(const QString& url) {
    json::JSONDictionary object;
    object.set("productId", json::JSONValue(1));
    object.set("imageUrl", json::JSONValue(url.toStdString()));
    return VXStoreProduct::withDictionary(object);
}

class ProductIconsTest : public ::testing::Test {
protected:
    QString folder() const { return QString::fromStdString(temp_.path()) + "/icons"; }
    QString fileFor(const QString& url, int size) const {
        return folder() + "/" + ProductIcons::cacheFileName(ProductIcons::cacheKey(url, size));
    }

    // The order of these members matters: icons_ is built last, from temp_ (through folder()) and
    // fetcher_, and is destroyed first, while both still exist.
    qvtest::TempFolder temp_{"qv-store-icons"};
    FakeFetcher fetcher_;
    int arrived_ = 0;
    ProductIcons icons_{folder(), fetcher_, [this] { ++arrived_; }};
};

TEST_F(ProductIconsTest, TheCacheFileIsTheMD5OfAddressAndSize) {
    // The size is part of the key, so one address has separate files for 42 and 52.
    EXPECT_EQ(ProductIcons::cacheKey("http://h/i.png", 42), "http://h/i.png#42");
    EXPECT_EQ(ProductIcons::cacheFileName("http://h/i.png#42"),
              QString::fromLatin1(
                  QCryptographicHash::hash("http://h/i.png#42", QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(ProductIcons::cacheFileName("").size(), 32);
    EXPECT_EQ(ProductIcons::cacheFileName(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(ProductIconsTest, AnIconArrivesLaterIsCachedAndKeptAtItsFirstSize) {
    const QString url = "http://127.0.0.1:9/bot.png";
    const auto bot = productWithPicture(url);
    // Drawing never waits: no icon now, one fetch under way, none asked twice.
    EXPECT_TRUE(icons_.avatarWithSize(bot, 42).isNull());
    EXPECT_TRUE(icons_.avatarWithSize(bot, 42).isNull());
    ASSERT_EQ(fetcher_.fetches.size(), 1U);
    EXPECT_EQ(fetcher_.fetches[0].url.toString(), url);

    // The answer takes effect within this call, so the count and the file can be checked right
    // after it.
    fetcher_.fetches[0].done(true, pngBytes(42, qRgb(200, 10, 10)));
    EXPECT_EQ(arrived_, 1);
    const QString file = fileFor(url, 42);
    ASSERT_TRUE(QFile::exists(file));
    QImage written(file, "PNG");
    EXPECT_EQ(written.size(), QSize(42, 42));
    // Only the finished file is left: the temporary one was renamed.
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 1);

    EXPECT_EQ(icons_.avatarWithSize(bot, 42).size(), QSize(42, 42));
    // The kept 42 pixel picture is scaled to 52, which is why the fetch count stays at 1.
    EXPECT_EQ(icons_.avatarWithSize(bot, 52).size(), QSize(52, 52));
    EXPECT_EQ(fetcher_.fetches.size(), 1U);
}

TEST_F(ProductIconsTest, ACachedFileServesWithoutTheNetwork) {
    const QString url = "https://example.invalid/pack.png";
    QDir().mkpath(folder());
    QFile out(fileFor(url, 52));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(pngBytes(52, qRgb(0, 90, 200)));
    // Closed before the lookup so that the buffered bytes are on disk.
    out.close();

    // This product is new and keeps no icon yet, so the picture can only come from the file.
    const QImage icon = icons_.avatarWithSize(productWithPicture(url), 52);
    EXPECT_EQ(icon.size(), QSize(52, 52));
    EXPECT_TRUE(fetcher_.fetches.empty());
}

TEST_F(ProductIconsTest, OnlyHttpAndHttpsAreFetched) {
    // Covers other schemes, an address without a scheme and an http address without a host.
    for (const char* url : {"file:///etc/passwd", "ftp://h/i.png", "javascript:alert(1)",
                            "quorvane-image:x", "/relative/i.png", "http://"}) {
        SCOPED_TRACE(url);
        EXPECT_TRUE(icons_.avatarWithSize(productWithPicture(url), 42).isNull());
    }
    EXPECT_TRUE(fetcher_.fetches.empty());
    EXPECT_TRUE(icons_.avatarWithSize(productWithPicture("HTTPS://h/i.png"), 42).isNull());
    EXPECT_EQ(fetcher_.fetches.size(), 1U);
}

TEST_F(ProductIconsTest, AFailedOrBrokenDownloadWritesNothing) {
    const auto a = productWithPicture("http://h/a.png");
    const auto b = productWithPicture("http://h/b.png");
    (void)icons_.avatarWithSize(a, 42);
    (void)icons_.avatarWithSize(b, 42);
    ASSERT_EQ(fetcher_.fetches.size(), 2U);
    fetcher_.fetches[0].done(false, QByteArray());
    // The download itself succeeds here, but its bytes are no picture, so they must not reach the
    // cache folder.
    fetcher_.fetches[1].done(true, QByteArray("<html>not a picture</html>"));
    EXPECT_EQ(arrived_, 0);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(a->iconCache().isNull());
}

TEST_F(ProductIconsTest, AnIconForAProductThatWentIsDropped) {
    auto gone = productWithPicture("http://h/gone.png");
    (void)icons_.avatarWithSize(gone, 42);
    // Drops the last reference while the fetch is pending; the pending request must not keep the
    // product alive.
    gone.reset();
    fetcher_.fetches[0].done(true, pngBytes(42, qRgb(1, 2, 3)));
    EXPECT_EQ(arrived_, 0);
}

} // namespace
