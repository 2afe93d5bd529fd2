/*
 * Checks two ways of reading "host:port" text. The lenient one needs exactly one colon and takes
 * whatever number the port text yields, while the strict one also wants a host and a port of plain
 * digits from 1 to 65535.
 */
#include "ui/common/ServerOverride.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using ui::ServerOverride;

TEST(ServerOverrideTest, TheSignInRule) {
    struct Case {
        const char* text;
        // When false, parse must return nothing and the host and port of the row are not compared.
        bool applies;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"chat.example.org:443", true, "chat.example.org", 443},
        {"127.0.0.1:38535", true, "127.0.0.1", 38535},
        {"host:letters", true, "host", 0}, // atoi of text that is no number
        {"host: 80x", true, "host", 80},   // atoi reads leading blanks and stops at the x
        {"host:", true, "host", 0},
        {"host", false, "", 0},
        {"a:b:c", false, "", 0},
        {"", false, "", 0},
        {"host:99999999999", true, "host", 0}, // beyond an int
    };
    for (const Case& c : cases) {
        const std::optional<ServerOverride> parsed = ServerOverride::parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.applies) << c.text;
        if (parsed) {
            EXPECT_EQ(parsed->host, c.host) << c.text;
            EXPECT_EQ(parsed->port, c.port) << c.text;
        }
    }
}

TEST(ServerOverrideTest, TheCommandLineWantsAHostAndAPortInRange) {
    const std::optional<ServerOverride> good = ServerOverride::parseStrict("127.0.0.1:5222");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->host, "127.0.0.1");
    EXPECT_EQ(good->port, 5222);
    // Several of these pass the lenient rule: "host:" gives port 0 there, but is refused here.
    // 65536 is one above the highest port, and the last check accepts 65535 itself.
    for (const char* bad : {"127.0.0.1", ":5222", "host:0", "host:65536", "host:12a", "host: 80",
                            "host:-1", "host:", "a:b:1"}) {
        EXPECT_FALSE(ServerOverride::parseStrict(bad).has_value()) << bad;
    }
    EXPECT_TRUE(ServerOverride::parseStrict("h:65535").has_value());
}

} // namespace
