#pragma once

#include "ui/quorvane/lists/menus/GroupMenuModel.h"
#include "ui/quorvane/lists/menus/MenuServices.h"

#include <QMenu>

#include <memory>

namespace lists {

// The context menu of a group row (group list, contact list): "Chat", "Leave" and
// "Properties", built complete when made; leaving is asked first.
class MnuGroup final : public QMenu {
public:
    MnuGroup(Q::Group* group, const MenuServices& services, QWidget* parent = nullptr);
    ~MnuGroup() override;

    [[nodiscard]] GroupMenuModel& model() { return *model_; }

private:
    std::unique_ptr<GroupMenuModel> model_;
};

} // namespace lists
