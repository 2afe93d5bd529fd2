#pragma once

#include <QObject>
#include <QString>

namespace chatlog {

class ChatLogPageClient;

// The one object the log page's script reaches, under the name "ChatLogView": the six calls
// of the log, and "Show" on a withheld message, nothing else. Every argument is checked here before
// the log hears it: row numbers must be whole positive numbers, tags short words.
class ChatLogBridge final : public QObject {
    Q_OBJECT

public:
    explicit ChatLogBridge(ChatLogPageClient& client, QObject* parent = nullptr);

    // The name the page knows the bridge by.
    static constexpr const char* kName = "ChatLogView";

public slots:
    void historyButtonClicked();
    void previewImage(double itemId, const QString& tag);
    void playVoiceMessage(double itemId, const QString& tag);
    void imageHasLoaded(double itemId, const QString& tag);
    void handleAdClick(double itemId, const QString& tag);
    void joinGroup(double itemId, double linkIndex);
    // A user's click on a withheld message's "Show".
    void showWithheldMessage(double itemId);

private:
    ChatLogPageClient& client_;
};

} // namespace chatlog
