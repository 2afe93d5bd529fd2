/*
 * Exercises the PROVIF layer from both ends: the packets that requests write, and what replies and
 * failures leave in results, groups and contacts. No network is involved; a test builds a reply
 * packet by hand and passes it to OnURL, or passes a code to OnFailed, then inspects the fields.
 * The helpers turn packet bodies into maps and JSON text into values so that expectations can be
 * compared whole. Groups and contacts are reference counted, so each test must balance the
 * references it holds, and reference counts are themselves among the things checked.
 */
#include "core/client/ProvIF.h"
#include "core/api/DataStoreObjects.h"

#include "core/api/ApiLocation.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/DataMapHandle.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "core/api/ScopedSubscription.h"
#include "support/json/JsonReply.h"
#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

// A parse error is reported with its text but does not stop the test, because a function that
// returns a value cannot use an ASSERT. The caller then carries on with whatever value the parser
// left.
Json::Value Read(const std::string& text) {
    Json::Value value;
    std::string error;
    EXPECT_TRUE(json::Parse(text, value, error)) << error << " in " << text;
    return value;
}

// The entries of a "PROVIF QUERY" body; empty for an empty body.
std::map<std::string, std::string> BodyOf(const fwk::VexilonPacket& packet) {
    std::map<std::string, std::string> entries;
    DataMap map;
    EXPECT_TRUE(map.Parse(packet.body));
    // Only these three keys are looked up, so an entry under another key would go unnoticed. A key
    // that is absent gets no entry, which keeps "not written" distinct from "written as empty".
    for (const char* key : {"action", "parameters", "url"}) {
        if (const std::string* value = map.Find(key)) {
            entries[key] = *value;
        }
    }
    return entries;
}

// Packs a whole HTTP response into the packet body: status line, length header, blank line,
// content. The length is counted from the content, so "[]" gives Content-Length: 2.
fwk::VexilonPacket UrlReply(const std::string& statusLine, const std::string& body) {
    fwk::VexilonPacket reply("URL");
    reply.body =
        statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return reply;
}

class ProvIFTest : public qvtest::SessionTest {
protected:
    ~ProvIFTest() override {
        // Runs before the base class's destructor. Tests can therefore use contact pointers to
        // their end and must not release them.
        for (Q::Contact* contact : contacts_) {
            contact->release();
        }
    }

    // Contacts made by id, as the client's contact map makes them.
    ProvIF::ContactSource Contacts() {
        // The source captures the fixture and must not outlive it. It makes a new contact at each
        // call, even for an id it has seen before.
        return [this](long long id) {
            auto* contact = new Q::Contact();
            contact->id = id;
            // The list keeps the contact's initial reference; the returned pointer is only
            // borrowed.
            contacts_.push_back(contact);
            return contact;
        };
    }

private:
    std::vector<Q::Contact*> contacts_;
};

TEST(ProvIFContactSearch, QueryTextTakesEachCriterionOnlyUnderItsCondition) {
    const vexilon::DataStoreObjects store;
    struct Case {
        const char* what;
        ProvIF::ContactSearchParameters criteria;
        const char* text;
    };
    // Every criterion has a value that gets written. The count of 99 is the largest one accepted
    // here, as 100 is dropped in the next set.
    ProvIF::ContactSearchParameters all;
    all.offset = 20;
    all.maxResults = 99;
    all.nickname = "a b&gender=M";
    all.firstName = "Ann";
    all.lastName = "Lee";
    all.minAge = 18;
    all.maxAge = 30;
    all.gender = 2;
    all.tags = "tea=green";
    all.latitude = 47.5;
    all.longitude = -8.25;
    // Each value fails its own condition, so the text stays empty: a count of 100, an age range of
    // 30 to 30 whose ends do not differ, a gender other than 1 or 2, a tag text of 20 characters,
    // and a latitude without a longitude.
    ProvIF::ContactSearchParameters bounds;
    bounds.maxResults = 100;
    bounds.minAge = 30;
    bounds.maxAge = 30;
    bounds.gender = 3;
    bounds.tags = std::string(20, 't');
    bounds.latitude = 47.5;
    ProvIF::ContactSearchParameters male;
    male.gender = 1;
    // One character shorter than the tag text dropped above, and therefore kept.
    male.tags = std::string(19, 't');
    // Encoding works on UTF-8 bytes, so the one letter made of c3 ab becomes %c3%ab, with
    // lower-case hex digits.
    male.firstName = "Zo\xc3\xab";
    male.lastName = "O'Neil";
    male.latitude = std::nan("");
    male.longitude = 1;
    const Case cases[] = {
        {"nothing", {}, ""},
        {"everything", all,
         // Typed texts are encoded: their "&" and "=" add no criterion of their own.
         "offset=20&max_results=99&nickname=a%20b%26gender%3dM&first_name=Ann&last_name=Lee"
         "&age_range=18-30&gender=F&tags=tea%3dgreen&lat=47.500000&lon=-8.250000"},
        {"out of bounds", bounds, ""},
        {"male, long tags, NaN latitude", male,
         "first_name=Zo%c3%ab&last_name=O%27Neil&gender=M&tags=ttttttttttttttttttt&lat=nan"
         "&lon=1.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ProvIF::ContactSearchRequest::QueryText(c.criteria), c.text);
        const ProvIF::ContactSearchRequest request(c.criteria);
        EXPECT_EQ(request.packet.command, "PROVIF QUERY");
        std::map<std::string, std::string> expected{{"action", "quorvane_find_contact"}};
        // With no criteria the body must lack the "parameters" entry altogether, not carry an
        // empty one.
        if (*c.text != '\0') {
            expected["parameters"] = c.text;
        }
        EXPECT_EQ(BodyOf(request.packet), expected);
    }
}

TEST_F(ProvIFTest, GroupSearchWritesItsTextInOrderWithTheSafeSearchSetting) {
    ProvIF::Parameters criteria;
    criteria.action = "quorvane_groups";
    criteria.offset = 0;
    criteria.maxResults = 25;
    // An offset of 0 is written, and so is the untouched position, since 0 and 0 are valid
    // coordinates. Language, name and category are left out while unset. The safe flag is 1 until
    // the setting is changed.
    EXPECT_EQ(ProvIF::GroupSearchRequest::QueryText(criteria),
              "offset=0&max_results=25&safe=1&lat=0.000000&lon=0.000000");

    setSetting("Display/SafeSearch", "0");
    criteria.offset = 25;
    criteria.language = 3;
    criteria.name = "Tea & cake";
    criteria.category = 7;
    // Latitude and longitude go together: 91 is out of range, so the valid longitude of 8.5 is
    // dropped as well.
    criteria.latitude = 91;
    criteria.longitude = 8.5F;
    EXPECT_EQ(ProvIF::GroupSearchRequest::QueryText(criteria),
              "offset=25&max_results=25&language=3&safe=0&name=Tea%20%26%20cake&category=7");
    // The limits themselves are in range, so both coordinates reappear at the end of the text.
    criteria.latitude = -90;
    criteria.longitude = 180;
    const ProvIF::GroupSearchRequest request(criteria);
    EXPECT_EQ(BodyOf(request.packet),
              (std::map<std::string, std::string>{
                  {"action", "quorvane_groups"},
                  {"parameters", "offset=25&max_results=25&language=3&safe=0&name=Tea%20%26%20cake"
                                 "&category=7&lat=-90.000000&lon=180.000000"}}));

    // Without an action nothing is written to the body, although the other criteria are still set;
    // the command stays.
    criteria.action.clear();
    const ProvIF::GroupSearchRequest empty(criteria);
    EXPECT_EQ(empty.packet.command, "PROVIF QUERY");
    EXPECT_TRUE(empty.packet.body.empty());
}

TEST_F(ProvIFTest, InfoRequestsNameTheirSubject) {
    // A negative id is a valid subject and is written with its sign.
    EXPECT_EQ(BodyOf(ProvIF::ContactInfoRequest(-5).packet),
              (std::map<std::string, std::string>{{"action", "quorvane_contact_info"},
                                                  {"parameters", "id=-5"}}));
    auto* group = new Q::Group();
    group->id = 77;
    {
        // The request holds its own reference to the group, raising the count from 1 to 2 until
        // the scope ends.
        const ProvIF::GroupInfoRequest request(group);
        EXPECT_EQ(group->refCount(), 2);
        EXPECT_EQ(BodyOf(request.packet),
                  (std::map<std::string, std::string>{{"action", "quorvane_group_info"},
                                                      {"parameters", "id=77"}}));
    }
    EXPECT_EQ(group->refCount(), 1);
    // An id of 0 means the group is not yet known by id, so the request names it by its encoded
    // name instead.
    group->id = 0;
    group->name = "Tea time!";
    EXPECT_EQ(BodyOf(ProvIF::GroupInfoRequest(group).packet).at("parameters"),
              "name=Tea%20time%21");
    group->release();
    // A null group is accepted and gives an empty body.
    EXPECT_TRUE(ProvIF::GroupInfoRequest(nullptr).packet.body.empty());
}

// Records what the completion function received.
struct Completion {
    // Static so that it fits a plain function pointer; the context argument brings the object
    // back. The result is kept as a bare pointer and is valid only as long as the request it
    // points to.
    static void Record(void* context, void* result) {
        auto* self = static_cast<Completion*>(context);
        ++self->calls;
        self->result = result;
    }
    int calls = 0;
    void* result = nullptr;
};

TEST_F(ProvIFTest, RepliesAndFailuresReachTheCallbackAsResultFields) {
    Completion completion;
    ProvIF::Request request;
    request.function = &Completion::Record;
    request.context = &completion;

    // The content is not JSON, so that is the failure reported, while the error code carries the
    // HTTP status, 500.
    fwk::VexilonPacket html = UrlReply("HTTP/1.1 500 Internal Server Error", "<html>oops</html>");
    request.OnURL(html);
    EXPECT_EQ(completion.calls, 1);
    // The callback is handed the request itself, which is how a receiver gets at the result
    // fields.
    EXPECT_EQ(completion.result, &request);
    EXPECT_FALSE(request.succeeded);
    EXPECT_EQ(request.failureKind, ProvIF::Request::kNotJson);
    EXPECT_EQ(request.errorCode, 500);

    fwk::VexilonPacket good = UrlReply("HTTP/1.1 200 OK", "[]");
    request.OnURL(good);
    EXPECT_TRUE(request.succeeded);

    // The same request is used a third time: the count includes the good reply, and the earlier
    // success must be replaced by the failure.
    request.OnFailed(13);
    EXPECT_EQ(completion.calls, 3);
    EXPECT_FALSE(request.succeeded);
    EXPECT_EQ(request.failureKind, ProvIF::Request::kFailedWithCode);
    EXPECT_EQ(request.errorCode, 13);

    // Without a plain callback a failure is not even recorded.
    ProvIF::Request silent;
    silent.OnFailed(13);
    EXPECT_EQ(silent.failureKind, ProvIF::Request::kNoFailure);
}

TEST_F(ProvIFTest, GroupItemsFillTheGroupByTheirTypedMembers) {
    auto* group = new Q::Group();
    // Starts as true so that the check below proves the item cleared it: "pswd" is the number 1
    // there, not a boolean, and does not count as set.
    group->attribute12 = true;
    ProvIF::GroupDetails details;
    // A group that is passed in is filled in place and returned. Member types matter: the real id
    // 12.0 is accepted as 12, and the boolean language becomes 1.
    ASSERT_EQ(ProvIF::ParseGroupJson(
                  Read(R"({"id":12.0,"name":"Tea","description":"d","long_description":"long",)"
                       R"("discoverability":false,"icon":5,"language":true,"lat":47.5,"lon":8,)"
                       R"("num_subscribers":300,"pswd":1,"premium":7,"adult":3,)"
                       R"("categories":[4,0,"5",2.0,9],"entry_level":2,"locked":true})"),
                  group, &details),
              group);
    EXPECT_EQ(group->id, 12);
    EXPECT_EQ(group->name, "Tea");
    EXPECT_EQ(group->description, "d");
    EXPECT_EQ(group->attribute1, "long");
    EXPECT_EQ(group->avatarId, 5);
    EXPECT_EQ(details.language, 1);
    EXPECT_TRUE(details.hidden);
    // "lon" 8 is an integer, not a real: the position is left alone.
    EXPECT_EQ(group->attribute9, 0.0F);
    EXPECT_EQ(group->memberCount(), 300U);
    EXPECT_FALSE(group->attribute12);
    EXPECT_FALSE(details.password);
    EXPECT_EQ(group->attribute11, 3U);
    EXPECT_TRUE(group->attribute13Bit0);
    EXPECT_TRUE(group->attribute13Bit1);
    // Of [4, 0, "5", 2.0, 9] only the nonzero integers remain; the zero, the string and the real
    // are skipped.
    EXPECT_EQ(group->categories, (std::vector<int>{4, 9}));
    EXPECT_EQ(details.entryLevel, 2);
    EXPECT_TRUE(details.locked);
    EXPECT_NE(group->service(), nullptr);

    // A second item for the same group. This time both coordinates are reals and "pswd" is a true
    // boolean, so all three take effect.
    ASSERT_EQ(ProvIF::ParseGroupJson(Read(R"({"id":13,"lat":1.5,"lon":-2.25,"pswd":true})"), group,
                                     &details),
              group);
    EXPECT_EQ(group->attribute9, 1.5F);
    EXPECT_EQ(group->attribute10, -2.25F);
    EXPECT_TRUE(group->attribute12);
    // The second item has no name, and a missing member leaves the earlier value alone.
    EXPECT_EQ(group->name, "Tea");
    group->release();

    // An id that is a string, missing or too large for 64 bits yields no group, and neither does a
    // value that is not an object.
    for (const char* rejected :
         {R"({"id":"12"})", R"({"name":"x"})", R"({"id":1e30})", "[1]", "null", "7"}) {
        SCOPED_TRACE(rejected);
        EXPECT_EQ(ProvIF::ParseGroupJson(Read(rejected), nullptr), nullptr);
    }
    // Without a group to fill, the parser makes one, and the caller owns its single reference. A
    // boolean id converts to a number, here 1.
    Q::Group* made = ProvIF::ParseGroupJson(Read(R"({"id":true})"), nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->id, 1);
    EXPECT_EQ(made->refCount(), 1);
    made->release();
}

TEST_F(ProvIFTest, ContactItemsUpdateTheSessionsContact) {
    Q::Contact* contact = ProvIF::ParseContactJson(
        Read(R"({"id":-7,"nickname":"Ann","status":"away","icon":3,"lat":47.5,"lon":8.25,)"
             R"("rep":"1234567890123","privileges":4096})"),
        Contacts());
    ASSERT_NE(contact, nullptr);
    EXPECT_EQ(contact->id, -7);
    EXPECT_EQ(contact->nickname, "Ann");
    EXPECT_EQ(contact->statusMessage, "away");
    EXPECT_EQ(contact->avatarId, 3);
    // The reputation came as a string of digits and exceeds 32 bits; the next contact shows that a
    // plain number works too.
    EXPECT_EQ(contact->reputation, 1234567890123ULL);
    EXPECT_EQ(contact->privileges, 4096);
    VX_LOCATIONDATA location{};
    // The position is not a field of the contact but is stored in its user data, with the two
    // lowest flag bits set.
    ASSERT_TRUE(api::VX_GetLocationFromDataMap(contact->userData(), &location));
    EXPECT_EQ(location.uFlags & 3U, 3U);
    EXPECT_FLOAT_EQ(location.latitude, 47.5F);
    EXPECT_FLOAT_EQ(location.longitude, 8.25F);

    Q::Contact* second =
        ProvIF::ParseContactJson(Read(R"({"id":8,"rep":250,"icon":"3"})"), Contacts());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->reputation, 250U);
    // An icon given as a string is ignored and the default stays. With no position in the item, no
    // user data is created either.
    EXPECT_EQ(second->avatarId, 0);
    EXPECT_EQ(second->userData(), nullptr);

    // Contact ids are stricter than group ids: the real 8.0 is refused, and so is 4294967296,
    // which is 2^32.
    for (const char* rejected :
         {R"({"id":"8"})", R"({"id":8.0})", R"({"id":4294967296})", "[]", "null"}) {
        SCOPED_TRACE(rejected);
        EXPECT_EQ(ProvIF::ParseContactJson(Read(rejected), Contacts()), nullptr);
    }
}

TEST_F(ProvIFTest, SearchRepliesCollectEveryUsableItem) {
    ProvIF::Parameters criteria;
    criteria.action = "quorvane_groups";
    auto request = counted_ptr<MediaRequestQueue::PendingMediaRequest>(
        new ProvIF::GroupSearchRequest(criteria));
    auto* search = static_cast<ProvIF::GroupSearchRequest*>(request.get());
    fwk::VexilonPacket reply = UrlReply(
        "HTTP/1.1 200 OK",
        R"({"results":[{"id":1,"name":"a"},{"name":"no id"},null,{"id":2,"locked":true}]})");
    // No callback is set, yet the results are collected. Of the four items, the one without an id
    // and the null are skipped.
    search->OnURL(reply);
    ASSERT_EQ(search->results.size(), 2U);
    EXPECT_EQ(search->results[0]->name, "a");
    EXPECT_EQ(search->results[1]->id, 2);
    // Details run parallel to the results by index: details[1] belongs to the group with id 2, the
    // fourth item of the reply, so skipped items must leave no gap in either list.
    ASSERT_EQ(search->details.size(), 2U);
    EXPECT_TRUE(search->details[1].locked);

    // Valid JSON without a "results" array is still a successful reply, just one with nothing
    // found.
    for (const char* body : {R"({"results":{"id":1}})", R"([{"id":1}])", "null"}) {
        SCOPED_TRACE(body);
        ProvIF::GroupSearchRequest other(criteria);
        fwk::VexilonPacket answer = UrlReply("HTTP/1.1 200 OK", body);
        other.OnURL(answer);
        EXPECT_TRUE(other.succeeded);
        EXPECT_TRUE(other.results.empty());
    }
}

TEST_F(ProvIFTest, GroupInfoRepliesFillAndAnnounceTheGroup) {
    auto* group = new Q::Group();
    group->id = 5;
    int changes = 0;
    // The callback writes to a local counter by reference, so the subscription must not outlive
    // that counter.
    api::ScopedSubscription watch =
        api::ScopedSubscription::Group(group, [&changes] { ++changes; });
    {
        ProvIF::GroupInfoRequest request(group);
        fwk::VexilonPacket reply =
            UrlReply("HTTP/1.1 200 OK", R"({"id":5,"long_description":"all about tea"})");
        request.OnURL(reply);
        EXPECT_TRUE(request.succeeded);
    }
    EXPECT_EQ(group->attribute1, "all about tea");
    // The filled group is announced once for the reply.
    EXPECT_EQ(changes, 1);
    {
        // The service's error object names no group: a failure that changes nothing.
        ProvIF::GroupInfoRequest request(group);
        fwk::VexilonPacket reply = UrlReply(
            "HTTP/1.1 200 OK", R"({"name":"error","value":{"code":2,"message":"no such group"}})");
        request.OnURL(reply);
        EXPECT_FALSE(request.succeeded);
    }
    EXPECT_EQ(group->attribute1, "all about tea");
    EXPECT_EQ(changes, 1);
    // Ends the subscription before the test gives up its reference to the group.
    watch = {};
    group->release();
}

TEST(ProvIFNumbers, EverySigned64BitValueIsANumber) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // Doubles just below 2^63 are 1024 apart, so 9223372036854775000 comes back as 2^63 - 1024,
    // and 2^53 + 1 loses its last bit. The integer literal 2^63 is itself out of range and gives
    // no number. Fractions are cut toward zero: -12.9 becomes -12.
    const struct {
        const char* json;
        std::optional<std::int64_t> number;
    } cases[] = {
        {"-9223372036854775808", kMin},
        {"9223372036854775807", kMax},
        // Read through a double, as the service's reader does; what rounds up to 2^63 is
        // the largest value.
        {"9223372036854775296", kMax},
        {"9223372036854775000", 9223372036854774784},
        {"-9223372036854775807", kMin},
        {"9007199254740993", 9007199254740992},
        {"0", 0},
        {"-1", -1},
        {"4294967296", 4294967296},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"-9.3e18", std::nullopt},
        {"9.3e18", std::nullopt},
        {"-9.2e18", -9200000000000000000},
        {"-9223372036854775808.0", kMin},
        {"12.9", 12},
        {"-12.9", -12},
        {"true", 1},
        {"false", 0},
        {R"("5")", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Comparing optionals keeps a refused value apart from an accepted 0.
        EXPECT_EQ(ProvIF::NumericAsInt64(Read(std::string("[") + c.json + "]")[0]), c.number);
    }
}

TEST_F(ProvIFTest, GroupIdsSpanTheSigned64BitRange) {
    for (const char* id : {"-9223372036854775808", "9223372036854775807"}) {
        SCOPED_TRACE(id);
        Q::Group* group =
            ProvIF::ParseGroupJson(Read(std::string(R"({"id":)") + id + "}"), nullptr);
        // Must stop the test here, since the next line dereferences the group.
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->id, std::stoll(id));
        group->release();
    }
}

TEST(ProvIFErrorItem, OnlyAnErrorWithACodeCounts) {
    // An item counts as an error only if its name is the string "error" and its value holds a
    // code; in the other cases the code is expected to be 0.
    struct Case {
        const char* json;
        bool error;
        std::uint32_t code;
    };
    const Case cases[] = {
        {R"({"name":"error","value":{"code":5,"message":"no"}})", true, 5},
        {R"({"name":"error","value":{"message":"no"}})", false, 0},
        {R"({"name":"error","value":null})", false, 0},
        {R"({"name":"success","value":{"code":5}})", false, 0},
        {R"({"name":7,"value":{"code":5}})", false, 0},
        {R"({"value":{"code":5}})", false, 0},
        {"[1]", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        std::uint32_t code = 0;
        EXPECT_EQ(ProvIF::ParseErrorCodeJson(Read(c.json), &code), c.error);
        EXPECT_EQ(code, c.code);
    }
}

TEST(ProvIFImage, TheRequestCarriesItsAddressAndHandsOverTheBytes) {
    const vexilon::DataStoreObjects store;
    struct Seen {
        static void Record(void* context, void* result) {
            auto* self = static_cast<Seen*>(context);
            const auto* image = static_cast<const ProvIF::ImageResult*>(result);
            self->code = image->code;
            // Copies the bytes during the callback, so the later checks do not depend on how long
            // the result's buffer lives. The length is passed explicitly because image data may
            // contain zero bytes; null data must come with length 0.
            self->bytes.assign(image->data != nullptr ? image->data : "", image->length);
        }
        // Starts at -1 so that a callback that never ran is not mistaken for code 0, which means
        // success.
        std::int32_t code = -1;
        std::string bytes;
    } seen;
    ProvIF::ImageRequest request("http://img/1.jpg", true);
    request.function = &Seen::Record;
    request.context = &seen;
    EXPECT_EQ(request.packet.command, "GET IMAGE");
    EXPECT_EQ(request.packet.GetHeader("Thumb"), "T");
    EXPECT_EQ(request.packet.body, "http://img/1.jpg");
    // A full-size request omits the header instead of giving it another value.
    EXPECT_FALSE(ProvIF::ImageRequest("x", false).packet.HasHeader("Thumb"));

    fwk::VexilonPacket reply("GET IMAGE RESP");
    // The explicit length of 7 is needed: built from the literal alone, the string would end at
    // the zero byte after two bytes. Unlike the URL replies, this body is the bare image with no
    // HTTP head.
    reply.body = std::string("\xff\xd8\0jpeg", 7);
    request.OnURL(reply);
    EXPECT_EQ(seen.code, 0);
    EXPECT_EQ(seen.bytes, std::string("\xff\xd8\0jpeg", 7));
    // A failure goes through the same callback with its code and no data, which empties the bytes
    // kept from the first reply.
    request.OnFailed(4);
    EXPECT_EQ(seen.code, 4);
    EXPECT_TRUE(seen.bytes.empty());
}

} // namespace
