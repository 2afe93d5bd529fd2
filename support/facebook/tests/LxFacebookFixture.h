#pragma once

#include "support/facebook/LxAuthorizationDialog.h"
#include "support/facebook/LxFacebook.h"
#include "support/facebook/LxHttpTransport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace facebooktest {

// Keeps what the client sends; the test answers each exchange.
class FakeTransport final : public facebook::LxHttpTransport {
public:
    void send(const facebook::LxHttpExchange& exchange, Done done) override {
        sent.push_back(exchange);
        pending.push_back(std::move(done));
    }
    // Answers the oldest exchange still waiting.
    void answer(std::optional<QByteArray> body) {
        ASSERT_FALSE(pending.empty());
        Done done = std::move(pending.front());
        pending.erase(pending.begin());
        done(std::move(body));
    }

    std::vector<facebook::LxHttpExchange> sent;
    std::vector<Done> pending;
};

// The dialog window as the client drives it.
class FakeDialog final : public facebook::LxAuthorizationDialog {
public:
    void setParentClient(facebook::LxFacebook* client) override { parent = client; }
    void setPermissions(const QString& text) override { permissions = text; }
    void loadAuthorizeURL(const QUrl& url) override { loaded.push_back(url); }

    facebook::LxFacebook* parent = nullptr;
    QString permissions;
    std::vector<QUrl> loaded;
};

class RecordingDelegate final : public facebook::LxFacebookDelegate {
public:
    void tokenResult(const facebook::LxTokenResult& result) override { tokens.push_back(result); }
    void requestResult(const facebook::LxRequestResult& result) override {
        requests.push_back(result);
    }
    bool needsAuthentication(const QUrl& url, const QString& scope) override {
        authentications.emplace_back(url, scope);
        return takesOverAuthentication;
    }
    void willShowUINotification(facebook::LxFacebook& /*sender*/) override { ++shown; }
    void didDismissUI(facebook::LxFacebook& /*sender*/) override { ++dismissed; }

    bool takesOverAuthentication = false;
    std::vector<facebook::LxTokenResult> tokens;
    std::vector<facebook::LxRequestResult> requests;
    std::vector<std::pair<QUrl, QString>> authentications;
    int shown = 0;
    int dismissed = 0;
};

// A client on fakes: its user defaults in a temporary file, a fixed clock, the test's
// transport and dialog, and the hosts of the build.
class LxFacebookTest : public ::testing::Test {
protected:
    LxFacebookTest();
    ~LxFacebookTest() override;

    // A fresh client (the old one goes first).
    facebook::LxFacebook& makeClient();
    [[nodiscard]] static std::optional<std::string> stored(const char* key);
    static void store(const char* key, const std::string& value);

    const QDateTime now_ = QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc());
    std::shared_ptr<FakeTransport> transport_ = std::make_shared<FakeTransport>();
    // The dialogs the client made, in order.
    std::vector<FakeDialog*> dialogs_;
    std::vector<facebook::LxFacebookHosts> webCookiesCleared_;
    RecordingDelegate delegate_;
    std::unique_ptr<facebook::LxFacebook> client_;

private:
    qvtest::TempFolder folder_{"qv-facebook"};
};

} // namespace facebooktest
