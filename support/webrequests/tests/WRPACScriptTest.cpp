// PAC scripts with our helper functions, their answers as proxy lists, and the messages the
// library reads and writes.

#include "support/webrequests/WRHTTPMessage.h"
#include "support/webrequests/WRProxySettings.h"
#include "tests/support/TestApplication.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace webrequests;

class PACScript : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qvtest::testApplication(); }

    static std::optional<std::vector<WRProxyEntry>>
    run(const std::string& body, const char* url = "http://www.example.com/a/b") {
        return WRPACScript::proxiesForURL("function FindProxyForURL(url, host) {" + body + "}",
                                          QUrl(url));
    }
};

TEST_F(PACScript, ResultsBecomeProxyEntries) {
    EXPECT_EQ(WRPACScript::parseResult("PROXY proxy.local:8080; SOCKS 10.0.0.1:1080; DIRECT"),
              (std::vector<WRProxyEntry>{{"HTTP", "proxy.local", 8080, {}},
                                         {"SOCKS", "10.0.0.1", 1080, {}},
                                         {"DIRECT", "", 0, {}}}));
    EXPECT_EQ(WRPACScript::parseResult("HTTPS [::1]:443;;garbage;PROXY nohost;PROXY h:99999"),
              (std::vector<WRProxyEntry>{{"HTTP", "::1", 443, {}}}));
}

TEST_F(PACScript, HelperFunctionsAnswerAsScriptsExpect) {
    const char* checks = R"JS(
      var ok = isPlainHostName("intranet") && !isPlainHostName("www.example.com")
        && dnsDomainIs("www.example.com", ".example.com") && !dnsDomainIs("example.org", ".com.x")
        && localHostOrDomainIs("www", "www.example.com") && !localHostOrDomainIs("mail", "www.example.com")
        && dnsDomainLevels("a.b.c") == 2
        && shExpMatch("http://www.example.com/a/b", "*/a/*") && !shExpMatch("abc", "a?d")
        && isInNet("10.1.2.3", "10.0.0.0", "255.0.0.0") && !isInNet("11.1.2.3", "10.0.0.0", "255.0.0.0")
        && isInNet("127.0.0.1", "127.0.0.0", "255.255.255.0")
        && dnsResolve("127.0.0.1") == "127.0.0.1" && typeof myIpAddress() == "string"
        && weekdayRange("SUN", "SAT") && timeRange(0, 24) && dateRange(1, 31);
      return ok ? "PROXY yes:1" : "PROXY no:2";
    )JS";
    const auto result = run(checks);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->size(), 1U);
    EXPECT_EQ(result->front().host, "yes");
}

TEST_F(PACScript, BrokenScriptsGiveNoList) {
    EXPECT_EQ(run("return 42;"), std::nullopt);
    EXPECT_EQ(run("throw 'no';"), std::nullopt);
    EXPECT_EQ(WRPACScript::proxiesForURL("this is not javascript", QUrl("http://x/")),
              std::nullopt);
    EXPECT_EQ(WRPACScript::proxiesForURL("var nothing = 1;", QUrl("http://x/")), std::nullopt);
    const auto host = run("return \"PROXY \" + host + \":3128\";", "http://hostname.test:81/x");
    EXPECT_EQ(host->front().host, "hostname.test");
}

// The address space of this process limited to what it uses now and a margin, for as long as
// the cap lives: a script that took memory here would fail here rather than take the machine.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(unsigned long long margin) {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        ::getrlimit(RLIMIT_AS, &saved_);
        rlimit capped = saved_;
        capped.rlim_cur = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + margin;
        ::setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &saved_); }
    AddressSpaceCap(const AddressSpaceCap&) = delete;
    AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;

private:
    rlimit saved_{};
};

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST_F(PACScript, AScriptThatTakesMemoryIsStoppedAwayFromTheProgram) {
    const AddressSpaceCap cap(1024ULL * 1024 * 1024);
    const long before = peakResidentKiB();
    // A string of 768 Mi characters: 1.5 GiB.
    WRPACScript::Failure failure = WRPACScript::Failure::None;
    const auto result = WRPACScript::proxiesForURL("function FindProxyForURL(url, host) {"
                                                   "  var s = 'x'.repeat(805306368);"
                                                   "  return 'PROXY big:' + (s.length % 9 + 1);"
                                                   "}",
                                                   QUrl("http://www.example.com/"), &failure);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(failure, WRPACScript::Failure::OutOfMemory);
    // Nothing of it in this process.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);

    // The next script runs as ever.
    EXPECT_EQ(run("return 'PROXY next:1';")->front().host, "next");
}

TEST_F(PACScript, AScriptThatNeverEndsIsStoppedAtItsTimeLimit) {
    WRPACScript::Failure failure = WRPACScript::Failure::None;
    EXPECT_EQ(WRPACScript::proxiesForURL("function FindProxyForURL(url, host) { for (;;) {} }",
                                         QUrl("http://x/"), &failure),
              std::nullopt);
    EXPECT_EQ(failure, WRPACScript::Failure::TimedOut);
}

TEST(Messages, AreMadeOnlyForWebURLsAndTokenMethods) {
    EXPECT_TRUE(WRHTTPMessage::create("GET", QUrl("HTTPS://example.com/"), false));
    EXPECT_FALSE(WRHTTPMessage::create("GET", QUrl("ftp://example.com/"), false));
    EXPECT_FALSE(WRHTTPMessage::create("GET", QUrl("file:///etc/passwd"), false));
    EXPECT_FALSE(WRHTTPMessage::create("GET", QUrl("/relative"), false));
    EXPECT_FALSE(WRHTTPMessage::create("GET /x HTTP/1.1\r\n", QUrl("http://example.com/"), false));
}

TEST(Messages, ResponseHeadersAreReadFromTheirBlock) {
    const auto parsed = WRHTTPResponseMessage::parse("HTTP/1.1 302 Found\r\n"
                                                     "Location: /next\r\n"
                                                     "X-Folded: one\r\n"
                                                     " two\r\n"
                                                     "Set-Cookie: a=1\r\n"
                                                     "set-cookie: b=2\r\n"
                                                     "\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->statusCode, 302);
    EXPECT_EQ(parsed->statusLine, "HTTP/1.1 302 Found");
    EXPECT_EQ(parsed->httpVersion, "HTTP/1.1");
    EXPECT_EQ(parsed->headers.value("location"), "/next");
    EXPECT_EQ(parsed->headers.value("X-Folded"), "one two");
    EXPECT_EQ(parsed->headers.values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_EQ(parsed->headers.value("set-cookie"), "a=1, b=2");
    EXPECT_FALSE(WRHTTPResponseMessage::parse("garbage\r\n\r\n"));
    EXPECT_FALSE(WRHTTPResponseMessage::parse("HTTP/1.1 2x0 Odd\r\n\r\n"));
}

} // namespace
