/*
 * Builds the store's two queries and turns their replies into plain fields for the caller. Each
 * constructor writes its query; later OnURL or OnFailed runs, and both end in Report, which hands
 * the request itself to the callback. A failure changes no result field, so the caller sees it as
 * a missing map entry or as succeeded still being false.
 */
#include "core/client/ProductRequests.h"

#include "core/api/ApiVariables.h"
#include "core/api/DataMap.h"
#include "core/libcommon/PlatformInfo.h"

#include <optional>
#include <string_view>

namespace {

// The DataMap of a reply: the body of its HTTP response, which counts only when
// "Content-Length" says how long it is.
DataMap ReplyMap(const fwk::VexilonPacket& reply) {
    fwk::HttpResponse response;
    (void)response.Parse(reply.body, true);
    DataMap map;
    (void)map.Parse(response.body);
    return map;
}

// A missing key reads as 0 and cannot be told from a stored 0.
std::int32_t IntOf(const DataMap& map, std::string_view key) {
    const std::string* value = map.Find(key);
    return value != nullptr ? fwk::VexilonObject::ReadInt(*value) : 0;
}

// A platform text of at most 31 bytes, as the 32-byte buffers of the request hold it.
std::string PlatformText(std::size_t (*read)(char*, std::size_t)) {
    // Zero-filled, so a reader that writes nothing yields an empty text.
    char buffer[32] = {};
    (void)read(buffer, sizeof buffer);
    return buffer;
}

void Report(MediaRequestQueue::PendingMediaRequestWithCallback& request) {
    // A request without a callback is allowed and finishes silently.
    if (request.function != nullptr) {
        request.function(request.context, &request);
    }
}

} // namespace

ProductInfoRequest::ProductInfoRequest(std::int32_t productId) {
    WriteQuery("product", Parameters(productId, MyAccountLevel()));
}

std::string ProductInfoRequest::Parameters(std::int32_t productId, int accountLevel) {
    std::string text = "format=datamap";
    text += "&product_id=" + std::to_string(productId);
    text += "&d=" + PlatformText(&GetDeviceType);
    text += "&v=" + PlatformText(&GetClientVersion);
    if (accountLevel == 2) {
        text += "&prem=1";
    }
    return text;
}

int ProductInfoRequest::MyAccountLevel() {
    // Unsigned, so that the bit tests do not depend on the sign of the variable.
    const auto bits = static_cast<std::uint32_t>(api::VX_GetVariableInt("my_profile/privileges"));
    if ((bits & 0x100000U) != 0) {
        return 2;
    }
    return bits != 0 ? 1 : 0;
}

void ProductInfoRequest::OnURL(fwk::VexilonPacket& reply) {
    const DataMap map = ReplyMap(reply);
    // The value at "0.value" is itself a serialized DataMap, hence the second parse below. Without
    // it both result maps stay as they were.
    const std::optional<std::string> value = map.GetPathValue("0.value");
    if (value && !value->empty()) {
        DataMap product;
        (void)product.Parse(*value);
        const std::int32_t id = IntOf(product, "product_id");
        creditsByProduct[id] = IntOf(product, "credits");
        daysByProduct[id] = IntOf(product, "days");
    }
    Report(*this);
}

void ProductInfoRequest::OnFailed(int /*code*/) {
    Report(*this);
}

ProductPurchaseRequest::ProductPurchaseRequest(std::int32_t product, std::int64_t forTarget)
    : productId(product), targetId(forTarget) {
    WriteQuery("purchase", Parameters(productId, targetId));
}

std::string ProductPurchaseRequest::Parameters(std::int32_t product, std::int64_t forTarget) {
    // Product 7 for target 42 gives "format=datamap&basket=7|42".
    return "format=datamap&basket=" + std::to_string(product) + "|" + std::to_string(forTarget);
}

void ProductPurchaseRequest::OnURL(fwk::VexilonPacket& reply) {
    const DataMap map = ReplyMap(reply);
    const std::optional<std::string> name = map.GetPathValue("0.name");
    // A reply without a name leaves succeeded untouched; a name other than exactly "success" sets
    // it to false.
    if (name && !name->empty()) {
        succeeded = *name == "success";
    }
    Report(*this);
}

void ProductPurchaseRequest::OnFailed(int /*code*/) {
    Report(*this);
}
