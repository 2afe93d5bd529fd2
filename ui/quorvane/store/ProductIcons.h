#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace store {

class VXStoreProduct;

// Fetches the bytes at an address; `done` runs once, later, on the main thread, with the body
// of a successful exchange or with none.
class IconFetcher {
public:
    using Done = std::function<void(bool ok, const QByteArray& body)>;
    virtual ~IconFetcher() = default;
    virtual void fetch(const QUrl& url, Done done) = 0;

protected:
    IconFetcher() = default;
    IconFetcher(const IconFetcher&) = default;
    IconFetcher& operator=(const IconFetcher&) = default;
};

// Over HTTP with the program's request library.
class HttpIconFetcher final : public IconFetcher {
public:
    HttpIconFetcher();
    ~HttpIconFetcher() override;
    HttpIconFetcher(const HttpIconFetcher&) = delete;
    HttpIconFetcher& operator=(const HttpIconFetcher&) = delete;

    void fetch(const QUrl& url, Done done) override;

private:
    struct Running;
    // The requests under way, held until they end; cancelled when the fetcher goes.
    std::shared_ptr<Running> running_;
};

// The icons of store products. A product loads its icon once, at the size first asked for,
// from the cache file or else from its picture's address, and keeps it; later sizes get that
// icon scaled. Nothing here waits for the network: a product whose icon is on its way has
// none yet, and `arrived` tells when one came. Only http and https addresses are fetched.
// The cache file of an icon is the MD5 of "<address>#<size>", in lower-case hexadecimal, in
// the cache folder; it is written whole or not at all. Main thread only.
class ProductIcons final {
public:
    ProductIcons(QString cacheFolder, IconFetcher& fetcher, std::function<void()> arrived);
    ~ProductIcons();
    ProductIcons(const ProductIcons&) = delete;
    ProductIcons& operator=(const ProductIcons&) = delete;

    [[nodiscard]] static QString cacheKey(const QString& imageURL, int size);
    [[nodiscard]] static QString cacheFileName(const QString& key);
    // The program's folder in the user's cache folder, "store" in it.
    [[nodiscard]] static QString defaultCacheFolder();

    // The product's icon at the size, or null while there is none (a load starts then).
    [[nodiscard]] QImage avatarWithSize(const std::shared_ptr<VXStoreProduct>& product, int size);

private:
    void fetched(const std::weak_ptr<VXStoreProduct>& product, const QString& file, int size,
                 bool ok, const QByteArray& body);

    QString folder_;
    IconFetcher& fetcher_;
    std::function<void()> arrived_;
    std::shared_ptr<ProductIcons*> alive_;
};

} // namespace store
