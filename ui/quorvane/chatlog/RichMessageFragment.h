#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace chatlog {

// The HTML part of a rich message's payload (a JPEG followed by HTML): what follows the
// picture's `imageLength` bytes, or the whole payload when the picture takes all of it (no
// end-of-image marker was found).
[[nodiscard]] QByteArray richMessageHTMLPart(const QByteArray& payload, std::size_t imageLength);

// The fragment as it may go into the log: its UTF-8 text (empty when it is not valid UTF-8)
// with every form start and end tag taken out, whatever their case or attributes, so that
// nothing in the log can be submitted. Taking a tag out can join two halves into a new one
// ("<fo<form>rm>"), so it is repeated until none is left.
[[nodiscard]] QString richMessageFragment(const QByteArray& htmlPart);

// Only the form tags taken out (as above).
[[nodiscard]] QString withoutForms(QString html);

} // namespace chatlog
