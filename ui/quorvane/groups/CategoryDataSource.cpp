/*
 * Loads the group categories from the web API and serves them to a chooser by index. update()
 * replaces a pending request, and requestFinished stores the parsed list, ends the loading state
 * and notifies the listener. The item methods report nothing until then, even if an earlier list
 * is still held.
 */
#include "ui/quorvane/groups/CategoryDataSource.h"

#include "support/json/DictionaryJSONReading.h"
#include "support/logging/VxLog.h"
#include "ui/common/VXAPIJSONParser.h"

#include <optional>

namespace groups {

CategoryDataSource::CategoryDataSource(ui::WebApiClient& api) : api_(api) {
    update();
}

CategoryDataSource::~CategoryDataSource() {
    if (request_ != 0) {
        // The completion holds a bare this pointer, so a pending request must not outlive the
        // object.
        api_.cancel(request_);
    }
}

void CategoryDataSource::update() {
    VX_LOG(logging::kLogInfo, "%s", "-[CategoryDataSource update]");
    if (request_ != 0) {
        api_.cancel(request_);
    }
    isLoading_ = true;
    request_ = api_.post(QStringLiteral("quorvane.group.category.list"), {},
                         [this](const ui::WebApiReply& reply) { requestFinished(reply); });
    if (changed_) {
        changed_();
    }
}

void CategoryDataSource::requestFinished(const ui::WebApiReply& reply) {
    request_ = 0;
    // A call that never got an answer leaves the chooser loading, and so empty: a group can
    // still be made without a category.
    if (!reply.ok) {
        return;
    }
    json::JSONError error;
    const std::optional<json::JSONValue> parsed =
        json::dictionaryWithJSONString(reply.body.toStdString(), &error);
    // A body that does not parse keeps the earlier list; one that parses but yields no categories
    // empties it.
    if (parsed) {
        categories_ = ui::VXAPIJSONParser::groupCategories(*parsed).value_or(
            std::vector<ui::GroupCategory>());
    }
    // Cleared before the listener runs, because numberOfItems() answers 0 while loading.
    isLoading_ = false;
    if (changed_) {
        changed_();
    }
}

int CategoryDataSource::numberOfItems() const {
    return isLoading_ ? 0 : static_cast<int>(categories_.size());
}

QString CategoryDataSource::objectValueForItemAtIndex(int index) const {
    if (isLoading_ || index < 0 || index >= static_cast<int>(categories_.size())) {
        return {};
    }
    return categories_[static_cast<std::size_t>(index)].name();
}

} // namespace groups
