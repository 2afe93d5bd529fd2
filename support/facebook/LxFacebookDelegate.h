#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace facebook {

class LxFacebook;

// What a token request ended with: "valid", and when it is not valid the error text of the
// redirect, if it had one.
struct LxTokenResult {
    bool valid = false;
    std::optional<QString> error;
};

// What a Graph or FQL request ended with: the answer's text ("result"; empty when the request
// failed), the Graph path or FQL query as given ("request"), the answer's bytes ("raw"; none
// when the request failed) and the client that sent it ("sender").
struct LxRequestResult {
    std::optional<QString> result;
    QString request;
    std::optional<QByteArray> raw;
    LxFacebook* sender = nullptr;
};

// The user of the Facebook client. Every call comes on the main thread. The last three are
// optional: their defaults stand for a delegate that does not answer them.
class LxFacebookDelegate {
public:
    virtual ~LxFacebookDelegate() = default;

    virtual void tokenResult(const LxTokenResult& result) = 0;
    virtual void requestResult(const LxRequestResult& result) = 0;
    // True takes over the authentication: no dialog is shown.
    virtual bool needsAuthentication(const QUrl& /*authorizeURL*/, const QString& /*scope*/) {
        return false;
    }
    // The dialog is about to show.
    virtual void willShowUINotification(LxFacebook& /*sender*/) {}
    // The user closed the dialog.
    virtual void didDismissUI(LxFacebook& /*sender*/) {}

protected:
    LxFacebookDelegate() = default;
    LxFacebookDelegate(const LxFacebookDelegate&) = default;
    LxFacebookDelegate& operator=(const LxFacebookDelegate&) = default;
};

} // namespace facebook
