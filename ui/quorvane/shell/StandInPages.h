#pragma once

#include "ui/quorvane/shell/MainWindowPages.h"

#include <QPointer>
#include <QString>

class QLabel;
class QWidget;

namespace shell {

// Stand-in for a list page that a later version builds (home, conversations, contacts,
// groups): it shows the page's title. The contacts and groups stand-ins keep the search
// term that keys typed in the main window make, so that key routing can be seen working.
class StandInListPage final : public MainWindowPage, public ContactListPage {
public:
    StandInListPage(QString title, bool searchable);
    ~StandInListPage() override;
    StandInListPage(const StandInListPage&) = delete;
    StandInListPage& operator=(const StandInListPage&) = delete;

    QWidget* view() override;
    ContactListPage* contactListController() override { return searchable_ ? this : nullptr; }
    void keyDown(const KeyInput& key) override;
    void clearSearchTerm() override;

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] const QString& searchTerm() const { return searchTerm_; }

private:
    void showSearchTerm();

    QString title_;
    bool searchable_ = false;
    QString searchTerm_;
    QPointer<QWidget> view_;
    QLabel* search_ = nullptr;
};

// Makes the four stand-in pages.
class StandInPageFactory final : public MainWindowPageFactory {
public:
    std::unique_ptr<MainWindowPage> makeHome() override;
    std::unique_ptr<MainWindowPage> makeChats() override;
    std::unique_ptr<MainWindowPage> makeContacts() override;
    std::unique_ptr<MainWindowPage> makeGroups() override;
};

} // namespace shell
