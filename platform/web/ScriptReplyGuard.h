#pragma once

#include <memory>

namespace web {

// The engine answers every script call still pending when a page goes, with nothing, and a
// page often goes after the object that made the calls (a child page is deleted in the
// QObject destructor, after the asker's members). A reply checks the asker's guard first;
// declare the guard as the asker's last member, so that it goes before anything else does.
class ScriptReplyGuard final {
public:
    // What a reply holds: expired once the asker has begun to go.
    [[nodiscard]] std::weak_ptr<const char> watch() const { return alive_; }

private:
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

} // namespace web
