#pragma once

#include <QLabel>
#include <QString>

namespace platform::appkit {

// A one-line label of plain text that cuts what does not fit with an ellipsis at the end,
// and shows the whole text as its tool tip when it had to cut.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    [[nodiscard]] const QString& fullText() const { return fullText_; }

    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace platform::appkit
