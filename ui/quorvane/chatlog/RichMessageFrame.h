#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace chatlog {

// A rich message is shown in a frame of its own: a sandboxed frame (scripts, nothing else: no
// same origin, forms, pop-ups or navigation of the log) whose document is held in memory and
// whose content policy lets it load no more than the service's pictures. Its scripts run, but
// they reach neither the log's rows, nor the bridge, nor the network.

// The fragment as a script string literal that no text inside it can end early ("</script>",
// "<!--" and the line separators are all escaped). Made once per message.
[[nodiscard]] QString richFrameLiteral(const QString& text);

// The document of a rich message's frame: the content policy, our style sheet, and a script
// that puts the fragment (`fragmentLiteral`, from richFrameLiteral) into the body, drops any
// form element, fills the fragment's first elements of class "nickname", "timestamp" and
// "flags" with the given markup (ours, escaped), then runs the fragment's scripts in
// document order and tells the log the document's height.
[[nodiscard]] QByteArray richFrameDocument(const QString& fragmentLiteral,
                                           const QString& nicknameHTML,
                                           const QString& timestampHTML, const QString& flagsHTML);

// The content policy of the frame: inline scripts and styles, our style sheet, and pictures
// from data addresses and the service's web and media hosts, nothing else.
[[nodiscard]] QString richFrameContentPolicy();

// The MIME type of the frames' documents in memory.
inline constexpr char kRichFrameMimeType[] = "text/html";

// Whether the address names a frame document that the log holds now: the only documents the
// log's frames may load.
[[nodiscard]] bool isRichFrameDocument(const QUrl& url);

} // namespace chatlog
