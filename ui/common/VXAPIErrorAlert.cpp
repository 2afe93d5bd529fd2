/*
 * Takes the error object out of a web-API reply, picks a text for it and hands a one-button alert
 * to the presenter. The text is chosen before the alert is built, and a known code takes
 * precedence over the server's message.
 */
#include "ui/common/VXAPIErrorAlert.h"

#include "ui/common/AlertPresenter.h"
#include "ui/common/JSONMembers.h"
#include "ui/common/LocalizedStrings.h"
#include "ui/common/VXAPIJSONParser.h"

namespace ui {

QString VXAPIErrorAlert::stringForErrorCode(std::int32_t code) {
    switch (code) {
    case 7000:
        return QStringLiteral("Unknown API");
    case 8000:
        return QStringLiteral("API Error");
    case 13000:
        return LocalizedString("This product has been discontinued.");
    default:
        return {};
    }
}

QString VXAPIErrorAlert::stringForJSONError(const json::JSONValue& reply) {
    // Stands in for a missing error object, so the lookups below need no separate path. It is
    // static because a reference to it is used.
    static const json::JSONDictionary kNoError;
    const json::JSONDictionary* error =
        jsonmembers::asObject(VXAPIJSONParser::arrayFromJSONObject(reply, "error"));
    const json::JSONDictionary& object = error != nullptr ? *error : kNoError;
    const QString known = stringForErrorCode(jsonmembers::integer32(object, "code"));
    // A null text marks a code without words of its own. Code 8000 with the message "x" shows "API
    // Error"; an unlisted code shows "x".
    return known.isNull() ? jsonmembers::text(object, "message") : known;
}

void VXAPIErrorAlert::showAlertWithMessage(AlertPresenter& alerts, const QString& message,
                                           const void* window) {
    Alert alert;
    alert.message = LocalizedString("Error");
    // Shown as it stands: the server's text is never used as a format.
    alert.informativeText = message;
    alert.buttons = QStringList{LocalizedString("OK")};
    alert.sheetWindow = window;
    alerts.present(alert, [](int) {});
}

// An alert appears even when the reply holds no error; its informative text is then null.
void VXAPIErrorAlert::handleJSONError(AlertPresenter& alerts, const json::JSONValue& reply,
                                      const void* window) {
    showAlertWithMessage(alerts, stringForJSONError(reply), window);
}

} // namespace ui
