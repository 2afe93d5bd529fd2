/*
 * Turns the store service's JSON into product objects and derives the texts and numbers shown for
 * them. The parser filters the reply's array, VXStoreProduct::withDictionary fills one product,
 * and the period factory reads the price fields, first from the product's own object and then from
 * its children. The front period is therefore the product's own price, which the product's price
 * getters read. A missing or mistyped number becomes 0, so one bad field does not lose the
 * product.
 */
#include "ui/quorvane/store/VXStoreProduct.h"

#include "ui/common/AtoiValue.h"
#include "ui/common/JSONMembers.h"
#include "ui/common/LocalizedStrings.h"

#include <cmath>
#include <limits>

namespace store {

namespace jm = ui::jsonmembers;

namespace {

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative id or price.
std::int32_t clamp32(long long value) {
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// A number (fractions dropped) or a numeric text; 0 for anything else or when absent.
std::int32_t numberOrText(const json::JSONDictionary& object, std::string_view key) {
    const json::JSONValue* value = object.find(key);
    if (value == nullptr) {
        return 0;
    }
    if (const json::JSONString* text = value->asString()) {
        return ui::atoiSaturating(*text); // "12 days" is 12
    }
    // Booleans are turned away before asInteger, which accepts them (numberFlag relies on that);
    // otherwise true would count as 1.
    if (value->asBool() != nullptr) {
        return 0;
    }
    const std::optional<std::int64_t> number = jm::asInteger(value);
    return number ? clamp32(*number) : 0;
}

// Flags are taken from numbers (and booleans) only; a text leaves them clear.
bool numberFlag(const json::JSONDictionary& object, std::string_view key) {
    const std::optional<std::int64_t> number = jm::asInteger(object.find(key));
    return number.has_value() && *number != 0;
}

double numberValue(const json::JSONDictionary& object, std::string_view key) {
    const json::JSONValue* value = object.find(key);
    // Texts are not converted here, unlike in numberOrText: a height given as "8" becomes 0.0.
    const std::optional<double> number =
        value != nullptr && value->asBool() == nullptr ? value->numberAsDouble() : std::nullopt;
    // Read as single precision, as the service's pictures are described.
    return number ? static_cast<double>(static_cast<float>(*number)) : 0.0;
}

} // namespace

VXStoreProductSubscriptionPeriod::VXStoreProductSubscriptionPeriod(std::int32_t productID,
                                                                   QString productCode,
                                                                   std::int32_t credits,
                                                                   std::int32_t validForDays)
    : productID_(productID), productCode_(std::move(productCode)), credits_(credits),
      validForDays_(validForDays) {}

// Serves a whole product and an entry of its "children" alike, since both use the same four keys.
VXStoreProductSubscriptionPeriod
VXStoreProductSubscriptionPeriod::withDictionary(const json::JSONDictionary& dictionary) {
    QString code = jm::text(dictionary, "productCode");
    if (!code.isEmpty()) {
        // The suffix needs a code to follow: "abc" becomes "abc.freeapp", while a missing code
        // does not turn into a bare suffix.
        code += QStringLiteral(".freeapp");
    } else {
        code = QString();
    }
    return {numberOrText(dictionary, "productId"), code, numberOrText(dictionary, "credits"),
            numberOrText(dictionary, "days")};
}

QString VXStoreProductSubscriptionPeriod::creditsString() const {
    if (credits_ == 0) {
        return ui::LocalizedString("Free");
    }
    // The number is put in by text replacement, so a translation must keep the "%i" for it to
    // show.
    return ui::LocalizedString("%i Credits")
        .replace(QStringLiteral("%i"), QString::number(credits_));
}

QString VXStoreProductSubscriptionPeriod::validForDaysString() const {
    // Only the exact day counts have a month text: 90 gives "3 Month subscription", 91 gives "91
    // Days Subscription".
    switch (validForDays_) {
    case 0:
        return QString();
    case 90:
        return ui::LocalizedString("3 Month subscription");
    case 180:
        return ui::LocalizedString("6 Month subscription");
    case 365:
        return ui::LocalizedString("12 Month subscription");
    default:
        return ui::LocalizedString("%i Days Subscription")
            .replace(QStringLiteral("%i"), QString::number(validForDays_));
    }
}

int VXStoreProductSubscriptionPeriod::compareUsingDays(
    const VXStoreProductSubscriptionPeriod& other) const {
    // Compared rather than subtracted, so far-apart values cannot overflow. A result of 0 means
    // equal days only; price and id may differ.
    if (validForDays_ == other.validForDays_) {
        return 0;
    }
    return validForDays_ < other.validForDays_ ? -1 : 1;
}

VXStoreProductType VXStoreProductType::productTypeWithDictionary(const json::JSONDictionary& d) {
    return {jm::text(d, "name"), numberOrText(d, "product_type_id")};
}

// Does not ask for a "productId" itself; storeProduct does that. Called directly without one, it
// gives a product with id 0.
std::shared_ptr<VXStoreProduct> VXStoreProduct::withDictionary(const json::JSONDictionary& d) {
    auto product = std::make_shared<VXStoreProduct>();
    product->name_ = jm::text(d, "name");
    product->description_ = jm::text(d, "description");
    product->imageURL_ = jm::text(d, "imageUrl");
    product->productID_ = numberOrText(d, "productId");
    product->productTypeID_ = numberOrText(d, "productType");
    // Without an array the optional stays unset, so a missing list can be told from an empty one.
    if (const json::JSONArray* images = jm::asArray(d.find("imageList"))) {
        std::vector<VXStoreProductImage> list;
        list.reserve(images->size());
        for (const json::JSONValue& element : *images) {
            // An element that is no object is described by nothing: an empty picture record
            // keeps the list's positions.
            VXStoreProductImage image;
            if (const json::JSONDictionary* object = jm::asObject(&element)) {
                image.productImageID = numberOrText(*object, "productImageId");
                image.width = numberValue(*object, "width");
                image.height = numberValue(*object, "height");
                image.mimeType = jm::text(*object, "mimeType");
                image.URL = jm::text(*object, "url");
            }
            list.push_back(std::move(image));
        }
        product->productImages_ = std::move(list);
    }
    product->isAdult_ = numberFlag(d, "isAdult");
    product->isHidden_ = numberFlag(d, "isHidden");
    product->isRemoved_ = numberFlag(d, "isRemoved");
    // Must come before the children, because defaultSubscriptionPeriod returns the front. It is
    // added even when the price fields are missing, so a parsed product has at least one period.
    product->subscriptionPeriods_.push_back(VXStoreProductSubscriptionPeriod::withDictionary(d));
    if (const json::JSONArray* children = jm::asArray(d.find("children"))) {
        for (const json::JSONValue& child : *children) {
            // Other elements are skipped here, unlike in "imageList": an empty period would show
            // as a "Free" offer.
            if (const json::JSONDictionary* object = jm::asObject(&child)) {
                product->subscriptionPeriods_.push_back(
                    VXStoreProductSubscriptionPeriod::withDictionary(*object));
            }
        }
    }
    return product;
}

// The pointer leads into the product's own vector, so it must not outlive the product.
const VXStoreProductSubscriptionPeriod* VXStoreProduct::defaultSubscriptionPeriod() const {
    return subscriptionPeriods_.empty() ? nullptr : &subscriptionPeriods_.front();
}

QString VXStoreProduct::productCode() const {
    const auto* period = defaultSubscriptionPeriod();
    return period != nullptr ? period->productCode() : QString(QLatin1String(""));
}

QString VXStoreProduct::creditsString() const {
    const auto* period = defaultSubscriptionPeriod();
    return period != nullptr ? period->creditsString() : QString(QLatin1String(""));
}

QString VXStoreProduct::validForDaysString() const {
    const auto* period = defaultSubscriptionPeriod();
    return period != nullptr ? period->validForDaysString() : QString(QLatin1String(""));
}

std::int32_t VXStoreProduct::credits() const {
    const auto* period = defaultSubscriptionPeriod();
    return period != nullptr ? period->credits() : 0;
}

std::int32_t VXStoreProduct::validForDays() const {
    const auto* period = defaultSubscriptionPeriod();
    return period != nullptr ? period->validForDays() : 0;
}

std::int64_t VXStoreProduct::contactID() const {
    if (imageURL_.isNull()) {
        return -1;
    }
    const qsizetype at = imageURL_.indexOf(QStringLiteral("?id="));
    if (at < 0) {
        return -1;
    }
    std::int64_t value = 0;
    for (qsizetype i = at + 4; i < imageURL_.size() && imageURL_[i].isDigit(); ++i) {
        const int digit = imageURL_[i].digitValue();
        // Checked before multiplying, so the value cannot overflow. A number that is too long
        // keeps the digits read so far: twenty nines give eighteen nines.
        if (digit < 0 || value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            break;
        }
        value = value * 10 + digit;
    }
    return value;
}

QImage VXStoreProduct::iconAtSize(int size) const {
    if (iconCache_.isNull() || iconCache_.width() == size) {
        return iconCache_;
    }
    // Scales from the kept picture and leaves it unchanged, so asking for several sizes does not
    // blur it step by step. The result is square even if the source is not.
    return iconCache_.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<StoreProducts> StoreProductParser::storeProducts(const json::JSONValue& value) {
    const json::JSONArray* list = value.asArray();
    // No value means the reply was no array; an empty list means an array without usable products.
    if (list == nullptr) {
        return std::nullopt;
    }
    StoreProducts products;
    for (const json::JSONValue& element : *list) {
        const json::JSONDictionary* object = jm::asObject(&element);
        if (object == nullptr) {
            continue;
        }
        if (auto product = storeProduct(*object)) {
            products.push_back(std::move(product));
        }
    }
    return products;
}

std::shared_ptr<VXStoreProduct>
StoreProductParser::storeProduct(const json::JSONDictionary& object) {
    // Only the key's presence counts. A value that is neither a number nor a numeric text still
    // gives a product, with id 0.
    if (!object.contains("productId")) {
        return nullptr;
    }
    return VXStoreProduct::withDictionary(object);
}

} // namespace store
