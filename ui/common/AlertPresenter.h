#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

namespace ui {

// An alert the user answers with one of its buttons. Its texts are shown as plain text.
struct Alert {
    // What the alert's picture says: most alerts inform (the application's icon); a warning or
    // a critical failure says so with its own sign.
    enum class Style { Informational, Warning, Critical };

    QString message;
    QString informativeText;
    // In order. None: one "OK" button.
    QStringList buttons;
    // The window the alert is a sheet on (modal to that window only); null for an alert of
    // the whole application.
    const void* sheetWindow = nullptr;
    Style style = Style::Informational;
    // The button that Return presses: the first unless a question that destroys something
    // makes Cancel the safe answer.
    int defaultButton = 0;
};

// The one way controllers raise alerts and sheets, so that tests can answer them. The
// answer arrives later, from the event loop, never inside present().
class AlertPresenter {
public:
    // The index of the button pressed, from 0.
    using Completion = std::function<void(int button)>;

    virtual ~AlertPresenter() = default;

    virtual void present(const Alert& alert, Completion done) = 0;

protected:
    AlertPresenter() = default;
    AlertPresenter(const AlertPresenter&) = default;
    AlertPresenter& operator=(const AlertPresenter&) = default;
};

// Keeps every alert it is given, for a test to read and answer.
class RecordingAlertPresenter final : public AlertPresenter {
public:
    void present(const Alert& alert, Completion done) override;

    // Every alert presented so far, answered or not.
    [[nodiscard]] const std::vector<Alert>& alerts() const { return alerts_; }
    [[nodiscard]] std::size_t unanswered() const { return waiting_.size(); }

    // Answers the oldest alert not answered yet with the button; false when none waits.
    bool answer(int button = 0);

private:
    std::vector<Alert> alerts_;
    std::vector<Completion> waiting_;
};

} // namespace ui
