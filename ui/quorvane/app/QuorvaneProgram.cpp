#include "ui/quorvane/app/QuorvaneProgram.h"

#include "ui/quorvane/account/ServiceEditController.h"

#include <utility>

namespace app {

QuorvaneProgram::QuorvaneProgram(const shell::CommandLineOptions& options,
                                 session::SessionOptions session)
    : parts_(windows_.alerts()), pages_(windows_.alerts()) {
    account::SignInPrefill prefill;
    if (!options.user.isEmpty()) {
        prefill.username = options.user;
    }
    if (!options.password.isEmpty()) {
        prefill.password = options.password;
    }
    if (options.server) {
        prefill.server = QStringLiteral("%1:%2")
                             .arg(QString::fromStdString(options.server->host))
                             .arg(options.server->port);
    }
    windows_.setSignInPrefill(prefill);
    shell::ShellApplication::Overrides overrides;
    overrides.parts = &parts_;
    overrides.windows = &windows_;
    overrides.pages = &pages_;
    overrides.presenceMenus = &pages_.presenceMenus();
    overrides.session = std::move(session);
    shell_ = std::make_unique<shell::ShellApplication>(options, std::move(overrides));
    pages_.bind(*shell_, parts_.facebook());
}

QuorvaneProgram::~QuorvaneProgram() {
    // The windows and the session go before the parts and factories they use.
    shell_.reset();
}

} // namespace app
