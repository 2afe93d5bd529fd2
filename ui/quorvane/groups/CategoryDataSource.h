#pragma once

#include "ui/common/GroupCategory.h"
#include "ui/common/WebApiClient.h"

#include <QString>

#include <functional>
#include <vector>

namespace groups {

// The group categories that the web API lists, in its order, for the category chooser of the
// create-group window. Loads once when made; update() loads again. While a load runs the
// chooser shows nothing.
class CategoryDataSource {
public:
    // The client must outlive the data source.
    explicit CategoryDataSource(ui::WebApiClient& api);
    ~CategoryDataSource();
    CategoryDataSource(const CategoryDataSource&) = delete;
    CategoryDataSource& operator=(const CategoryDataSource&) = delete;

    // Asks for the list ("quorvane.group.category.list"); a load still running is dropped.
    void update();

    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] const std::vector<ui::GroupCategory>& categories() const { return categories_; }

    // What the chooser shows: nothing while loading, else one name per category.
    [[nodiscard]] int numberOfItems() const;
    // The name of the category at the index; null while loading or out of range.
    [[nodiscard]] QString objectValueForItemAtIndex(int index) const;

    // Called when the loading state or the list changed, for the chooser to count again.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void requestFinished(const ui::WebApiReply& reply);

    ui::WebApiClient& api_;
    ui::WebApiClient::Ticket request_ = 0;
    bool isLoading_ = false;
    std::vector<ui::GroupCategory> categories_;
    std::function<void()> changed_;
};

} // namespace groups
