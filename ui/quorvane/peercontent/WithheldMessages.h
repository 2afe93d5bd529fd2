#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <cstdint>

namespace peercontent {

// What a row or a pack entry shows in place of content that is held back.
inline constexpr char kWithheldSentence[] =
    "This message was not shown because it took too much memory or time.";
inline constexpr char kWithheldEntrySentence[] =
    "This entry was not shown because it took too much memory or time.";

// The messages from other people (rich messages, pack entries) caught running away in a
// renderer: each is shown as a sentence from then on, after the chat is opened again and
// after the program restarts. A mark names one message (its kind, its sender, its server time
// and its bytes), never its content alone, so that a copy from someone else, or the same
// content sent another time, is shown as usual. The marks live in a file of their own, one
// line each, appended and synced; a line that a power cut left short is skipped when the file
// is read. Lines of an older file that named content alone are read and ignored: such a mark
// cannot tell whose message it was, and hiding every sender's copy would let anyone hide
// anyone's message; a message it named that runs away again is caught and marked anew.
// Main thread only.
class WithheldMessages final {
public:
    // Marks are read from the file at `path`; an empty path keeps them for this run only.
    explicit WithheldMessages(QString path);

    // The mark of one message: "m:" and the SHA-256, in hex, of its kind, sender, server time
    // and bytes, each field length-prefixed so that no two messages share one.
    [[nodiscard]] static QByteArray keyOf(QByteArrayView kind, QByteArrayView sender,
                                          std::int64_t serverTime, QByteArrayView content);

    [[nodiscard]] bool contains(const QByteArray& key) const { return keys_.contains(key); }
    // Holds the message back from now on; false when the key is not a mark or the file could
    // not take it (it is held for this run all the same).
    bool add(const QByteArray& key);

    [[nodiscard]] const QString& path() const { return path_; }
    // Lines of the older content-only form that the file held (ignored).
    [[nodiscard]] int contentOnlyLines() const { return contentOnlyLines_; }

private:
    QString path_;
    QSet<QByteArray> keys_;
    int contentOnlyLines_ = 0;
};

} // namespace peercontent
