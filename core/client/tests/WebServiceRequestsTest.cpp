/*
 * Checks the web-service requests one by one: the query each writes when it is built, and what it
 * makes of replies and failures fed to it through OnURL and OnFailed. UrlReply wraps a body in an
 * HTTP response and StoreAnswer builds the nested DataMaps of the store's endpoints, while the
 * message pack test writes its HTTP head itself. Callback is attached to a request to count its
 * completions. Several tests set stale results first, so that a field which is not reset shows up.
 */
#include "core/api/ApiVariables.h"
#include "core/api/Contact.h"
#include "core/api/DataMap.h"
#include "core/api/Group.h"
#include "core/api/ScopedSubscription.h"
#include "core/client/GroupSubscription.h"
#include "core/client/GroupWebRequests.h"
#include "core/client/MessagePackRequests.h"
#include "core/client/ProductRequests.h"
#include "core/client/tests/InboundClientFixture.h"
#include "core/libcommon/PlatformInfo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A "URL" reply carrying an HTTP response with the body.
fwk::VexilonPacket UrlReply(const std::string& body, bool withLength = true) {
    fwk::VexilonPacket reply("URL");
    reply.body = "HTTP/1.1 200 OK\r\n";
    if (withLength) {
        // The length is that of the body in bytes: for "{}" it is 2.
        reply.body += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    // This empty line ends the head. It is written with or without a length, so the two forms
    // differ in that header alone.
    reply.body += "\r\n" + body;
    return reply;
}

// The DataMap answer of the store's endpoints: "0" holds "name" and, when given, "value".
std::string StoreAnswer(const std::string& name, const DataMap* value) {
    // Maps are nested as text: the value is serialised into the item and the item into the answer,
    // so a reader has to parse once per level.
    DataMap item;
    item.Set("name", name);
    if (value != nullptr) {
        item.Set("value", value->Serialise());
    }
    DataMap answer;
    answer.Set("0", item.Serialise());
    return answer.Serialise();
}

// Counts the calls of a request's plain callback and keeps the last result pointer.
struct Callback {
    static void Record(void* context, void* result) {
        auto* self = static_cast<Callback*>(context);
        ++self->calls;
        self->result = result;
    }
    // Stores the address of this object in the request, so the Callback must stay in place until
    // the request has completed.
    template <typename Request>
    void attach(Request& request) {
        request.function = &Record;
        request.context = this;
    }
    int calls = 0;
    void* result = nullptr;
};

// Calls one of the platform readers with a 32-byte buffer and returns the text up to the first
// zero byte. The buffer starts zeroed, so a reader that writes nothing gives an empty string.
std::string PlatformText(std::size_t (*read)(char*, std::size_t)) {
    char buffer[32] = {};
    (void)read(buffer, sizeof buffer);
    return buffer;
}

class WebServiceRequestsTest : public inboundtest::InboundClientFixture {
protected:
    WebServiceRequestsTest() {
        group_ = new Q::Group();
        group_->id = 77;
        contact_ = new Q::Contact();
        contact_->id = 2002;
    }
    ~WebServiceRequestsTest() override {
        group_->release();
        contact_->release();
    }

    Q::Group* group_ = nullptr;
    Q::Contact* contact_ = nullptr;
};

TEST_F(WebServiceRequestsTest, EveryRequestWritesItsQueryExactly) {
    GroupCreateInfo full;
    // Special characters in these texts must leave percent-encoded: "Tea & Cake" becomes
    // Tea%20%26%20Cake and "all=about/tea" becomes all%3dabout%2ftea, with lower-case hex digits.
    full.name = "Tea & Cake";
    full.shortDescription = "brew it";
    full.longDescription = "all=about/tea";
    full.userId = 2001;
    full.languageId = 3;
    full.categoryId = 9;
    full.hidden = 1;
    full.mature = 1;
    full.adult = 1;
    full.agreeTerms = 1;
    GroupCreateInfo plain;
    plain.name = "Hikers";
    // An empty description is left out of the query, not sent as an empty parameter.
    plain.shortDescription = "";
    plain.userId = 5;
    // mature and adult share the parameter adult: mature adds 1 and adult adds 2, so the four
    // create cases expect 3, 0, 1 and 2.
    GroupCreateInfo matureOnly = plain;
    matureOnly.mature = 1;
    GroupCreateInfo adultOnly = plain;
    adultOnly.adult = 1;

    GroupUpdateInfo nothing;
    nothing.groupId = 77;
    nothing.userId = 2001;
    // The mask decides what is sent, not whether a field has a value, so with mask 0 this password
    // must not appear in the query.
    nothing.password = "never sent";
    GroupUpdateInfo every = nothing;
    // 0x7FE sets the ten bits from 1 to 10, and ten fields are filled in below. They give nine
    // parameters, since mature and adult go out as one.
    every.mask = 0x7FE;
    every.password = "p&w";
    every.shortDescription = "short";
    every.longDescription = "long one";
    every.languageId = 4;
    every.categoryId = 6;
    every.level = 2;
    every.hidden = 1;
    every.mature = 1;
    every.adult = 1;
    // Zero goes out too, as admin=0, because the mask asks for it.
    every.admin = 0;
    GroupUpdateInfo adultUnmasked = nothing;
    // Either of the two bits writes the parameter adult, but a flag counts only with its own bit.
    // Here adult is 1 without kAdult, so adult=0 goes out.
    adultUnmasked.mask = GroupUpdateInfo::kMature;
    adultUnmasked.adult = 1;
    GroupUpdateInfo adultMasked = nothing;
    // The reverse case: mature is 1 without kMature, so only the 2 of adult remains.
    adultMasked.mask = GroupUpdateInfo::kAdult;
    adultMasked.mature = 1;
    adultMasked.adult = 1;

    // The tray hands the entry's values over already percent-encoded: they go out as given,
    // or the service would read "%257B%257D" where the tray meant "{}".
    MessagePackSendInfo toContact{101, contact_, nullptr, "%7B%7D"};
    // Written plain, the ampersand and equals sign would cut the query into further parameters;
    // encoded a second time, %26 would become %2526.
    MessagePackSendInfo toGroup{102, group_, nullptr, "%7B%22to%22%3A%22Bo%20%26%20Al%3D1%22%7D"};

    // Device and version depend on the platform, so the expected queries are put together from
    // what its readers return.
    const std::string device = PlatformText(&GetDeviceType);
    const std::string version = PlatformText(&GetClientVersion);
    // The price request reads this variable while it is constructed, so each value is set before
    // its request. ordinary must stay without prem=1 although the variable has changed by the time
    // the queries are compared.
    api::VX_SetVariableInt("my_profile/privileges", 1);
    ProductInfoRequest ordinary(5);
    api::VX_SetVariableInt("my_profile/privileges", 0x100000);
    ProductInfoRequest premium(5);

    struct Case {
        const char* what;
        const WebApiRequest& request;
        const char* url;
        std::string parameters;
    };
    // Requests built inside the braces live as long as the array, because the reference members
    // extend their lives. The reference count after the loop relies on that: the info request
    // still holds the group, which gives 2.
    const Case cases[] = {
        {"create, everything", GroupCreateRequest(full), "api",
         "format=json&action=quorvane.group.create&name=Tea%20%26%20Cake&user_id=2001&hidden=1"
         "&adult=3&agree_terms=1&short_description=brew%20it"
         "&long_description=all%3dabout%2ftea&language_id=3&category_id=9"},
        {"create, the least", GroupCreateRequest(plain), "api",
         "format=json&action=quorvane.group.create&name=Hikers&user_id=5&hidden=0&adult=0"
         "&agree_terms=0"},
        {"create, mature", GroupCreateRequest(matureOnly), "api",
         "format=json&action=quorvane.group.create&name=Hikers&user_id=5&hidden=0&adult=1"
         "&agree_terms=0"},
        {"create, adult", GroupCreateRequest(adultOnly), "api",
         "format=json&action=quorvane.group.create&name=Hikers&user_id=5&hidden=0&adult=2"
         "&agree_terms=0"},
        {"update, mask 0", GroupUpdateRequest(nothing), "api",
         "format=json&action=quorvane.group.update&user_id=2001&group_id=77"},
        {"update, every field", GroupUpdateRequest(every), "api",
         "format=json&action=quorvane.group.update&user_id=2001&group_id=77&hidden=1&adult=3"
         "&password=p%26w&short_description=short&long_description=long%20one&language_id=4"
         "&category_id=6&level=2&admin=0"},
        {"update, adult without its bit", GroupUpdateRequest(adultUnmasked), "api",
         "format=json&action=quorvane.group.update&user_id=2001&group_id=77&adult=0"},
        {"update, mature without its bit", GroupUpdateRequest(adultMasked), "api",
         "format=json&action=quorvane.group.update&user_id=2001&group_id=77&adult=2"},
        {"subscription info", GroupSubscription::InfoRequest(group_), "api",
         "format=json&action=quorvane.client.user.group.loadsubscription&group_id=77"},
        {"subscribe", GroupSubscription::SubscribeRequest(-88), "api",
         "format=json&action=quorvane.client.user.group.subscribe&group_id=-88"},
        {"price", ordinary, "product", "format=datamap&product_id=5&d=" + device + "&v=" + version},
        {"premium price", premium, "product",
         "format=datamap&product_id=5&d=" + device + "&v=" + version + "&prem=1"},
        {"purchase", ProductPurchaseRequest(12, 345), "purchase", "format=datamap&basket=12|345"},
        {"pack entry to a contact", MessagePackSendRequest(toContact), "api",
         "format=json&action=quorvane.message.pack.entry.send&message_entry_id=101"
         "&message_content=%7B%7D&target_id=2002"},
        {"pack entry to a group", MessagePackSendRequest(toGroup), "api",
         "format=json&action=quorvane.message.pack.entry.send&message_entry_id=102"
         "&message_content=%7B%22to%22%3A%22Bo%20%26%20Al%3D1%22%7D&target_id=77&is_group=1"},
        {"pack cancel", MessagePack::CancelPackRequest(9), "api",
         "format=json&action=quorvane.message.pack.cancel&message_pack_id=9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fwk::VexilonPacket& packet = c.request.packet;
        EXPECT_EQ(packet.command, "URL QUERY");
        EXPECT_NE(packet.GetHeaderInt64("Mesg-Id"), 0U);
        EXPECT_FALSE(c.request.chunkable);
        // The packet's body is itself a DataMap with exactly these two entries; an extra one would
        // fail the comparison.
        DataMap body;
        ASSERT_TRUE(body.Parse(packet.body));
        EXPECT_EQ(body.entries(), (DataMap::Entries{{"parameters", c.parameters}, {"url", c.url}}));
    }
    // The info request holds its group while it lives.
    EXPECT_EQ(group_->refCount(), 2);
}

TEST_F(WebServiceRequestsTest, GroupRepliesAreReadByTheirTypedMembers) {
    struct Case {
        const char* body;
        // Set by the name "success" alone, so a reply without a value still succeeds, with group
        // 0.
        bool succeeded;
        // Text is read as its leading integer: empty text gives 0, " -12abc" gives -12, and a
        // value too large is held at the 64-bit maximum. A number counts when it is whole, so
        // 456.0 gives 456 but 4.5 gives 0. 9007199254740993 is 2 to the 53rd plus 1, which a
        // double cannot hold, so the integer must not be read through one.
        std::int64_t groupId;
        // Taken from a JSON number only, so the text "5" leaves 0. A name that is neither success
        // nor error, such as "pending", leaves 0 as well even if a code is present.
        std::int32_t errorCode;
        const char* errorMessage;
    };
    // The reply has to be an array holding an object. A bare object, [7], [] and text that is not
    // JSON end with cleared fields, yet they still complete the request.
    const Case cases[] = {
        {R"([{"name":"success","value":{"group_id":"123"}}])", true, 123, 0, ""},
        {R"([{"name":"success","value":{"group_id":""}}])", true, 0, 0, ""},
        {R"([{"name":"success","value":{"group_id":" -12abc"}}])", true, -12, 0, ""},
        {R"([{"name":"success","value":{"group_id":"99999999999999999999"}}])", true,
         std::numeric_limits<std::int64_t>::max(), 0, ""},
        // A number is taken as its value.
        {R"([{"name":"success","value":{"group_id":9007199254740993}}])", true, 9007199254740993, 0,
         ""},
        {R"([{"name":"success","value":{"group_id":456.0}}])", true, 456, 0, ""},
        {R"([{"name":"success","value":{"group_id":4.5}}])", true, 0, 0, ""},
        {R"([{"name":"success","value":{"group_id":true}}])", true, 0, 0, ""},
        {R"([{"name":"success","value":{"group_id":["1"]}}])", true, 0, 0, ""},
        {R"([{"name":"success","value":{}}])", true, 0, 0, ""},
        {R"([{"name":"success"}])", true, 0, 0, ""},
        {R"([{"name":"error","value":{"code":5,"message":"Name taken"}}])", false, 0, 5,
         "Name taken"},
        {R"([{"name":"error","value":{"code":"5","message":7}}])", false, 0, 0, ""},
        {R"([{"name":"error","value":"oops"}])", false, 0, 0, ""},
        // Without a name the item is an error.
        {R"([{"value":{"code":4,"message":"m"}}])", false, 0, 4, "m"},
        {R"([{"name":3,"value":{"code":4}}])", false, 0, 4, ""},
        {R"([{"name":"pending","value":{"group_id":"1","code":4}}])", false, 0, 0, ""},
        {R"({"name":"success","value":{"group_id":"1"}})", false, 0, 0, ""},
        {"[7]", false, 0, 0, ""},
        {"[]", false, 0, 0, ""},
        {"<html>busy</html>", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The braces make this a variable; with GroupCreateInfo() in their place it would declare
        // a function.
        GroupCreateRequest request(GroupCreateInfo{});
        // Left from an earlier outcome: every reply starts from cleared fields.
        request.succeeded = true;
        request.groupId = 8;
        request.errorCode = 9;
        request.errorMessage = "old";
        Callback callback;
        callback.attach(request);
        fwk::VexilonPacket reply = UrlReply(c.body);
        request.OnURL(reply);
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(callback.result, &request);
        EXPECT_EQ(request.succeeded, c.succeeded);
        EXPECT_EQ(request.groupId, c.groupId);
        EXPECT_EQ(request.errorCode, c.errorCode);
        EXPECT_EQ(request.errorMessage, c.errorMessage);
    }
}

TEST_F(WebServiceRequestsTest, SubscriptionRepliesWriteTheGroupAndAnnounceIt) {
    struct Case {
        const char* what;
        const char* body;
        bool succeeded;
        Q::GroupSubscriptionInfo after;
        std::int32_t errorCode;
        const char* errorMessage;
        // True for each reply of the right form, even one that changes nothing, such as "later". A
        // reply that cannot be read is not announced.
        bool announced;
    };
    // What the group held before each reply.
    const Q::GroupSubscriptionInfo before{4, 10, 100, 1000};
    // A subscription reply overwrites only the members it can read: "12x" gives 12 and 31.0 gives
    // 31, while true, null and an array keep the old values. An error zeroes days, credits and
    // expiry but leaves the product, so {4, 10, 100, 1000} becomes {4, 0, 0, 0}.
    const Case cases[] = {
        {"text and numbers",
         R"([{"name":"subscription","value":{"days":"30","credits":500,"product_id":7,)"
         R"("expire_time":"1700000000123"}}])",
         true,
         {7, 30, 500, 1700000000123},
         0,
         "",
         true},
        {"numbers and text",
         R"([{"name":"subscription","value":{"days":31.0,"credits":"12x","product_id":"8",)"
         R"("expire_time":1700000000}}])",
         true,
         {8, 31, 12, 1700000000},
         0,
         "",
         true},
        {"missing and wrong-typed members keep theirs",
         R"([{"name":"subscription","value":{"days":true,"credits":null,"expire_time":[1]}}])",
         true, before, 0, "", true},
        {"an error keeps the product",
         R"([{"name":"error","value":{"code":404,"message":"No subscription"}}])",
         false,
         {4, 0, 0, 0},
         404,
         "No subscription",
         true},
        {"an error without its members",
         R"([{"name":"error","value":{"code":"404","message":{"text":"x"}}}])",
         false,
         {4, 0, 0, 0},
         0,
         "",
         true},
        {"another name", R"([{"name":"later","value":{"days":"1"}}])", false, before, 0, "", true},
        {"not JSON", "<html>busy</html>", false, before, 0, "", false},
        {"not the reply form", R"({"name":"subscription"})", false, before, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one group and the requests write into it, so it is put back before each
        // reply.
        group_->subscription = before;
        int changes = 0;
        // Declared after the counter its callback refers to, so that it is destroyed first.
        api::ScopedSubscription watch =
            api::ScopedSubscription::Group(group_, [&changes] { ++changes; });
        GroupSubscription::InfoRequest request(group_);
        Callback callback;
        callback.attach(request);
        fwk::VexilonPacket reply = UrlReply(c.body);
        request.OnURL(reply);
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(request.succeeded, c.succeeded);
        EXPECT_EQ(request.errorCode, c.errorCode);
        EXPECT_EQ(request.errorMessage, c.errorMessage);
        const Q::GroupSubscriptionInfo& held = group_->subscription;
        EXPECT_EQ(held.productId, c.after.productId);
        EXPECT_EQ(held.days, c.after.days);
        EXPECT_EQ(held.credits, c.after.credits);
        EXPECT_EQ(held.expireTime, c.after.expireTime);
        // Read straight after OnURL without pumping a queue: the change is announced while the
        // reply is handled, and once for the whole group, not once per member.
        EXPECT_EQ(changes, c.announced ? 1 : 0);
    }
}

TEST_F(WebServiceRequestsTest, SubscribeRepliesTellSuccessOrTheError) {
    struct Case {
        const char* body;
        bool succeeded;
        std::int32_t errorCode;
        const char* errorMessage;
    };
    // The name "subscription", which the info request accepts, is neither success nor error here.
    // A code of 9.5 is not whole and leaves 0.
    const Case cases[] = {
        {R"([{"name":"success","value":{}}])", true, 0, ""},
        {R"([{"name":"error","value":{"code":9,"message":"Not enough credits"}}])", false, 9,
         "Not enough credits"},
        {R"([{"name":"error","value":{"code":9.5,"message":false}}])", false, 0, ""},
        {R"([{"name":"subscription","value":{}}])", false, 0, ""},
        {"", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        GroupSubscription::SubscribeRequest request(77);
        Callback callback;
        callback.attach(request);
        fwk::VexilonPacket reply = UrlReply(c.body);
        request.OnURL(reply);
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(request.succeeded, c.succeeded);
        EXPECT_EQ(request.errorCode, c.errorCode);
        EXPECT_EQ(request.errorMessage, c.errorMessage);
    }
}

TEST_F(WebServiceRequestsTest, StoreRepliesAreReadFromTheirDataMaps) {
    DataMap product;
    product.Set("product_id", "5");
    product.Set("credits", "250");
    product.Set("days", "30");
    // Missing days are stored as 0, so product 6 appears in both maps.
    DataMap withoutDays;
    withoutDays.Set("product_id", "6");
    withoutDays.Set("credits", "-1");
    DataMap withoutId;
    withoutId.Set("credits", "12abc");

    // One request takes all the replies in turn, so the maps show what accumulates: a reply adds
    // its product and keeps the earlier ones.
    ProductInfoRequest price(5);
    Callback callback;
    callback.attach(price);
    const auto answer = [&price](const std::string& body, bool withLength = true) {
        fwk::VexilonPacket reply = UrlReply(body, withLength);
        price.OnURL(reply);
    };
    answer(StoreAnswer("product", &product));
    answer(StoreAnswer("product", &withoutDays));
    // No "0.value": nothing changes. Without "Content-Length" there is no body to read.
    answer(StoreAnswer("error", nullptr));
    // Were this body read despite the missing length, product 0 would appear in the maps and the
    // comparisons below would fail.
    answer(StoreAnswer("product", &withoutId), false);
    answer("not a datamap at all");
    EXPECT_EQ(price.creditsByProduct, (std::map<std::int32_t, std::int32_t>{{5, 250}, {6, -1}}));
    EXPECT_EQ(price.daysByProduct, (std::map<std::int32_t, std::int32_t>{{5, 30}, {6, 0}}));
    // A value without an id is filed under product 0.
    answer(StoreAnswer("product", &withoutId));
    EXPECT_EQ(price.creditsByProduct.at(0), 12);
    // Six replies were given, and the three that changed nothing completed as well.
    EXPECT_EQ(callback.calls, 6);

    struct Case {
        std::string body;
        bool succeeded;
    };
    // The name alone decides: a value next to "error" does not make it a success, nor does an
    // empty name or an empty body.
    const Case purchases[] = {
        {StoreAnswer("success", nullptr), true},
        {StoreAnswer("error", &product), false},
        {StoreAnswer("", nullptr), false},
        {"", false},
    };
    for (const Case& c : purchases) {
        ProductPurchaseRequest purchase(12, 345);
        Callback bought;
        bought.attach(purchase);
        fwk::VexilonPacket reply = UrlReply(c.body);
        purchase.OnURL(reply);
        EXPECT_EQ(bought.calls, 1);
        EXPECT_EQ(purchase.succeeded, c.succeeded);
        // The product id 5 inside the refused reply must not replace the one given at
        // construction.
        EXPECT_EQ(purchase.productId, 12);
        EXPECT_EQ(purchase.targetId, 345);
    }
}

TEST_F(WebServiceRequestsTest, MessagePackRepliesAreTheTextAfterTheHttpHead) {
    struct Case {
        const char* what;
        std::string body;
        bool succeeded;
        bool throttled;
        // Read from a JSON number only, whereas the subscription reply takes its numbers from text
        // as well. The text "12" leaves 0, though throttled is still set.
        std::int32_t timeToWait;
        std::int32_t errorCode;
        const char* errorMessage;
        const char* messageHtml;
        bool failedToParse;
    };
    // The length says 0 although text follows it in the cases, so the reply must be read from the
    // end of the head, whatever the header states. The price request, in contrast, reads no body
    // without that header.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    const Case cases[] = {
        {"sent", head + R"([{"name":"success","value":{"message_html":"<p>Hi</p>"}}])", true, false,
         0, 0, "", "<p>Hi</p>", false},
        // Text is not a number.
        {"throttled, text", head + R"([{"name":"throttled","value":{"time_to_wait":"12"}}])", false,
         true, 0, 0, "", "", false},
        {"throttled, numbers", head + R"([{"name":"throttled","value":{"time_to_wait":12}}])",
         false, true, 12, 0, "", "", false},
        {"throttled without a time", head + R"([{"name":"throttled","value":{}}])", false, true, 0,
         0, "", "", false},
        {"refused", head + R"([{"name":"error","value":{"code":3,"message":"No such entry"}}])",
         false, false, 0, 3, "No such entry", "", false},
        {"refused, odd members", head + R"([{"name":"error","value":{"code":[3],"message":1}}])",
         false, false, 0, 0, "", "", false},
        {"not JSON", head + "<html>busy</html>", false, false, 0, 0, "", "", true},
        // Without the head's end there is no body: nothing is read from the text.
        {"no head", R"(abc[{"name":"success","value":{"message_html":"x"}}])", false, false, 0, 0,
         "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessagePackSendInfo info{101, contact_, this, "x"};
        MessagePackSendRequest request(info);
        // A previous outcome is reset.
        request.succeeded = true;
        request.throttled = true;
        request.timeToWait = 99;
        Callback callback;
        callback.attach(request);
        // The log keeps growing over the cases, so each one compares with the count it started
        // from.
        const std::size_t failuresBefore = Logged(1).size();
        fwk::VexilonPacket reply("URL");
        reply.body = c.body;
        request.OnURL(reply);
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(request.succeeded, c.succeeded);
        EXPECT_EQ(request.throttled, c.throttled);
        EXPECT_EQ(request.timeToWait, c.timeToWait);
        EXPECT_EQ(request.errorCode, c.errorCode);
        EXPECT_EQ(request.errorMessage, c.errorMessage);
        EXPECT_EQ(request.messageHtml, c.messageHtml);
        EXPECT_EQ(request.GetSendInfo().pendingMessage, this);
        EXPECT_EQ(request.GetSendInfo().target, contact_);
        const std::vector<std::string> errors = Logged(1);
        // Stops the test on a wrong count, before back() could be called on an empty list.
        ASSERT_EQ(errors.size(), failuresBefore + (c.failedToParse ? 1 : 0));
        if (c.failedToParse) {
            EXPECT_NE(errors.back().find("Failed to parse"), std::string::npos) << errors.back();
        }
    }

    struct CancelCase {
        std::string body;
        bool succeeded;
        std::int32_t errorCode;
        const char* errorMessage;
    };
    // A reply sets errorCode to -1 unless it is an error, which gives its own code, or 0 if it has
    // none. A success therefore ends with -1 and not with 0.
    const CancelCase cancels[] = {
        {head + R"([{"name":"success","value":{}}])", true, -1, ""},
        {head + R"([{"name":"error","value":{"code":2,"message":"No such pack"}}])", false, 2,
         "No such pack"},
        {head + R"([{"name":"error","value":{}}])", false, 0, ""},
        {head + R"([{"name":"other"}])", false, -1, ""},
        {head + "nope", false, -1, ""},
        {R"([{"name":"success","value":{}}])", false, -1, ""},
    };
    for (const CancelCase& c : cancels) {
        SCOPED_TRACE(c.body);
        MessagePack::CancelPackRequest cancel(9);
        cancel.errorCode = 5;
        cancel.errorMessage = "old";
        Callback callback;
        callback.attach(cancel);
        fwk::VexilonPacket reply("URL");
        reply.body = c.body;
        cancel.OnURL(reply);
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(cancel.succeeded, c.succeeded);
        EXPECT_EQ(cancel.errorCode, c.errorCode);
        EXPECT_EQ(cancel.errorMessage, c.errorMessage);
    }
}

TEST_F(WebServiceRequestsTest, FailuresCallBackOnceWithTheirOwnFields) {
    // Takes the common base, so it serves each request type. The callback dies when the lambda
    // returns, so a request passed here must not be completed a second time.
    const auto fail = [](MediaRequestQueue::PendingMediaRequestWithCallback& request) {
        Callback callback;
        callback.attach(request);
        request.OnFailed(100);
        EXPECT_EQ(callback.calls, 1);
        EXPECT_EQ(callback.result, &request);
    };
    // Group creation records the code; the others leave their fields as they were.
    GroupCreateRequest create(GroupCreateInfo{});
    create.succeeded = true;
    create.groupId = 5;
    create.errorMessage = "old";
    fail(create);
    EXPECT_FALSE(create.succeeded);
    EXPECT_EQ(create.groupId, 0);
    EXPECT_EQ(create.errorCode, 100);
    EXPECT_EQ(create.errorMessage, "");

    // A failure leaves the subscription alone, so days stays 10, where an error reply would have
    // set it to 0.
    group_->subscription = {4, 10, 100, 1000};
    GroupSubscription::InfoRequest info(group_);
    fail(info);
    EXPECT_FALSE(info.succeeded);
    EXPECT_EQ(info.errorCode, 0);
    EXPECT_EQ(group_->subscription.days, 10);

    GroupSubscription::SubscribeRequest subscribe(77);
    fail(subscribe);
    EXPECT_FALSE(subscribe.succeeded);
    EXPECT_EQ(subscribe.errorCode, 0);

    ProductInfoRequest price(5);
    fail(price);
    EXPECT_TRUE(price.creditsByProduct.empty());
    ProductPurchaseRequest purchase(12, 345);
    fail(purchase);
    EXPECT_FALSE(purchase.succeeded);

    MessagePackSendRequest send(MessagePackSendInfo{101, contact_, nullptr, "x"});
    // Sending clears succeeded on a failure but does not record the 100.
    send.succeeded = true;
    fail(send);
    EXPECT_FALSE(send.succeeded);
    EXPECT_FALSE(send.throttled);
    EXPECT_EQ(send.errorCode, 0);
    MessagePack::CancelPackRequest cancel(9);
    fail(cancel);
    EXPECT_FALSE(cancel.succeeded);
    // 0 and not -1, because no reply has arrived to set it.
    EXPECT_EQ(cancel.errorCode, 0);

    // Without a plain callback a failure reaches nobody, and nothing breaks.
    GroupUpdateRequest silent(GroupUpdateInfo{});
    silent.OnFailed(100);
    EXPECT_EQ(silent.errorCode, 100);
}

} // namespace
