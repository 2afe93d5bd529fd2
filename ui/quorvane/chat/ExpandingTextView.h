#pragma once

#include <QTextEdit>

namespace chat {

// What the composer's text field tells its window.
class ExpandingTextViewEventDelegate {
public:
    virtual ~ExpandingTextViewEventDelegate() = default;
    virtual void expandingTextViewSizeChanged() = 0;
    virtual void expandingTextViewOnEnterKey() = 0;

protected:
    ExpandingTextViewEventDelegate() = default;
    ExpandingTextViewEventDelegate(const ExpandingTextViewEventDelegate&) = default;
    ExpandingTextViewEventDelegate& operator=(const ExpandingTextViewEventDelegate&) = default;
};

// The composer's text field: plain text that grows with its content from one line to five
// (expandingTextHeight), Return hands the text to the delegate and Shift+Return starts a new
// line.
class ExpandingTextView final : public QTextEdit {
public:
    explicit ExpandingTextView(QWidget* parent = nullptr);

    void setEventsDelegate(ExpandingTextViewEventDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] ExpandingTextViewEventDelegate* eventsDelegate() const { return delegate_; }

    // Sets the height that the text needs and returns it.
    int resizeToFitText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void textDidChange();

    ExpandingTextViewEventDelegate* delegate_ = nullptr;
    int lastWidth_ = -1;
};

} // namespace chat
