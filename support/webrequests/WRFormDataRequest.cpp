/*
 * Collects form fields and file parts for a POST and turns them into a request body, either
 * URL-encoded or multipart. The add and set methods only record parts; nothing is encoded until
 * buildPostBody picks a format, writes the Content-Type header, appends the parts in order and
 * hands over to the base class. The recorded lists, format, encoding and boundary source are
 * shared state read and changed under cancelledLock(). Methods call each other while holding that
 * lock, so it has to be recursive. Parts and settings must be in place before the body is built,
 * because a built body is not built again.
 */
#include "support/webrequests/WRFormDataRequest.h"

#include <QUuid>

#include <algorithm>
#include <sys/stat.h>

namespace webrequests {
namespace {

// A name inside a quoted part header: quotes and line breaks would end the quote or the
// line, so they go in escaped, as browsers send them.
std::string quotedName(std::string_view name) {
    // For example, the name a"b goes out as a%22b, and every other byte passes through unchanged.
    std::string out;
    for (const char c : name) {
        if (c == '"') {
            out += "%22";
        } else if (c == '\r') {
            out += "%0D";
        } else if (c == '\n') {
            out += "%0A";
        } else {
            out += c;
        }
    }
    return out;
}

// A header value on one line.
std::string oneLine(std::string_view value) {
    // Line breaks are dropped, not escaped, so "text/plain\r\nX: 1" becomes "text/plainX: 1" and
    // cannot start a header line of its own.
    std::string out;
    for (const char c : value) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

// "/tmp/a.txt" gives "a.txt"; a path without a slash is returned whole, and one ending in a slash
// gives an empty name.
std::string lastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One shared empty list per part type, so the builders can bind a const reference whether or not a
// list exists, without copying or testing for null.
template <class Part>
const std::vector<Part>& none() {
    static const std::vector<Part> empty;
    return empty;
}

// True for whatever stat can reach that is not a directory. Symbolic links are followed, so a link
// counts as its target.
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

} // namespace

WRFormDataRequest::WRFormDataRequest(const QUrl& url) : WRHTTPRequest(url) {
    setRequestMethod("POST");
}

std::shared_ptr<WRFormDataRequest> WRFormDataRequest::requestWithURL(const QUrl& url) {
    return std::shared_ptr<WRFormDataRequest>(new WRFormDataRequest(url));
}

std::shared_ptr<WRHTTPRequest> WRFormDataRequest::makeEmptyCopy() const {
    return requestWithURL(url());
}

// The cast relies on the copy being of this class, which makeEmptyCopy ensures. An override that
// returns another type would break it.
void WRFormDataRequest::copySettingsInto(WRHTTPRequest& copy) const {
    WRHTTPRequest::copySettingsInto(copy);
    auto& form = static_cast<WRFormDataRequest&>(copy);
    const std::lock_guard lock(cancelledLock());
    const std::lock_guard otherLock(form.cancelledLock());
    form.postData_ = postData_;
    form.fileData_ = fileData_;
    form.postFormat_ = postFormat_;
    form.stringEncoding_ = stringEncoding_;
    form.boundaryUniqueText_ = boundaryUniqueText_;
    // The constructor has already set the copy to POST, so the method is carried over explicitly
    // to keep one that was changed later.
    form.setRequestMethod(requestMethod());
}

// Repeated keys are kept as separate fields in the order they were added. A missing key makes the
// call do nothing, while an empty key is still a key.
void WRFormDataRequest::addPostValue(std::string_view value,
                                     const std::optional<std::string>& key) {
    if (!key) {
        return;
    }
    const std::lock_guard lock(cancelledLock());
    if (!postData_) {
        postData_.emplace();
    }
    postData_->push_back(Field{*key, std::string(value)});
}

// Replaces every field with this key by a single one at the end. With a=1, b=2, a=3, setting a to
// 9 leaves b=2, a=9.
void WRFormDataRequest::setPostValue(std::string_view value,
                                     const std::optional<std::string>& key) {
    const std::lock_guard lock(cancelledLock());
    // Without a key nothing is erased, and addPostValue then ignores the call too.
    if (postData_ && key) {
        std::erase_if(*postData_, [&](const Field& field) { return field.key == *key; });
    }
    addPostValue(value, key);
}

void WRFormDataRequest::addFile(const std::string& path, const std::string& key) {
    addFile(path, std::nullopt, std::nullopt, key);
}

void WRFormDataRequest::addFile(const std::string& path, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType,
                                const std::string& key) {
    const std::lock_guard lock(cancelledLock());
    if (!isRegularFile(path)) {
        failWithError(WRHTTPUtilities::requestError(kWRInternalErrorWhileBuildingRequestType,
                                                    "No file exists at " + path));
    }
    File file;
    file.key = key;
    file.fileName = fileName ? *fileName : lastPathComponent(path);
    file.contentType =
        contentType
            ? *contentType
            : WRHTTPUtilities::mimeTypeForFileAtPath(path).value_or("application/octet-stream");
    // Only the path is kept. The contents are read when the multipart body is built, so the file
    // must still be there at that point.
    file.data = path;
    if (!fileData_) {
        fileData_.emplace();
    }
    fileData_->push_back(std::move(file));
}

void WRFormDataRequest::addData(Bytes data, const std::string& key) {
    addData(std::move(data), std::string("file"), std::nullopt, key);
}

// Unlike a part added by path, the bytes are held in memory until the body is built, and no type
// is guessed from the name.
void WRFormDataRequest::addData(Bytes data, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType,
                                const std::string& key) {
    const std::lock_guard lock(cancelledLock());
    File file;
    file.key = key;
    file.fileName = fileName.value_or("file");
    file.contentType = contentType.value_or("application/octet-stream");
    file.data = std::move(data);
    if (!fileData_) {
        fileData_.emplace();
    }
    fileData_->push_back(std::move(file));
}

void WRFormDataRequest::setFile(const std::string& path, const std::string& key) {
    setFile(path, std::nullopt, std::nullopt, key);
}

// Drops every earlier part with this key, whether it came from a path or from memory, then adds
// the new one at the end.
void WRFormDataRequest::setFile(const std::string& path, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType,
                                const std::string& key) {
    const std::lock_guard lock(cancelledLock());
    if (fileData_) {
        std::erase_if(*fileData_, [&](const File& file) { return file.key == key; });
    }
    addFile(path, fileName, contentType, key);
}

void WRFormDataRequest::setData(Bytes data, const std::string& key) {
    setData(std::move(data), std::string("file"), std::nullopt, key);
}

void WRFormDataRequest::setData(Bytes data, const std::optional<std::string>& fileName,
                                const std::optional<std::string>& contentType,
                                const std::string& key) {
    const std::lock_guard lock(cancelledLock());
    if (fileData_) {
        std::erase_if(*fileData_, [&](const File& file) { return file.key == key; });
    }
    addData(std::move(data), fileName, contentType, key);
}

// Returns a copy, so the caller can read it without the lock. No value means no field was ever
// added.
std::optional<std::vector<WRFormDataRequest::Field>> WRFormDataRequest::postData() const {
    const std::lock_guard lock(cancelledLock());
    return postData_;
}

std::optional<std::vector<WRFormDataRequest::File>> WRFormDataRequest::fileData() const {
    const std::lock_guard lock(cancelledLock());
    return fileData_;
}

int WRFormDataRequest::postFormat() const {
    const std::lock_guard lock(cancelledLock());
    return postFormat_;
}

void WRFormDataRequest::setPostFormat(int format) {
    const std::lock_guard lock(cancelledLock());
    postFormat_ = format;
}

WRStringEncoding WRFormDataRequest::stringEncoding() const {
    const std::lock_guard lock(cancelledLock());
    return stringEncoding_;
}

void WRFormDataRequest::setStringEncoding(const WRStringEncoding& encoding) {
    const std::lock_guard lock(cancelledLock());
    stringEncoding_ = encoding;
}

// The source is called once for each multipart build, with the lock held. An empty function brings
// back the random UUID.
void WRFormDataRequest::setBoundaryUniqueText(std::function<std::string()> source) {
    const std::lock_guard lock(cancelledLock());
    boundaryUniqueText_ = std::move(source);
}

// Falls back to the encoding's own text when the lookup has no name for it. It takes no lock
// itself; both builders call it while holding one.
std::string WRFormDataRequest::charsetName() const {
    return wrLowercase(WRHTTPUtilities::encodingForName(stringEncoding_).value_or(stringEncoding_));
}

// Text that cannot be expressed in the chosen encoding adds nothing to the body.
void WRFormDataRequest::appendPostString(std::string_view text) {
    const std::optional<Bytes> bytes = WRHTTPUtilities::encode(text, stringEncoding());
    if (bytes) {
        appendPostData(*bytes);
    }
}

// Works on the encoded bytes, not the characters, so the result depends on stringEncoding(). In
// UTF-8, "é" is C3 A9 and becomes %C3%A9.
std::string WRFormDataRequest::encodeURL(std::string_view text) const {
    const std::optional<Bytes> bytes = WRHTTPUtilities::encode(text, stringEncoding());
    if (!bytes) {
        return {};
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Three characters per byte is the worst case, when every byte is escaped.
    out.reserve(bytes->size() * 3);
    for (const std::uint8_t byte : *bytes) {
        // Only ASCII letters, digits, "-", "." and "_" stay as they are. A space becomes %20, and
        // "&", "=" and "+" are escaped so they cannot be taken for separators.
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_';
        if (kept) {
            out += static_cast<char>(byte);
        } else {
            out += '%';
            // The high four bits pick the first digit and the low four the second: C3 gives 12 and
            // 3, so "C3".
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

void WRFormDataRequest::buildPostBody() {
    const std::lock_guard lock(cancelledLock());
    // A second pass would append every part again.
    if (haveBuiltPostBody()) {
        return;
    }
    // With no form parts recorded, the base class handles the body alone and no form Content-Type
    // is added.
    if (!postData_ && !fileData_) {
        WRHTTPRequest::buildPostBody();
        return;
    }
    // Has to come before the builders run, since they are what append the file contents.
    if (fileData_ && !fileData_->empty()) {
        setShouldStreamPostDataFromDisk(true);
    }
    if (postFormat_ == kWRURLEncodedPostFormat) {
        buildURLEncodedPostBody();
    } else {
        buildMultipartFormDataPostBody();
    }
    // Comes last, once all the parts have been appended.
    WRHTTPRequest::buildPostBody();
}

void WRFormDataRequest::buildURLEncodedPostBody() {
    const std::lock_guard lock(cancelledLock());
    // File contents have no place in the URL-encoded form, so one file part turns the whole
    // request into multipart. The stored format changes as well, and postFormat() reports
    // multipart from then on.
    if (fileData_ && !fileData_->empty()) {
        postFormat_ = kWRMultipartFormDataPostFormat;
        buildMultipartFormDataPostBody();
        return;
    }
    addRequestHeader("Content-Type", "application/x-www-form-urlencoded; charset=" + charsetName());
    const std::vector<Field>& fields = postData_ ? *postData_ : none<Field>();
    // Fields a=1 and b="x y" give a=1&b=x%20y; the last pair gets no "&".
    for (std::size_t i = 0; i < fields.size(); ++i) {
        appendPostString(encodeURL(fields[i].key) + "=" + encodeURL(fields[i].value) +
                         (i + 1 < fields.size() ? "&" : ""));
    }
}

void WRFormDataRequest::buildMultipartFormDataPostBody() {
    const std::lock_guard lock(cancelledLock());
    const std::string unique =
        boundaryUniqueText_
            ? boundaryUniqueText_()
            : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    const std::string boundary = "0xKhTmLbOuNdArY-" + unique;
    addRequestHeader("Content-Type",
                     "multipart/form-data; charset=" + charsetName() + "; boundary=" + boundary);
    // The leading line break belongs to the separator, not to the part before it, so a part's
    // contents keep their exact bytes.
    const std::string separator = "\r\n--" + boundary + "\r\n";
    // Read in place under the lock: a copy would double the bytes of every part in memory.
    const std::vector<Field>& fields = postData_ ? *postData_ : none<Field>();
    const std::vector<File>& files = fileData_ ? *fileData_ : none<File>();

    // The opening boundary has no line break in front because nothing precedes it.
    appendPostString("--" + boundary + "\r\n");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        appendPostString("Content-Disposition: form-data; name=\"" + quotedName(fields[i].key) +
                         "\"\r\n\r\n");
        appendPostString(fields[i].value);
        // A separator goes only between parts. Two fields and one file get one after each field;
        // two fields alone get one after the first.
        if (i + 1 < fields.size() || !files.empty()) {
            appendPostString(separator);
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const File& file = files[i];
        appendPostString("Content-Disposition: form-data; name=\"" + quotedName(file.key) +
                         "\"; filename=\"" + quotedName(file.fileName) + "\"\r\n");
        appendPostString("Content-Type: " + oneLine(file.contentType) + "\r\n\r\n");
        // A string holds a path whose contents are appended from disk; otherwise the part carries
        // its bytes directly.
        if (const auto* path = std::get_if<std::string>(&file.data)) {
            appendPostDataFromFile(*path);
        } else {
            appendPostData(std::get<Bytes>(file.data));
        }
        if (i + 1 < files.size()) {
            appendPostString(separator);
        }
    }
    // The two dashes after the boundary mark the end of the body, which is why the last part gets
    // no separator.
    appendPostString("\r\n--" + boundary + "--\r\n");
}

} // namespace webrequests
