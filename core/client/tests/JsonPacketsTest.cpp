/*
 * Feeds CALLBACK and UPDATE packets to the client and checks what its handlers do with good,
 * malformed and hostile JSON. A callback waits under a correlation id, hears one matching packet
 * and is then gone. Entries of an update leave no result but a verbose log line, so the tests read
 * them back from the log. The log grows during a test, so checks made in a loop compare counts
 * from before and after a packet.
 */
#include "core/api/ApiSettings.h"
#include "core/client/CallbackQueue.h"
#include "core/client/DataUpdateManager.h"
#include "core/client/VexilonClient.h"
#include "core/client/tests/InboundClientFixture.h"
#include "support/logging/VxLog.h"

#include <gtest/gtest.h>
#include <json/value.h>

#include <string>
#include <vector>

namespace {

using inboundtest::InboundClientFixture;

// Writes down each JSON object it hears; may register a successor under the same id.
class RecordingCallback final : public con::CallbackQueue::Callback {
public:
    explicit RecordingCallback(std::vector<std::string>& heard, bool reRegister = false)
        : heard_(heard), reRegister_(reRegister) {}

    void OnCallback(const Json::Value& root) override {
        // An object under "value" makes asString throw before anything is stored; a later test
        // relies on that.
        heard_.push_back(root["value"].asString());
        if (reRegister_) {
            // The successor is created without the flag, so the chain ends after one renewal.
            reRegister_ = false;
            // Succeeds only if this callback's own entry is already gone while it runs, since an
            // id that is taken is refused.
            EXPECT_TRUE(VexilonClient::Instance()->AddCallback(
                root["correlation_id"].asString(),
                con::CallbackQueue::Handle(new RecordingCallback(heard_))));
        }
    }

private:
    // Borrowed from the test, so a callback must not be called once that vector has gone out of
    // scope.
    std::vector<std::string>& heard_;
    bool reRegister_ = false;
};

class JsonPacketsTest : public InboundClientFixture {
protected:
    JsonPacketsTest() {
        // Verbose has to be on, because Updates() finds its entries in verbose lines.
        api::VX_SetSettingInt("loglevel",
                              logging::kLogError | logging::kLogWarning | logging::kLogVerbose);
    }

    static con::CallbackQueue::Handle Recording(std::vector<std::string>& heard,
                                                bool reRegister = false) {
        return con::CallbackQueue::Handle(new RecordingCallback(heard, reRegister));
    }

    // Passes on the client's verdict: false when the handler threw, true even for a body that was
    // dropped.
    bool FeedCallback(const std::string& body) { return Feed(Packet("CALLBACK", {}, body)); }

    // Verbose lines that name a data update (the entry is the whole message).
    [[nodiscard]] std::vector<std::string> Updates() const {
        std::vector<std::string> entries;
        for (const std::string& line : Logged(logging::kLogVerbose)) {
            if (line.find("ProcessDataUpdateEntry") != std::string::npos) {
                // The entry is what follows the first "): ", a marker of three characters, so a
                // line ending in "): groups" gives "groups". A change to the log format breaks
                // this.
                entries.push_back(line.substr(line.find("): ") + 3));
            }
        }
        return entries;
    }
};

TEST_F(JsonPacketsTest, AddRefusesEmptyIdsEmptyHandlesAndTakenIds) {
    std::vector<std::string> heard;
    VexilonClient& c = client();
    EXPECT_FALSE(c.AddCallback("", Recording(heard)));
    EXPECT_FALSE(c.AddCallback("a", con::CallbackQueue::Handle()));
    EXPECT_TRUE(c.AddCallback("a", Recording(heard)));
    std::vector<std::string> second;
    // The refusal must leave the first registration in place, which the packet below proves by
    // reaching heard and not second.
    EXPECT_FALSE(c.AddCallback("a", Recording(second)));

    ASSERT_TRUE(FeedCallback(R"({"correlation_id":"a","value":"first"})"));
    EXPECT_EQ(heard, std::vector<std::string>{"first"});
    EXPECT_TRUE(second.empty());

    c.AddCallback("b", Recording(heard));
    c.RemoveCallback("b");
    c.RemoveCallback("");
    // "a" left by being called and "b" by being removed; removing the empty id changes nothing.
    EXPECT_EQ(c.Callbacks().Size(), 0U);
}

TEST_F(JsonPacketsTest, ACallbackHearsOnePacketByItsCorrelationId) {
    std::vector<std::string> heardA;
    std::vector<std::string> heardB;
    client().AddCallback("id-a", Recording(heardA));
    // Registers a successor under the same id when it is called, so id-b hears both "1" and "4",
    // while id-a is spent after "2".
    client().AddCallback("id-b", Recording(heardB, true));

    EXPECT_TRUE(FeedCallback(R"({"correlation_id":"id-b","value":"1"})"));
    EXPECT_TRUE(FeedCallback(R"({"correlation_id":"id-a","value":"2"})"));
    // Heard once only; the successor registered during the call hears the next one.
    EXPECT_TRUE(FeedCallback(R"({"correlation_id":"id-a","value":"3"})"));
    EXPECT_TRUE(FeedCallback(R"({"correlation_id":"id-b","value":"4"})"));
    EXPECT_EQ(heardA, std::vector<std::string>{"2"});
    EXPECT_EQ(heardB, (std::vector<std::string>{"1", "4"}));
    // Packet "3" found no callback, and that is not logged as an error.
    EXPECT_TRUE(Logged(logging::kLogError).empty());
}

TEST_F(JsonPacketsTest, BadCallbackBodiesCallNothing) {
    // With nothing registered the body is not even read.
    EXPECT_TRUE(FeedCallback("not json {"));
    EXPECT_TRUE(Logged(logging::kLogError).empty());

    std::vector<std::string> heard;
    client().AddCallback("7", Recording(heard));
    struct Case {
        const char* body;
        // Bodies that do not parse or are not an object log one error. An object whose id is
        // absent, not a string or unknown is passed over silently: the number 7 does not match the
        // registered "7".
        bool logged;
    };
    for (const Case& c :
         {Case{R"([{"correlation_id":"7"}])", true}, Case{"null", true},
          Case{"{\"correlation_id\":", true}, Case{R"({"correlation_id":7})", false},
          Case{R"({"correlation_id":null})", false}, Case{R"({"value":"x"})", false},
          Case{R"({"correlation_id":"8"})", false}}) {
        const std::size_t before = Logged(logging::kLogError).size();
        EXPECT_TRUE(FeedCallback(c.body)) << c.body;
        EXPECT_EQ(Logged(logging::kLogError).size(), before + (c.logged ? 1 : 0)) << c.body;
    }
    EXPECT_TRUE(heard.empty());
    // None of these packets used up the registration.
    EXPECT_TRUE(client().Callbacks().Contains("7"));
}

TEST_F(JsonPacketsTest, BodiesNestedPastTheParserLimitAreDroppedAsBadJson) {
    std::vector<std::string> heard;
    client().AddCallback("7", Recording(heard));
    // The brackets balance, so only the depth can be at fault here.
    const std::string deep = std::string(50000, '[') + std::string(50000, ']');
    // The registered id comes before the deep part, so a client that acted on a half-parsed body
    // would call the callback.
    const std::string deepMember = R"({"correlation_id":"7","value":)" + std::string(5000, '{');
    for (const std::string* body : {&deep, &deepMember}) {
        const std::size_t before = Logged(logging::kLogError).size();
        EXPECT_TRUE(FeedCallback(*body));
        EXPECT_EQ(Logged(logging::kLogError).size(), before + 1);
        // The same bodies go through the other packet type, which must also survive them and
        // report no entries.
        EXPECT_TRUE(Feed(Packet("UPDATE", {}, *body)));
    }
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(Updates().empty());
    // The client carries on with the next packet.
    EXPECT_TRUE(FeedCallback(R"({"correlation_id":"7","value":"after"})"));
    EXPECT_EQ(heard, std::vector<std::string>{"after"});
}

TEST_F(JsonPacketsTest, AHandlerThatThrowsLosesItsPacketNotTheClient) {
    std::vector<std::string> heard;
    client().AddCallback("t", Recording(heard));
    // The recorder reads "value" as text; jsoncpp throws on an object.
    EXPECT_FALSE(FeedCallback(R"({"correlation_id":"t","value":{"x":1}})"));
    EXPECT_TRUE(LoggedContaining(logging::kLogError, "Dropping CALLBACK: its handler failed"));
    // A fresh id shows that the client still registers and calls after the exception.
    client().AddCallback("u", Recording(heard));
    EXPECT_TRUE(FeedCallback(R"({"correlation_id":"u","value":"next"})"));
    // The value that threw left nothing behind in the list.
    EXPECT_EQ(heard, std::vector<std::string>{"next"});
}

// A bad entry costs one warning and is skipped, while those after it are still handled: "groups",
// 7, "contacts" gives two entries and one warning. A body without an array under "updates" costs
// one warning in all, and one that is not JSON costs none.
TEST_F(JsonPacketsTest, UpdateEntriesAreCheckedAndHandledInOrder) {
    struct Case {
        const char* body;
        std::vector<std::string> entries;
        std::size_t warnings;
    };
    const std::vector<Case> cases = {
        {R"({"updates":[]})", {}, 0},
        {R"({"updates":["groups",7,"contacts"]})", {"groups", "contacts"}, 1},
        {R"({"updates":[null,{},"x"]})", {"x"}, 2},
        {"not json", {}, 0},
        {R"({"other":1})", {}, 1},
        {R"({"updates":"groups"})", {}, 1},
        {R"({"updates":null})", {}, 1},
        {R"(["updates"])", {}, 1},
        {"5", {}, 1},
    };
    for (const Case& c : cases) {
        const std::size_t warningsBefore = Logged(logging::kLogWarning).size();
        const std::size_t entriesBefore = Updates().size();
        EXPECT_TRUE(Feed(Packet("UPDATE", {}, c.body))) << c.body;
        // Holds the entries of earlier cases too, so the comparison starts at entriesBefore.
        const std::vector<std::string> all = Updates();
        EXPECT_EQ(
            std::vector<std::string>(all.begin() + static_cast<long>(entriesBefore), all.end()),
            c.entries)
            << c.body;
        EXPECT_EQ(Logged(logging::kLogWarning).size() - warningsBefore, c.warnings) << c.body;
    }
    // Checked after the loop because the cases above only count warnings, not which of the two
    // texts was logged.
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "UPDATE packet does not have updates!"));
    EXPECT_TRUE(LoggedContaining(logging::kLogWarning, "UPDATE entry is not a string"));
}

} // namespace
