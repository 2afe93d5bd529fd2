#pragma once

#include "ui/common/WebApiClient.h"

#include <functional>
#include <memory>

namespace ui {

// The web API over HTTP: each call is a form post (the HTTP library's form request) to
// VXWebAPIURLString(), read when the call is made so that a changed web host counts.
// Completions arrive through the main queue. Calls still running when the client goes are
// cancelled.
class HttpWebApiClient final : public WebApiClient {
public:
    HttpWebApiClient();
    // For tests: where the calls go.
    explicit HttpWebApiClient(std::function<QString()> endpoint);
    ~HttpWebApiClient() override;
    HttpWebApiClient(const HttpWebApiClient&) = delete;
    HttpWebApiClient& operator=(const HttpWebApiClient&) = delete;

    Ticket post(const QString& action, const Fields& extraFields, Completion done) override;
    void cancel(Ticket ticket) override;

private:
    struct Calls;
    std::function<QString()> endpoint_;
    std::shared_ptr<Calls> calls_;
};

} // namespace ui
