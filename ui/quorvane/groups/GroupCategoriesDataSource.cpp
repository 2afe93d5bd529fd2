/*
 * Feeds the discovery outline with two fixed headings and their children, and decides how rows are
 * sized and selected. requestCategories posts the request; requestFinished parses the reply,
 * replaces the children of "Categories" and tells the delegate, after which the outline queries
 * read the new nodes. An outline item is a bare pointer to a node owned here. Each successful load
 * destroys the previous category nodes, so pointers to them must not be kept across a load.
 */
#include "ui/quorvane/groups/GroupCategoriesDataSource.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/VXAPIJSONParser.h"

#include <optional>

namespace groups {

namespace {

constexpr const char* kCategoryListAction = "quorvane.group.category.list";

} // namespace

// The push order is the row order: child(0, nullptr) is "Recommendations" and child(1, nullptr) is
// "Categories". Only the first gets an entry in childNodes_ here.
GroupCategoriesDataSource::GroupCategoriesDataSource(ui::WebApiClient& api) : api_(api) {
    rootNodes_.push_back(std::make_unique<HeadingNode>(QString::fromLatin1(kRecommendations)));
    rootNodes_.push_back(std::make_unique<HeadingNode>(QString::fromLatin1(kCategories)));
    auto& recommendations = childNodes_[QString::fromLatin1(kRecommendations)];
    recommendations.push_back(std::make_unique<PopularNode>());
}

// The reply callback captures this, so a running request must be cancelled before the object goes.
// The delegate is cleared first, so nothing that happens during the cancel can reach it.
GroupCategoriesDataSource::~GroupCategoriesDataSource() {
    delegate_ = nullptr;
    if (request_ != 0) {
        api_.cancel(request_);
    }
}

void GroupCategoriesDataSource::requestCategories() {
    if (request_ != 0) {
        api_.cancel(request_);
    }
    request_ = api_.post(QString::fromLatin1(kCategoryListAction), {},
                         [this](const ui::WebApiReply& reply) { requestFinished(reply); });
}

void GroupCategoriesDataSource::requestFinished(const ui::WebApiReply& reply) {
    // Cleared before anything else, so isLoading is false on every way out and a delegate may call
    // requestCategories again without cancelling a finished request.
    request_ = 0;
    if (!reply.ok) {
        if (delegate_ != nullptr) {
            delegate_->groupCategoriesFailedToLoadWithError(reply);
        }
        return;
    }
    json::JSONError error;
    const std::optional<json::JSONValue> parsed =
        json::dictionaryWithJSONString(reply.body.toStdString(), &error);
    if (!parsed) {
        return;
    }
    const std::optional<std::vector<ui::GroupCategory>> list =
        ui::VXAPIJSONParser::groupCategories(*parsed);
    if (!list) {
        return;
    }
    // The new list is built aside and moved in whole, so a failed or unreadable reply leaves the
    // earlier categories in place.
    std::vector<std::unique_ptr<DiscoveryNode>> nodes;
    nodes.reserve(list->size());
    for (const ui::GroupCategory& category : *list) {
        nodes.push_back(std::make_unique<CategoryNode>(category));
    }
    childNodes_[QString::fromLatin1(kCategories)] = std::move(nodes);
    if (delegate_ != nullptr) {
        delegate_->groupCategoriesLoaded();
    }
}

const std::vector<std::unique_ptr<DiscoveryNode>>*
GroupCategoriesDataSource::childrenOf(const DiscoveryNode* heading) const {
    for (const auto& root : rootNodes_) {
        // Compares addresses, so an item that is no heading, such as a category, gets null and
        // counts as having no children.
        if (root.get() == heading) {
            const auto found = childNodes_.find(root->name());
            return found != childNodes_.end() ? &found->second : nullptr;
        }
    }
    return nullptr;
}

int GroupCategoriesDataSource::numberOfChildrenOfItem(const DiscoveryNode* item) const {
    if (item == nullptr) {
        return static_cast<int>(rootNodes_.size());
    }
    const auto* children = childrenOf(item);
    return children != nullptr ? static_cast<int>(children->size()) : 0;
}

const DiscoveryNode* GroupCategoriesDataSource::child(int index, const DiscoveryNode* item) const {
    if (index < 0) {
        return nullptr;
    }
    // With two roots, index 1 gives "Categories" and index 2 gives null. The negative case is
    // ruled out above, before the cast to an unsigned type.
    const auto at = static_cast<std::size_t>(index);
    if (item == nullptr) {
        return at < rootNodes_.size() ? rootNodes_[at].get() : nullptr;
    }
    const auto* children = childrenOf(item);
    return children != nullptr && at < children->size() ? (*children)[at].get() : nullptr;
}

// Being a heading is what counts, not having children: "Categories" is expandable even before its
// list has loaded.
bool GroupCategoriesDataSource::isItemExpandable(const DiscoveryNode* item) const {
    for (const auto& root : rootNodes_) {
        if (root.get() == item) {
            return true;
        }
    }
    return false;
}

QString GroupCategoriesDataSource::objectValueForItem(const DiscoveryNode* item) const {
    // The names as they stand: headings, "Popular" and the categories the server names.
    return item != nullptr ? item->name() : QString();
}

std::vector<ui::GroupCategory> GroupCategoriesDataSource::categories() const {
    std::vector<ui::GroupCategory> out;
    const auto found = childNodes_.find(QString::fromLatin1(kCategories));
    if (found == childNodes_.end()) {
        return out;
    }
    for (const auto& node : found->second) {
        // Copies the category out of each node, so the result stays valid when a later load
        // destroys the nodes.
        if (const auto* category = dynamic_cast<const CategoryNode*>(node.get())) {
            out.push_back(category->category());
        }
    }
    return out;
}

bool GroupCategoriesDelegate::isGroupItem(const DiscoveryNode* item) {
    // A dynamic_cast of null gives null, so the root is no group item and heightOfRowByItem gives
    // it 20.
    return dynamic_cast<const HeadingNode*>(item) != nullptr;
}

double GroupCategoriesDelegate::heightOfRowByItem(const DiscoveryNode* item) {
    return isGroupItem(item) ? 30.0 : 20.0;
}

bool GroupCategoriesDelegate::shouldSelectItem(const DiscoveryNode* item) {
    // Null needs its own test, because isGroupItem answers false for it.
    return item != nullptr && !isGroupItem(item);
}

void GroupCategoriesDelegate::outlineViewSelectionDidChange(const DiscoveryNode* selected) const {
    if (controller_ != nullptr && selected != nullptr) {
        controller_->categoryOrRecommendationSelected(*selected);
    }
}

} // namespace groups
