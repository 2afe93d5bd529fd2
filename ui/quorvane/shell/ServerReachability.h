#pragma once

namespace shell {

// Learns from the connection states one after the other whether the last attempt to reach
// the server failed before the server answered: a dial, resolve or connect that ends offline
// or waiting to reconnect, never having got as far as registering or logging in.
class ServerReachability final {
public:
    void observe(int connectionState);
    [[nodiscard]] bool unreachable() const { return unreachable_; }

private:
    bool attempting_ = false;
    bool unreachable_ = false;
};

} // namespace shell
