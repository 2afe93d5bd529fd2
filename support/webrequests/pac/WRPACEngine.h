#pragma once

#include <QUrl>

#include <functional>
#include <optional>
#include <string>

namespace webrequests {

// Evaluates a proxy auto-configuration script: FindProxyForURL(url, host) with the helper
// functions such scripts call, in a script engine of this process. The engine has no bound on
// the memory a script takes, so only the helper process (quorvane-pac) runs it; the program
// asks that process through WRPACScript.
class WRPACEngine final {
public:
    WRPACEngine() = delete;

    // How long a script may run before the engine is interrupted.
    static constexpr int kTimeLimitSeconds = 5;

    // The script's answer text; none when it fails, throws, runs past the time limit or
    // answers no text. boundMemory is called once the engine is ready and before the script
    // runs. Needs the application object.
    [[nodiscard]] static std::optional<std::string>
    evaluate(const std::string& script, const QUrl& url,
             const std::function<void()>& boundMemory = {});
};

} // namespace webrequests
