#pragma once

#include "core/client/WebApiRequest.h"

#include <cstdint>
#include <map>
#include <string>

// The store's price and purchase requests, to the "product" and "purchase" endpoints with
// DataMap replies. Both call only their plain callback, with the request, after a reply and
// after a failure alike; a failure's code is not recorded. Main thread only.

// What a product costs and for how many days it runs.
class ProductInfoRequest : public WebApiRequest {
public:
    // The account level decides whether the premium price is asked for.
    explicit ProductInfoRequest(std::int32_t productId);
    // The query text: "&prem=1" ends it for a premium account (level 2).
    [[nodiscard]] static std::string Parameters(std::int32_t productId, int accountLevel);
    // The user's own account level from the privilege bits in "my_profile/privileges": 2 with
    // bit 20 set, otherwise 1 with any bit set, otherwise 0.
    [[nodiscard]] static int MyAccountLevel();

    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;

    // A reply adds or overwrites one entry of each, under the product it names.
    std::map<std::int32_t, std::int32_t> creditsByProduct;
    std::map<std::int32_t, std::int32_t> daysByProduct;
};

// Buys a product for a target (a group or the user).
class ProductPurchaseRequest : public WebApiRequest {
public:
    ProductPurchaseRequest(std::int32_t product, std::int64_t forTarget);
    [[nodiscard]] static std::string Parameters(std::int32_t product, std::int64_t forTarget);

    void OnURL(fwk::VexilonPacket& reply) override;
    void OnFailed(int code) override;

    bool succeeded = false;
    std::int32_t productId = 0;
    std::int64_t targetId = 0;
};
