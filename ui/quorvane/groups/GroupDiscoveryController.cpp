/*
 * Finds groups for a discovery window, keeps the results with their membership state, and starts
 * joins. A choice in the outline and a typed name both rewrite one shared set of search criteria,
 * which doSearch sends and onSearchResponse answers. The results change only through setGroups, so
 * the membership flags and the view are refreshed along with them. Two flags decide what becomes
 * of an answer the user has moved on from: either a new search follows it, or it is just dropped.
 * The alert and search callbacks hold a weak pointer and do nothing once the controller is gone.
 */
#include "ui/quorvane/groups/GroupDiscoveryController.h"

#include "core/api/ApiGroups.h"
#include "core/api/ApiVariables.h"
#include "core/api/Commands.h"
#include "core/api/Events.h"
#include "core/api/Group.h"
#include "ui/common/AlertPresenter.h"
#include "ui/common/ConnectionState.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/quorvane/groups/GroupModel.h"

#include <limits>
#include <utility>

namespace groups {

namespace {

constexpr const char* kGroupsAction = "quorvane_groups";

QString text(const char* key) {
    return ui::LocalizedString(key);
}

} // namespace

// No view is attached yet, so resetCriteria only fills in the criteria here. self_ shares nothing
// but the controller's address: callbacks take weak copies of it, and their lock() fails once the
// destructor has reset it. The alert presenter and the web client are held by reference and must
// outlive the controller.
GroupDiscoveryController::GroupDiscoveryController(ui::AlertPresenter& alerts,
                                                   ui::WebApiClient& api,
                                                   LanguageSource profileLanguage)
    : alerts_(alerts), api_(api), profileLanguage_(std::move(profileLanguage)),
      self_(std::make_shared<GroupDiscoveryController*>(this)) {
    resetCriteria();
    groupsChanged_ = api::subscribe<api::events::GroupsChanged>([this] { groupsChanged(); });
}

GroupDiscoveryController::~GroupDiscoveryController() {
    // A search still in flight finds nobody when it ends.
    self_.reset();
    // The subscription's handler captures the bare this pointer, not a weak one, so it has to end
    // with the controller.
    groupsChanged_ = {};
    if (joinHelper_ != nullptr) {
        joinHelper_->setDelegate(nullptr);
    }
    setView(nullptr);
    if (categoriesDataSource_ != nullptr) {
        categoriesDataSource_->setDelegate(nullptr);
    }
}

// Detaching may call into the old view, so that view must still be alive when it is replaced or
// set to null. The flag is tested before passwordSheet() is called because a view may build its
// sheet on the first call, and one never used needs no detaching. A sheet that meanwhile has
// another delegate is left alone.
void GroupDiscoveryController::setView(GroupDiscoveryView* view) {
    // The password sheet goes with the window: it must not keep telling this controller.
    if (view_ != nullptr && view != view_ && tellsPasswordSheet_ &&
        view_->passwordSheet().delegate() == this) {
        view_->passwordSheet().setDelegate(nullptr);
    }
    tellsPasswordSheet_ = false;
    view_ = view;
}

void GroupDiscoveryController::windowDidLoad() {
    // An existing data source means that the outline is set up, so later calls neither build it
    // again nor show the offline alert.
    if (categoriesDataSource_ != nullptr) {
        return;
    }
    if (checkForConnection()) {
        setupCategories();
    }
}

// The data source and the outline's delegate both exist before the view reloads, because the view
// reads them back from this controller. The source also gets its delegate before the request goes
// out, so that the answer has somewhere to go.
void GroupDiscoveryController::setupCategories() {
    categoriesDataSource_ = std::make_unique<GroupCategoriesDataSource>(api_);
    categoriesDataSource_->setDelegate(this);
    categoriesDelegate_ = std::make_unique<GroupCategoriesDelegate>(this);
    if (view_ != nullptr) {
        view_->reloadCategories();
    }
    categoriesDataSource_->requestCategories();
    setGroups({});
}

bool GroupDiscoveryController::checkForConnection() {
    if (ui::isConnectedState(api::VX_GetVariableInt("connection.state"))) {
        return true;
    }
    ui::Alert alert;
    alert.message = text("Not Connected");
    alert.informativeText =
        text("You must be connected to the Quorvane service to discover new groups.");
    alert.buttons = {text("OK")};
    alert.sheetWindow = window();
    // The alert may be answered after the controller is gone or has lost its view; the callback
    // checks for both.
    const std::weak_ptr<GroupDiscoveryController*> weak = self_;
    alerts_.present(alert, [weak](int /*button*/) {
        // notConnectedAlertDidEnd: the window goes out of sight.
        if (const auto self = weak.lock(); self && (*self)->view_ != nullptr) {
            (*self)->view_->hide();
        }
    });
    return false;
}

void GroupDiscoveryController::groupCategoriesLoaded() {
    if (view_ == nullptr || categoriesDataSource_ == nullptr) {
        return;
    }
    view_->reloadCategories();
    // The first child of the first heading is where the popular groups are expected. The cast
    // gives null for a missing node as well as for one of another type, and then nothing is
    // selected. Selecting the row is what starts the first search, by way of the outline's
    // selection change.
    const DiscoveryNode* recommendations = categoriesDataSource_->child(0, nullptr);
    const DiscoveryNode* first = categoriesDataSource_->child(0, recommendations);
    if (dynamic_cast<const PopularNode*>(first) != nullptr) {
        view_->selectOutlineItem(*first);
    }
}

void GroupDiscoveryController::groupCategoriesFailedToLoadWithError(
    const ui::WebApiReply& /*reply*/) {
    ui::Alert alert;
    alert.message = text("Error");
    alert.informativeText = text("The group categories could not be loaded.");
    alert.buttons = {text("OK")};
    alert.sheetWindow = window();
    alert.style = ui::Alert::Style::Warning;
    alerts_.present(alert, nullptr);
}

void GroupDiscoveryController::categoryOrRecommendationSelected(const DiscoveryNode& item) {
    if (dynamic_cast<const PopularNode*>(&item) != nullptr) {
        loadGroupsForCategory(nullptr);
    } else if (dynamic_cast<const LocalNode*>(&item) != nullptr) {
        return;
    } else if (const auto* category = dynamic_cast<const CategoryNode*>(&item)) {
        loadGroupsForCategory(&category->category());
    }
}

// Only the category's id is copied into the criteria, so the category need not outlive the call.
// Without a category that field keeps its default. The language is read anew for each choice, and
// an empty source counts as 0.
void GroupDiscoveryController::loadGroupsForCategory(const ui::GroupCategory* category) {
    resetCriteria();
    if (category != nullptr) {
        addCategoryCriteria(category->categoryID());
    }
    addLanguageCriteria(
        static_cast<std::int32_t>(profileLanguage_ ? profileLanguage_() : std::int64_t{0}));
    doSearch(false);
}

void GroupDiscoveryController::searchTermUpdated(const QString& typed) {
    if (typed.isEmpty()) {
        // The grid is emptied at once, but a running search cannot be recalled, so its answer is
        // marked instead. A follow-up search that was waiting is given up too.
        setGroups({});
        // The answer of a search still running belongs to what was cleared.
        answerUnwanted_ = isLoading_;
        isRequestOutdated_ = false;
        return;
    }
    // Typing "ab" quickly shows the order of things: "a" starts a search, then "ab" replaces the
    // name while it runs and marks it outdated. When the answer for "a" comes it is dropped, and
    // "ab" is sent.
    resetCriteria();
    addSearchCriteria(typed);
    doSearch(false);
}

void GroupDiscoveryController::onMoreButton() {
    doSearch(true);
}

// This also empties the results. Answers are appended to the groups held, so a new search that
// skipped this would add its groups to those of the old one.
void GroupDiscoveryController::resetCriteria() {
    searchParameters_ = api::GroupSearchParameters{};
    // No position: the longitude lies outside every map.
    searchParameters_.latitude = std::numeric_limits<float>::min();
    searchParameters_.longitude = std::numeric_limits<float>::max();
    searchParameters_.action = kGroupsAction;
    searchParameters_.offset = 0;
    searchParameters_.maxResults = numberOfResultsPerPage_;
    setGroups({});
}

void GroupDiscoveryController::addCategoryCriteria(std::int64_t categoryId) {
    searchParameters_.category = static_cast<std::int32_t>(categoryId);
}

void GroupDiscoveryController::addLanguageCriteria(std::int32_t language) {
    searchParameters_.language = language;
}

void GroupDiscoveryController::addSearchCriteria(const QString& name) {
    searchParameters_.name = name.toStdString();
}

void GroupDiscoveryController::doSearch(bool more) {
    if (!checkForConnection()) {
        return;
    }
    if (isLoading_) {
        isRequestOutdated_ = true;
        return;
    }
    // Set before the command goes out, so that an answer arriving during the call finds the search
    // marked as running.
    isLoading_ = true;
    answerUnwanted_ = false;
    if (view_ != nullptr) {
        view_->setLoading(true);
    }
    // The offset moves only after the checks above, so a press of More while offline or during a
    // search skips no page. With pages of 10 the offsets run 0, 10, 20.
    if (more) {
        searchParameters_.offset += searchParameters_.maxResults;
    }
    api::GroupSearchCommand command;
    // Copies the criteria into the command's base part; the completion is a member of the command
    // itself.
    static_cast<api::GroupSearchParameters&>(command) = searchParameters_;
    const std::weak_ptr<GroupDiscoveryController*> weak = self_;
    command.completion = [weak](const std::vector<Q::Group*>& results) {
        if (const auto self = weak.lock()) {
            (*self)->onSearchResponse(results);
        }
    };
    const std::size_t taken = api::call<api::commands::SearchGroups>(command);
    // isLoading_ is already false if the completion ran during the call, and the search must not
    // be ended twice.
    if (taken == 0 && isLoading_) {
        // No client took the search: it ends here as a failed one.
        onSearchResponse({});
    }
}

void GroupDiscoveryController::onSearchResponse(const std::vector<Q::Group*>& results) {
    // Cleared before anything else, since doSearch below would otherwise take this search for a
    // running one and only mark it outdated again.
    isLoading_ = false;
    if (view_ != nullptr) {
        view_->setLoading(false);
    }
    // Tested before answerUnwanted_: when the field was emptied and then filled again during one
    // search, both flags are set and the new name must still be searched. doSearch then clears the
    // other flag.
    if (isRequestOutdated_) {
        isRequestOutdated_ = false;
        doSearch(false);
        return;
    }
    if (answerUnwanted_) {
        answerUnwanted_ = false;
        return;
    }
    // The count before appending is also the place of the first new group: with 10 shown, a second
    // page starts at index 10.
    const std::size_t shown = groups_.size();
    const bool found = !results.empty();
    if (view_ != nullptr) {
        view_->setMoreEnabled(found);
        // "None found" only when the list holds none: a More that finds no further groups
        // leaves the ones shown.
        view_->setNoResultsVisible(!found && shown == 0);
    }
    std::vector<std::shared_ptr<GroupModel>> all = groups_;
    for (Q::Group* group : results) {
        all.push_back(std::make_shared<GroupModel>(group));
    }
    setGroups(std::move(all));
    if (view_ != nullptr) {
        view_->scrollToResult(shown);
    }
}

// The flags are filled before the view reloads, so groupsChanged later compares against what the
// view was given.
void GroupDiscoveryController::setGroups(std::vector<std::shared_ptr<GroupModel>> groups) {
    groups_ = std::move(groups);
    joined_.assign(groups_.size(), false);
    for (std::size_t index = 0; index < groups_.size(); ++index) {
        joined_[index] = isJoined(index);
    }
    if (view_ != nullptr) {
        view_->reloadResults();
    }
}

void GroupDiscoveryController::joinGroup(std::size_t index) {
    if (index >= groups_.size()) {
        return;
    }
    if (joinHelper_ == nullptr) {
        joinHelper_ = std::make_unique<GroupJoinHelper>(alerts_);
        joinHelper_->setDelegate(this);
    }
    joinHelper_->setGroupName(groups_[index]->name().toStdString());
    // The helper is kept between joins, so a password left from an earlier group has to be
    // cleared.
    joinHelper_->setPassword(std::nullopt);
    joinHelper_->joinGroup();
}

bool GroupDiscoveryController::isJoined(std::size_t index) const {
    const Q::Group* group = index < groups_.size() ? groups_[index]->pGroup() : nullptr;
    if (group == nullptr || !api::VX_IsMemberOfGroup(group)) {
        return false;
    }
    // A search answer is a group of its own: the store's group of that id tells whether it
    // has been left, as the group page reads it.
    Q::Group* const stored = api::VX_GetGroup(api::VX_GetGroupId(group), false);
    // The state is read before the group is released.
    const bool member = stored != nullptr && stored->state != 1 && stored->state != 2;
    api::VX_ReleaseGroup(stored);
    return member;
}

void GroupDiscoveryController::groupsChanged() {
    for (std::size_t index = 0; index < groups_.size() && index < joined_.size(); ++index) {
        const bool joined = isJoined(index);
        if (joined != joined_[index]) {
            // Only differences reach the view, and the new value is stored first, so the same
            // change is not told twice.
            joined_[index] = joined;
            if (view_ != nullptr) {
                view_->showJoined(index, joined);
            }
        }
    }
}

const void* GroupDiscoveryController::window() const {
    return view_ != nullptr ? view_->window() : nullptr;
}

QString GroupDiscoveryController::windowTitle() const {
    return view_ != nullptr ? view_->windowTitle() : QString();
}

GroupPasswordSheet& GroupDiscoveryController::passwordWindowController() {
    if (view_ == nullptr) {
        return noSheet();
    }
    GroupPasswordSheet& sheet = view_->passwordSheet();
    // The sheet belongs to the view, so the controller makes itself the delegate each time it is
    // handed out, and notes it for setView to undo.
    sheet.setDelegate(this);
    tellsPasswordSheet_ = true;
    return sheet;
}

ModalSheet& GroupDiscoveryController::progressWindowController() {
    return view_ != nullptr ? view_->progressSheet() : noSheet();
}

void GroupDiscoveryController::groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& /*helper*/,
                                                                 std::int64_t /*groupId*/) {
    // The group joined is in the store by now.
    groupsChanged();
}

void GroupDiscoveryController::joinWithPassword(const QString& password,
                                                GroupPasswordSheet& /*sheet*/) {
    if (joinHelper_ == nullptr) {
        return;
    }
    // The helper still holds the group name set by joinGroup, so only the password is added before
    // trying again.
    joinHelper_->setPassword(password.toStdString());
    joinHelper_->joinGroup();
}

} // namespace groups
