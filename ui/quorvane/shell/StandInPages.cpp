/*
 * Builds simple placeholder pages on demand and shows the typed search term on those that are
 * searchable. view() makes the widgets at its first call; keyDown() and clearSearchTerm() change
 * searchTerm_ and pass it on through showSearchTerm(). The factory's choice of the searchable flag
 * decides whether a page takes part in key routing at all.
 */
#include "ui/quorvane/shell/StandInPages.h"

#include "platform/appkit/PlainText.h"
#include "ui/common/LocalizedStrings.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace shell {

StandInListPage::StandInListPage(QString title, bool searchable)
    : title_(std::move(title)), searchable_(searchable) {}

StandInListPage::~StandInListPage() {
    // The main window owns the view once it has placed it; a view never placed goes here.
    if (view_ != nullptr && view_->parent() == nullptr) {
        // view_ turns null by itself when a parent deletes the widget, so the view is not deleted
        // twice.
        delete view_.data();
    }
}

QWidget* StandInListPage::view() {
    // Later calls return the same widget while it exists.
    if (view_ == nullptr) {
        auto* page = new QWidget;
        // The name follows the localized title, so it changes with the language.
        page->setObjectName(QStringLiteral("page-") + title_);
        auto* layout = new QVBoxLayout(page);
        layout->addStretch(1);
        auto* heading = new QLabel(page);
        platform::appkit::setPlainText(*heading, title_);
        QFont font = heading->font();
        // A 10 point font becomes 14 point.
        font.setPointSizeF(font.pointSizeF() * 1.4);
        font.setBold(true);
        heading->setFont(font);
        heading->setAlignment(Qt::AlignCenter);
        layout->addWidget(heading);
        auto* note = new QLabel(page);
        platform::appkit::setPlainText(
            *note, ui::LocalizedString("This list arrives in a later version."));
        note->setAlignment(Qt::AlignCenter);
        note->setEnabled(false);
        layout->addWidget(note);
        // On other pages search_ stays null and showSearchTerm() does nothing.
        if (searchable_) {
            search_ = new QLabel(page);
            search_->setAlignment(Qt::AlignCenter);
            layout->addWidget(search_);
        }
        // With the stretch of 1 at the top, spare height is split one to two, so the text sits
        // above the middle.
        layout->addStretch(2);
        view_ = page;
        // Keys may have come before the view was built; their text is in searchTerm_ and appears
        // now.
        showSearchTerm();
    }
    return view_;
}

void StandInListPage::keyDown(const KeyInput& key) {
    searchTerm_ += key.text;
    showSearchTerm();
}

void StandInListPage::clearSearchTerm() {
    searchTerm_.clear();
    showSearchTerm();
}

void StandInListPage::showSearchTerm() {
    if (search_ != nullptr) {
        platform::appkit::setPlainText(*search_, searchTerm_);
    }
}

std::unique_ptr<MainWindowPage> StandInPageFactory::makeHome() {
    return std::make_unique<StandInListPage>(ui::LocalizedString("Home"), false);
}

std::unique_ptr<MainWindowPage> StandInPageFactory::makeChats() {
    return std::make_unique<StandInListPage>(ui::LocalizedString("Chats"), false);
}

// The true makes contactListController() return the page itself; for Home and Chats it returns
// null.
std::unique_ptr<MainWindowPage> StandInPageFactory::makeContacts() {
    return std::make_unique<StandInListPage>(ui::LocalizedString("Contacts"), true);
}

std::unique_ptr<MainWindowPage> StandInPageFactory::makeGroups() {
    return std::make_unique<StandInListPage>(ui::LocalizedString("Groups"), true);
}

} // namespace shell
