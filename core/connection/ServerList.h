#pragma once

#include "core/libcommon/Singleton.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The chat servers to connect to, with a current entry and a fail-over step. From the setting
// "Connection/Servers/List" ("host:port" entries separated by commas, in their given order)
// when it holds entries, else the built-in ports on the chat host, shuffled once per process
// so that clients spread over them. Main thread only.
class ServerList final : public fwk::Singleton<ServerList> {
public:
    // Made by its owner (the client session, or a test), which installs it.
    ServerList();
    struct Entry {
        std::string host;
        int port = 0;
    };

    static constexpr const char* kSetting = "Connection/Servers/List";

    [[nodiscard]] std::size_t Count() const { return entries_.size(); }
    // The current entry's host and port; empty and 0 for an empty list.
    [[nodiscard]] std::string CurrentHost() const;
    [[nodiscard]] int CurrentPort() const;
    void SetHost(std::string_view host);
    void SetPort(int port);

    // Moves to the next entry; true when it wrapped around to the first.
    bool ConnectionFailed();
    // Reads the setting again, without the built-in fallback or a shuffle.
    void Reload();
    // Stores ToString() in the setting.
    void Save() const;
    [[nodiscard]] std::string ToString() const;

    [[nodiscard]] const std::vector<Entry>& Entries() const { return entries_; }

    // The entries of a setting text: the host runs to the next colon (which may lie beyond
    // the next comma) and the port is read as C atoi reads it from there; a rest without a
    // colon gives an empty host and port 0. Nothing is trimmed or checked.
    [[nodiscard]] static std::vector<Entry> Parse(std::string_view text);

    // The built-in host and its ports in their order before the shuffle.
    [[nodiscard]] static const char* BuiltInHost();
    static constexpr int kBuiltInPorts[] = {443, 38535, 8080, 12345, 25257};

private:
    std::vector<Entry> entries_;
    std::size_t current_ = 0;
};
