#pragma once

#include "support/json/JSONValue.h"

#include <QString>

#include <cstdint>

namespace ui {

class AlertPresenter;

// Turns a web-API error reply ([{"name": "error", "value": {"code", "message"}}]) into a
// message and shows it.
class VXAPIErrorAlert {
public:
    VXAPIErrorAlert() = delete;

    // Our own text for the codes that have one (7000, 8000, 13000); a null text otherwise.
    [[nodiscard]] static QString stringForErrorCode(std::int32_t code);
    // The text for the error's code when it has one, else the server's message; a null text
    // when the reply is no error reply or has neither.
    [[nodiscard]] static QString stringForJSONError(const json::JSONValue& reply);
    // "Error" with the message as its informative text and one "OK" button, a sheet on the
    // window (an application-wide alert when null).
    static void showAlertWithMessage(AlertPresenter& alerts, const QString& message,
                                     const void* window);
    static void handleJSONError(AlertPresenter& alerts, const json::JSONValue& reply,
                                const void* window);
};

} // namespace ui
