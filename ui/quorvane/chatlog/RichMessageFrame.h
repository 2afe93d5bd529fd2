#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace chatlog {

// A rich message is shown in a frame of its own that runs no script: its markup is cleaned in
// C++ before any engine sees it (support/html/PeerMarkup.h: an allow-list within depth,
// element and size bounds), and shown in a sandboxed frame (nothing allowed: no script, same
// origin, forms, pop-ups or navigation) whose document is held in memory under a content
// policy with no script at all, and pictures and styles only from data addresses, the bundle
// and the service's hosts. The log learns the frame's height by measuring the same document
// on a page of its own (RichFrameMeasurer.h); nothing of the frame reaches the log.

// A message's markup as the frame shows it: the body's content and the style rules, cleaned,
// with marks where the name, time and badges go.
struct RichFrameContent {
    QString body;
    QString styleSheet;
    // The text it shows, plain, from the same cleaned tree: for previews, copies, search and
    // a log that shows rich messages as text.
    QString text;
};

// The fragment cleaned for its frame; its first elements of class "nickname", "timestamp"
// and "flags" get the marks that richFrameDocument fills.
[[nodiscard]] RichFrameContent cleanRichFragment(const QString& fragment);

// The document of a rich message's frame: the content policy, our style sheet, the cleaned
// style rules and body, with the name, time and badges (ours, escaped) in their places.
[[nodiscard]] QByteArray richFrameDocument(const RichFrameContent& content,
                                           const QString& nicknameHTML,
                                           const QString& timestampHTML, const QString& flagsHTML);

// The content policy of the frame: no script; inline styles and our style sheet; pictures
// from data addresses, the bundle and the service's web and media hosts; nothing else.
[[nodiscard]] QString richFrameContentPolicy();

// The sandbox of the frame: nothing allowed.
inline constexpr char kRichFrameSandbox[] = "";

// The width at which frames are laid out and measured, in CSS pixels.
inline constexpr int kRichFrameWidth = 400;

// The MIME type of the frames' documents in memory.
inline constexpr char kRichFrameMimeType[] = "text/html";

// Whether the address names a frame document that the log holds now: the only documents the
// log's frames may load.
[[nodiscard]] bool isRichFrameDocument(const QUrl& url);

} // namespace chatlog
