/*
 * Builds the Qt window for contact discovery and implements the view that the controller works
 * through. Clicks, Return presses and double-clicks go to the controller, which reads the fields
 * through the getters and responds by switching tabs and pages, setting the indicators and asking
 * for a reload. The result rows are plain text rebuilt from the controller's list in the same
 * order, so a row number is also an index into that list. The pop-up items carry the tags that the
 * controller turns into search criteria.
 */
#include "ui/quorvane/groups/ContactDiscoveryWidget.h"

#include "core/api/Contact.h"
#include "platform/appkit/ProgressSpinner.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/VXProgressWindowController.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace groups {

namespace {

QString text(const char* key) {
    return ui::LocalizedString(key);
}

// A row of the results: the person's nickname and their id. List items draw plain text.
QString rowText(const Q::Contact& contact) {
    const QString nickname = QString::fromStdString(contact.nickname);
    const QString id = QString::number(contact.id);
    // Nickname "Ann" with id 7 gives "Ann (7)"; without a nickname the row is just "7".
    return nickname.isEmpty() ? id : nickname + QStringLiteral(" (") + id + QLatin1Char(')');
}

} // namespace

ContactDiscoveryWidget::ContactDiscoveryWidget(ContactDiscoveryController& controller,
                                               ContactMenuFactory contactMenu)
    : QWidget(nullptr, Qt::Window), controller_(controller), contactMenu_(std::move(contactMenu)) {
    setObjectName(QStringLiteral("ContactDiscovery"));
    setWindowTitle(text("Find Contacts"));

    searchPages_ = new QStackedWidget(this);
    // The order of these two calls fixes the page numbers: the terms page must be 0 and the
    // results page 1, as the controller's constants say. The two addTab calls below fix the tab
    // numbers in the same way.
    searchPages_->addWidget(makeTermsPage());
    searchPages_->addWidget(makeResultsPage());
    tabView_ = new QTabWidget(this);
    tabView_->addTab(searchPages_, text("Search"));
    tabView_->addTab(makeAddContactTab(), text("Add Contact"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(tabView_);
    resize(420, 400);
    // Typing goes to the tab's first field from the start, whichever way the tab was chosen.
    connect(tabView_, &QTabWidget::currentChanged, this, [this] { focusFirstField(); });
    // The first tab became current before the signal was connected, so the initial focus has to be
    // set by hand.
    focusFirstField();
}

void ContactDiscoveryWidget::focusFirstField() {
    QWidget* field = nullptr;
    if (tabView_->currentIndex() == ContactDiscoveryController::kAddContactTab) {
        // A person picked from the results fills the name: the message is what is left.
        field = username_->text().isEmpty() ? username_ : message_;
    } else {
        // On the search tab the focus follows the visible page: the nickname field on the terms
        // page, the list on the results page. The cast gives both branches a common pointer type.
        field = searchPages_->currentIndex() == 0 ? static_cast<QWidget*>(nickname_) : results_;
    }
    field->setFocus(Qt::OtherFocusReason);
}

ContactDiscoveryWidget::~ContactDiscoveryWidget() = default;

QWidget* ContactDiscoveryWidget::makeTermsPage() {
    // Made without a parent; the stacked widget takes ownership when the page is added to it.
    auto* page = new QWidget;
    nickname_ = new QLineEdit(page);
    nickname_->setObjectName(QStringLiteral("nicknameField"));
    firstName_ = new QLineEdit(page);
    surname_ = new QLineEdit(page);
    tags_ = new QLineEdit(page);
    age_ = new QComboBox(page);
    // The second argument is the tag that ageTag() returns. It must match the ranges in
    // applyAgeTag, where 1 to 4 select a range and 0 means no limit, while the visible text can
    // change freely.
    age_->addItem(text("Not Specified"), 0);
    age_->addItem(QStringLiteral("18 - 24"), 1);
    age_->addItem(QStringLiteral("25 - 29"), 2);
    age_->addItem(QStringLiteral("30 - 39"), 3);
    age_->addItem(QStringLiteral("40+"), 4);
    gender_ = new QComboBox(page);
    // As with the ages, 0 stands for no choice; applyGenderTag copies 1 or 2 into the criteria.
    gender_->addItem(text("Not Specified"), 0);
    gender_->addItem(text("Male"), 1);
    gender_->addItem(text("Female"), 2);
    searchButton_ = new QPushButton(text("Search"), page);
    searchButton_->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(text("Nickname:"), nickname_);
    form->addRow(text("First name:"), firstName_);
    form->addRow(text("Surname:"), surname_);
    form->addRow(text("Age:"), age_);
    form->addRow(text("Gender:"), gender_);
    form->addRow(text("Tags:"), tags_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(searchButton_);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    for (QLineEdit* field : {nickname_, firstName_, surname_, tags_}) {
        // Return in any of the four text fields starts the same search as the button.
        connect(field, &QLineEdit::returnPressed, this, [this] { controller_.onSearchButton(); });
    }
    connect(searchButton_, &QPushButton::clicked, this, [this] { controller_.onSearchButton(); });
    return page;
}

QWidget* ContactDiscoveryWidget::makeResultsPage() {
    auto* page = new QWidget;
    results_ = new QListWidget(page);
    results_->setObjectName(QStringLiteral("searchResults"));
    results_->setSelectionMode(QAbstractItemView::SingleSelection);
    results_->setAlternatingRowColors(true);
    // Without this policy the list does not emit customContextMenuRequested, and the handler below
    // would not run.
    results_->setContextMenuPolicy(Qt::CustomContextMenu);
    noResults_ = new QLabel(text("No one was found."), page);
    noResults_->setTextFormat(Qt::PlainText);
    // The label and the spinner start hidden; the controller shows them through
    // setNoResultsVisible and setSearching.
    noResults_->hide();
    spinner_ = new platform::appkit::ProgressSpinner(page);
    spinner_->hide();
    backButton_ = new QPushButton(text("Back"), page);
    moreButton_ = new QPushButton(text("More"), page);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(backButton_);
    buttons->addWidget(spinner_);
    buttons->addWidget(noResults_);
    buttons->addStretch(1);
    buttons->addWidget(moreButton_);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(results_, 1);
    layout->addLayout(buttons);

    connect(backButton_, &QPushButton::clicked, this, [this] { controller_.onBackButton(); });
    connect(moreButton_, &QPushButton::clicked, this, [this] { controller_.onMoreButton(); });
    connect(results_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QMenu* const menu = menuForRowAt(pos)) {
            // popup() returns at once, so the menu has to outlive this handler and deletes itself
            // when closed. The factory must therefore return a new heap-allocated menu for each
            // call.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // The position is relative to the list's viewport, not to its frame, so the viewport
            // does the mapping to the screen.
            menu->popup(results_->viewport()->mapToGlobal(pos));
        }
    });
    connect(results_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Passes the row rather than the item, as the controller knows nothing of list items and
        // checks the row against its own results.
        controller_.onSearchResultsDoubleClick(results_->row(item));
    });
    return page;
}

QWidget* ContactDiscoveryWidget::makeAddContactTab() {
    auto* page = new QWidget;
    username_ = new QLineEdit(page);
    username_->setObjectName(QStringLiteral("usernameField"));
    message_ = new QLineEdit(page);
    addButton_ = new QPushButton(text("Add Contact"), page);

    auto* form = new QFormLayout;
    form->addRow(text("Username or id:"), username_);
    form->addRow(text("Message:"), message_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(addButton_);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(addButton_, &QPushButton::clicked, this, [this] { controller_.addContact(); });
    // Return in either field presses the button, which says what is still missing.
    for (QLineEdit* field : {username_, message_}) {
        // Goes through the button's click, so Return and a mouse click share one path into the
        // controller.
        connect(field, &QLineEdit::returnPressed, addButton_, &QPushButton::click);
    }
    return page;
}

// Finds the contact under the pointer and has the factory build its menu. The result is null over
// empty space, for a row beyond the controller's results, or when no factory was given.
QMenu* ContactDiscoveryWidget::menuForRowAt(const QPoint& pos) {
    QListWidgetItem* const item = results_->itemAt(pos);
    // Empty space below the last row has no item and becomes row -1, which the check below turns
    // away.
    const int row = item != nullptr ? results_->row(item) : -1;
    const std::vector<Q::Contact*>& shown = controller_.results();
    if (row < 0 || row >= static_cast<int>(shown.size()) || !contactMenu_) {
        return nullptr;
    }
    if (!item->isSelected()) {
        // Selects the row under the pointer, so that the highlight shows which person the menu is
        // for.
        results_->setCurrentRow(row);
    }
    return contactMenu_(shown[static_cast<std::size_t>(row)], this);
}

QString ContactDiscoveryWidget::nicknameText() const {
    return nickname_->text();
}

QString ContactDiscoveryWidget::firstNameText() const {
    return firstName_->text();
}

QString ContactDiscoveryWidget::surnameText() const {
    return surname_->text();
}

QString ContactDiscoveryWidget::tagsText() const {
    return tags_->text();
}

int ContactDiscoveryWidget::ageTag() const {
    // Reads the tag stored with the item, not its position; with nothing selected the empty data
    // converts to 0, which means not specified.
    return age_->currentData().toInt();
}

int ContactDiscoveryWidget::genderTag() const {
    return gender_->currentData().toInt();
}

void ContactDiscoveryWidget::selectTab(int tab) {
    // The tab numbers are those of ContactDiscoveryController, 0 for search and 1 for adding a
    // contact.
    tabView_->setCurrentIndex(tab);
    // Also when the tab was already the current one.
    focusFirstField();
}

void ContactDiscoveryWidget::selectSearchPage(int page) {
    searchPages_->setCurrentIndex(page);
}

void ContactDiscoveryWidget::setMoreEnabled(bool enabled) {
    moreButton_->setEnabled(enabled);
}

void ContactDiscoveryWidget::setSearching(bool searching) {
    spinner_->setVisible(searching);
    if (searching) {
        spinner_->startAnimation();
    } else {
        spinner_->stopAnimation();
    }
}

void ContactDiscoveryWidget::setNoResultsVisible(bool visible) {
    noResults_->setVisible(visible);
}

void ContactDiscoveryWidget::reloadResults() {
    // Remembered before clear(), which drops the current row along with the items.
    const int selected = results_->currentRow();
    results_->clear();
    for (const Q::Contact* contact : controller_.results()) {
        // The text is copied into the item, so the list keeps no pointer to a contact that the
        // controller may release later.
        results_->addItem(rowText(*contact));
    }
    // The selection returns by row number, not by person: with row 3 selected and only 2 rows
    // left, nothing is selected again.
    if (selected >= 0 && selected < results_->count()) {
        results_->setCurrentRow(selected);
    }
}

QString ContactDiscoveryWidget::addContactUsername() const {
    return username_->text();
}

void ContactDiscoveryWidget::setAddContactUsername(const QString& text) {
    // Replaces whatever was typed before; focusFirstField then finds the name filled and goes to
    // the message.
    username_->setText(text);
}

QString ContactDiscoveryWidget::addContactMessage() const {
    return message_->text();
}

ModalSheet& ContactDiscoveryWidget::progressSheet() {
    // Created once and then reused, so the sheet that AddContact begins is the same object that
    // the answer later ends.
    if (progress_ == nullptr) {
        progress_ = std::make_unique<VXProgressWindowController>(this);
    }
    return *progress_;
}

} // namespace groups
