/*
 * Keeps the marks of withheld messages in a set in memory, backed by a file that is read once, on
 * construction, and then only appended to. Reading and adding use the same test of a mark's form,
 * so whatever is appended whole is recognised at the next start. Lookups go to the set alone,
 * which is why a mark counts even when the file could not take it.
 */
#include "ui/quorvane/peercontent/WithheldMessages.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace peercontent {

namespace {

// SHA-256 gives 32 bytes, each written as two hex digits.
constexpr qsizetype kDigestLength = 64;
constexpr char kMarkPrefix[] = "m:";
constexpr qsizetype kMarkPrefixLength = 2;

bool isDigest(QByteArrayView text) {
    if (text.size() != kDigestLength) {
        return false;
    }
    for (const char c : text) {
        // Lower case only, as toHex() writes it; a digest in capitals is no mark.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool isKey(const QByteArray& line) {
    // The prefix test must come first: it guarantees the two characters that sliced() cuts off,
    // which a shorter line would not have.
    return line.startsWith(kMarkPrefix) && isDigest(QByteArrayView(line).sliced(kMarkPrefixLength));
}

void addField(QCryptographicHash& hash, QByteArrayView field) {
    // Sender "7" at time 1000 feeds "1:7" and "4:1000", while sender "71" at time 0 feeds "2:71"
    // and "1:0", so digits cannot move from one field to the next unnoticed.
    const QByteArray length = QByteArray::number(field.size()) + ':';
    hash.addData(length);
    hash.addData(field);
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        if (written < 0) {
            // A signal came before anything was written, so the same bytes are tried again. A
            // short write only moves the start forward.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace

WithheldMessages::WithheldMessages(QString path) : path_(std::move(path)) {
    if (path_.isEmpty()) {
        return;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    // A file of marks stays small: one line per message that ever ran away.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (isKey(line)) {
            keys_.insert(line);
        } else if (isDigest(line)) {
            ++contentOnlyLines_;
        }
    }
}

QByteArray WithheldMessages::keyOf(QByteArrayView kind, QByteArrayView sender,
                                   std::int64_t serverTime, QByteArrayView content) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addField(hash, kind);
    addField(hash, sender);
    addField(hash, QByteArray::number(serverTime));
    addField(hash, content);
    return QByteArray(kMarkPrefix) + hash.result().toHex();
}

bool WithheldMessages::add(const QByteArray& key) {
    if (!isKey(key) || keys_.contains(key)) {
        return isKey(key);
    }
    // Inserted before the file is touched, so that a failure further down still leaves the message
    // held back for this run.
    keys_.insert(key);
    if (path_.isEmpty()) {
        return true;
    }
    const QByteArray name = QFile::encodeName(path_);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    // A line cut short before is ended first, so that the new key stands on a line of its own.
    QByteArray line;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        char last = '\n';
        // pread needs the file open for reading too. A failed read counts as a cut line: at worst
        // this adds an empty line, which the reader skips.
        if (::pread(fd, &last, 1, info.st_size - 1) != 1 || last != '\n') {
            line += '\n';
        }
    }
    line += key;
    line += '\n';
    bool ok = writeAll(fd, line) && ::fsync(fd) == 0;
    // close() stands first so that it runs even when the write or the sync failed.
    ok = ::close(fd) == 0 && ok;
    // The size was taken before the write, so zero means the file was new or empty. The folder's
    // sync does not alter the result.
    if (ok && info.st_size == 0) {
        // A new file: its name must last the power cut too.
        const QByteArray folder = QFile::encodeName(QFileInfo(path_).absolutePath());
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return ok;
}

} // namespace peercontent
