#include "ui/quorvane/lists/home/HomeListItems.h"

#include "core/api/ApiVariables.h"
#include "core/api/AwaitingContactsUI.h"
#include "ui/common/LocalizedStrings.h"

#include <cstdint>

namespace lists {

std::shared_ptr<ContactRequestsItem> ContactRequestsItem::item() {
    const auto count = static_cast<long long>(AwaitingContactsUI::Instance()->records().size());
    if (count < 1) {
        return nullptr;
    }
    if (count == 1) {
        return std::make_shared<ContactRequestsItem>(QStringLiteral("1 ") +
                                                     ui::LocalizedString("Friend Request"));
    }
    return std::make_shared<ContactRequestsItem>(QString::number(count) + QLatin1Char(' ') +
                                                 ui::LocalizedString("Friend Requests"));
}

QString ContactRequestsItem::image() const {
    return QStringLiteral(":/images/friend_request.png");
}

std::shared_ptr<AccountListItem> AccountListItem::item() {
    return std::make_shared<AccountListItem>();
}

QString AccountListItem::descriptionStr() {
    return ui::LocalizedString("Quorvane Store");
}

QString AccountListItem::creditBalanceStr() {
    // The balance is written as decimal text of any length: read it whole.
    const std::int64_t balance = api::VX_GetVariableInt64("credits/balance");
    if (balance == 0) {
        return {};
    }
    QString text = ui::LocalizedString("%ld Quorvane Credits");
    // The text comes from our own table, so the number is never read as a printf argument.
    const qsizetype at = text.indexOf(QLatin1StringView("%ld"));
    if (at >= 0) {
        text.replace(at, 3, QString::number(balance));
    }
    return text;
}

QString AccountListItem::image() const {
    return QStringLiteral(":/images/cart.png");
}

} // namespace lists
