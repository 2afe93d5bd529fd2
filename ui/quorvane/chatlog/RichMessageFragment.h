#pragma once

#include "ui/quorvane/chatlog/RichMessageFrame.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace chatlog {

// The HTML part of a rich message's payload (a JPEG followed by HTML): what follows the
// picture's `imageLength` bytes, or the whole payload when the picture takes all of it (no
// end-of-image marker was found).
[[nodiscard]] QByteArray richMessageHTMLPart(const QByteArray& payload, std::size_t imageLength);

// The largest HTML part that the log shows; a larger one is not decoded and its row says that
// the message is too large to show. A message may be many megabytes, and the engine lays out
// every byte of what it is given.
inline constexpr std::size_t kMaxRichFragmentBytes = 256 * 1024;

// The fragment as it may go into the log: its UTF-8 text (empty when it is not valid UTF-8)
// with every form start and end tag taken out (withoutForms). None when the HTML part is
// larger than kMaxRichFragmentBytes.
[[nodiscard]] std::optional<QString> richMessageFragment(const QByteArray& htmlPart);

// The text with every form start and end tag taken out, whatever their case, attributes or
// nesting, so that nothing in the log can be submitted. Taking a tag out can join the halves
// around it into a new one ("<fo<form>rm>"); those go too, in the same single pass over the
// text, so that the result holds no form tag and the time grows with the length alone.
[[nodiscard]] QString withoutForms(const QString& html);

// The HTML part cleaned for the log (cleanRichFragment): its frame's content and its text,
// both from the one cleaned tree. No rich-text reader of Qt's ever sees the part: they load
// local files named in it and take time without bound. None when the part is larger than the
// log shows. Bounded in memory and processor time whatever the part holds; runs on any thread.
[[nodiscard]] std::optional<RichFrameContent> cleanRichMessage(const QByteArray& htmlPart);

// Runs work away from the main thread, then done on the main thread.
using RichMessageWorkRunner =
    std::function<void(std::function<void()> work, std::function<void()> done)>;

// cleanRichMessage through the runner: returns at once, and done gets the content on the main
// thread (the part is copied first: the caller's bytes may go).
void cleanAsync(const QByteArray& htmlPart, const RichMessageWorkRunner& run,
                std::function<void(std::optional<RichFrameContent>)> done);

} // namespace chatlog
