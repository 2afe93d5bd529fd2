#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QWebEngineProfile;

namespace chatlog {

class MeasurePage;

// Measures the height of rich messages' frame documents: the frames run no script, and the
// log may not look inside them, so the same document is laid out at the frames' width on a
// page of its own that nothing shows, and the program reads its height there (from the
// program's script world, which the document's content policy does not govern). One document
// at a time, the newest asked first; a document that does not load within a few seconds, or that
// the memory scheme no longer serves, is answered with -1.
class RichFrameMeasurer final : public QObject {
public:
    using Done = std::function<void(int height)>;

    explicit RichFrameMeasurer(QWebEngineProfile* profile, QObject* parent = nullptr);
    ~RichFrameMeasurer() override;

    void measure(const QString& url, Done done);

    // The measurer shared by the chat logs of the profile, made on first use.
    [[nodiscard]] static RichFrameMeasurer& shared(QWebEngineProfile* profile);

private:
    void next();
    void onLoadFinished(bool ok);
    void finish(int height);

    MeasurePage* page_ = nullptr;
    QTimer timeout_;
    std::deque<std::pair<QString, Done>> queue_;
    std::pair<QString, Done> current_;
    bool busy_ = false;
    // Answers that come after the page moved on are not for the current document.
    quint64 generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace chatlog
