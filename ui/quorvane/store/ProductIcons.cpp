/*
 * Supplies store product icons from memory, then from a disk cache, then over the network.
 * ProductIcons answers at once with an icon or an empty image, and calls arrived_ when a download
 * has filled the product's icon, so the caller can ask again. HttpIconFetcher keeps its running
 * requests in a shared set, and callbacks hold weak references so they can outlast either object.
 */
#include "ui/quorvane/store/ProductIcons.h"

#include "core/api/ApiFolders.h"
#include "support/webrequests/WRHTTPRequest.h"
#include "ui/common/BoundedImageReader.h"
#include "ui/quorvane/store/VXStoreProduct.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <set>

namespace store {

struct HttpIconFetcher::Running {
    std::set<std::shared_ptr<webrequests::WRHTTPRequest>> requests;
};

HttpIconFetcher::HttpIconFetcher() : running_(std::make_shared<Running>()) {}

HttpIconFetcher::~HttpIconFetcher() {
    // Walks a copy of the set, so a request that ends during cancelling cannot change what is
    // being iterated.
    const auto requests = running_->requests;
    running_->requests.clear();
    for (const auto& request : requests) {
        request->clearDelegatesAndCancel();
    }
}

void HttpIconFetcher::fetch(const QUrl& url, Done done) {
    const std::shared_ptr<webrequests::WRHTTPRequest> request =
        webrequests::WRHTTPRequest::requestWithURL(url);
    // The request stores its own blocks, so a strong pointer captured in them would form a cycle
    // and keep it alive for good.
    const std::weak_ptr<webrequests::WRHTTPRequest> weak = request;
    const std::weak_ptr<Running> running = running_;
    auto shared = std::make_shared<Done>(std::move(done));
    request->setCompletionBlock([weak, running, shared] {
        const auto ended = weak.lock();
        QByteArray body;
        bool ok = false;
        if (ended != nullptr) {
            ok = ended->responseStatusCode() == 200;
            if (const auto data = ended->responseData()) {
                body = QByteArray(reinterpret_cast<const char*>(data->data()),
                                  static_cast<qsizetype>(data->size()));
            }
        }
        if (const auto all = running.lock()) {
            all->requests.erase(ended);
        }
        (*shared)(ok, body);
    });
    request->setFailedBlock([weak, running, shared] {
        // Held here so that the block outlives its own erasing.
        const auto ended = weak.lock();
        if (const auto all = running.lock()) {
            all->requests.erase(ended);
        }
        (*shared)(false, QByteArray());
    });
    // Inserted before the start, so a request that ends at once finds its entry to erase. The set
    // is what keeps the request alive.
    running_->requests.insert(request);
    request->startAsynchronous();
}

// alive_ is a token owned by this object alone; weak copies of it expire on destruction, which is
// how late downloads notice.
ProductIcons::ProductIcons(QString cacheFolder, IconFetcher& fetcher, std::function<void()> arrived)
    : folder_(std::move(cacheFolder)), fetcher_(fetcher), arrived_(std::move(arrived)),
      alive_(std::make_shared<ProductIcons*>(this)) {}

ProductIcons::~ProductIcons() = default;

// The size is part of the key, so "u" at 64 becomes "u#64" and each size has its own file.
QString ProductIcons::cacheKey(const QString& imageURL, int size) {
    return imageURL + QLatin1Char('#') + QString::number(size);
}

// The hash turns a URL of any length, slashes included, into a fixed name of 32 hex digits.
QString ProductIcons::cacheFileName(const QString& key) {
    return QString::fromLatin1(
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString ProductIcons::defaultCacheFolder() {
    return QString::fromStdString(api::AppFolderPath(api::kAppCacheFolder)) +
           QStringLiteral("store");
}

QImage ProductIcons::avatarWithSize(const std::shared_ptr<VXStoreProduct>& product, int size) {
    if (product == nullptr) {
        return {};
    }
    if (!product->iconCache().isNull()) {
        return product->iconAtSize(size);
    }
    if (product->imageURL().isEmpty() || product->iconRequested()) {
        return {};
    }
    // Set before the disk and network are tried, so each product is looked up once; nothing here
    // resets it, and a failed lookup is not repeated.
    product->setIconRequested();
    const QString file = QDir(folder_).filePath(cacheFileName(cacheKey(product->imageURL(), size)));
    QFile cached(file);
    if (cached.open(QIODevice::ReadOnly)) {
        // Reads at most 8 MiB. A file that does not decode falls through to the download, which
        // replaces it.
        ui::BoundedImageReader reader(cached.read(8 * 1024 * 1024));
        QImage icon = reader.read();
        if (!icon.isNull()) {
            product->setIconCache(icon);
            return product->iconAtSize(size);
        }
    }
    const QUrl url(product->imageURL(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    const std::weak_ptr<ProductIcons*> alive = alive_;
    const std::weak_ptr<VXStoreProduct> weakProduct = product;
    fetcher_.fetch(url, [alive, weakProduct, file, size](bool ok, const QByteArray& body) {
        if (const auto self = alive.lock()) {
            (*self)->fetched(weakProduct, file, size, ok, body);
        }
    });
    return {};
}

// A failed download, a product already gone or an undecodable body ends here without touching the
// cache.
void ProductIcons::fetched(const std::weak_ptr<VXStoreProduct>& weakProduct, const QString& file,
                           int size, bool ok, const QByteArray& body) {
    const auto product = weakProduct.lock();
    if (!ok || product == nullptr) {
        return;
    }
    ui::BoundedImageReader reader(body);
    const QImage icon = reader.read();
    if (icon.isNull()) {
        return;
    }
    QDir().mkpath(folder_);
    // Written whole under a temporary name and renamed: a reader never sees half a file.
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && icon.save(&out, "PNG")) {
        out.commit();
    } else {
        out.cancelWriting();
    }
    (void)size;
    // Set even when the file could not be written, so a disk error costs only the cached copy. It
    // comes before arrived_, whose receiver may ask for the icon straight away.
    product->setIconCache(icon);
    if (arrived_) {
        arrived_();
    }
}

} // namespace store
