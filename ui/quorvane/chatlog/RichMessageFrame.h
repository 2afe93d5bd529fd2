#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace chatlog {

// A rich message is shown in a frame of its own that runs none of the peer's script: its markup
// is cleaned in C++ before any engine sees it (support/html/PeerMarkup.h: an allow-list within
// depth, element and size bounds), and shown in a sandboxed frame (no same origin, forms,
// pop-ups or navigation of the log) whose document is held in memory under a content policy
// that lets only the program's own measuring script run (by its hash), and takes pictures and
// styles only from data addresses, the bundle and the service's hosts. That script, first in
// the document and so before any of the peer's markup exists, tells the log the document's
// height whenever it changes (at the width the frame is shown at) and which link the user
// clicked; the log hears nothing else from the frame.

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

// Which of the name, time and badges the cleaned fragment has places for: those it has not
// are shown by the bubble around the frame.
struct RichFrameFields {
    bool nickname = false;
    bool timestamp = false;
    bool flags = false;
    friend bool operator==(const RichFrameFields&, const RichFrameFields&) = default;
};
[[nodiscard]] RichFrameFields richFrameFields(const RichFrameContent& content);

// The content policy of the frame: no script but the measuring one; inline styles and our
// style sheet; pictures from data addresses, the bundle and the service's web and media hosts;
// nothing else.
[[nodiscard]] QString richFrameContentPolicy();

// The program's measuring script of the frame's document, and its hash as the policy names it.
[[nodiscard]] const QString& richFrameMeasuringScript();
[[nodiscard]] const QString& richFrameMeasuringScriptHash();

// The sandbox of the frame: scripts, for the measuring one that the policy alone lets run;
// no same origin, forms, pop-ups, modal dialogs or navigation of the log.
inline constexpr char kRichFrameSandbox[] = "allow-scripts";

// The MIME type of the frames' documents in memory.
inline constexpr char kRichFrameMimeType[] = "text/html";

// Whether the address names a frame document that the log holds now: the only documents the
// log's frames may load.
[[nodiscard]] bool isRichFrameDocument(const QUrl& url);

} // namespace chatlog
