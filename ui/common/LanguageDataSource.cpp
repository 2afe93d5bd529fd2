/*
 * Fetches the language list from the web API and keeps it sorted. update() posts the request and
 * marks the source as loading, and requestFinished() takes the reply, swaps in the new list if it
 * can be parsed, and ends the loading state. Both then call the change callback, after the state
 * is set, so that a listener asking for the count gets the current one. At most one request is
 * pending; request_ holds its ticket, or 0 when there is none.
 */
#include "ui/common/LanguageDataSource.h"

#include "support/json/DictionaryJSONReading.h"
#include "support/logging/VxLog.h"
#include "ui/common/VXAPIJSONParser.h"

#include <algorithm>

namespace ui {

// No callback is set yet at this point, so a listener attached afterwards is not told that this
// first load began and should read the state itself.
LanguageDataSource::LanguageDataSource(WebApiClient& api) : api_(api) {
    update();
}

LanguageDataSource::~LanguageDataSource() {
    // The reply callback captures this object, so a pending request must not outlast it.
    if (request_ != 0) {
        api_.cancel(request_);
    }
}

void LanguageDataSource::update() {
    VX_LOG(logging::kLogInfo, "%s", "-[LanguageDataSource update]");
    // Without this the older reply could still arrive, end the loading state early and clear the
    // ticket of the newer request.
    if (request_ != 0) {
        api_.cancel(request_);
    }
    // Hides the rows but leaves languages_ as it is, so that the earlier list shows again if this
    // load fails.
    isLoading_ = true;
    request_ = api_.post(QStringLiteral("quorvane.locale.listlanguages"), {},
                         [this](const WebApiReply& reply) { requestFinished(reply); });
    if (changed_) {
        changed_();
    }
}

void LanguageDataSource::requestFinished(const WebApiReply& reply) {
    // Cleared before the callback runs, since a listener may call update() from it, and that would
    // otherwise cancel a request that has already ended.
    request_ = 0;
    // A failed load ends too, keeping the list it had: the chooser must not wait for ever.
    if (reply.ok) {
        json::JSONError error;
        const std::optional<json::JSONValue> parsed =
            json::dictionaryWithJSONString(reply.body.toStdString(), &error);
        // A body that does not parse leaves the list alone. One that parses but yields no
        // languages replaces it with an empty list.
        if (parsed) {
            std::vector<QuorvaneLanguage> sorted =
                VXAPIJSONParser::languages(*parsed).value_or(std::vector<QuorvaneLanguage>());
            // Stable, so that languages which compare as equal, such as two names differing only
            // in case, stay in the order the server sent them.
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const QuorvaneLanguage& a, const QuorvaneLanguage& b) {
                                 return a.compare(b) < 0;
                             });
            languages_ = std::move(sorted);
        }
    }
    // Must come before the callback, because numberOfItems() answers 0 for as long as this is set.
    isLoading_ = false;
    if (changed_) {
        changed_();
    }
}

int LanguageDataSource::numberOfItems() const {
    return isLoading_ ? 0 : static_cast<int>(languages_.size());
}

QString LanguageDataSource::objectValueForItemAtIndex(int index) const {
    // The index is signed and -1 is what a combo box gives for no selection, so negative values
    // are expected here and give an empty text.
    if (isLoading_ || index < 0 || index >= static_cast<int>(languages_.size())) {
        return {};
    }
    return languages_[static_cast<std::size_t>(index)].name();
}

} // namespace ui
