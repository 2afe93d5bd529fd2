#pragma once

#include "ui/common/WebApiClient.h"
#include "ui/quorvane/account/FirstRunServices.h"

namespace account {

// The languages of the "I speak" menu from the web API ("quorvane.locale.listlanguages"), in
// the reply's order. A new load drops the one before; so does the list's end.
class WebApiLanguageList final : public LanguageListLoader {
public:
    // `api` must outlive the list.
    explicit WebApiLanguageList(ui::WebApiClient& api) : api_(api) {}
    ~WebApiLanguageList() override;
    WebApiLanguageList(const WebApiLanguageList&) = delete;
    WebApiLanguageList& operator=(const WebApiLanguageList&) = delete;

    void loadLanguages(Done done) override;

    // The languages of a reply; nothing when it is no JSON (a reply of another kind, an error
    // reply included, is JSON with no languages).
    [[nodiscard]] static std::optional<std::vector<FirstRunLanguage>>
    languagesOfReply(const ui::WebApiReply& reply);

private:
    ui::WebApiClient& api_;
    ui::WebApiClient::Ticket request_ = 0;
};

} // namespace account
