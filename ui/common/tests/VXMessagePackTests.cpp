/*
 * Checks how message packs are read from JSON dictionaries, which texts belong to send error
 * codes, and how the fields of a message are validated. Packs are built from short JSON texts, and
 * their getters must fall back to defaults when a part is absent or has another shape. Validation
 * takes the JSON text itself and answers with one yes or no for all its fields. The tables put
 * accepted input beside close variants that must be treated differently.
 */
#include "ui/common/VXMessagePack.h"
#include "ui/common/VXMessagePackMessage.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::VXMessagePack;
using ui::VXMessagePackMessage;

// Text that is no dictionary fails the test here, but an empty dictionary is passed on so that the
// value is not read when absent.
std::shared_ptr<VXMessagePack> packFrom(const std::string& text) {
    json::JSONError error;
    const std::optional<json::JSONValue> value = json::dictionaryWithJSONString(text, &error);
    EXPECT_TRUE(value && value->asDictionary()) << text;
    return VXMessagePack::messagePackWithDictionary(
        value && value->asDictionary() ? *value->asDictionary() : json::JSONDictionary());
}

// The product counts only inside an object named "product_data" whose value is an array with an
// element named "product". Otherwise the ID is -1 and the flags are ignored: the row named "other"
// has is_hidden set and still expects false. Either is_removed or is_hidden is enough, given as 1
// or as true.
TEST(VXMessagePack, TheProductIsReadOnlyFromItsExactShape) {
    struct Case {
        const char* productData;
        std::int64_t productID;
        bool removedOrHidden;
    };
    for (const Case& c : {
             Case{"", -1, false},
             Case{R"(, "product_data": {"name": "product_data", "value": [{"name": "product",
                  "value": {"product_id": 77, "is_removed": 0, "is_hidden": 1}}]})",
                  77, true},
             Case{R"(, "product_data": {"name": "product_data", "value": [{"name": "product",
                  "value": {"product_id": 77, "is_removed": true}}, {"name": "x"}]})",
                  77, true},
             Case{R"(, "product_data": {"name": "product_data", "value": [{"name": "product",
                  "value": {"product_id": 77}}]})",
                  77, false},
             Case{R"(, "product_data": {"name": "other", "value": [{"name": "product",
                  "value": {"product_id": 77, "is_hidden": 1}}]})",
                  -1, false},
             Case{R"(, "product_data": {"name": "product_data", "value": [{"name": "item",
                  "value": {"product_id": 77}}, {"name": "product", "value": {}}]})",
                  -1, false},
             Case{R"(, "product_data": {"name": "product_data", "value": {"name": "product"}})", -1,
                  false},
             Case{R"(, "product_data": {"name": "product_data", "value": []})", -1, false},
         }) {
        // Each row's text begins with a comma because it is spliced in after the ID, and the empty
        // row leaves a valid object with the ID alone.
        const auto pack = packFrom(std::string(R"({"message_pack_id": 5)") + c.productData + "}");
        EXPECT_EQ(pack->productID(), c.productID) << c.productData;
        EXPECT_EQ(pack->isRemovedOrHidden(), c.removedOrHidden) << c.productData;
    }
}

// A pack counts as purchased when the number is above 0, so 2 does and -1 does not. For the others
// the same complete expiry data must give false flags and no date.
TEST(VXMessagePack, ExpiryCountsOnlyForPurchasedPacks) {
    struct Case {
        const char* purchased;
        const char* expiry;
        bool isPurchased;
        bool expired;
        bool autoRenew;
        // No value and 0 mean different things. An expiry object without expire_time gives a date
        // at second 0, while expiry data that is not an object, or whose value is not one, gives
        // no date at all.
        std::optional<std::int64_t> expirySeconds;
    };
    const char* full =
        R"({"value": {"expired": 1, "auto_renew": true, "expire_time": 1700000000}})";
    for (const Case& c : {
             Case{"1", full, true, true, true, 1700000000},
             Case{"2", full, true, true, true, 1700000000},
             Case{"0", full, false, false, false, std::nullopt},
             Case{"-1", full, false, false, false, std::nullopt},
             Case{"1", R"({"value": {"expired": 0}})", true, false, false, 0},
             Case{"1", R"({"value": 5})", true, false, false, std::nullopt},
             Case{"1", "7", true, false, false, std::nullopt},
         }) {
        const auto pack = packFrom(std::string(R"({"purchased": )") + c.purchased +
                                   R"(, "expiry_data": )" + c.expiry + "}");
        const std::string what = std::string(c.purchased) + " " + c.expiry;
        EXPECT_EQ(pack->hasBeenPurchased(), c.isPurchased) << what;
        EXPECT_EQ(pack->isExpired(), c.expired) << what;
        EXPECT_EQ(pack->willAutoRenew(), c.autoRenew) << what;
        // ASSERT leaves the test on a mismatch, so the date below is read only when it exists.
        ASSERT_EQ(pack->expiryDate().has_value(), c.expirySeconds.has_value()) << what;
        if (c.expirySeconds) {
            EXPECT_EQ(pack->expiryDate()->toSecsSinceEpoch(), *c.expirySeconds) << what;
            // Equal seconds do not show in which zone a QDateTime is expressed, so the time spec
            // is checked separately.
            EXPECT_EQ(pack->expiryDate()->timeSpec(), Qt::UTC) << what;
        }
    }
}

TEST(VXMessagePack, TextsOfTheSendErrorCodes) {
    EXPECT_EQ(VXMessagePack::localizedMessageForErrorCode(1),
              QStringLiteral("Message sending failed due to an internal error."));
    EXPECT_EQ(
        VXMessagePack::localizedMessageForErrorCode(13),
        QStringLiteral("Message sending failed. The other user may have the spam filter enabled."));
    EXPECT_EQ(VXMessagePack::localizedMessageForErrorCode(6001),
              QStringLiteral("You must provide a valid message."));
    // The codes next to known ones must have no text. isNull() tells a null string from an empty
    // one, which == would not do.
    for (const int code : {0, 2, -1, 6000, 6002}) {
        EXPECT_TRUE(VXMessagePack::localizedMessageForErrorCode(code).isNull()) << code;
    }
}

// The text is expected to be an array of field objects. Anything else, including text that is not
// JSON, has no rules to break and passes. A single failing field makes the whole message fail,
// wherever it stands in the array.
TEST(VXMessagePackMessage, ValidateAppliesEachFieldsRules) {
    struct Case {
        const char* data;
        bool passes;
    };
    for (const Case& c : {
             // Nothing to check.
             Case{"{}", true},
             Case{"not json", true},
             Case{"", true},
             Case{"[]", true},
             Case{R"("text")", true},
             Case{R"([{"content": ""}])", true},
             // required
             Case{R"([{"content": "", "required": true}])", false},
             Case{R"([{"required": 1}])", false},
             Case{R"([{"content": "a", "required": true}])", true},
             Case{R"([{"content": "", "required": false, "minlength": 1}])", false},
             Case{R"([{"content": "", "required": false}])", true},
             // Lengths are UTF-16 code units: U+1F600 is two, e-acute one.
             Case{R"([{"content": "\u00e9\u00e9\u00e9", "maxlength": 3}])", true},
             Case{R"([{"content": "\u00e9\u00e9\u00e9\u00e9", "maxlength": 3}])", false},
             Case{R"([{"content": "\ud83d\ude00", "maxlength": 1}])", false},
             Case{R"([{"content": "\ud83d\ude00", "maxlength": 2}])", true},
             Case{R"([{"content": "\ud83d\ude00", "minlength": 2}])", true},
             Case{R"([{"content": "ab", "minlength": 3}])", false},
             Case{R"([{"content": "abc", "minlength": 3, "maxlength": 3}])", true},
             // Newlines: CR LF is two, and the whole newline set counts.
             Case{R"([{"content": "a\r\nb", "maxnewlines": 1}])", false},
             Case{R"([{"content": "a\nb", "maxnewlines": 1}])", true},
             Case{R"([{"content": "a\rb", "maxnewlines": 0}])", false},
             Case{R"([{"content": "a\u2028b\u2029c\u0085", "maxnewlines": 2}])", false},
             Case{R"([{"content": "a\u2028b\u2029c\u0085", "maxnewlines": 3}])", true},
             Case{R"([{"content": "a\u000bb\u000c", "maxnewlines": 1}])", false},
             // A rule of another kind counts as absent.
             Case{R"([{"content": "abcdef", "maxlength": "3"}])", true},
             // Every field counts; elements that are no objects carry no rules.
             Case{R"([{"content": "ok", "required": true}, {"content": "", "required": true}])",
                  false},
             Case{R"([5, "x", null, {"content": "ok", "maxlength": 2}])", true},
             Case{R"([5, {"content": "too long", "maxlength": 2}])", false},
         }) {
        EXPECT_EQ(VXMessagePackMessage::validate(QString::fromUtf8(c.data)), c.passes) << c.data;
    }
}

} // namespace
