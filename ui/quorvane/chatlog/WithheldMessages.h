#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

namespace chatlog {

// What a row or a pack entry shows in place of content that is held back.
inline constexpr char kWithheldSentence[] =
    "This message was not shown because it took too much memory or time.";
inline constexpr char kWithheldEntrySentence[] =
    "This entry was not shown because it took too much memory or time.";

// The content from other people (rich messages, pack entries) whose scripts took a renderer
// past its memory or time and was ended: it is shown as a sentence from then on and never run
// again, after the chat is opened again and after the program restarts. A piece of content is
// known by a digest of its kind and bytes, so that the same content is held back whoever
// sends it and wherever it is stored. The keys live in a file of their own, one line each,
// appended and synced; a line that a power cut left short is skipped when the file is read.
// Main thread only.
class WithheldMessages final {
public:
    // Keys are read from the file at `path`; an empty path keeps them for this run only.
    explicit WithheldMessages(QString path);

    // The key of a piece of content: the SHA-256 of its kind and bytes, in hex.
    [[nodiscard]] static QByteArray keyOf(QByteArrayView kind, QByteArrayView content);

    [[nodiscard]] bool contains(const QByteArray& key) const { return keys_.contains(key); }
    // Holds the key back from now on; false when the file could not take it (it is held for
    // this run all the same).
    bool add(const QByteArray& key);

    [[nodiscard]] const QString& path() const { return path_; }

private:
    QString path_;
    QSet<QByteArray> keys_;
};

} // namespace chatlog
