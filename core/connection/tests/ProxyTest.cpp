#include "core/connection/Proxy.h"
#include "core/connection/Base64.h"
#include "tests/support/core/TestConnections.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using connectiontest::Driven;

class ProxyTest : public connectiontest::SettingsTest {
protected:
    std::string requestOf(std::uint32_t type, const char* target = "h:443") {
        Driven<fwk::ConnectionEx> connection;
        fwk::Proxy(connection, type).ProxyRequest(target);
        // Not connected: the request waits in the output buffer.
        return connection.PendingOutput();
    }
};

TEST_F(ProxyTest, RequestTexts) {
    EXPECT_EQ(requestOf(1), "CONNECT h:443 HTTP/1.0\n\n");
    EXPECT_EQ(requestOf(2), "CONNECT h:443 HTTP/1.0\nProxy-Authorization: Basic Og==\n\n");
    setSetting("Connection/Proxy/Username", "Aladdin");
    setSetting("Connection/Proxy/Password", "open sesame");
    EXPECT_EQ(requestOf(2, "chat.example:38535"),
              "CONNECT chat.example:38535 HTTP/1.0\n"
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\n\n");
    setSetting("Connection/Proxy/Password", "");
    EXPECT_EQ(requestOf(2), "CONNECT h:443 HTTP/1.0\nProxy-Authorization: Basic QWxhZGRpbjo=\n\n");
    EXPECT_EQ(requestOf(0), "");
    EXPECT_EQ(requestOf(3), "");
}

TEST(Base64, PaddingAndAlphabet) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\xbf", 3), "+/+/"},
        {std::string("\0\0", 2), "AAA="},
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(fwk::Base64Encode(plain.data(), plain.size()), encoded) << plain;
    }
}

TEST(ProxyAnswer, StatusLines) {
    struct Case {
        const char* line;
        bool isHttp;
        bool hasCode;
        int status;
        bool open;
    };
    const Case cases[] = {
        {"HTTP/1.0 200 Connection established", true, true, 200, true},
        {"HTTP/1.1 200", true, true, 200, true},
        {"HTTP/1.1 407 Proxy Authentication Required", true, true, 407, false},
        {"HTTP/1.0 403 Forbidden", true, true, 403, false},
        {"HTTP/1.0", true, false, 0, false},
        {"HTTP/1.0 OK", true, false, 0, false},
        {"SUB PROFILE", false, false, 0, false},
        {"http/1.0 200 OK", false, false, 0, false},
    };
    for (const Case& c : cases) {
        const fwk::ProxyAnswer answer = fwk::ParseProxyAnswer(c.line);
        EXPECT_EQ(answer.isHttp, c.isHttp) << c.line;
        EXPECT_EQ(answer.hasCode, c.hasCode) << c.line;
        EXPECT_EQ(answer.status, c.status) << c.line;
        EXPECT_EQ(answer.TunnelOpen(), c.open) << c.line;
    }
}

} // namespace
