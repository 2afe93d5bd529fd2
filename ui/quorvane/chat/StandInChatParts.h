#pragma once

#include "ui/quorvane/chatlog/ChatLogController.h"

#include <QString>
#include <QStringList>

namespace chat {

// Stand-in for the group join helper of the group windows: it remembers the name and only
// logs the request to join.
class StandInGroupJoinHelper final : public chatlog::JoinHelper {
public:
    void setGroupName(const QString& name) override { groupName_ = name; }
    void joinGroup() override;
    [[nodiscard]] const QString& groupName() const { return groupName_; }

private:
    QString groupName_;
};

// Stand-in for the group's member list (the contact list of the lists parts): the members'
// names, read when the drawer opens.
[[nodiscard]] QStringList standInMemberNames(void* group);

} // namespace chat
