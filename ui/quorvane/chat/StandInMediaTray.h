#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;

namespace chat {

// Stand-in for the media tray of the media parts: the message-pack panel (empty until the
// packs come) and the emoticon panel, whose buttons insert their codes into the composer.
class StandInMediaTray final : public QWidget {
public:
    static constexpr int kHeight = 150;

    explicit StandInMediaTray(std::function<void(const QString& code)> emoticonSelected,
                              QWidget* parent = nullptr);

    // 1 message packs, 2 emoticons.
    void showPanel(int mode);

private:
    QStackedWidget* panels_ = nullptr;
};

// Stand-in for the group's member list (the contact list of the lists parts): the members'
// names, read when the drawer opens.
[[nodiscard]] QStringList standInMemberNames(void* group);

} // namespace chat
