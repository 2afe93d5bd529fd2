/*
 * Builds a tray of two stacked panels, one blank and one with a grid of emoticon buttons, and also
 * reads a group's member names. The buttons are created once in the constructor and report their
 * code through the callback given there; showPanel only switches the visible page.
 */
#include "ui/quorvane/chat/StandInMediaTray.h"

#include "core/api/ApiContacts.h"
#include "core/api/ApiGroups.h"
#include "core/api/Group.h"
#include "core/api/Records.h"
#include "ui/quorvane/chatlog/VXEmoticons.h"

#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <vector>

namespace chat {

namespace {

constexpr int kEmoticonColumns = 10;
constexpr int kEmoticonSize = 24;

} // namespace

StandInMediaTray::StandInMediaTray(std::function<void(const QString& code)> emoticonSelected,
                                   QWidget* parent)
    : QWidget(parent) {
    setAutoFillBackground(true);
    auto* const layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panels_ = new QStackedWidget(this);
    layout->addWidget(panels_);

    // This becomes page 0 and the emoticons page 1; showPanel picks pages by index, so the order
    // of adding matters.
    panels_->addWidget(new QWidget(panels_));

    auto* const emoticons = new QWidget(panels_);
    auto* const grid = new QGridLayout(emoticons);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setSpacing(4);
    int index = 0;
    for (const chatlog::EmoticonModel& entry : chatlog::EmoticonModel::pickerEntries()) {
        auto* const button = new QToolButton(emoticons);
        button->setAutoRaise(true);
        button->setToolTip(entry.code());
        const QImage image = entry.image();
        // An entry without a picture shows its code as text, so its button can still be
        // recognised.
        if (image.isNull()) {
            button->setText(entry.code());
        } else {
            button->setIcon(QPixmap::fromImage(image));
            button->setIconSize(QSize(kEmoticonSize, kEmoticonSize));
        }
        const QString code = entry.code();
        // Both captures are copies, since the loop entry and the parameter are gone when a click
        // arrives. The callback must hold a target, because calling an empty std::function throws.
        QObject::connect(button, &QToolButton::clicked, button,
                         [emoticonSelected, code] { emoticonSelected(code); });
        // Fills row by row: index 23 lands in row 2, column 3.
        grid->addWidget(button, index / kEmoticonColumns, index % kEmoticonColumns);
        ++index;
    }
    // The empty row below the buttons and the empty column after the tenth take up the spare
    // space, which keeps the buttons together at the top left.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(kEmoticonColumns, 1);
    panels_->addWidget(emoticons);
    setFixedHeight(kHeight);
}

void StandInMediaTray::showPanel(int mode) {
    // Any mode other than 2 shows the blank panel.
    panels_->setCurrentIndex(mode == 2 ? 1 : 0);
}

QStringList standInMemberNames(void* group) {
    auto* const g = static_cast<Q::Group*>(group);
    std::uint32_t count = 0;
    api::VX_GetGroupMembers(g, nullptr, nullptr, &count);
    std::vector<Q::Contact*> members(count);
    // The count from the first call sizes the array; an empty group skips the second call and
    // returns an empty list.
    if (count != 0) {
        api::VX_GetGroupMembers(g, members.data(), nullptr, &count);
    }
    QStringList names;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Zeroed so that a name left unfilled reads as null, which becomes an empty string below.
        VX_CONTACTDATA record{};
        api::VX_GetContactInfo(members[i], &record);
        const char* const nickname = record.szNickname != nullptr ? record.szNickname : "";
        const char* const username = record.szUsername != nullptr ? record.szUsername : "";
        names.append(QString::fromUtf8(nickname[0] != '\0' ? nickname : username));
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace chat
