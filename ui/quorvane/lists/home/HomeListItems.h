#pragma once

#include "ui/quorvane/lists/common/VXSectionedDataSource.h"

#include <QString>

#include <memory>

namespace lists {

// The rows of the home list are sectioned items; the list dispatches on their class
// (double-click, cell, menu).

// A simple row of two lines beside a picture; the base has none of the three.
class VXTwoLineImageItem : public VXSectionedItem {
public:
    [[nodiscard]] virtual QString firstLineText() const { return {}; }
    // Empty: no second line.
    [[nodiscard]] virtual QString secondLineText() const { return {}; }
    // The resource name of the picture; empty for none.
    [[nodiscard]] virtual QString image() const { return {}; }
};

// The row that counts the friend requests waiting for an answer.
class ContactRequestsItem final : public VXTwoLineImageItem {
public:
    explicit ContactRequestsItem(QString text) : awaitingContactsStr_(std::move(text)) {}

    // A row for the requests on show; null when there are none.
    [[nodiscard]] static std::shared_ptr<ContactRequestsItem> item();

    [[nodiscard]] QString firstLineText() const override { return awaitingContactsStr_; }
    [[nodiscard]] QString image() const override;

private:
    QString awaitingContactsStr_;
};

// The store row: the credit balance under the store's name.
class AccountListItem final : public VXTwoLineImageItem {
public:
    [[nodiscard]] static std::shared_ptr<AccountListItem> item();
    // "Quorvane Store".
    [[nodiscard]] static QString descriptionStr();
    // "%ld Quorvane Credits" with "credits/balance"; empty for a balance of 0.
    [[nodiscard]] static QString creditBalanceStr();

    [[nodiscard]] QString firstLineText() const override { return descriptionStr(); }
    [[nodiscard]] QString secondLineText() const override { return creditBalanceStr(); }
    [[nodiscard]] QString image() const override;
};

} // namespace lists
