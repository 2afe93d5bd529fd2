/*
 * Builds and takes down the session around the avatar manager for its tests, and reads back the
 * files it caches.
 */
#include "core/client/tests/AvatarTestSupport.h"

#include "core/api/ApiServices.h"
#include "core/api/Records.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace avatartest {

AvatarFixture::AvatarFixture() {
    host_.service = api::VX_GetMyService();
    VX_SERVICEDATA account;
    account.uFlags = VX_SERVICEDATA::kUserName;
    // The cached files' names begin with a hash of this user name, so it is set before the manager
    // exists.
    account.szUserName = "alice@example.com";
    api::VX_UpdateService(host_.service, &account);
    avatars_.emplace(std::make_unique<AvatarManager>());
}

AvatarFixture::~AvatarFixture() {
    // The avatar manager goes before the session; the service may outlive its store.
    avatars_.reset();
    session_.stop();
    api::VX_ReleaseService(host_.service);
}

std::string ReadFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

} // namespace avatartest
