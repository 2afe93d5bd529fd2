// Form posts built byte for byte: URL-encoded fields, multipart fields and files with a fixed
// boundary, escaping, and the failures of missing files.

#include "support/webrequests/WRFormDataRequest.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace webrequests;

// No test starts a request to this address. They fill a request, let it build its body, and
// compare the bytes and the headers that building sets.
const QUrl kApi("http://www.example.com/c/api.php");

// An absent body reads as "(none)", so it cannot be mistaken for an empty one.
std::string text(const std::optional<Bytes>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(none)");
}

// The body as built: in memory, or in the file it was streamed into.
std::string builtBody(WRFormDataRequest& request) {
    // Building comes first: it picks the format, fills the body or its file, and sets the
    // Content-Type and Content-Length that tests read afterwards. A path that is not empty tells
    // that the body went to a file.
    request.buildPostBody();
    if (!request.postBodyFilePath().empty()) {
        std::ifstream in(request.postBodyFilePath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    return text(request.postBody());
}

std::shared_ptr<WRFormDataRequest> fixedBoundary() {
    auto request = WRFormDataRequest::requestWithURL(kApi);
    // The unique part of the boundary comes from this function. With a constant "B" the boundary
    // is 0xKhTmLbOuNdArY-B, and whole bodies can be compared.
    request->setBoundaryUniqueText([] { return std::string("B"); });
    return request;
}

TEST(FormData, OneFieldMakesOnePairAndTheCharsetEndsTheContentType) {
    auto request = WRFormDataRequest::requestWithURL(kApi);
    // The value comes first and the key second, the reverse of how the pair is written.
    request->addPostValue("quorvane.locale.listlanguages", std::string("action"));
    EXPECT_EQ(builtBody(*request), "action=quorvane.locale.listlanguages");
    EXPECT_EQ(request->requestMethod(), "POST");
    EXPECT_EQ(request->requestHeaders().value("Content-Type"),
              "application/x-www-form-urlencoded; charset=utf-8");
    // Counted over the encoded body: 7 for "action=" and 29 for the value.
    EXPECT_EQ(request->requestHeaders().value("Content-Length"), "36");
    EXPECT_FALSE(request->shouldAttemptPersistentConnection());
}

TEST(FormData, FieldsJoinWithAmpersandsAndEscapeEverythingReserved) {
    auto request = WRFormDataRequest::requestWithURL(kApi);
    request->addPostValue("x & y", std::string("a b"));
    request->addPostValue(5, std::string("product_type_id"));
    // Here the key is missing, not the value, and the whole field is dropped without leaving a
    // stray ampersand.
    request->addPostValue("ignored", std::nullopt);
    EXPECT_EQ(builtBody(*request), "a%20b=x%20%26%20y&product_type_id=5");
    // Letters, digits, hyphen, dot and underscore pass unchanged, as the check below shows. The
    // rest is escaped byte by byte, the tilde included, and a space becomes %20, not a plus sign.
    EXPECT_EQ(request->encodeURL(":/?#[]@!$&'()*+,;=\"<>%{}|\\^~`"),
              "%3A%2F%3F%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D%22%3C%3E%25%7B%7D%7C%5C%5E%"
              "7E%60");
    EXPECT_EQ(request->encodeURL("safe-._AZaz09 \xc3\xa9"), "safe-._AZaz09%20%C3%A9");
}

TEST(FormData, SetPostValueLeavesOneFieldAtTheEnd) {
    auto request = WRFormDataRequest::requestWithURL(kApi);
    request->addPostValue("1", std::string("k"));
    request->addPostValue("x", std::string("other"));
    request->addPostValue("2", std::string("k"));
    // Both earlier "k" fields go and the new one is appended, so k=1, other=x, k=2 becomes
    // other=x, k=3.
    request->setPostValue("3", std::string("k"));
    ASSERT_EQ(request->postData()->size(), 2U);
    EXPECT_EQ(builtBody(*request), "other=x&k=3");
}

TEST(FormData, MultipartWithOneFieldEndsRightAfterTheValue) {
    auto request = fixedBoundary();
    // Set by hand, because a request with plain fields alone would be URL-encoded.
    request->setPostFormat(WRFormDataRequest::kWRMultipartFormDataPostFormat);
    request->addPostValue("v", std::string("k"));
    // The line break after the value belongs to the boundary that follows, not to the value. No
    // further blank line may come before the closing boundary.
    EXPECT_EQ(builtBody(*request), "--0xKhTmLbOuNdArY-B\r\n"
                                   "Content-Disposition: form-data; name=\"k\"\r\n\r\n"
                                   "v\r\n--0xKhTmLbOuNdArY-B--\r\n");
    EXPECT_EQ(request->requestHeaders().value("Content-Type"),
              "multipart/form-data; charset=utf-8; boundary=0xKhTmLbOuNdArY-B");
}

TEST(FormData, AFileTurnsTheBodyIntoMultipartStreamedFromDisk) {
    qvtest::TempFolder folder;
    const std::string path = folder.path() + "/notes.txt";
    // The temporary stream closes with this statement, so the text is on disk before addFile looks
    // at the path. The folder must live until the body has been built.
    std::ofstream(path) << "file text";
    auto request = fixedBoundary();
    request->addPostValue("1", std::string("a"));
    request->addPostValue("2", std::string("b"));
    request->addFile(path, "upload");
    // Data without a name or type of its own is sent as "file" with application/octet-stream. The
    // NUL byte shows that the content is not handled as a C string, which is why the expected text
    // below gives its length.
    request->addData(Bytes{'\x00', 'Z'}, "raw");
    EXPECT_EQ(builtBody(*request),
              std::string("--0xKhTmLbOuNdArY-B\r\n"
                          "Content-Disposition: form-data; name=\"a\"\r\n\r\n1"
                          "\r\n--0xKhTmLbOuNdArY-B\r\n"
                          "Content-Disposition: form-data; name=\"b\"\r\n\r\n2"
                          "\r\n--0xKhTmLbOuNdArY-B\r\n"
                          "Content-Disposition: form-data; name=\"upload\"; "
                          "filename=\"notes.txt\"\r\n"
                          "Content-Type: text/plain\r\n\r\nfile text"
                          "\r\n--0xKhTmLbOuNdArY-B\r\n"
                          "Content-Disposition: form-data; name=\"raw\"; filename=\"file\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n") +
                  std::string("\0Z", 2) + "\r\n--0xKhTmLbOuNdArY-B--\r\n");
    // The test never set a format; adding a file or data switched it to multipart.
    EXPECT_EQ(request->postFormat(), WRFormDataRequest::kWRMultipartFormDataPostFormat);
    EXPECT_TRUE(request->shouldStreamPostDataFromDisk());
    EXPECT_TRUE(request->didCreateTemporaryPostDataFile());
}

TEST(FormData, QuotesAndLineBreaksCannotLeaveTheirHeader) {
    auto request = fixedBoundary();
    // The arguments are the data, the file name, the content type and the key. In both names a
    // quote becomes %22 and a line break %0D%0A; in the type the line breaks are dropped. Left as
    // they are, they would end the header early and start a new one inside the part.
    request->addData(Bytes{'x'}, std::string("evil\".txt\r\nX-Injected: 1"),
                     std::string("text/plain\r\nX-Other: 2"), "na\"me");
    const std::string body = builtBody(*request);
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"na%22me\"; "
                        "filename=\"evil%22.txt%0D%0AX-Injected: 1\"\r\n"
                        "Content-Type: text/plainX-Other: 2\r\n\r\nx"),
              std::string::npos)
        << body;
}

TEST(FormData, AMissingFileFailsAtOnceWithCodeSix) {
    auto request = WRFormDataRequest::requestWithURL(kApi);
    request->addFile("/no/such/file.png", "picture");
    // The error is there before any body is built, so a caller can check right after addFile. The
    // entry is still listed, named after the last part of its path.
    ASSERT_TRUE(request->error());
    EXPECT_EQ(request->error()->code, kWRInternalErrorWhileBuildingRequestType);
    EXPECT_EQ(request->error()->description, "No file exists at /no/such/file.png");
    ASSERT_EQ(request->fileData()->size(), 1U);
    EXPECT_EQ(request->fileData()->front().fileName, "file.png");

    qvtest::TempFolder folder;
    // A new request, so the error of the first cannot satisfy this check. The path exists this
    // time, but it is a folder and not a file.
    auto folderInstead = WRFormDataRequest::requestWithURL(kApi);
    folderInstead->addFile(folder.path(), "picture");
    EXPECT_TRUE(folderInstead->error());
}

TEST(FormData, WithoutFieldsTheBaseBodyIsSent) {
    auto empty = WRFormDataRequest::requestWithURL(kApi);
    EXPECT_EQ(builtBody(*empty), "(none)");
    EXPECT_EQ(empty->postLength(), 0U);

    auto raw = WRFormDataRequest::requestWithURL(kApi);
    const std::string payload = "{\"raw\":true}";
    // Without fields or files the appended bytes go out as they are, with no percent escapes.
    raw->appendPostData(
        std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
    EXPECT_EQ(builtBody(*raw), payload);
}

TEST(FormData, ACopyPostsTheSameFields) {
    auto request = fixedBoundary();
    request->addPostValue("1", std::string("a"));
    request->addData(Bytes{'d'}, "f");
    request->setStringEncoding("ISO-8859-1");
    const std::shared_ptr<WRHTTPRequest> copy = request->copy();
    // copy() returns the base type. The cast proves that the copy is still a form request, and the
    // assertion stops the test before a null pointer is used.
    auto* form = dynamic_cast<WRFormDataRequest*>(copy.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->postData(), request->postData());
    EXPECT_EQ(form->fileData(), request->fileData());
    EXPECT_EQ(form->stringEncoding(), "ISO-8859-1");
    // The bodies can be equal only if the function for the boundary was copied as well. Building
    // must also come before the next check, since it sets the Content-Type.
    EXPECT_EQ(builtBody(*form), builtBody(*request));
    EXPECT_EQ(form->requestHeaders().value("Content-Type"),
              "multipart/form-data; charset=iso-8859-1; boundary=0xKhTmLbOuNdArY-B");
}

TEST(FormData, ValuesAreWrittenInTheRequestsEncoding) {
    auto request = WRFormDataRequest::requestWithURL(kApi);
    request->setStringEncoding("ISO-8859-1");
    // The text is given in UTF-8 and converted before it is escaped: C3 A9 becomes the single byte
    // E9 and so %E9, not %C3%A9.
    request->addPostValue("caf\xc3\xa9", std::string("w"));
    EXPECT_EQ(builtBody(*request), "w=caf%E9");
}

} // namespace
