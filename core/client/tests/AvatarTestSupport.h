#pragma once

#include "core/client/AvatarManager.h"
#include "core/client/AvatarQueueHost.h"
#include "core/libcommon/VexilonObject.h"
#include "tests/support/TestSession.h"

#include <optional>
#include <string>
#include <vector>

struct ServiceHandle;

namespace avatartest {

// MD5 digests computed apart from the code under test.
inline constexpr const char* kAliceHash = "c160f8cc69a4f0bf2b0362752353d060"; // alice@example.com
inline constexpr const char* kDigestOf12345 = "827ccb0eea8a706c4c34a16891f84e7b";   // 12345
inline constexpr const char* kDigestOfGroup42 = "b96ea0fb0d2a60dbd284a097cf3c1b7e"; // group42

// A link that is up or down as the test says and keeps what is written on it.
class FakeAvatarHost final : public AvatarQueueHost {
public:
    bool IsConnected() override { return connected; }
    bool writePacket(fwk::VexilonPacket& packet) override {
        written.push_back(packet);
        return true;
    }
    ServiceHandle* MyService() override { return service; }

    bool connected = true;
    ServiceHandle* service = nullptr;
    std::vector<fwk::VexilonPacket> written;
};

// A client session with only the data store, the user's service signed in as
// "alice@example.com", the application folders under a temporary root, fake timers, and the
// avatar manager under test.
class AvatarFixture : public qvtest::SessionTest {
protected:
    AvatarFixture();
    ~AvatarFixture() override;

    [[nodiscard]] std::string CacheFolder() const { return folder() + "/cache/quorvane/"; }
    [[nodiscard]] std::string ImagePath(const char* digest) const {
        return CacheFolder() + kAliceHash + "." + digest;
    }

    FakeAvatarHost host_;
    std::optional<fwk::Singleton<AvatarManager>::Installed> avatars_;
};

[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] bool FileExists(const std::string& path);

} // namespace avatartest
