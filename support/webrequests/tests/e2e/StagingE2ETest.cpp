// Files a request writes on its way (downloads before their destination, request bodies
// streamed from disk): private to the user, and gone once the request no longer needs them.

#include "support/webrequests/tests/e2e/HttpTestFixture.h"

#include "platform/foundation/Paths.h"
#include "tests/support/TempFolder.h"

#include <filesystem>
#include <sys/stat.h>

namespace webrequeststest {
namespace {

using namespace webrequests;
namespace fs = std::filesystem;

class Staging : public HttpTest {
protected:
    Staging() { platform::Paths::SetRootOverride(root_.path()); }
    ~Staging() override { platform::Paths::SetRootOverride({}); }

    // The permission bits of the file or folder.
    static unsigned mode(const std::string& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0U;
    }
    static std::string folderOf(const std::string& path) {
        return fs::path(path).parent_path().string();
    }
    // What is left in the temporary folder.
    [[nodiscard]] std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(tmp(), ignored)) {
            found.push_back(entry.path().string());
        }
        return found;
    }
    [[nodiscard]] std::string tmp() const { return platform::Paths::TemporaryFolder(); }
    // Checks the file and its folder are the user's alone, inside the temporary folder.
    void expectPrivate(const std::string& path) const {
        SCOPED_TRACE(path);
        EXPECT_EQ(mode(path), 0600U);
        EXPECT_EQ(mode(folderOf(path)), 0700U);
        EXPECT_EQ(folderOf(folderOf(path)) + "/", tmp());
    }

    qvtest::TempFolder root_{"qv-staging"};
    qvtest::TempFolder destination_{"qv-staging-out"};
};

TEST_F(Staging, DownloadsArePrivateAndGoWithTheirRequest) {
    struct Case {
        const char* path;
        bool inflateWhileArriving;
        bool cancel;
    };
    // The stalled ones send part of their body and wait, so that their files can be seen;
    // they end by a cancel.
    const Case cases[] = {
        {"/r?size=300000", false, false},
        {"/r?size=300000&gzip=1", true, false},
        {"/r?size=300000&stallbody=100000", false, true},
        {"/r?size=300000&gzip=1&stallbody=200", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto req = request(c.path);
        const std::string destination = destination_.path() + "/download";
        req->setDownloadDestinationPath(destination);
        req->setShouldWaitToInflateCompressedResponses(!c.inflateWhileArriving);
        std::string staged;
        std::string inflated;
        req->setBytesReceivedBlock([&](long long, unsigned long long) {
            staged = req->temporaryFileDownloadPath();
            inflated = req->temporaryUncompressedDataDownloadPath();
            if (!staged.empty()) {
                expectPrivate(staged);
            }
            if (!inflated.empty()) {
                expectPrivate(inflated);
            }
        });
        if (!c.cancel) {
            ASSERT_TRUE(run(req));
            EXPECT_FALSE(req->error());
            EXPECT_EQ(fs::file_size(destination), 300000U);
        } else {
            req->setDelegate(&recorder_);
            req->startAsynchronous();
            ASSERT_TRUE(pumpUntil([&] { return fs::exists(staged); }));
            ASSERT_TRUE(!c.inflateWhileArriving || fs::exists(inflated));
            req->cancel();
            ASSERT_TRUE(pumpUntil([&] { return req->isFinished(); }));
            EXPECT_EQ(req->error()->code, kWRRequestCancelledErrorType);
        }
        if (c.cancel) {
            // Seen while the body waited half-way.
            EXPECT_FALSE(staged.empty());
            EXPECT_EQ(!inflated.empty(), c.inflateWhileArriving);
        }
        // The folder goes as the request finishes, just after its report.
        EXPECT_TRUE(pumpUntil([&] { return leftovers().empty(); })) << leftovers().front();
    }
}

TEST_F(Staging, RequestBodiesArePrivateAndGoWithTheirRequest) {
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        auto req = request("/echo");
        req->setShouldStreamPostDataFromDisk(true);
        req->setShouldCompressRequestBody(compress);
        const std::string body = "a body from disk";
        req->appendPostData(
            std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
        req->buildPostBody();
        expectPrivate(req->postBodyFilePath());
        if (compress) {
            expectPrivate(req->compressedPostBodyFilePath());
        }
        ASSERT_TRUE(run(req));
        EXPECT_FALSE(req->error());
        if (!compress) {
            EXPECT_TRUE(text(req->responseData()).ends_with("\r\n\r\n" + body));
        }
        EXPECT_TRUE(pumpUntil([&] { return leftovers().empty(); })) << leftovers().front();
    }

    // A request dropped before it ever ran takes its body along.
    auto dropped = request("/echo");
    dropped->setShouldStreamPostDataFromDisk(true);
    dropped->appendPostData(std::span(reinterpret_cast<const std::uint8_t*>("x"), 1));
    expectPrivate(dropped->postBodyFilePath());
    dropped.reset();
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

} // namespace
} // namespace webrequeststest
