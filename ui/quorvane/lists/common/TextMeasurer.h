#pragma once

#include <QFont>
#include <QString>

namespace lists {

// Measures the width of one line of text in a font. Layouts whose rules are exact take one,
// so that tests can give them widths of their own choosing.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Width in points of the text on one line; 0 for the empty text.
    [[nodiscard]] virtual double widthOfText(const QString& text, const QFont& font) const = 0;

protected:
    TextMeasurer() = default;
    TextMeasurer(const TextMeasurer&) = default;
    TextMeasurer& operator=(const TextMeasurer&) = default;
};

// The font's own metrics (needs a GUI application object).
class FontTextMeasurer final : public TextMeasurer {
public:
    [[nodiscard]] double widthOfText(const QString& text, const QFont& font) const override;

    // One measurer for everybody who has none of their own.
    [[nodiscard]] static const FontTextMeasurer& shared();
};

} // namespace lists
