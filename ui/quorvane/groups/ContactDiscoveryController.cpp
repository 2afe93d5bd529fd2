/*
 * Runs the paged contact search and passes a typed or picked person on to AddContact, working the
 * window through the view interface. setupSearch reads the terms, doSearch numbers and sends the
 * search, and onSearchResponse merges the answer into the list that setSearchResults holds and
 * observes. More goes straight to doSearch, so it pages with the terms of the last search even if
 * the fields have changed. latest_, cancelled_ and searchMore_ together decide whether an answer
 * is used and whether it replaces or extends the list.
 */
#include "ui/quorvane/groups/ContactDiscoveryController.h"

#include "core/api/ApiServices.h"
#include "core/api/Commands.h"
#include "core/api/Contact.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <algorithm>
#include <utility>

namespace groups {

namespace {

QString text(const char* key) {
    return ui::LocalizedString(key);
}

} // namespace

// self_ owns only a small cell with a pointer to this controller, not the controller itself.
// Completions hold the cell weakly, so resetting self_ is enough to cut them off.
ContactDiscoveryController::ContactDiscoveryController(ui::AlertPresenter& alerts)
    : alerts_(alerts), self_(std::make_shared<ContactDiscoveryController*>(this)) {}

ContactDiscoveryController::~ContactDiscoveryController() {
    // A search still in flight finds nobody when it ends.
    self_.reset();
    // Stops observing and releases the contacts still held, so none of them calls a destroyed
    // controller.
    setSearchResults({});
}

void ContactDiscoveryController::setView(ContactDiscoveryView* view) {
    view_ = view;
}

void ContactDiscoveryController::showSearchTab() {
    if (view_ != nullptr) {
        view_->selectTab(kSearchTab);
    }
}

void ContactDiscoveryController::showAddContactTab() {
    if (view_ != nullptr) {
        view_->selectTab(kAddContactTab);
    }
}

void ContactDiscoveryController::applyAgeTag(int tag, api::ContactSearchParameters& criteria) {
    struct Range {
        std::uint16_t min;
        std::uint16_t max;
    };
    static constexpr Range kRanges[] = {{18, 24}, {25, 29}, {30, 39}, {40, 80}};
    // Tags count from 1 and the table from 0: tag 2 reads entry 1 and gives ages 25 to 29. Tag 0
    // or an unknown tag leaves the criteria as they were, which also keeps the index within the
    // table.
    if (tag >= 1 && tag <= 4) {
        criteria.minAge = kRanges[tag - 1].min;
        criteria.maxAge = kRanges[tag - 1].max;
    }
}

void ContactDiscoveryController::applyGenderTag(int tag, api::ContactSearchParameters& criteria) {
    if (tag == 1 || tag == 2) {
        criteria.gender = tag;
    }
}

void ContactDiscoveryController::onSearchButton() {
    if (view_ == nullptr) {
        return;
    }
    // Tag 0 is the "Not Specified" item, so the search is refused only when all four fields are
    // empty and both pop-ups are unset.
    if (view_->nicknameText().isEmpty() && view_->firstNameText().isEmpty() &&
        view_->surnameText().isEmpty() && view_->tagsText().isEmpty() && view_->ageTag() == 0 &&
        view_->genderTag() == 0) {
        showSheet(text("Search"), text("You must specify at least one search term."));
        return;
    }
    setupSearch();
    doSearch();
}

void ContactDiscoveryController::setupSearch() {
    // Starts from fresh criteria, because the tag helpers write nothing for tag 0 and an age or
    // gender from the previous search would otherwise remain.
    criteria_ = api::ContactSearchParameters{};
    searchMore_ = false;
    cancelled_ = false;
    criteria_.nickname = view_->nicknameText().toStdString();
    criteria_.firstName = view_->firstNameText().toStdString();
    criteria_.lastName = view_->surnameText().toStdString();
    criteria_.tags = view_->tagsText().toStdString();
    applyAgeTag(view_->ageTag(), criteria_);
    applyGenderTag(view_->genderTag(), criteria_);
    setSearchResults({});
}

void ContactDiscoveryController::doSearch() {
    if (view_ != nullptr) {
        view_->setMoreEnabled(false);
    }
    // More asks from the number of people already listed: with 20 shown the offset is 20. A new
    // search starts at 0.
    criteria_.offset = searchMore_ ? static_cast<std::int32_t>(results_.size()) : 0;
    // Numbers start at 1, which leaves 0 free in latest_ to mean that no search is running.
    const std::uint64_t search = ++counter_;
    latest_ = search;
    cancelled_ = false;
    if (view_ != nullptr) {
        view_->setSearching(true);
        view_->setNoResultsVisible(false);
        view_->selectSearchPage(kResultsPage);
    }
    api::ContactSearchCommand command;
    // Assigns only the base part of the command, the search criteria; the completion is set
    // separately below.
    static_cast<api::ContactSearchParameters&>(command) = criteria_;
    const std::weak_ptr<ContactDiscoveryController*> weak = self_;
    command.completion = [weak, search](const api::ContactSearchOutcome& outcome) {
        if (const auto self = weak.lock()) {
            (*self)->onSearchResponse(search, outcome);
        }
    };
    // If the completion already ran inside the call, latest_ is no longer this number and the
    // search is not ended a second time.
    if (api::call<api::commands::SearchContacts>(command) == 0 && latest_ == search) {
        // No client took the search: it ends here as a failed one.
        api::ContactSearchOutcome failed;
        failed.failureKind = api::ContactSearchOutcome::kFailedWithCode;
        onSearchResponse(search, failed);
    }
}

void ContactDiscoveryController::onMoreButton() {
    searchMore_ = true;
    doSearch();
}

void ContactDiscoveryController::onBackButton() {
    // The search is not stopped, only marked unwanted: its answer still clears the busy state but
    // changes no results and shows no alert.
    cancelled_ = true;
    if (view_ != nullptr) {
        view_->selectSearchPage(kTermsPage);
    }
}

void ContactDiscoveryController::onSearchResponse(std::uint64_t search,
                                                  const api::ContactSearchOutcome& outcome) {
    // A newer search runs: this answer belongs to a search that is no longer shown.
    if (search != latest_) {
        return;
    }
    // Cleared before anything else, so searching() turns false and a repeated answer with the same
    // number is dropped by the check above.
    latest_ = 0;
    if (view_ != nullptr) {
        // Enabled for every outcome first, so that a failed page can be asked for again; a
        // successful one decides anew below.
        view_->setMoreEnabled(true);
        view_->setSearching(false);
    }
    if (cancelled_) {
        cancelled_ = false;
        return;
    }
    std::vector<Q::Contact*> list;
    // Only More starts from the people already shown; a new search builds its list from nothing.
    if (searchMore_) {
        list = results_;
    }
    if (outcome.succeeded) {
        // A page adds the people not listed yet; one that adds nobody is the last.
        const std::size_t before = list.size();
        for (Q::Contact* found : outcome.results) {
            const bool listed = std::any_of(list.begin(), list.end(), [found](Q::Contact* shown) {
                // The same person may arrive as another object, so the id is compared as well as
                // the pointer.
                return shown == found || shown->id == found->id;
            });
            if (!listed) {
                list.push_back(found);
            }
        }
        if (view_ != nullptr) {
            view_->setNoResultsVisible(list.empty());
            // With 20 people listed, a page of 20 that repeats 5 gives 35 and More stays enabled;
            // a page of repeats alone leaves 20 and disables it.
            view_->setMoreEnabled(list.size() > before);
        }
    } else if (outcome.failureKind == api::ContactSearchOutcome::kNotJson) {
        showSheet(text("Search Failed"), text("The response was not understood."));
    } else if (outcome.failureKind == api::ContactSearchOutcome::kFailedWithCode) {
        showSheet(text("Search Failed"), text("An internal error has occurred."));
    }
    // Runs after a failure too: a failed More puts back the same people, while a failed new search
    // leaves the list empty.
    setSearchResults(std::move(list));
}

void ContactDiscoveryController::setSearchResults(std::vector<Q::Contact*> results) {
    // The new list is held before the old one lets go, so that a person on both stays alive;
    // observing comes last, as letting go of the old list ends every observation of a person.
    for (Q::Contact* contact : results) {
        contact->retain();
    }
    for (Q::Contact* contact : results_) {
        contact->removeObserver(this);
        contact->release();
    }
    for (Q::Contact* contact : results) {
        contact->addObserver(this);
    }
    // Stored before the view reloads, because the view reads the rows back through results().
    results_ = std::move(results);
    if (view_ != nullptr) {
        view_->reloadResults();
    }
}

void ContactDiscoveryController::contactableDidChange(Q::Contactable* /*contactable*/) {
    if (view_ != nullptr) {
        view_->reloadResults();
    }
}

void ContactDiscoveryController::onSearchResultsDoubleClick(int row) {
    if (view_ == nullptr || row < 0 || row >= static_cast<int>(results_.size())) {
        return;
    }
    // The id goes in as decimal text, which AddContact accepts in place of a user name. It is set
    // before the tab is shown, so that the focus can move on to the message field.
    view_->setAddContactUsername(QString::number(results_[static_cast<std::size_t>(row)]->id));
    showAddContactTab();
}

void ContactDiscoveryController::addContact() {
    if (view_ == nullptr) {
        return;
    }
    ServiceHandle* const service = api::VX_GetMyService();
    AddContact::addContact(view_->addContactUsername(), view_->addContactMessage(), service, *this);
    // AddContact does not release the service, so the reference taken above is given back here,
    // whether the request was sent or refused.
    api::VX_ReleaseService(service);
}

const void* ContactDiscoveryController::window() const {
    return view_ != nullptr ? view_->window() : nullptr;
}

QString ContactDiscoveryController::windowTitle() const {
    return view_ != nullptr ? view_->windowTitle() : QString();
}

ModalSheet& ContactDiscoveryController::progressWindowController() {
    return view_->progressSheet();
}

void ContactDiscoveryController::onAddContactSuccessMessage(int /*returnCode*/) {
    if (view_ != nullptr) {
        view_->close();
    }
}

void ContactDiscoveryController::showSheet(const QString& message, const QString& informative) {
    ui::Alert alert;
    alert.message = message;
    alert.informativeText = informative;
    alert.buttons = {text("OK")};
    alert.sheetWindow = window();
    alerts_.present(alert, nullptr);
}

} // namespace groups
