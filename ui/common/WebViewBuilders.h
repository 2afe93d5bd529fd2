#pragma once

#include "ui/common/DomNode.h"

#include <QString>

namespace ui::WebViewBuilders {

// The elements with which the detail pages build their pages; each returns a new element
// that the caller inserts.

// "h2" holding the text.
[[nodiscard]] DomNode headerWithText(const QString& text);
// "div" of class "row": a "label" holding the caption and a "span" of class "fieldText"
// holding the text (both as text, never as markup).
[[nodiscard]] DomNode rowWithText(const QString& text, const QString& caption);
// "div" of class "row" holding a "p" of class "normalText" whose content is the markup, which
// must be our own.
[[nodiscard]] DomNode rowWithHTML(const QString& trustedMarkup);
// The address of a static map of 320 x 140 pixels at zoom 11 with one marker at the place.
[[nodiscard]] QString staticMapURL(float latitude, float longitude);
// Appends to the document's first "form" a "fieldset" holding a "div" that shows the static
// map, 160 pixels high; nothing when the document has no form.
void addMapWithLatitude(DomNode& document, float latitude, float longitude);

} // namespace ui::WebViewBuilders
