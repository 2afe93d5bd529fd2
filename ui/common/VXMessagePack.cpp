/*
 * Builds a message pack from a JSON dictionary and turns sending error codes into user texts.
 * Nested data arrives wrapped in objects with "name" and "value", which namedValue unwraps; the
 * callers then check the value's kind. A missing or misshapen part does not stop the parsing: the
 * pack is still returned, with the fields concerned left at their defaults.
 */
#include "ui/common/VXMessagePack.h"

#include "ui/common/JSONMembers.h"
#include "ui/common/LocalizedStrings.h"

namespace ui {

namespace jm = jsonmembers;

namespace {

// The element's "value" when the element is an object named `name` (any name when empty)
// whose value is of the wanted kind.
const json::JSONValue* namedValue(const json::JSONValue* element, std::string_view name) {
    const json::JSONDictionary* object = jm::asObject(element);
    if (object == nullptr) {
        return nullptr;
    }
    // When a name is wanted, an object whose "name" is missing or not a string is turned away as
    // well.
    if (!name.empty()) {
        const json::JSONValue* given = object->find("name");
        const json::JSONString* text = given != nullptr ? given->asString() : nullptr;
        if (text == nullptr || *text != name) {
            return nullptr;
        }
    }
    return object->find("value");
}

// The defaults stand for a pack without usable product data: ID -1, and neither removed nor
// hidden.
struct Product {
    std::int32_t productID = -1;
    bool removedOrHidden = false;
};

// "product_data": {"name": "product_data", "value": [{"name": "product", "value": {...}}]};
// only the first element counts.
Product productOf(const json::JSONDictionary& dictionary) {
    // Each step passes null on, so a missing key, a wrong name and a value that is not an array
    // all end in the check below.
    const json::JSONArray* list =
        jm::asArray(namedValue(dictionary.find("product_data"), "product_data"));
    if (list == nullptr || list->empty()) {
        return {};
    }
    const json::JSONDictionary* product = jm::asObject(namedValue(&list->front(), "product"));
    if (product == nullptr) {
        return {};
    }
    // One flag is enough, as the pack does not record whether the product was removed or hidden.
    return Product{jm::integer32(*product, "product_id"),
                   jm::boolean(*product, "is_removed") || jm::boolean(*product, "is_hidden")};
}

} // namespace

std::shared_ptr<VXMessagePack>
VXMessagePack::messagePackWithDictionary(const json::JSONDictionary& dictionary) {
    auto pack = std::make_shared<VXMessagePack>();
    const Product product = productOf(dictionary);
    pack->setProductID(product.productID);
    pack->setPackID(jm::integer32(dictionary, "message_pack_id"));
    pack->setPackTypeID(jm::integer32(dictionary, "message_pack_type_id"));
    pack->setName(jm::text(dictionary, "name"));
    pack->setDescription(jm::text(dictionary, "description"));
    // An empty name accepts whatever the wrapper is called. Without icon data the image address is
    // not set at all.
    if (const json::JSONDictionary* icon =
            jm::asObject(namedValue(dictionary.find("icon_data"), {}))) {
        pack->setImageURL(jm::text(*icon, "url"));
    }
    // The field is a number, and anything from 1 up counts as purchased. This has to be set before
    // the expiry block, which asks hasBeenPurchased().
    pack->setPurchased(jm::integer(dictionary, "purchased") >= 1);
    pack->setIsRemovedOrHidden(product.removedOrHidden);
    // Expiry data of a pack that was not purchased is ignored, even when the dictionary carries
    // it.
    if (pack->hasBeenPurchased()) {
        if (const json::JSONDictionary* expiry =
                jm::asObject(namedValue(dictionary.find("expiry_data"), {}))) {
            pack->setIsExpired(jm::boolean(*expiry, "expired"));
            pack->setAutoRenew(jm::boolean(*expiry, "auto_renew"));
            // Expiry data without a time still dates the purchase, to the epoch.
            pack->setExpiryDate(
                QDateTime::fromSecsSinceEpoch(jm::integer(*expiry, "expire_time"), Qt::UTC));
        }
    }
    return pack;
}

void VXMessagePack::setImageURL(const QString& imageURL) {
    // Qt treats a null and an empty string as equal, so isNull() is compared too, and going from
    // one to the other counts as a change.
    if (imageURL == imageURL_ && imageURL.isNull() == imageURL_.isNull()) {
        return;
    }
    imageURL_ = imageURL;
    // The cached picture belonged to the old address. Setting the same address again returns above
    // and keeps it.
    image_ = QImage();
}

QString VXMessagePack::localizedMessageForErrorCode(std::int32_t code) {
    switch (code) {
    case 1:
        return LocalizedString("Message sending failed due to an internal error.");
    case 13:
        return LocalizedString(
            "Message sending failed. The other user may have the spam filter enabled.");
    case 6001:
        return LocalizedString("You must provide a valid message.");
    // Unknown codes give an empty text, so the caller has to handle an error without a message.
    default:
        return {};
    }
}

} // namespace ui
