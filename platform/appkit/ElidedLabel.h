#pragma once

#include <QLabel>
#include <QString>

namespace platform::appkit {

// A label of plain text that cuts what does not fit with an ellipsis at the end, and shows
// the whole text as its tool tip when it had to cut. One line unless told otherwise: more
// lines wrap at word boundaries, and the last one shown ends in the ellipsis.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // The text; its last `keptEnd` characters always show whole, the rest is cut before them
    // (a name before the state it is in, for example).
    void setFullText(const QString& text, qsizetype keptEnd = 0);
    [[nodiscard]] const QString& fullText() const { return fullText_; }

    // At most this many lines (1 by default); the label is as high as they are.
    void setMaximumLines(int lines);
    // Whether the label gives itself the whole text as tool tip when it cuts (by default);
    // off for a label whose parent's tool tip says more.
    void setToolTipWhenCut(bool shown);

    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    // The text cut to the lines that fit the width.
    [[nodiscard]] QString elidedLines(const QString& text) const;

    QString fullText_;
    qsizetype keptEnd_ = 0;
    int maximumLines_ = 1;
    bool toolTipWhenCut_ = true;
};

} // namespace platform::appkit
