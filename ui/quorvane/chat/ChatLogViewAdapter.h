#pragma once

#include "ui/quorvane/chat/ChatLog.h"

namespace chatlog {
class ChatLogView;
} // namespace chatlog

namespace chat {

// The chat window's log on the log view of ui/quorvane/chatlog. Only a placeholder is ever
// popped, whatever order the server's answers came in.
class ChatLogViewAdapter final : public ChatLog {
public:
    explicit ChatLogViewAdapter(chatlog::ChatLogView& view) : view_(view) {}

    void setController(chatlog::ChatLogController* controller) override;
    void load() override;
    void addMessage(Q::Message* message) override;
    void addHistoryMessage(Q::Message* message) override;
    void addHistoryPlaceholder() override;
    void popHistoryPlaceholder() override;
    void removeHistoryButton() override;
    void addHistoryScrollIndicator(int discontinuity) override;
    void scrollToBottom() override;
    void followNewRows() override;
    [[nodiscard]] timeval timestampAfterRow(int row, int* skip) const override;
    [[nodiscard]] std::size_t itemCount() const override;
    void windowWillClose() override;

    [[nodiscard]] chatlog::ChatLogView& view() const { return view_; }

private:
    chatlog::ChatLogView& view_;
};

} // namespace chat
