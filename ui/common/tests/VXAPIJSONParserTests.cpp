/*
 * Feeds literal JSON replies to the parser and checks the objects that come out, then does the
 * same for the alert that shows an error reply. List replies are arrays whose element 0 carries
 * the list's name and its items; group statistics are a plain object instead. Two kinds of failure
 * are kept apart throughout: a reply of the wrong shape gives no result at all, while a bad item
 * or field inside a good list is dropped or read as a default.
 */
#include "ui/common/VXAPIErrorAlert.h"
#include "ui/common/VXAPIJSONParser.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::VXAPIJSONParser;

json::JSONValue parse(const std::string& text) {
    json::JSONError error;
    // Text that is not valid JSON fails the test at this point. Without that, a typo in a literal
    // could pass for a reply that the parser rightly refuses.
    const std::optional<json::JSONValue> value = json::dictionaryWithJSONString(text, &error);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(json::JSONValue());
}

// A list reply: element 0 named `list` holding the items.
std::string listReply(const std::string& list, const std::string& items) {
    // For "categories" and no items this gives [{"name": "categories", "value": []}], a valid but
    // empty list.
    return R"([{"name": ")" + list + R"(", "value": [)" + items + "]}]";
}

TEST(VXAPIJSONParser, ElementZeroMustBeAnObjectOfTheName) {
    struct Case {
        const char* reply;
        bool found;
    };
    // Only element 0 counts, so the extra "x" object in the first row does no harm. That row also
    // shows that a list is found even if its item, the number 1, is no object. The later rows
    // break one condition each: no value, another name, a name that is no string, an array as
    // element 0, an empty array, and a reply that is no array.
    for (const Case& c : {
             Case{R"([{"name": "languages", "value": [1]}, {"name": "x"}])", true},
             Case{R"([{"name": "languages"}])", false},
             Case{R"([{"name": "other", "value": []}])", false},
             Case{R"([{"name": 5, "value": []}])", false},
             Case{R"([[{"name": "languages", "value": []}]])", false},
             Case{R"([])", false},
             Case{R"({"name": "languages", "value": []})", false},
             Case{R"("languages")", false},
         }) {
        const json::JSONValue reply = parse(c.reply);
        EXPECT_EQ(VXAPIJSONParser::arrayFromJSONObject(reply, "languages") != nullptr, c.found)
            << c.reply;
        // The typed parser must agree with the raw lookup on every row, since both go by the same
        // rule for element 0.
        EXPECT_EQ(VXAPIJSONParser::languages(reply).has_value(), c.found) << c.reply;
    }
    // The list where an array should be is no list.
    EXPECT_FALSE(VXAPIJSONParser::languages(parse(R"([{"name": "languages", "value": {}}])")));
}

TEST(VXAPIJSONParser, CategoriesKeepOnlyCategoryItemsWithTheirLow32BitIds) {
    const auto categories = VXAPIJSONParser::groupCategories(parse(listReply("categories", R"(
        {"name": "category", "value": {"category_id": 8, "name": "Business",
                                       "description": "Work"}},
        {"name": "other", "value": {"category_id": 9, "name": "Hidden"}},
        {"name": "category", "value": {"category_id": 4294967297, "name": "Wrapped"}},
        {"name": "category", "value": {"category_id": -2, "name": 12, "description": null}},
        {"name": "category", "value": [1, 2]},
        "stray",
        {"name": "category", "value": {"category_id": "14", "name": "Text id"}})")));
    ASSERT_TRUE(categories.has_value());
    // Seven items go in and four come out. The one named "other", the one whose value is an array
    // and the bare string are dropped, and the rest keep their order.
    ASSERT_EQ(categories->size(), 4U);
    EXPECT_EQ((*categories)[0].categoryID(), 8);
    EXPECT_EQ((*categories)[0].name(), QStringLiteral("Business"));
    EXPECT_EQ((*categories)[0].description(), QStringLiteral("Work"));
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
    EXPECT_EQ((*categories)[1].categoryID(), 1);
    EXPECT_EQ((*categories)[1].name(), QStringLiteral("Wrapped"));
    // Members of the wrong type count as absent.
    EXPECT_EQ((*categories)[2].categoryID(), -2);
    EXPECT_TRUE((*categories)[2].name().isEmpty());
    EXPECT_TRUE((*categories)[2].description().isEmpty());
    // The id "14" is text and is not converted, so the category stays in the list with id 0.
    EXPECT_EQ((*categories)[3].categoryID(), 0);
    EXPECT_EQ((*categories)[3].name(), QStringLiteral("Text id"));
    // Equality goes by the id alone: this object has no name or description and still equals the
    // "Business" category.
    EXPECT_TRUE(ui::GroupCategory(8, {}, {}) == (*categories)[0]);

    const json::JSONValue error =
        parse(R"([{"name": "error", "value": {"code": 7000, "message": "Unknown API"}}])");
    // An error reply has "error" as the name of element 0, so there is no list. The next check is
    // the counterpart: an empty list is a result, and callers can tell the two apart.
    EXPECT_FALSE(VXAPIJSONParser::groupCategories(error).has_value());
    EXPECT_TRUE(VXAPIJSONParser::groupCategories(parse(listReply("categories", "")))->empty());
}

TEST(VXAPIJSONParser, LanguagesInReplyOrder) {
    const auto languages = VXAPIJSONParser::languages(parse(listReply("languages", R"(
        {"name": "language", "value": {"language_id": 32, "name": "Svenska", "code": "sv"}},
        {"name": "dialect", "value": {"language_id": 2, "name": "None"}},
        {"name": "language", "value": {"language_id": 1, "name": "English", "code": "en"}},
        {"name": "language", "value": {"language_id": 8589934593, "name": "Big"}})")));
    ASSERT_TRUE(languages.has_value());
    // The item named "dialect" is left out although its value has the shape of a language.
    ASSERT_EQ(languages->size(), 3U);
    EXPECT_EQ((*languages)[0].languageID(), 32);
    EXPECT_EQ((*languages)[0].name(), QStringLiteral("Svenska"));
    EXPECT_EQ((*languages)[0].code(), QStringLiteral("sv"));
    EXPECT_EQ((*languages)[1].languageID(), 1);
    // Language ids are 64-bit.
    EXPECT_EQ((*languages)[2].languageID(), 8589934593LL);
    EXPECT_TRUE((*languages)[2].code().isEmpty());
}

TEST(VXAPIJSONParser, GroupStatsFillTheirContainers) {
    const auto stats = VXAPIJSONParser::groupStats(parse(R"({
        "details": {"name": "Hikers", "textCount": 40, "imageCount": 3, "voiceCount": "9",
                    "lineCount": 45},
        "top25": [{"subId": 1, "lineCount": 30}, {"subId": 2, "lineCount": 10}],
        "next30": [{"subId": 3}],
        "trends": [{"day": 7, "lineCount": 5}, {"day": "19000", "lineCount": 12},
                   {"day": 8}, {"lineCount": 3}, {"day": [1], "lineCount": 4},
                   {"day": 9, "lineCount": "many"}],
        "other": 1
    })"));
    ASSERT_TRUE(stats.has_value());
    EXPECT_TRUE(stats->isValid());
    // All five members are kept as they came, including voiceCount, whose text value is not usable
    // as a number below.
    EXPECT_EQ(stats->details().size(), 5U);
    ASSERT_EQ(stats->top25().size(), 2U);
    EXPECT_EQ(*stats->top25()[1].find("subId"), json::JSONValue(2U));
    EXPECT_EQ(stats->next30().size(), 1U);
    // A day given as a number becomes its decimal text; incomplete trends are left out.
    EXPECT_EQ(stats->trendsDay(), (std::map<QString, std::int64_t>{{QStringLiteral("7"), 5},
                                                                   {QStringLiteral("19000"), 12}}));
    EXPECT_EQ(stats->numberOfTextMessages(), 40);
    EXPECT_EQ(stats->numberOfImageMessages(), 3);
    // voiceCount is the text "9", which counts as absent and so reads as 0. The pack count is 0
    // because the details have no such member.
    EXPECT_EQ(stats->numberOfVoiceMessages(), 0);
    EXPECT_EQ(stats->numberOfPackMessages(), 0);
    EXPECT_EQ(stats->strNumberOfTextMessages(), QStringLiteral("40"));
    EXPECT_EQ(stats->strNumberOfPackMessages(), QStringLiteral("0"));
    EXPECT_EQ(stats->detailNumber("lineCount"), 45);
}

TEST(VXAPIJSONParser, GroupStatsFailOnAMemberThatIsNoObject) {
    struct Case {
        const char* reply;
        bool parsed;
        // Compared only when the reply parsed. A result can exist and still not be valid, as for
        // an empty object.
        bool valid;
    };
    // The shape of a member and the shape of its elements are judged differently. An object in
    // place of the top25 array is passed over, but one element that is no object, such as "x" or
    // null, makes the whole parse fail. Among these rows only the one with an object as details
    // ends up valid.
    for (const Case& c : {
             // Details read before the bad list do not save the result.
             Case{R"({"details": {"a": 1}, "top25": [{"subId": 1}, "x"]})", false, false},
             Case{R"({"next30": [null]})", false, false},
             Case{R"({"trends": [{"day": 1, "lineCount": 2}, 5]})", false, false},
             // Members of another shape are skipped.
             Case{R"({"details": [1], "top25": {"subId": 1}, "trends": "none"})", true, false},
             Case{R"({"details": {"textCount": 1}, "top25": null})", true, true},
             Case{R"({})", true, false},
             Case{R"([{"name": "details", "value": {}}])", false, false},
         }) {
        const auto stats = VXAPIJSONParser::groupStats(parse(c.reply));
        EXPECT_EQ(stats.has_value(), c.parsed) << c.reply;
        if (stats) {
            EXPECT_EQ(stats->isValid(), c.valid) << c.reply;
            // Holds for each parsed row because none of them has a top25 that is an array.
            EXPECT_TRUE(stats->top25().empty()) << c.reply;
        }
    }
}

// Four items shared by the two pack tests below: a complete purchased pack, one not purchased
// whose nested parts have the wrong shape, one whose value is text, and one with hardly any
// fields. Changing an item here changes the counts and positions that both tests expect.
constexpr const char* kPacks = R"(
    {"name": "message_pack", "value": {
        "message_pack_id": 301, "message_pack_type_id": 2, "name": "Greetings",
        "description": "Hello", "purchased": 1,
        "icon_data": {"name": "icon_data", "value": {"url": "http://h/301.png"}},
        "product_data": {"name": "product_data", "value": [
            {"name": "product", "value": {"product_id": 9301, "is_removed": 0,
                                          "is_hidden": true}},
            {"name": "product", "value": {"product_id": 1}}]},
        "expiry_data": {"value": {"expired": 1, "auto_renew": 1, "expire_time": 1893456000}}}},
    {"name": "anything", "value": {
        "message_pack_id": 4294967598, "name": "Birthdays", "purchased": 0,
        "icon_data": {"value": "http://h/302.png"},
        "product_data": {"name": "product", "value": [
            {"name": "product", "value": {"product_id": 9302}}]},
        "expiry_data": {"value": {"expired": 1, "auto_renew": 1, "expire_time": 1}}}},
    {"name": "message_pack", "value": "not a pack"},
    {"name": "message_pack", "value": {"purchased": 2, "product_data": {
        "name": "product_data", "value": [{"name": "product", "value": {"product_id": 5,
                                                                       "is_removed": 1}}]}}})";

TEST(VXAPIJSONParser, MessagePacksReadEveryField) {
    const auto packs = VXAPIJSONParser::messagePacks(parse(listReply("message_packs", kPacks)));
    ASSERT_TRUE(packs.has_value());
    // Packs are chosen by their value and not by their item name: the one named "anything" stays,
    // and only the one whose value is text is dropped.
    ASSERT_EQ(packs->size(), 3U);
    const ui::VXMessagePack& bought = *(*packs)[0];
    EXPECT_EQ(bought.packID(), 301);
    EXPECT_EQ(bought.packTypeID(), 2);
    // The list holds products 9301 and 1, and the first one is used.
    EXPECT_EQ(bought.productID(), 9301);
    EXPECT_EQ(bought.name(), QStringLiteral("Greetings"));
    EXPECT_EQ(bought.description(), QStringLiteral("Hello"));
    EXPECT_EQ(bought.imageURL(), QStringLiteral("http://h/301.png"));
    EXPECT_TRUE(bought.hasBeenPurchased());
    // Either flag is enough: is_removed is 0 here and is_hidden is true.
    EXPECT_TRUE(bought.isRemovedOrHidden());
    EXPECT_TRUE(bought.isExpired());
    EXPECT_TRUE(bought.willAutoRenew());
    ASSERT_TRUE(bought.expiryDate().has_value());
    EXPECT_EQ(bought.expiryDate()->toSecsSinceEpoch(), 1893456000);

    // Not bought: no expiry; a product list of the wrong name means no product; the pack id
    // keeps its low 32 bits.
    const ui::VXMessagePack& other = *(*packs)[1];
    // 4294967598 is 2^32 + 302, which leaves 302.
    EXPECT_EQ(other.packID(), 302);
    // -1 stands for no product. The inner name is "product" where "product_data" is wanted, so
    // product 9302 is not read.
    EXPECT_EQ(other.productID(), -1);
    // The icon value is a bare string instead of an object with a url, so no address is taken from
    // it, even though the string looks like one.
    EXPECT_TRUE(other.imageURL().isNull());
    EXPECT_TRUE(other.description().isNull());
    EXPECT_FALSE(other.hasBeenPurchased());
    EXPECT_FALSE(other.isExpired());
    EXPECT_FALSE(other.willAutoRenew());
    EXPECT_FALSE(other.expiryDate().has_value());
    EXPECT_FALSE(other.isRemovedOrHidden());

    const ui::VXMessagePack& bare = *(*packs)[2];
    // The purchased field is 2 here, so a value other than 1 also counts as bought.
    EXPECT_TRUE(bare.hasBeenPurchased());
    EXPECT_EQ(bare.productID(), 5);
    EXPECT_TRUE(bare.isRemovedOrHidden());
    // Bought, but the reply has no expiry data, so callers must not expect a date on every
    // purchased pack.
    EXPECT_FALSE(bare.expiryDate().has_value());
}

TEST(VXAPIJSONParser, OnlyPurchasedPacksWhenAsked) {
    const json::JSONValue reply = parse(listReply("message_packs", kPacks));
    const auto bought = VXAPIJSONParser::messagePacks(reply, true);
    ASSERT_TRUE(bought.has_value());
    // The filter drops the pack whose purchased field is 0. The packs with 1 and 2 remain in reply
    // order.
    ASSERT_EQ(bought->size(), 2U);
    EXPECT_EQ((*bought)[0]->packID(), 301);
    EXPECT_TRUE((*bought)[1]->hasBeenPurchased());
    EXPECT_EQ(VXAPIJSONParser::messagePacks(reply, false)->size(), 3U);
    // The same items under another list name give no result, so the name of the list decides
    // before any item is looked at.
    EXPECT_FALSE(VXAPIJSONParser::messagePacks(parse(listReply("message_entries", kPacks))));
}

TEST(VXAPIJSONParser, MessagePackEntries) {
    const auto entries = VXAPIJSONParser::messagePackContents(parse(listReply("message_entries", R"(
        {"name": "entry", "value": {"message_pack_entry_id": 3011, "message_pack_id": 301,
                                    "name": "Wave", "content": "<p>Hi</p>"}},
        {"name": "entry", "value": 5},
        {"value": {"message_pack_entry_id": "3012", "content": 7}})")));
    ASSERT_TRUE(entries.has_value());
    // The item whose value is 5 is dropped. The last item has no name at all and is still kept,
    // because only its value has to be an object.
    ASSERT_EQ(entries->size(), 2U);
    EXPECT_EQ((*entries)[0].entryID(), 3011);
    EXPECT_EQ((*entries)[0].packID(), 301);
    EXPECT_EQ((*entries)[0].name(), QStringLiteral("Wave"));
    EXPECT_EQ((*entries)[0].content(), QStringLiteral("<p>Hi</p>"));
    // The id "3012" is text and reads as 0, the missing pack id also reads as 0, and the numeric
    // content reads as empty.
    EXPECT_EQ((*entries)[1].entryID(), 0);
    EXPECT_EQ((*entries)[1].packID(), 0);
    EXPECT_TRUE((*entries)[1].content().isEmpty());
    // The list is empty but carries the wrong name, so the result is absent and not an empty list.
    EXPECT_FALSE(VXAPIJSONParser::messagePackContents(parse(listReply("message_packs", ""))));
}

TEST(VXMessagePack, ANewIconAddressDropsTheCachedIcon) {
    ui::VXMessagePack pack;
    pack.setImageURL(QStringLiteral("http://h/a.png"));
    pack.setImage(QImage(2, 2, QImage::Format_RGB32));
    // Setting the same address again must keep the icon. Only a different address drops it, so an
    // icon has to be set after the address it belongs to.
    pack.setImageURL(QStringLiteral("http://h/a.png"));
    EXPECT_FALSE(pack.image().isNull());
    pack.setImageURL(QStringLiteral("http://h/b.png"));
    EXPECT_TRUE(pack.image().isNull());
    // Ids are 32-bit values widened with their sign.
    pack.setPackID(-5);
    // Widening without the sign would give 4294967291 instead.
    EXPECT_EQ(pack.packID(), -5);
}

TEST(VXAPIErrorAlert, TheMessageOfAnErrorReply) {
    struct Case {
        const char* reply;
        QString shown;
    };
    // A known numeric code decides the text before the reply's own message does: 13000 hides
    // "Gone" and 8000 hides "x". An unknown code such as 12345 falls back to the message, and so
    // does the code "7000", because it is text. If the message is unusable too, or element 0 is no
    // proper error, the result is null.
    for (const Case& c : {
             Case{R"([{"name": "error", "value": {"code": 13000, "message": "Gone"}}])",
                  QStringLiteral("This product has been discontinued.")},
             Case{R"([{"name": "error", "value": {"code": 12345, "message": "Try later"}}])",
                  QStringLiteral("Try later")},
             Case{R"([{"name": "error", "value": {"code": 7000}}])", QStringLiteral("Unknown API")},
             Case{R"([{"name": "error", "value": {"code": 8000, "message": "x"}}])",
                  QStringLiteral("API Error")},
             Case{R"([{"name": "error", "value": {"code": "7000", "message": "Text code"}}])",
                  QStringLiteral("Text code")},
             Case{R"([{"name": "error", "value": {"code": 1, "message": 5}}])", QString()},
             Case{R"([{"name": "error", "value": "broken"}])", QString()},
             Case{R"([{"name": "languages", "value": []}])", QString()},
             Case{R"({"code": 7000})", QString()},
         }) {
        const QString shown = ui::VXAPIErrorAlert::stringForJSONError(parse(c.reply));
        EXPECT_EQ(shown, c.shown) << c.reply;
        // The comparison above cannot tell a null string from an empty one, so null, meaning that
        // there is no error text, is checked separately.
        EXPECT_EQ(shown.isNull(), c.shown.isNull()) << c.reply;
    }
    EXPECT_TRUE(ui::VXAPIErrorAlert::stringForErrorCode(0).isNull());
}

TEST(VXAPIErrorAlert, ShowsTheMessageLiterallyAsASheet) {
    ui::RecordingAlertPresenter alerts;
    // Only the address of this variable matters; it stands for a window and is compared as a
    // pointer.
    int window = 0;
    // The text holds a percent sign and a %@ placeholder, which must reach the alert unchanged and
    // not be read as a format.
    ui::VXAPIErrorAlert::showAlertWithMessage(alerts, QStringLiteral("100% %@ done"), &window);
    ui::VXAPIErrorAlert::handleJSONError(alerts, parse(R"([{"name": "other"}])"), nullptr);
    // The count has to be certain before the alerts are indexed below, so a wrong one ends the
    // test.
    ASSERT_EQ(alerts.alerts().size(), 2U);
    const ui::Alert& first = alerts.alerts()[0];
    EXPECT_EQ(first.message, QStringLiteral("Error"));
    EXPECT_EQ(first.informativeText, QStringLiteral("100% %@ done"));
    EXPECT_EQ(first.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(first.sheetWindow, &window);
    // No error in the reply: the alert still shows, with an empty text.
    EXPECT_TRUE(alerts.alerts()[1].informativeText.isEmpty());
    // The null window given to handleJSONError is passed on as it is.
    EXPECT_EQ(alerts.alerts()[1].sheetWindow, nullptr);
    EXPECT_TRUE(alerts.answer(0));
}

} // namespace
