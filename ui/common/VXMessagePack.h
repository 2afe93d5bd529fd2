#pragma once

#include "support/json/JSONValue.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace ui {

// One message pack as the web API lists it. Packs are shared, never duplicated: they live
// in shared pointers and cannot be copied.
class VXMessagePack {
public:
    VXMessagePack() = default;
    VXMessagePack(const VXMessagePack&) = delete;
    VXMessagePack& operator=(const VXMessagePack&) = delete;

    // A pack from its dictionary in a pack list reply. Never fails: members that are missing
    // or of the wrong shape leave their defaults.
    [[nodiscard]] static std::shared_ptr<VXMessagePack>
    messagePackWithDictionary(const json::JSONDictionary& dictionary);
    // The user's text for an error code that sending an entry answered; a null text for a code
    // without one (the caller falls back to the reply's own message).
    [[nodiscard]] static QString localizedMessageForErrorCode(std::int32_t code);

    // -1 when the pack's dictionary names no product.
    [[nodiscard]] std::int64_t productID() const { return productID_; }
    [[nodiscard]] std::int64_t packID() const { return packID_; }
    [[nodiscard]] std::int64_t packTypeID() const { return packTypeID_; }
    // The ids are 32-bit values widened with their sign.
    void setProductID(std::int32_t productID) { productID_ = productID; }
    void setPackID(std::int32_t packID) { packID_ = packID; }
    void setPackTypeID(std::int32_t packTypeID) { packTypeID_ = packTypeID; }

    [[nodiscard]] const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    [[nodiscard]] const QString& description() const { return description_; }
    void setDescription(const QString& description) { description_ = description; }
    // Null when the pack has no icon.
    [[nodiscard]] const QString& imageURL() const { return imageURL_; }
    // A different address drops the cached icon, so that no stale icon shows for it.
    void setImageURL(const QString& imageURL);
    // The cached icon; null until something sets it.
    [[nodiscard]] const QImage& image() const { return image_; }
    void setImage(const QImage& image) { image_ = image; }

    [[nodiscard]] bool hasBeenPurchased() const { return purchased_; }
    void setPurchased(bool purchased) { purchased_ = purchased; }
    [[nodiscard]] bool willAutoRenew() const { return autoRenew_; }
    void setAutoRenew(bool autoRenew) { autoRenew_ = autoRenew; }
    // Whether the purchase has run out, as the server says; never worked out from the clock.
    [[nodiscard]] bool isExpired() const { return isExpired_; }
    void setIsExpired(bool isExpired) { isExpired_ = isExpired; }
    [[nodiscard]] const std::optional<QDateTime>& expiryDate() const { return expiryDate_; }
    void setExpiryDate(const std::optional<QDateTime>& expiryDate) { expiryDate_ = expiryDate; }
    [[nodiscard]] bool isRemovedOrHidden() const { return isRemovedOrHidden_; }
    void setIsRemovedOrHidden(bool isRemovedOrHidden) { isRemovedOrHidden_ = isRemovedOrHidden; }

private:
    std::int64_t productID_ = 0;
    std::int64_t packID_ = 0;
    std::int64_t packTypeID_ = 0;
    QString name_;
    QString description_;
    QString imageURL_;
    QImage image_;
    bool purchased_ = false;
    bool autoRenew_ = false;
    bool isExpired_ = false;
    std::optional<QDateTime> expiryDate_;
    bool isRemovedOrHidden_ = false;
};

} // namespace ui
