// Building a request: its body (in memory or in a file, optionally gzip-compressed), its
// header fields and the stream its body is sent from.

#include "support/webrequests/WRHTTPRequest.h"

#include "support/webrequests/WRCookieStore.h"

#include <cerrno>
#include <sys/stat.h>

namespace webrequests {
namespace {

// Bodies are copied from files in pieces of this size.
constexpr std::size_t kFileCopyChunk = 262144;

// An empty path counts as missing. Anything else stat can reach counts as existing, a directory
// included.
bool fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

} // namespace

void WRHTTPRequest::addRequestHeader(const std::string& name, const std::string& value) {
    const std::lock_guard lock(cancelledLock_);
    requestHeaders_.set(name, value);
}

void WRHTTPRequest::closePostBodyWriteStream() {
    if (postBodyWriteStream_ != nullptr) {
        std::fclose(postBodyWriteStream_);
        postBodyWriteStream_ = nullptr;
    }
}

// The folder is created on the first call and reused afterwards. Callers such as setupPostBody
// already hold cancelledLock_, so that lock has to stay recursive.
std::string WRHTTPRequest::stagedFilePath() {
    const std::lock_guard lock(cancelledLock_);
    if (!staging_) {
        staging_ = std::make_shared<WRStagingFolder>();
    }
    return staging_->newFilePath();
}

bool WRHTTPRequest::ownsStagedFile(const std::string& path) const {
    // A copy of the request shares the folder and may write to the same path.
    return staging_ && staging_.use_count() == 1 && staging_->holds(path);
}

// Gives up this request's hold on the folder, but only when none of its four file paths lies
// inside it. A single path still in the folder keeps the hold. The folder is shared, so other
// holders are not affected by the reset.
void WRHTTPRequest::releaseStagingFolder() {
    const std::lock_guard lock(cancelledLock_);
    if (!staging_) {
        return;
    }
    for (const std::string* path :
         {&postBodyFilePath_, &compressedPostBodyFilePath_, &temporaryFileDownloadPath_,
          &temporaryUncompressedDataDownloadPath_}) {
        if (staging_->holds(*path)) {
            return;
        }
    }
    staging_.reset();
}

// Makes the destination for body bytes ready and can be called repeatedly: a path, stream or
// buffer that exists is left alone.
void WRHTTPRequest::setupPostBody() {
    const std::lock_guard lock(cancelledLock_);
    if (shouldStreamPostDataFromDisk_) {
        if (postBodyFilePath_.empty()) {
            // Reached only when no path was given. The flag records that the file was made here
            // and is not the caller's.
            postBodyFilePath_ = stagedFilePath();
            didCreateTemporaryPostDataFile_ = true;
        }
        if (postBodyWriteStream_ == nullptr) {
            postBodyWriteStream_ = WRStagingFolder::openPrivateFile(postBodyFilePath_, false);
        }
    } else if (!postBody_) {
        // An empty buffer replaces "no body", because appendPostData dereferences postBody_
        // without checking it.
        postBody_ = Bytes();
    }
}

void WRHTTPRequest::appendPostData(std::span<const std::uint8_t> data) {
    const std::lock_guard lock(cancelledLock_);
    // Runs before the check for empty data, so appending nothing still creates the buffer or opens
    // the file.
    setupPostBody();
    if (data.empty()) {
        return;
    }
    if (shouldStreamPostDataFromDisk_) {
        if (postBodyWriteStream_ != nullptr) {
            std::fwrite(data.data(), 1, data.size(), postBodyWriteStream_);
        }
    } else {
        postBody_->insert(postBody_->end(), data.begin(), data.end());
    }
}

// Copies the file through appendPostData, so the bytes land in memory or on disk by the same rule
// as other data. A source that can't be opened adds nothing and reports no error.
void WRHTTPRequest::appendPostDataFromFile(const std::string& path) {
    const std::lock_guard lock(cancelledLock_);
    setupPostBody();
    std::FILE* source = std::fopen(path.c_str(), "rb");
    if (source == nullptr) {
        return;
    }
    Bytes chunk(kFileCopyChunk);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), source);
        if (got == 0) {
            break;
        }
        // Passes on the count actually read, not the buffer size. A file of 600000 bytes arrives
        // as 262144, 262144 and 75712.
        appendPostData(std::span(chunk.data(), got));
    }
    std::fclose(source);
}

// Settles what will be sent and how long it is, once per request. A body file takes precedence
// over a body in memory. The failure paths return before haveBuiltPostBody_ is set, so the body
// then doesn't count as built.
void WRHTTPRequest::buildPostBody() {
    const std::lock_guard lock(cancelledLock_);
    if (haveBuiltPostBody_) {
        return;
    }
    if (!postBodyFilePath_.empty()) {
        // Closing flushes the bytes still buffered by stdio. Without it the compressor and stat
        // below could see a file that is too short.
        closePostBodyWriteStream();
        if (shouldCompressRequestBody_ && compressedPostBodyFilePath_.empty()) {
            compressedPostBodyFilePath_ = stagedFilePath();
            // Made private first; the compressor then empties it and keeps its mode.
            if (std::FILE* made =
                    WRStagingFolder::openPrivateFile(compressedPostBodyFilePath_, false)) {
                std::fclose(made);
            }
            WRError failure;
            if (!WRDataCompressor::compressDataFromFile(postBodyFilePath_,
                                                        compressedPostBodyFilePath_, &failure)) {
                failWithError(failure);
                return;
            }
        }
        const std::string& sent =
            shouldCompressRequestBody_ ? compressedPostBodyFilePath_ : postBodyFilePath_;
        struct stat info {};
        if (::stat(sent.c_str(), &info) != 0) {
            // Saved at once, since building the message can make calls that change errno.
            const int failure = errno;
            failWithError(WRHTTPUtilities::requestError(
                kWRFileManagementError, "Failed to get attributes for file at path '" + sent + "'",
                std::make_shared<const WRError>(posixError(failure))));
            return;
        }
        postLength_ = static_cast<unsigned long long>(info.st_size);
    } else if (postBody_ && shouldCompressRequestBody_) {
        WRError failure;
        std::optional<Bytes> compressed = WRDataCompressor::compressData(*postBody_, &failure);
        // No result counts as a failure only if there was something to compress. An empty body
        // becomes an empty compressed body with length 0.
        if (!compressed && !postBody_->empty()) {
            failWithError(failure);
            return;
        }
        compressedPostBody_ = compressed ? std::move(compressed) : Bytes();
        postLength_ = compressedPostBody_->size();
    } else {
        postLength_ = postBody_ ? postBody_->size() : 0;
    }
    if (postLength_ > 0) {
        // These methods are switched to POST once there is a body; others, such as PUT, stay. A
        // GET with a 5-byte body goes out as POST with "Content-Length: 5", while an empty body
        // leaves the method alone and sets no length here.
        if (requestMethod_ == "GET" || requestMethod_ == "DELETE" || requestMethod_ == "HEAD") {
            setRequestMethod("POST");
        }
        requestHeaders_.set("Content-Length", std::to_string(postLength_));
    }
    haveBuiltPostBody_ = true;
}

void WRHTTPRequest::buildRequestHeaders() {
    const std::lock_guard lock(cancelledLock_);
    if (haveBuiltRequestHeaders_) {
        return;
    }
    haveBuiltRequestHeaders_ = true;
    // With a main request, its fields are copied over and nothing else is added, so both requests
    // present the same headers.
    if (const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest()) {
        const WRHeaders headers = owner->requestHeaders();
        for (const auto& [name, value] : headers.fields()) {
            requestHeaders_.set(name, value);
        }
        return;
    }
    applyCookieHeader();
    // A field set by the caller wins, then userAgentString_, then the default. If none of them
    // gives a value, the field is left out.
    if (!requestHeaders_.contains("User-Agent")) {
        std::optional<std::string> agent = userAgentString_;
        if (!agent) {
            agent = WRHTTPUtilities::defaultUserAgentString();
        }
        if (agent) {
            requestHeaders_.set("User-Agent", *agent);
        }
    }
    if (allowCompressedResponse_) {
        requestHeaders_.set("Accept-Encoding", "gzip");
    }
    if (shouldCompressRequestBody_) {
        requestHeaders_.set("Content-Encoding", "gzip");
    }
    // Must come before the test, which relies on the refreshed size. With 1000 bytes already there
    // the field is "bytes=1000-": offsets start at 0, so this asks for the 1001st byte onwards.
    updatePartialDownloadSize();
    if (partialDownloadSize_ > 0) {
        requestHeaders_.set("Range", "bytes=" + std::to_string(partialDownloadSize_) + "-");
    }
}

void WRHTTPRequest::applyCookieHeader() {
    const std::lock_guard lock(cancelledLock_);
    if (useCookiePersistence_) {
        std::vector<WRCookie> stored = WRCookieStore::shared().cookiesForURL(url_);
        // Stored cookies go after those set on the request, so the request's own come first in the
        // header.
        requestCookies_.insert(requestCookies_.end(), stored.begin(), stored.end());
    }
    const std::shared_ptr<WRHTTPRequest> owner = lockedMainRequest();
    const std::vector<WRCookie> cookies = owner ? owner->requestCookies() : requestCookies_;
    // Without cookies the function leaves any "Cookie" field set earlier as it is.
    if (cookies.empty()) {
        return;
    }
    std::string header;
    for (const WRCookie& cookie : cookies) {
        // The separator goes in front of each cookie but the first: a=1 and b=2 give "a=1; b=2".
        if (!header.empty()) {
            header += "; ";
        }
        header += cookie.name + "=" + cookie.value;
    }
    requestHeaders_.set("Cookie", header);
}

// Relies on buildPostBody having set postLength_ and prepared any compressed form. A null result
// means the request is sent without a body.
std::shared_ptr<WRInputStream> WRHTTPRequest::makeBodyStream() {
    if (postLength_ == 0) {
        return nullptr; // no body announced (or a redirect dropped it)
    }
    // A body file is streamed whenever there is one: its length is what "Content-Length"
    // announced, with or without the streaming flag.
    if (!postBodyFilePath_.empty() && fileExists(postBodyFilePath_)) {
        const std::string& path =
            (!compressedPostBodyFilePath_.empty() && fileExists(compressedPostBodyFilePath_))
                ? compressedPostBodyFilePath_
                : postBodyFilePath_;
        return WRInputStream::inputStreamWithFileAtPath(path, self());
    }
    if (postBody_ && !postBody_->empty()) {
        const Bytes& data =
            shouldCompressRequestBody_ && compressedPostBody_ ? *compressedPostBody_ : *postBody_;
        // The bytes are copied into a buffer the stream shares, so later changes to the request's
        // own vectors don't reach a body being sent.
        return WRInputStream::inputStreamWithData(std::make_shared<const Bytes>(data), self());
    }
    return nullptr;
}

} // namespace webrequests
