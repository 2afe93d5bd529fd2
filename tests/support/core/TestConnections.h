#pragma once

#include "core/api/Data.h"
#include "core/api/DataStoreObjects.h"
#include "core/api/Setting.h"
#include "core/connection/HttpConnection.h"
#include "core/connection/ServerList.h"
#include "core/connection/VexilonConnection.h"

#include "platform/foundation/UserDefaults.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace connectiontest {

// Drives a connection's events by hand: no socket is made until something connects.
template <typename Base>
class Driven : public Base {
public:
    using Base::Base;
    void Connect(const std::string& host = "127.0.0.1") { this->SocketConnected(host); }
    void Receive(std::string_view bytes) { this->SocketReceived(bytes); }
    void Close() { this->SocketClosed(); }
    [[nodiscard]] std::string_view Input() const { return this->input.View(); }
};

// A packet connection that keeps what it delivers.
class RecordingPacketConnection : public Driven<vexilon::VexilonConnection> {
public:
    RecordingPacketConnection() : Driven([this] { return nextId++; }) {}

    bool OnPacket(fwk::VexilonPacket& packet) override {
        packets.push_back(packet);
        if (afterPacket) {
            afterPacket(*this);
        }
        return true;
    }
    void OnPacketProgress(std::int64_t received, std::int64_t total) override {
        progress.emplace_back(received, total);
    }
    void OnClosed() override {
        ++closes;
        VexilonConnection::OnClosed();
    }

    // Runs in the middle of a read, after each packet is kept.
    std::function<void(RecordingPacketConnection&)> afterPacket;
    std::vector<fwk::VexilonPacket> packets;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    int closes = 0;
    std::uint64_t nextId = 41;
};

// A packet connection that writes down its events in a log that may outlive it, and can
// greet the peer as soon as it connects.
class Probe : public vexilon::VexilonConnection {
public:
    explicit Probe(std::vector<std::string>& log) : log_(log) {}

    void OnConnected() override {
        VexilonConnection::OnConnected();
        log_.push_back("connected");
        if (onConnected) {
            onConnected(*this);
        }
    }
    void OnClosed() override {
        log_.push_back("closed");
        VexilonConnection::OnClosed();
    }
    void OnError(int code) override {
        log_.push_back("error " + std::to_string(code));
        VexilonConnection::OnError(code);
    }
    bool OnPacket(fwk::VexilonPacket& packet) override {
        log_.push_back("packet " + packet.command);
        packets.push_back(packet);
        return true;
    }

    std::function<void(Probe&)> onConnected;
    std::vector<fwk::VexilonPacket> packets;

private:
    std::vector<std::string>& log_;
};

// A fresh data store over a temporary settings file for each test, and a server list when
// the test asks for it.
class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() {
        platform::UserDefaults::setStandard(
            std::make_unique<platform::UserDefaults>(folder_.path() + "/settings.ini"));
        store_.emplace();
    }
    ~SettingsTest() override {
        servers_.reset();
        store_.reset();
        platform::UserDefaults::setStandard(nullptr);
    }

    // The server list, made and installed on the first call: it reads the setting then.
    ServerList& serverList() {
        if (!servers_) {
            servers_.emplace(std::make_unique<ServerList>());
        }
        return **servers_;
    }

    static void setSetting(const char* name, const std::string& value) {
        vexilon::Data::Instance()->GetSetting(name)->SetString(value.c_str());
    }

private:
    qvtest::TempFolder folder_{"qv-connection"};
    std::optional<vexilon::DataStoreObjects> store_;
    std::optional<fwk::Singleton<ServerList>::Installed> servers_;
};

} // namespace connectiontest
