#pragma once

#include "support/json/JSONValue.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace store {

// One price of a product: what it costs and for how many days it runs.
class VXStoreProductSubscriptionPeriod final {
public:
    VXStoreProductSubscriptionPeriod() = default;
    VXStoreProductSubscriptionPeriod(std::int32_t productID, QString productCode,
                                     std::int32_t credits, std::int32_t validForDays);
    // "productId", "productCode" (a non-empty code gets ".freeapp"), "credits" and "days";
    // the numbers are read from numbers or texts, 0 otherwise.
    [[nodiscard]] static VXStoreProductSubscriptionPeriod
    withDictionary(const json::JSONDictionary& dictionary);

    [[nodiscard]] std::int32_t productID() const { return productID_; }
    [[nodiscard]] const QString& productCode() const { return productCode_; }
    [[nodiscard]] std::int32_t credits() const { return credits_; }
    [[nodiscard]] std::int32_t validForDays() const { return validForDays_; }
    // "%i Credits", or "Free" for 0.
    [[nodiscard]] QString creditsString() const;
    // Empty for 0 days; months for 90, 180 and 365; "%i Days Subscription" otherwise.
    [[nodiscard]] QString validForDaysString() const;
    // By days, ascending.
    [[nodiscard]] int compareUsingDays(const VXStoreProductSubscriptionPeriod& other) const;

private:
    std::int32_t productID_ = 0;
    QString productCode_;
    std::int32_t credits_ = 0;
    std::int32_t validForDays_ = 0;
};

// A picture of a product.
struct VXStoreProductImage {
    std::int32_t productImageID = 0;
    double width = 0;
    double height = 0;
    QString mimeType;
    QString URL;
};

// A kind of product, as the service names it.
struct VXStoreProductType {
    QString name;
    std::int32_t productTypeID = 0;
    [[nodiscard]] static VXStoreProductType
    productTypeWithDictionary(const json::JSONDictionary& d);
};

// A product on sale: a bot or a message pack. Built from the web API's product lists. The
// texts are the server's and are shown as plain text. Products are shared
// (std::shared_ptr) by the lists, rows and detail views; copying one shares it.
class VXStoreProduct final {
public:
    static constexpr std::int32_t kBotProductType = 5;
    static constexpr std::int32_t kMessagePackProductType = 6;

    explicit VXStoreProduct(std::int32_t productID = 0) : productID_(productID) {}
    [[nodiscard]] static std::shared_ptr<VXStoreProduct>
    withDictionary(const json::JSONDictionary& dictionary);

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const QString& description() const { return description_; }
    // Null when the reply had no text for it.
    [[nodiscard]] const QString& imageURL() const { return imageURL_; }
    [[nodiscard]] std::int32_t productID() const { return productID_; }
    [[nodiscard]] std::int32_t productTypeID() const { return productTypeID_; }
    // None when the reply had no list.
    [[nodiscard]] const std::optional<std::vector<VXStoreProductImage>>& productImages() const {
        return productImages_;
    }
    [[nodiscard]] const std::vector<VXStoreProductSubscriptionPeriod>& subscriptionPeriods() const {
        return subscriptionPeriods_;
    }
    [[nodiscard]] bool isAdult() const { return isAdult_; }
    [[nodiscard]] bool isHidden() const { return isHidden_; }
    [[nodiscard]] bool isRemoved() const { return isRemoved_; }

    // The first period, when there is one.
    [[nodiscard]] const VXStoreProductSubscriptionPeriod* defaultSubscriptionPeriod() const;
    [[nodiscard]] QString productCode() const;
    [[nodiscard]] QString creditsString() const;
    [[nodiscard]] QString validForDaysString() const;
    [[nodiscard]] std::int32_t credits() const;
    [[nodiscard]] std::int32_t validForDays() const;
    // The number after the first "?id=" of the picture's address; -1 when there is none.
    [[nodiscard]] std::int64_t contactID() const;

    // The icon as first loaded (null until then), kept for the product's life.
    [[nodiscard]] const QImage& iconCache() const { return iconCache_; }
    void setIconCache(const QImage& icon) { iconCache_ = icon; }
    // The icon was asked for once (it is on its way, or could not be had).
    [[nodiscard]] bool iconRequested() const { return iconRequested_; }
    void setIconRequested() { iconRequested_ = true; }
    // The kept icon at the size: itself when it has that width, else scaled to size by size;
    // null when there is none yet.
    [[nodiscard]] QImage iconAtSize(int size) const;

private:
    QString name_;
    QString description_;
    QString imageURL_;
    std::int32_t productID_ = 0;
    std::int32_t productTypeID_ = 0;
    std::optional<std::vector<VXStoreProductImage>> productImages_;
    std::vector<VXStoreProductSubscriptionPeriod> subscriptionPeriods_;
    bool isAdult_ = false;
    bool isHidden_ = false;
    bool isRemoved_ = false;
    QImage iconCache_;
    bool iconRequested_ = false;
};

using StoreProducts = std::vector<std::shared_ptr<VXStoreProduct>>;

// Product lists from the web API's replies.
class StoreProductParser final {
public:
    StoreProductParser() = delete;

    // The products of a plain array of product objects, in order, leaving out those that
    // storeProduct refuses; none when the value is no array.
    [[nodiscard]] static std::optional<StoreProducts> storeProducts(const json::JSONValue& value);
    // Null when the object has no "productId".
    [[nodiscard]] static std::shared_ptr<VXStoreProduct>
    storeProduct(const json::JSONDictionary& object);
};

} // namespace store
