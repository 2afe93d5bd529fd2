#pragma once

#include "core/api/ContactSearchRecords.h"
#include "core/api/ContactableObserver.h"
#include "ui/quorvane/groups/AddContact.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Q {
class Contact;
} // namespace Q

namespace ui {
class AlertPresenter;
} // namespace ui

namespace groups {

class ModalSheet;

// What the contact discovery window shows: the search terms, the results page with its
// progress indicator, More button and no-results label, and the add-contact tab.
class ContactDiscoveryView {
public:
    virtual ~ContactDiscoveryView() = default;

    [[nodiscard]] virtual const void* window() const = 0;
    [[nodiscard]] virtual QString windowTitle() const = 0;

    [[nodiscard]] virtual QString nicknameText() const = 0;
    [[nodiscard]] virtual QString firstNameText() const = 0;
    [[nodiscard]] virtual QString surnameText() const = 0;
    [[nodiscard]] virtual QString tagsText() const = 0;
    // The tags of the selected pop-up items.
    [[nodiscard]] virtual int ageTag() const = 0;
    [[nodiscard]] virtual int genderTag() const = 0;

    // 0: the search tab, 1: the add-contact tab.
    virtual void selectTab(int tab) = 0;
    // 0: the terms page, 1: the results page.
    virtual void selectSearchPage(int page) = 0;
    virtual void setMoreEnabled(bool enabled) = 0;
    // Starts and shows, or stops and hides, the progress indicator.
    virtual void setSearching(bool searching) = 0;
    virtual void setNoResultsVisible(bool visible) = 0;
    virtual void reloadResults() = 0;

    [[nodiscard]] virtual QString addContactUsername() const = 0;
    virtual void setAddContactUsername(const QString& text) = 0;
    [[nodiscard]] virtual QString addContactMessage() const = 0;

    // Made on first request and kept with the window.
    virtual ModalSheet& progressSheet() = 0;
    virtual void close() = 0;

protected:
    ContactDiscoveryView() = default;
    ContactDiscoveryView(const ContactDiscoveryView&) = default;
    ContactDiscoveryView& operator=(const ContactDiscoveryView&) = default;
};

// The contact discovery window: searches for people by nickname, names, age range, gender
// and tags with "Connection/SearchContacts", pages through the people found, and adds a
// person by user name or id. A page that brings nobody new ends the paging (More is disabled
// until the next search); "No one was found." shows only with an empty list. Only the answer of the
// latest search is shown: one that a Back or a newer search left behind is dropped when it comes.
// Main thread only.
class ContactDiscoveryController final : public AddContactWindow, public Q::ContactableObserver {
public:
    static constexpr int kSearchTab = 0;
    static constexpr int kAddContactTab = 1;
    static constexpr int kTermsPage = 0;
    static constexpr int kResultsPage = 1;

    explicit ContactDiscoveryController(ui::AlertPresenter& alerts);
    ~ContactDiscoveryController() override;
    ContactDiscoveryController(const ContactDiscoveryController&) = delete;
    ContactDiscoveryController& operator=(const ContactDiscoveryController&) = delete;

    // Not owned; null when the window goes.
    void setView(ContactDiscoveryView* view);

    void showSearchTab();
    void showAddContactTab();

    void onSearchButton();
    void onBackButton();
    void onMoreButton();
    // A double-click on a result row; a row outside the results does nothing.
    void onSearchResultsDoubleClick(int row);
    void addContact();

    // The criteria of the selected pop-up items (an unknown tag leaves them empty).
    static void applyAgeTag(int tag, api::ContactSearchParameters& criteria);
    static void applyGenderTag(int tag, api::ContactSearchParameters& criteria);

    [[nodiscard]] const std::vector<Q::Contact*>& results() const { return results_; }
    [[nodiscard]] const api::ContactSearchParameters& criteria() const { return criteria_; }
    [[nodiscard]] bool searching() const { return latest_ != 0; }

    // AddContactWindow.
    [[nodiscard]] const void* window() const override;
    [[nodiscard]] QString windowTitle() const override;
    [[nodiscard]] ui::AlertPresenter& alerts() override { return alerts_; }
    ModalSheet& progressWindowController() override;
    void onAddContactSuccessMessage(int returnCode) override;

    // ContactableObserver: a found person changed.
    void contactableDidChange(Q::Contactable* contactable) override;

private:
    void setupSearch();
    void doSearch();
    void onSearchResponse(std::uint64_t search, const api::ContactSearchOutcome& outcome);
    // The shown results become `results`: each held and observed while shown.
    void setSearchResults(std::vector<Q::Contact*> results);
    void showSheet(const QString& message, const QString& informative);

    ui::AlertPresenter& alerts_;
    ContactDiscoveryView* view_ = nullptr;
    std::vector<Q::Contact*> results_;
    api::ContactSearchParameters criteria_;
    bool searchMore_ = false;
    // The number of the search in flight (0: none) and whether its answer is still wanted
    // (a Back leaves it unwanted). Answers of older searches are dropped.
    std::uint64_t latest_ = 0;
    std::uint64_t counter_ = 0;
    bool cancelled_ = false;
    // Answers reach the controller only while it exists.
    std::shared_ptr<ContactDiscoveryController*> self_;
};

} // namespace groups
