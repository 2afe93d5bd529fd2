/*
 * Checks the requests of VidizErir by calling them directly: the exact text of the packets they
 * build, and how a reply or a failure becomes state and a completion. Replies go straight to OnURL
 * and failures to OnFailed. Probe overrides the two outcome hooks to log the path taken, and
 * counts the completions that reach its plain callback.
 */
#include "core/client/VidizErir.h"

#include "tests/support/TestSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The packet's text form with its "Mesg-Id" read back, so the rest compares byte for byte.
std::string TextOf(fwk::VexilonPacket packet, std::uint64_t* mesgId) {
    *mesgId = packet.GetHeaderInt64("Mesg-Id");
    return packet.Serialise();
}

// A statistics request that tells which way its reply went.
class Probe final : public VidizErir::Request {
public:
    Probe() : Request("probe", 2) {
        function = &Record;
        context = this;
    }
    void OnSuccess() override {
        path += "success;";
        // The override has to complete the request itself; without this call completions would
        // stay 0 on the success path.
        CompleteMediaRequest(*this, this);
    }
    void OnFailure() override {
        path += "failure;";
        // The base version completes the request, so completing it here as well would make the
        // count 2.
        Request::OnFailure();
    }

    // Stays empty when neither hook runs, which tells a failed request from a refused reply.
    std::string path;
    int completions = 0;

private:
    static void Record(void* self, void* result) {
        auto* probe = static_cast<Probe*>(self);
        EXPECT_EQ(result, probe);
        ++probe->completions;
    }
};

class VidizErirTest : public qvtest::SessionTest {};

TEST_F(VidizErirTest, PacketsNameTheActionAndCarryTheIdAsText) {
    const std::string language = VidizErir::Request::PreferredLanguage();
    EXPECT_FALSE(language.empty());
    struct Case {
        const char* what;
        // Bound to temporaries in the table; the braced initialisation keeps those alive as long
        // as the array.
        const VidizErir::Request& request;
        std::string text;
    };
    const VidizErir::SubscriberAchievements user(-5);
    EXPECT_EQ(user.GetUserId(), -5);
    // The ids travel as quoted text, so the largest 64-bit value keeps all its digits.
    // content-length counts the closing newline: {"id":"-5"} has 11 characters, which makes 12.
    // The achievements request has no body and hence no content-length.
    const Case cases[] = {
        {"group statistics", VidizErir::GroupStats(9223372036854775807),
         "COMMAND\naction: get_group_stats\ncontent-length: 29\ncontent-type: application/json\n"
         "language: " +
             language + "\nmesg-id: {id}\nversion: 2\n\n{\"id\":\"9223372036854775807\"}\n"},
        {"achievements of a user", user,
         "COMMAND\naction: get_sub_achievements\ncontent-length: 12\n"
         "content-type: application/json\nlanguage: " +
             language + "\nmesg-id: {id}\nversion: 2\n\n{\"id\":\"-5\"}\n"},
        {"achievements", VidizErir::Achievements(41),
         "COMMAND\naction: get_achievements\ncontent-type: application/json\nlanguage: " +
             language + "\nlast-data-version: 41\nmesg-id: {id}\nversion: 2\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.request.chunkable);
        EXPECT_EQ(c.request.version(), 2);
        std::uint64_t id = 0;
        const std::string text = TextOf(c.request.packet, &id);
        EXPECT_NE(id, 0U);
        std::string expected = c.text;
        // The id is not known beforehand, so the one read from the packet replaces the 4
        // characters {id}.
        expected.replace(expected.find("{id}"), 4, std::to_string(id));
        EXPECT_EQ(text, expected);
    }
}

TEST_F(VidizErirTest, TheReplyCodeDecidesAndOnlyCodeZeroIsParsed) {
    struct Case {
        const char* code; // null: no "code" header
        const char* body;
        bool raw;
        std::int32_t responseCode;
        const char* path;
        bool parsed;
    };
    // A missing or unreadable code counts as 0. Code 0 parses the body unless raw is set, and a
    // body that does not parse gives -1 and a failure. Of the other codes here, 7 succeeds while 3
    // and -2 fail, and none has its body parsed.
    const Case cases[] = {
        {"0", R"({"details":{"x":1}})", false, 0, "success;", true},
        {nullptr, "[1,2]", false, 0, "success;", true},
        {"0", "<html>busy</html>", false, -1, "failure;", false},
        {"0", "<html>busy</html>", true, 0, "success;", false},
        {"0", R"({"details":{}})", true, 0, "success;", false},
        {"7", "not read", false, 7, "success;", false},
        {"3", R"({"details":{}})", false, 3, "failure;", false},
        {"-2", "", true, -2, "failure;", false},
        {"x", "{}", false, 0, "success;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code != nullptr ? c.code : "(none)") + " " + c.body);
        Probe probe;
        probe.rawResponse = c.raw;
        fwk::VexilonPacket reply("COMMAND RESP");
        reply.SetCRLF(true);
        reply.SetHeader("Mesg-Id", "12");
        if (c.code != nullptr) {
            reply.SetHeader("code", c.code);
        }
        reply.body = c.body;
        probe.OnURL(reply);
        EXPECT_EQ(probe.path, c.path);
        EXPECT_EQ(probe.completions, 1);
        EXPECT_EQ(probe.responseCode, c.responseCode);
        EXPECT_EQ(probe.requestError, 0);
        EXPECT_EQ(probe.jsonValue.isNull(), !c.parsed);
        // The reply is kept whole.
        EXPECT_EQ(probe.reply.command, "COMMAND RESP");
        EXPECT_TRUE(probe.reply.IsCRLF());
        EXPECT_EQ(probe.reply.GetHeader("Mesg-Id"), "12");
        EXPECT_EQ(probe.reply.body, c.body);
    }
}

TEST_F(VidizErirTest, AFailureKeepsItsCodeAndCompletesOnce) {
    Probe probe;
    // A failed request bypasses both hooks: path stays empty, the code goes to requestError and
    // responseCode stays 0.
    probe.OnFailed(100);
    EXPECT_EQ(probe.requestError, 100);
    EXPECT_EQ(probe.responseCode, 0);
    EXPECT_EQ(probe.completions, 1);
    EXPECT_EQ(probe.path, "");

    // Without any callback the completion does nothing.
    VidizErir::GroupStats silent(5);
    silent.OnFailed(13);
    fwk::VexilonPacket reply("COMMAND RESP");
    silent.OnURL(reply);
    EXPECT_EQ(silent.requestError, 13);
}

} // namespace
