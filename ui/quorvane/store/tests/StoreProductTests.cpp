/*
 * Tests the reading of product JSON and the values derived from it, without a window or a network.
 * The helper parse turns a literal into a JSON value, and product hands its object to the parser;
 * the price texts are checked on periods built directly. The cases separate absent, mistyped and
 * usable fields, and fix the order of periods and products and what is left out of them.
 */
#include "support/json/DictionaryJSONReading.h"
#include "support/json/JSONError.h"
#include "ui/quorvane/store/VXStoreProduct.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using store::StoreProductParser;
using store::VXStoreProduct;

// Unreadable text fails the test but still returns an empty value, so the caller does not touch an
// unset optional. Arrays are parsed too, whatever the called function's name says; the list tests
// need that.
json::JSONValue parse(const std::string& text) {
    json::JSONError error;
    std::optional<json::JSONValue> value = json::dictionaryWithJSONString(text, &error);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(json::JSONValue());
}

std::shared_ptr<VXStoreProduct> product(const std::string& text) {
    const json::JSONValue value = parse(text);
    const json::JSONDictionary* object = value.asDictionary();
    EXPECT_NE(object, nullptr);
    // `object` points into `value`, so it is used up before this function returns. Null comes back
    // both for JSON that is no object and for an object the parser refuses.
    return object != nullptr ? StoreProductParser::storeProduct(*object) : nullptr;
}

TEST(StoreProduct, FieldsAreReadByTheirTypes) {
    struct Case {
        const char* json;
        QString name;
        QString imageURL; // "<null>" for none
        int productID;
        int productType;
        int credits;
        int days;
        QString code;
        bool adult, hidden, removed;
    };
    const Case cases[] = {
        {R"({"productId": 7, "productType": 5, "name": "Quiz bot", "imageUrl": "http://x/i.png",
             "credits": 150, "days": 30, "productCode": "abc"})",
         "Quiz bot", "http://x/i.png", 7, 5, 150, 30, "abc.freeapp", false, false, false},
        // Numbers given as texts count; a text flag does not.
        {R"({"productId": "8", "credits": "200", "days": "365", "isHidden": "true",
             "isAdult": 1, "isRemoved": true, "productCode": ""})",
         "", "<null>", 8, 0, 200, 365, "", true, false, true},
        // A picture address that is no text is none; other kinds of numbers read as 0.
        {R"({"productId": 9, "imageUrl": 12, "credits": [1], "days": null})", "", "<null>", 9, 0, 0,
         0, "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto p = product(c.json);
        // Ends the whole test on null, since the lines below dereference the product.
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name(), c.name);
        // Qt compares a null and an empty QString as equal, so EXPECT_EQ could not show that the
        // address is missing; the marker text selects the isNull check instead.
        if (c.imageURL == "<null>") {
            EXPECT_TRUE(p->imageURL().isNull());
        } else {
            EXPECT_EQ(p->imageURL(), c.imageURL);
        }
        EXPECT_EQ(p->productID(), c.productID);
        EXPECT_EQ(p->productTypeID(), c.productType);
        EXPECT_EQ(p->credits(), c.credits);
        EXPECT_EQ(p->validForDays(), c.days);
        EXPECT_EQ(p->productCode(), c.code);
        EXPECT_EQ(p->isAdult(), c.adult);
        EXPECT_EQ(p->isHidden(), c.hidden);
        EXPECT_EQ(p->isRemoved(), c.removed);
    }
}

TEST(StoreProduct, PeriodsAreTheProductThenItsChildrenInOrder) {
    const auto plain = product(R"({"productId": 3, "credits": 50})");
    // The product itself counts as a period, even without "children" or "days".
    ASSERT_EQ(plain->subscriptionPeriods().size(), 1U);

    const auto p = product(R"({"productId": 3, "credits": 50, "days": 30, "children": [
        {"days": 365, "credits": 500, "productId": 31}, "skip me", {"days": 90, "credits": 200}]})");
    // The text "skip me" leaves no gap: one period from the product and two from the object
    // children make three.
    ASSERT_EQ(p->subscriptionPeriods().size(), 3U);
    // The periods keep the reply's order, 30, 365, 90, and are not sorted by days.
    EXPECT_EQ(p->subscriptionPeriods()[0].validForDays(), 30);
    EXPECT_EQ(p->subscriptionPeriods()[1].productID(), 31);
    EXPECT_EQ(p->subscriptionPeriods()[1].validForDays(), 365);
    EXPECT_EQ(p->subscriptionPeriods()[2].validForDays(), 90);
    EXPECT_EQ(p->subscriptionPeriods()[2].compareUsingDays(p->subscriptionPeriods()[1]), -1);
    EXPECT_EQ(p->subscriptionPeriods()[1].compareUsingDays(p->subscriptionPeriods()[2]), 1);
}

TEST(StoreProduct, PriceAndValidityTexts) {
    // The number does not change the wording, so 1 gives "1 Credits". The expected texts are the
    // English keys, which have to come back untranslated here.
    const struct {
        int credits;
        int days;
        QString creditsText;
        QString daysText;
    } cases[] = {
        {0, 0, "Free", ""},
        {150, 30, "150 Credits", "30 Days Subscription"},
        {1, 90, "1 Credits", "3 Month subscription"},
        {2500, 180, "2500 Credits", "6 Month subscription"},
        {10, 365, "10 Credits", "12 Month subscription"},
    };
    for (const auto& c : cases) {
        const store::VXStoreProductSubscriptionPeriod period(1, {}, c.credits, c.days);
        EXPECT_EQ(period.creditsString(), c.creditsText);
        EXPECT_EQ(period.validForDaysString(), c.daysText);
    }
    // Without a period every derived value is empty.
    const VXStoreProduct empty(4);
    // Empty rather than "Free": that text belongs to a period costing 0, and this product, built
    // from an id alone, has no period.
    EXPECT_EQ(empty.creditsString(), QString(""));
    EXPECT_EQ(empty.credits(), 0);
    EXPECT_EQ(empty.validForDaysString(), QString(""));
}

TEST(StoreProduct, PicturesAndContactId) {
    const auto p = product(R"({"productId": 1, "imageUrl": "http://h/a.php?id=12345&s=2",
        "imageList": [{"productImageId": 4, "width": 42.5, "height": "8", "mimeType": "image/png",
                       "url": "http://h/p.png"}, 7]})");
    ASSERT_TRUE(p->productImages().has_value());
    // The 7 is no object but still takes a place, as an empty picture record.
    ASSERT_EQ(p->productImages()->size(), 2U);
    EXPECT_EQ((*p->productImages())[0].productImageID, 4);
    EXPECT_DOUBLE_EQ((*p->productImages())[0].width, 42.5);
    // The height was sent as the text "8", and picture sizes are read from numbers only.
    EXPECT_DOUBLE_EQ((*p->productImages())[0].height, 0.0);
    EXPECT_EQ((*p->productImages())[0].URL, "http://h/p.png");
    EXPECT_EQ((*p->productImages())[1].URL, QString());
    EXPECT_EQ(p->contactID(), 12345);

    // An object in place of the array counts as no list at all, not as an empty one.
    EXPECT_FALSE(product(R"({"productId": 1, "imageList": {}})")->productImages().has_value());
    EXPECT_EQ(product(R"({"productId": 1, "imageUrl": "http://h/a.png"})")->contactID(), -1);
    EXPECT_EQ(product(R"({"productId": 1})")->contactID(), -1);
}

TEST(StoreProduct, ListsAreArraysOfProductsWithIds) {
    // A single product outside an array is refused as a whole, whereas an array without a usable
    // product gives an empty list.
    EXPECT_FALSE(StoreProductParser::storeProducts(parse(R"({"productId": 1})")).has_value());
    const auto none = StoreProductParser::storeProducts(parse(R"([{"name": "x"}])"));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    const auto two = StoreProductParser::storeProducts(
        parse(R"([{"productId": 2, "name": "b"}, 5, {"name": "no id"}, {"productId": 1}])"));
    ASSERT_TRUE(two.has_value());
    // The 5 and the object without an id drop out; the other two stay in reply order, 2 before 1.
    ASSERT_EQ(two->size(), 2U);
    EXPECT_EQ((*two)[0]->productID(), 2);
    EXPECT_EQ((*two)[1]->productID(), 1);
}

} // namespace
