#pragma once

#include "ui/quorvane/groups/ContactDiscoveryController.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPoint;
class QPushButton;
class QStackedWidget;
class QTabWidget;

namespace platform::appkit {
class ProgressSpinner;
} // namespace platform::appkit

namespace groups {

class VXProgressWindowController;

// The "ContactDiscovery" window on screen: the search tab (terms page, results page with
// Back and More) and the add-contact tab. Names of found people are drawn as plain text. It
// forwards the input to its controller.
class ContactDiscoveryWidget final : public QWidget, public ContactDiscoveryView {
public:
    // The context menu of a found person (the contact menu without its delete item), parented
    // to the given widget; none when not set.
    using ContactMenuFactory = std::function<QMenu*(Q::Contact* contact, QWidget* parent)>;

    explicit ContactDiscoveryWidget(ContactDiscoveryController& controller,
                                    ContactMenuFactory contactMenu = {});
    ~ContactDiscoveryWidget() override;
    ContactDiscoveryWidget(const ContactDiscoveryWidget&) = delete;
    ContactDiscoveryWidget& operator=(const ContactDiscoveryWidget&) = delete;

    // ContactDiscoveryView.
    [[nodiscard]] const void* window() const override { return this; }
    [[nodiscard]] QString windowTitle() const override { return QWidget::windowTitle(); }
    [[nodiscard]] QString nicknameText() const override;
    [[nodiscard]] QString firstNameText() const override;
    [[nodiscard]] QString surnameText() const override;
    [[nodiscard]] QString tagsText() const override;
    [[nodiscard]] int ageTag() const override;
    [[nodiscard]] int genderTag() const override;
    void selectTab(int tab) override;
    void selectSearchPage(int page) override;
    void setMoreEnabled(bool enabled) override;
    void setSearching(bool searching) override;
    void setNoResultsVisible(bool visible) override;
    void reloadResults() override;
    [[nodiscard]] QString addContactUsername() const override;
    void setAddContactUsername(const QString& text) override;
    [[nodiscard]] QString addContactMessage() const override;
    ModalSheet& progressSheet() override;
    void close() override { QWidget::close(); }

    [[nodiscard]] QTabWidget& tabView() const { return *tabView_; }
    [[nodiscard]] QStackedWidget& searchPages() const { return *searchPages_; }
    [[nodiscard]] QLineEdit& nicknameField() const { return *nickname_; }
    [[nodiscard]] QComboBox& agePopUp() const { return *age_; }
    [[nodiscard]] QComboBox& genderPopUp() const { return *gender_; }
    [[nodiscard]] QListWidget& resultsTable() const { return *results_; }
    [[nodiscard]] QPushButton& searchButton() const { return *searchButton_; }
    [[nodiscard]] QPushButton& backButton() const { return *backButton_; }
    [[nodiscard]] QPushButton& moreButton() const { return *moreButton_; }
    [[nodiscard]] QLabel& noResultsLabel() const { return *noResults_; }
    [[nodiscard]] QLineEdit& usernameField() const { return *username_; }
    [[nodiscard]] QLineEdit& messageField() const { return *message_; }
    [[nodiscard]] QPushButton& addButton() const { return *addButton_; }

    // The menu of the row at `pos` (viewport coordinates of the results), which becomes the
    // selected row first; null outside the rows or without a menu factory. Shown by the caller.
    QMenu* menuForRowAt(const QPoint& pos);

private:
    QWidget* makeTermsPage();
    QWidget* makeResultsPage();
    QWidget* makeAddContactTab();
    // The first field of the tab shown takes the keyboard.
    void focusFirstField();

    ContactDiscoveryController& controller_;
    ContactMenuFactory contactMenu_;
    QTabWidget* tabView_ = nullptr;
    QStackedWidget* searchPages_ = nullptr;
    QLineEdit* nickname_ = nullptr;
    QLineEdit* firstName_ = nullptr;
    QLineEdit* surname_ = nullptr;
    QLineEdit* tags_ = nullptr;
    QComboBox* age_ = nullptr;
    QComboBox* gender_ = nullptr;
    QPushButton* searchButton_ = nullptr;
    QListWidget* results_ = nullptr;
    platform::appkit::ProgressSpinner* spinner_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* moreButton_ = nullptr;
    QLabel* noResults_ = nullptr;
    QLineEdit* username_ = nullptr;
    QLineEdit* message_ = nullptr;
    QPushButton* addButton_ = nullptr;
    std::unique_ptr<VXProgressWindowController> progress_;
};

} // namespace groups
