#pragma once

#include "support/webrequests/WRHTTPRequest.h"

#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace webrequests {

// An HTTP request that posts form fields and files: an "application/x-www-form-urlencoded"
// body of key=value pairs, or a "multipart/form-data" body of text fields and file parts.
// Everything else (sending, streaming from disk, callbacks) is the base request's.
class WRFormDataRequest final : public WRHTTPRequest {
public:
    enum PostFormat : int { kWRMultipartFormDataPostFormat = 0, kWRURLEncodedPostFormat = 1 };

    struct Field {
        std::string key;
        std::string value;
        friend bool operator==(const Field&, const Field&) = default;
    };
    struct File {
        std::string key;
        std::string fileName;
        std::string contentType;
        // A path whose file is sent, or the bytes themselves.
        std::variant<std::string, Bytes> data;
        friend bool operator==(const File&, const File&) = default;
    };

    // A POST request with a URL-encoded body in UTF-8 unless told otherwise.
    [[nodiscard]] static std::shared_ptr<WRFormDataRequest> requestWithURL(const QUrl& url);

    // A field; several may share a key. A missing key adds nothing.
    void addPostValue(std::string_view value, const std::optional<std::string>& key);
    // Numbers are sent as their decimal text.
    template <class Number>
    requires std::is_arithmetic_v<Number>
    void addPostValue(Number value, const std::optional<std::string>& key) {
        addPostValue(decimal(value), key);
    }
    // Replaces every field of the key.
    void setPostValue(std::string_view value, const std::optional<std::string>& key);
    template <class Number>
    requires std::is_arithmetic_v<Number>
    void setPostValue(Number value, const std::optional<std::string>& key) {
        setPostValue(decimal(value), key);
    }

    // A file part read from a path; a missing file (or a folder) fails the request at once
    // with code 6, and the part is still added. Missing names become the path's last
    // component, missing types the type of its extension.
    void addFile(const std::string& path, const std::string& key);
    void addFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    // A file part of bytes; a missing name becomes "file", a missing type
    // "application/octet-stream".
    void addData(Bytes data, const std::string& key);
    void addData(Bytes data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    // The same after removing every file part of the key.
    void setFile(const std::string& path, const std::string& key);
    void setFile(const std::string& path, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);
    void setData(Bytes data, const std::string& key);
    void setData(Bytes data, const std::optional<std::string>& fileName,
                 const std::optional<std::string>& contentType, const std::string& key);

    void buildPostBody() override;
    void buildURLEncodedPostBody();
    void buildMultipartFormDataPostBody();
    // The text in the request's encoding, appended to the body.
    void appendPostString(std::string_view text);
    // Every byte of the text in the request's encoding escaped as "%XX" but letters, digits,
    // "-", "." and "_"; "" when the text cannot be encoded.
    [[nodiscard]] std::string encodeURL(std::string_view text) const;

    [[nodiscard]] std::optional<std::vector<Field>> postData() const;
    [[nodiscard]] std::optional<std::vector<File>> fileData() const;
    [[nodiscard]] int postFormat() const;
    void setPostFormat(int format);
    [[nodiscard]] WRStringEncoding stringEncoding() const;
    void setStringEncoding(const WRStringEncoding& encoding);

    // Where multipart boundaries get their unique text (a new upper-case UUID by default).
    void setBoundaryUniqueText(std::function<std::string()> source);

protected:
    explicit WRFormDataRequest(const QUrl& url);
    void copySettingsInto(WRHTTPRequest& copy) const override;
    [[nodiscard]] std::shared_ptr<WRHTTPRequest> makeEmptyCopy() const override;

private:
    template <class Number>
    static std::string decimal(Number value) {
        char buffer[64] = {};
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    [[nodiscard]] std::string charsetName() const;

    std::optional<std::vector<Field>> postData_;
    std::optional<std::vector<File>> fileData_;
    int postFormat_ = kWRURLEncodedPostFormat;
    WRStringEncoding stringEncoding_ = kWRUTF8Encoding;
    std::function<std::string()> boundaryUniqueText_;
};

} // namespace webrequests
