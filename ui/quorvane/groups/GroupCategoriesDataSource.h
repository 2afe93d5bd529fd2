#pragma once

#include "ui/common/GroupCategory.h"
#include "ui/common/WebApiClient.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace groups {

// An item of the discovery outline. The outline's root is no node (null).
class DiscoveryNode {
public:
    virtual ~DiscoveryNode() = default;
    DiscoveryNode(const DiscoveryNode&) = delete;
    DiscoveryNode& operator=(const DiscoveryNode&) = delete;

    // What the outline shows for the item.
    [[nodiscard]] virtual QString name() const = 0;

protected:
    DiscoveryNode() = default;
};

// "Recommendations" or "Categories": drawn as a section heading, never selected.
class HeadingNode final : public DiscoveryNode {
public:
    explicit HeadingNode(QString title) : title_(std::move(title)) {}
    [[nodiscard]] QString name() const override { return title_; }

private:
    QString title_;
};

// A recommendation: a search that is no category.
class RecommendedNode : public DiscoveryNode {
public:
    RecommendedNode() = default;
    [[nodiscard]] QString name() const override { return QStringLiteral("Recommended Node"); }
};

// The popular groups of the user's language.
class PopularNode final : public RecommendedNode {
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("Popular"); }
};

// Groups nearby; never placed in the outline, and choosing one searches nothing.
class LocalNode final : public RecommendedNode {
public:
    [[nodiscard]] QString name() const override { return QStringLiteral("Local"); }
};

// A category of the web API's list, shown by the name the list gives it.
class CategoryNode final : public DiscoveryNode {
public:
    explicit CategoryNode(ui::GroupCategory category) : category_(std::move(category)) {}
    [[nodiscard]] QString name() const override { return category_.name(); }
    [[nodiscard]] const ui::GroupCategory& category() const { return category_; }

private:
    ui::GroupCategory category_;
};

// Who hears how the category list's load ended.
class GroupCategoriesDataSourceDelegate {
public:
    virtual ~GroupCategoriesDataSourceDelegate() = default;
    virtual void groupCategoriesLoaded() {}
    // The list could not be fetched at all.
    virtual void groupCategoriesFailedToLoadWithError(const ui::WebApiReply& /*reply*/) {}

protected:
    GroupCategoriesDataSourceDelegate() = default;
    GroupCategoriesDataSourceDelegate(const GroupCategoriesDataSourceDelegate&) = default;
    GroupCategoriesDataSourceDelegate&
    operator=(const GroupCategoriesDataSourceDelegate&) = default;
};

// The discovery outline: the headings "Recommendations" (with "Popular") and "Categories"
// (with the categories that "quorvane.group.category.list" gives, in the reply's order). A
// reply of another shape changes nothing and tells nobody. Main thread only.
class GroupCategoriesDataSource final {
public:
    static constexpr const char* kRecommendations = "Recommendations";
    static constexpr const char* kCategories = "Categories";

    explicit GroupCategoriesDataSource(ui::WebApiClient& api);
    ~GroupCategoriesDataSource();
    GroupCategoriesDataSource(const GroupCategoriesDataSource&) = delete;
    GroupCategoriesDataSource& operator=(const GroupCategoriesDataSource&) = delete;

    // Not owned; null: nobody hears.
    void setDelegate(GroupCategoriesDataSourceDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] GroupCategoriesDataSourceDelegate* delegate() const { return delegate_; }

    // Starts the list request, or starts it again (a load still running is dropped).
    void requestCategories();

    // The outline, by item (null: the root).
    [[nodiscard]] int numberOfChildrenOfItem(const DiscoveryNode* item) const;
    // Null outside the item's children.
    [[nodiscard]] const DiscoveryNode* child(int index, const DiscoveryNode* item) const;
    [[nodiscard]] bool isItemExpandable(const DiscoveryNode* item) const;
    // Empty for the root.
    [[nodiscard]] QString objectValueForItem(const DiscoveryNode* item) const;

    [[nodiscard]] const std::vector<std::unique_ptr<HeadingNode>>& rootNodes() const {
        return rootNodes_;
    }
    // The categories of the last list, in its order; none before one has loaded.
    [[nodiscard]] std::vector<ui::GroupCategory> categories() const;
    [[nodiscard]] bool isLoading() const { return request_ != 0; }

private:
    void requestFinished(const ui::WebApiReply& reply);
    [[nodiscard]] const std::vector<std::unique_ptr<DiscoveryNode>>*
    childrenOf(const DiscoveryNode* heading) const;

    ui::WebApiClient& api_;
    ui::WebApiClient::Ticket request_ = 0;
    GroupCategoriesDataSourceDelegate* delegate_ = nullptr;
    std::vector<std::unique_ptr<HeadingNode>> rootNodes_;
    // Heading title -> its children; "Categories" is missing until the list has loaded.
    std::map<QString, std::vector<std::unique_ptr<DiscoveryNode>>> childNodes_;
};

// Who takes the outline's choices.
class CategorySelectionTarget {
public:
    virtual ~CategorySelectionTarget() = default;
    virtual void categoryOrRecommendationSelected(const DiscoveryNode& item) = 0;

protected:
    CategorySelectionTarget() = default;
    CategorySelectionTarget(const CategorySelectionTarget&) = default;
    CategorySelectionTarget& operator=(const CategorySelectionTarget&) = default;
};

// How the outline draws and selects its rows, and where a selection goes.
class GroupCategoriesDelegate final {
public:
    explicit GroupCategoriesDelegate(CategorySelectionTarget* controller)
        : controller_(controller) {}

    void setController(CategorySelectionTarget* controller) { controller_ = controller; }
    [[nodiscard]] CategorySelectionTarget* controller() const { return controller_; }

    // Headings are section headings: taller, never selected.
    [[nodiscard]] static bool isGroupItem(const DiscoveryNode* item);
    [[nodiscard]] static double heightOfRowByItem(const DiscoveryNode* item);
    [[nodiscard]] static bool shouldSelectItem(const DiscoveryNode* item);
    [[nodiscard]] static bool shouldEditItem(const DiscoveryNode* /*item*/) { return false; }
    // The item of the selected row (null: no row selected).
    void outlineViewSelectionDidChange(const DiscoveryNode* selected) const;

private:
    CategorySelectionTarget* controller_ = nullptr;
};

} // namespace groups
