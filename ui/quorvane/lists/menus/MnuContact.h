#pragma once

#include "ui/quorvane/lists/menus/ContactMenuModel.h"

#include <QMenu>

#include <memory>

namespace lists {

// The context menu of a contact wherever one is shown (contact lists, member lists, the chat
// log, search results), built complete when made. With a group its "Admin" entry opens the
// member's administration menu (MnuAdmin), whose items Shift, held in the event that opened
// the menu, enables whatever the states. The caller owns the menu (or parents it).
class MnuContact final : public QMenu {
public:
    MnuContact(Q::Contact* contact, Q::Group* group, bool hideDeleteItem,
               const MenuServices& services, QWidget* parent = nullptr);
    MnuContact(Q::Contact* contact, Q::Group* group, const MenuServices& services,
               QWidget* parent = nullptr)
        : MnuContact(contact, group, false, services, parent) {}
    ~MnuContact() override;

    [[nodiscard]] ContactMenuModel& model() { return *model_; }

private:
    std::shared_ptr<ContactMenuModel> model_;
};

} // namespace lists
