/*
 * Fetches the language list over the web API and hands it to the caller's callback as
 * FirstRunLanguage entries. request_ holds the ticket of the load in flight, with 0 for none, so a
 * new load or the destructor can cancel it.
 */
#include "ui/quorvane/account/WebApiLanguageList.h"

#include "support/json/DictionaryJSONReading.h"
#include "ui/common/QuorvaneLanguage.h"
#include "ui/common/VXAPIJSONParser.h"

#include <utility>

namespace account {

WebApiLanguageList::~WebApiLanguageList() {
    // The reply handler captures this, so it must not run once the object has gone.
    if (request_ != 0) {
        api_.cancel(request_);
    }
}

void WebApiLanguageList::loadLanguages(Done done) {
    if (request_ != 0) {
        api_.cancel(request_);
    }
    request_ = api_.post(QStringLiteral("quorvane.locale.listlanguages"), {},
                         [this, done = std::move(done)](const ui::WebApiReply& reply) {
                             // Cleared before the callback runs, so that a callback which starts
                             // another load neither cancels this finished ticket nor loses the new
                             // one.
                             request_ = 0;
                             if (done) {
                                 done(languagesOfReply(reply));
                             }
                         });
}

std::optional<std::vector<FirstRunLanguage>>
WebApiLanguageList::languagesOfReply(const ui::WebApiReply& reply) {
    if (!reply.ok) {
        return std::nullopt;
    }
    json::JSONError error;
    const std::optional<json::JSONValue> parsed =
        json::dictionaryWithJSONString(reply.body.toStdString(), &error);
    if (!parsed) {
        return std::nullopt;
    }
    std::vector<FirstRunLanguage> languages;
    for (const ui::QuorvaneLanguage& language :
         ui::VXAPIJSONParser::languages(*parsed).value_or(std::vector<ui::QuorvaneLanguage>())) {
        languages.push_back({language.languageID(), language.name(), language.isDeviceLanguage()});
    }
    return languages;
}

} // namespace account
