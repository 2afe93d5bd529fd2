#pragma once

#include "core/api/GroupSearchRecords.h"
#include "core/api/ScopedSubscription.h"
#include "ui/quorvane/groups/GroupCategoriesDataSource.h"
#include "ui/quorvane/groups/GroupJoinHelper.h"
#include "ui/quorvane/groups/GroupJoinSheets.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Q {
class Group;
} // namespace Q

namespace ui {
class AlertPresenter;
class WebApiClient;
} // namespace ui

namespace groups {

class GroupModel;

// What the group discovery window shows: the outline of recommendations and categories, the
// grid of groups found with its progress indicator, More button and no-results label.
class GroupDiscoveryView {
public:
    virtual ~GroupDiscoveryView() = default;

    [[nodiscard]] virtual const void* window() const = 0;
    [[nodiscard]] virtual QString windowTitle() const = 0;

    // Builds the outline again from the data source, headings expanded.
    virtual void reloadCategories() = 0;
    // Selects the row of the item alone; the selection change reaches the outline's delegate.
    virtual void selectOutlineItem(const DiscoveryNode& item) = 0;
    // Shows the controller's groups again.
    virtual void reloadResults() = 0;
    // Scrolls the grid to the item at that place (to the top when there is none).
    virtual void scrollToResult(std::size_t index) = 0;
    virtual void setMoreEnabled(bool enabled) = 0;
    virtual void setNoResultsVisible(bool visible) = 0;
    // Starts and shows, or stops and hides, the progress indicator.
    virtual void setLoading(bool loading) = 0;
    // The user now belongs, or no longer belongs, to the group at that place of the grid.
    virtual void showJoined(std::size_t index, bool joined) = 0;
    virtual GroupPasswordSheet& passwordSheet() = 0;
    virtual ModalSheet& progressSheet() = 0;
    // Orders the window out (it is kept).
    virtual void hide() = 0;

protected:
    GroupDiscoveryView() = default;
    GroupDiscoveryView(const GroupDiscoveryView&) = default;
    GroupDiscoveryView& operator=(const GroupDiscoveryView&) = default;
};

// The group discovery window: finds public groups with "Connection/SearchGroups", by the
// outline's choice (the popular groups or a category, both in the profile language) or by a
// name typed into the search field, a page of 10 at a time with More for the next. One search
// runs at a time: one asked for meanwhile runs when the answer comes, with the criteria as
// they stand then, and that answer is dropped. A result can be joined; one the user already
// belongs to shows as joined, and follows "groups.changed" as the user joins or leaves
// anywhere. Main thread only.
class GroupDiscoveryController final : public GroupCategoriesDataSourceDelegate,
                                       public CategorySelectionTarget,
                                       public GroupJoinHelperDelegate,
                                       public GroupPasswordSheetDelegate {
public:
    static constexpr std::int32_t kResultsPerPage = 10;

    // The profile language (the device's when the profile names none), asked at each search.
    using LanguageSource = std::function<std::int64_t()>;

    GroupDiscoveryController(ui::AlertPresenter& alerts, ui::WebApiClient& api,
                             LanguageSource profileLanguage);
    ~GroupDiscoveryController() override;
    GroupDiscoveryController(const GroupDiscoveryController&) = delete;
    GroupDiscoveryController& operator=(const GroupDiscoveryController&) = delete;

    // Not owned; null when the window goes.
    void setView(GroupDiscoveryView* view);

    // The window has loaded: when connected, the outline is set up and its list asked for.
    // Offline, the "Not Connected" sheet hides the window; the window calls this again each
    // time it is shown until the outline is set up, so that a window first opened offline gets
    // its categories once connected.
    void windowDidLoad();
    [[nodiscard]] bool checkForConnection();

    // The outline's choice: "Popular" or a category starts a search, anything else nothing.
    void categoryOrRecommendationSelected(const DiscoveryNode& item) override;
    // A category's groups, or with none the popular groups.
    void loadGroupsForCategory(const ui::GroupCategory* category);
    // The search field's text: a name search, or with an empty text an empty grid.
    void searchTermUpdated(const QString& text);
    void onMoreButton();
    // Joins the group at that place of the grid by its name.
    void joinGroup(std::size_t index);

    void resetCriteria();
    void addCategoryCriteria(std::int64_t categoryId);
    void addLanguageCriteria(std::int32_t language);
    void addSearchCriteria(const QString& name);

    [[nodiscard]] const api::GroupSearchParameters& searchParameters() const {
        return searchParameters_;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<GroupModel>>& groups() const { return groups_; }
    // Whether the user belongs to the group at that place of the grid: the store holds a group
    // of its id that has not been left.
    [[nodiscard]] bool isJoined(std::size_t index) const;
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] bool isRequestOutdated() const { return isRequestOutdated_; }
    // Null until the window has loaded while connected.
    [[nodiscard]] GroupCategoriesDataSource* categoriesDataSource() const {
        return categoriesDataSource_.get();
    }
    [[nodiscard]] GroupCategoriesDelegate* categoriesDelegate() const {
        return categoriesDelegate_.get();
    }

    // GroupCategoriesDataSourceDelegate.
    void groupCategoriesLoaded() override;
    void groupCategoriesFailedToLoadWithError(const ui::WebApiReply& reply) override;

    // GroupJoinHelperDelegate.
    [[nodiscard]] const void* window() const override;
    [[nodiscard]] QString windowTitle() const override;
    GroupPasswordSheet& passwordWindowController() override;
    ModalSheet& progressWindowController() override;
    void groupJoinHelperDidJoinGroupWithId(GroupJoinHelper& helper, std::int64_t groupId) override;

    // GroupPasswordSheetDelegate.
    void joinWithPassword(const QString& password, GroupPasswordSheet& sheet) override;

private:
    void setupCategories();
    void doSearch(bool more);
    void onSearchResponse(const std::vector<Q::Group*>& results);
    void setGroups(std::vector<std::shared_ptr<GroupModel>> groups);
    // "groups.changed": tells the view of each result whose membership has changed.
    void groupsChanged();

    ui::AlertPresenter& alerts_;
    ui::WebApiClient& api_;
    LanguageSource profileLanguage_;
    GroupDiscoveryView* view_ = nullptr;
    std::unique_ptr<GroupCategoriesDataSource> categoriesDataSource_;
    std::unique_ptr<GroupCategoriesDelegate> categoriesDelegate_;
    std::vector<std::shared_ptr<GroupModel>> groups_;
    api::GroupSearchParameters searchParameters_;
    std::int32_t numberOfResultsPerPage_ = kResultsPerPage;
    bool isLoading_ = false;
    bool isRequestOutdated_ = false;
    // The search field was emptied while a search ran: its answer is not shown.
    bool answerUnwanted_ = false;
    std::unique_ptr<GroupJoinHelper> joinHelper_;
    // Whether the user belonged to each result when the view was last told.
    std::vector<bool> joined_;
    api::ScopedSubscription groupsChanged_;
    bool tellsPasswordSheet_ = false;
    // Answers reach the controller only while it exists.
    std::shared_ptr<GroupDiscoveryController*> self_;
};

} // namespace groups
