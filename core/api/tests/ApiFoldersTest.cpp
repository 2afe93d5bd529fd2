/*
 * Checks where the core keeps its files and what it reads from them, with all application folders
 * moved under a temporary root. Folder and avatar cache paths are asked for through size-then-copy
 * calls, and the tests place files at those paths to see how images and side files are read back.
 * A large avatar request goes through the registered "Connection/GetQuorvaneAvatar" function,
 * which here only records what it was asked. The sign-in link is built from the service's user
 * name and password digest, so signIn has to run before the tests that depend on either.
 */
#include "core/api/ApiFolders.h"
#include "core/api/ApiAvatarCache.h"
#include "core/api/ApiFunctions.h"
#include "core/api/ApiGroups.h"
#include "core/api/ApiServices.h"
#include "core/api/ApiSettings.h"
#include "core/api/ApiWebSignIn.h"
#include "core/api/Contact.h"
#include "core/api/Group.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TempFolder.h"
#include "tests/support/core/ApiObjectsFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// MD5 digests computed apart from the code under test.
constexpr const char* kAliceHash = "c160f8cc69a4f0bf2b0362752353d060";       // alice@example.com
constexpr const char* kDigestOf12345 = "827ccb0eea8a706c4c34a16891f84e7b";   // 12345
constexpr const char* kDigestOfGroup77 = "450b0a1de7b71c3a96526e8b5ab7de29"; // group77
constexpr const char* kDigestOfPw = "8fe4c11451281c094a6578e6ddbf5eed";      // pw

// Side files: the avatar's key text and the cache name, each ended by a zero byte.
const std::string kContactSideFile = std::string("4321") + '\0' + "12345" + '\0';
// Eleven bytes: 2 for "99", 7 for "group77" and two zero bytes. The contact's side file also comes
// to eleven (4 + 5 + 2). The zeros are added as characters because a plain literal would end at
// the first one.
const std::string kGroupSideFile = std::string("99") + '\0' + "group77" + '\0';

// Returns 0 when the path cannot be examined, so a missing folder fails the comparison with 0700.
// The mask strips the file type from the mode.
mode_t permissions(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

// The temporary stream is closed at the end of the statement, so the bytes can be read by the next
// one. It makes no folders and reports no failure; the cache files rely on AvatarCachePath having
// been called first, which creates the folder.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A store with the user's service, whose application folders live under a temporary root.
class ApiFoldersTest : public qvtest::ApiObjectsFixture {
protected:
    // The members are built before this body runs, so the temporary folder exists by the time its
    // path becomes the root.
    ApiFoldersTest() {
        platform::Paths::SetRootOverride(root);
        api::VX_RegisterFunction("Connection/GetQuorvaneAvatar", &recordFetch, this);
    }
    // Runs before the members are destroyed, so the override is lifted while the folder it points
    // to is still there.
    ~ApiFoldersTest() override { platform::Paths::SetRootOverride({}); }

    void signIn(const char* userName, const char* password) {
        VX_SERVICEDATA record;
        // Both bits are set on every call, so a second signIn replaces the password as well as the
        // name, even with an empty one.
        record.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
        record.szUserName = userName;
        record.szPassword = password;
        api::VX_UpdateService(myService, &record);
    }

    [[nodiscard]] std::string cacheFolder() const { return root + "/cache/quorvane/"; }

    // Static because it is registered as a plain function; the fixture comes back through the
    // context pointer. The request is copied, since the argument need not outlive the call.
    static std::size_t recordFetch(void* context, void* argument) {
        static_cast<ApiFoldersTest*>(context)->fetches.push_back(
            *static_cast<const api::AvatarFetchRequest*>(argument));
        return 1;
    }

    qvtest::TempFolder temp{"qv-folders"};
    // Refers into temp, so temp must stay declared before it.
    const std::string& root = temp.path();
    std::vector<api::AvatarFetchRequest> fetches;
};

TEST_F(ApiFoldersTest, FolderKindsAreMadeForTheOwnerAndCopiedOnlyWhenTheyFit) {
    struct Case {
        int kind;
        std::string path;
    };
    const std::vector<Case> cases = {
        {api::kAppDataFolder, root + "/data/quorvane/"},
        {api::kAppCacheFolder, root + "/cache/quorvane/"},
        // The temporary kind names the folder itself, with no "/" after it.
        {api::kAppTemporaryFolder, root + "/tmp/quorvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Without a buffer the call only tells the size, which counts the closing zero byte.
        const std::size_t needed = api::VX_GetAppFolderPath(c.kind, nullptr, 0);
        EXPECT_EQ(needed, c.path.size() + 1);

        std::vector<char> small(needed - 1, 'x');
        EXPECT_EQ(api::VX_GetAppFolderPath(c.kind, small.data(), small.size()), needed);
        EXPECT_EQ(std::string(small.begin(), small.end()), std::string(needed - 1, 'x'))
            << "a buffer one byte short is left alone";

        // The smallest buffer that fits. Reading it back as a C string also shows that the zero
        // byte was written, as the buffer was filled with 'x'.
        std::vector<char> exact(needed, 'x');
        EXPECT_EQ(api::VX_GetAppFolderPath(c.kind, exact.data(), exact.size()), needed);
        EXPECT_EQ(std::string(exact.data()), c.path);

        EXPECT_TRUE(std::filesystem::is_directory(c.path));
        EXPECT_EQ(permissions(c.path), 0700u);
        EXPECT_EQ(api::AppFolderPath(c.kind), c.path);
    }
    EXPECT_EQ(permissions(root + "/data"), 0700u) << "missing parents are made owner-only too";

    char untouched[8] = "keep";
    // 3 is not a known kind: the size is 0 and the buffer is left as it was.
    EXPECT_EQ(api::VX_GetAppFolderPath(3, untouched, sizeof untouched), 0u);
    EXPECT_STREQ(untouched, "keep");
    EXPECT_EQ(api::AppFolderPath(-1), "");
}

TEST_F(ApiFoldersTest, AFolderThatCannotBeMadeIsStillNamed) {
    // A plain file in the place of the parent folder makes creating the folder impossible. The
    // path is returned all the same, so a size above 0 does not prove that the folder exists.
    writeFile(root + "/cache", "a file where the cache folder would go");
    char path[512] = {};
    EXPECT_EQ(api::VX_GetAppFolderPath(api::kAppCacheFolder, path, sizeof path),
              cacheFolder().size() + 1);
    EXPECT_EQ(std::string(path), cacheFolder());
}

TEST_F(ApiFoldersTest, AvatarCacheFilesAreNamedByDigests) {
    signIn("alice@example.com", "pw");
    VX_SERVICEDATA account;
    api::VX_GetServiceInfo(myService, &account);
    ASSERT_STREQ(account.szHash, kAliceHash);

    char path[512] = {};
    // The file name is the service's hash, a dot and the MD5 digest of the cache name, here the
    // contact's id as text.
    const std::string contactFile = cacheFolder() + kAliceHash + "." + kDigestOf12345;
    EXPECT_EQ(api::VX_GetAvatarCachePath(account.szHash, "12345", path, sizeof path),
              contactFile.size() + 1);
    EXPECT_EQ(std::string(path), contactFile);
    EXPECT_TRUE(std::filesystem::is_directory(cacheFolder()));

    EXPECT_EQ(api::AvatarCachePath(kAliceHash, "group77"),
              cacheFolder() + kAliceHash + "." + kDigestOfGroup77);

    // Too small: the size is still told and nothing is written.
    char small[16] = "keep";
    EXPECT_EQ(api::VX_GetAvatarCachePath(kAliceHash, "12345", small, sizeof small),
              contactFile.size() + 1);
    EXPECT_STREQ(small, "keep");
}

TEST_F(ApiFoldersTest, OnlyAHashOfHexadecimalDigitsBecomesPartOfAPath) {
    // A user name as cache name never reaches the path: it is digested like any other.
    EXPECT_EQ(api::AvatarCachePath(kAliceHash, "../../etc/passwd"),
              cacheFolder() + kAliceHash + ".425be980bfb7680d223bc54a998d25a2");
    for (const char* name : {"../../x", "/etc/passwd", "a/../../b", ".."}) {
        SCOPED_TRACE(name);
        const std::string path = api::AvatarCachePath(kAliceHash, name);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The next two checks allow no further "/" and exactly 65 characters after the
        // folder: two digests of 32 and the dot.
        EXPECT_EQ(path.rfind(cacheFolder() + kAliceHash + ".", 0), 0U);
        EXPECT_EQ(path.find('/', cacheFolder().size()), std::string::npos);
        EXPECT_EQ(path.size(), cacheFolder().size() + 32 + 1 + 32);
    }

    // Besides the path, the list has near misses of a real hash: 31 digits, 33 digits, and 32
    // characters with a "/" or a "g" among them. Both the length and each character must therefore
    // be checked.
    for (const char* hash :
         {"", "../../../../../../../../tmp/x", "c160f8cc69a4f0bf2b0362752353d06",
          "c160f8cc69a4f0bf2b0362752353d0600", "c160f8cc69a4f0bf/b0362752353d060",
          "c160f8cc69a4f0bf2b0362752353d06g"}) {
        SCOPED_TRACE(hash);
        char path[512] = "keep";
        EXPECT_EQ(api::VX_GetAvatarCachePath(hash, "12345", path, sizeof path), 0u);
        // A refused hash empties the buffer, whereas a buffer that is too small keeps its old
        // content.
        EXPECT_STREQ(path, "");
        EXPECT_EQ(api::VX_ReadCachedAvatar(hash, "12345", nullptr, 0, false, false), 0u);
    }
    char path[512] = "keep";
    EXPECT_EQ(api::VX_GetAvatarCachePath(nullptr, "12345", path, sizeof path), 0u);
    EXPECT_EQ(api::VX_GetAvatarCachePath(kAliceHash, nullptr, path, sizeof path), 0u);
}

TEST_F(ApiFoldersTest, CachedFilesAndSideFilesAreReadWithinTheBuffer) {
    const std::string image = api::AvatarCachePath(kAliceHash, "12345");
    // The length is given because of the zero byte in the middle; without it the text would end
    // after 13 bytes, and the test would not show that images are read as raw bytes.
    writeFile(image, std::string("\xFF\xD8 jpeg bytes\0 and more", 23));
    writeFile(image + ".user", kContactSideFile);
    writeFile(api::AvatarCachePath(kAliceHash, "group77") + ".group", kGroupSideFile);

    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "12345", nullptr, 0, false, false), 23u);
    std::vector<char> whole(23);
    EXPECT_EQ(
        api::VX_ReadCachedAvatar(kAliceHash, "12345", whole.data(), whole.size(), false, false),
        23u);
    EXPECT_EQ(std::string(whole.begin(), whole.end()),
              std::string("\xFF\xD8 jpeg bytes\0 and more", 23));

    // A short buffer gets the beginning only; the size tells the rest.
    char start[6] = ".....";
    // The buffer holds five dots and a closing zero, but only 4 is passed as its size. The call
    // still returns the full 11 bytes, writes "4321" and leaves the fifth character alone.
    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "12345", start, 4, true, false), 11u);
    EXPECT_STREQ(start, "4321.") << "nothing is written past the size";

    char side[32] = {};
    // The fifth argument asks for the side file instead of the image, and the sixth chooses
    // ".group" over ".user".
    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "group77", side, sizeof side, true, true), 11u);
    EXPECT_EQ(std::string(side, 11), kGroupSideFile);
    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "group77", side, sizeof side, true, false), 0u)
        << "a group's side file is not its user side file";
    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "missing", side, sizeof side, false, false), 0u);

    // A folder where the image should be is no image.
    std::filesystem::create_directory(api::AvatarCachePath(kAliceHash, "folder"));
    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "folder", side, sizeof side, false, false), 0u);
}

TEST_F(ApiFoldersTest, LargeAvatarRequestNamesTheCachedAvatarId) {
    // Gives the service the hash kAliceHash, under which the side files of this test are written;
    // otherwise the request would look for other names.
    signIn("alice@example.com", "pw");
    Q::Contact* contact = makeContact(12345);
    contact->hasAvatar = true;
    writeFile(api::AvatarCachePath(kAliceHash, "12345") + ".user", kContactSideFile);

    VX_GROUPDATA groupRecord;
    groupRecord.uFlags = VX_GROUPDATA::kGroupId | VX_GROUPDATA::kService;
    groupRecord.groupId = 77;
    groupRecord.hService = myService;
    Q::Group* group = api::VX_CreateGroup(&groupRecord);
    group->hasAvatar = true;

    api::VX_RequestLargeAvatar(contact);
    api::VX_RequestLargeAvatar(group);
    // Stops the test if a request is missing, because the entries are indexed next.
    ASSERT_EQ(fetches.size(), 2u);
    EXPECT_EQ(fetches[0].contactable, contact);
    // The number comes from the first text of the contact's side file, "4321", and not from the
    // contact's id after it.
    EXPECT_EQ(fetches[0].avatarId, 4321);
    EXPECT_EQ(fetches[0].size, 214);
    EXPECT_EQ(fetches[1].contactable, group);
    EXPECT_EQ(fetches[1].avatarId, 0) << "no side file: avatar id 0";
    EXPECT_EQ(fetches[1].size, 214);

    // Only the first text of a side file is read, and never past what is read of it.
    writeFile(api::AvatarCachePath(kAliceHash, "group77") + ".group", std::string(300, '9'));
    api::VX_RequestLargeAvatar(group);
    ASSERT_EQ(fetches.size(), 3u);
    // The file is 300 nines with no zero byte to end the text. The number is far too large for an
    // int and is held at the largest 32-bit value.
    EXPECT_EQ(fetches[2].avatarId, 2147483647);

    api::VX_SetSettingInt("Display/ShowAvatars", 0);
    api::VX_RequestLargeAvatar(contact);
    EXPECT_EQ(fetches.size(), 3u) << "avatars are not shown";
    // Switched back on so that the next two requests are refused for the lack of an avatar or a
    // contact, not because of the setting.
    api::VX_SetSettingInt("Display/ShowAvatars", 1);
    contact->hasAvatar = false;
    api::VX_RequestLargeAvatar(contact);
    api::VX_RequestLargeAvatar(nullptr);
    EXPECT_EQ(fetches.size(), 3u) << "no avatar to ask for";
    // The group was created by this test, so its reference is given back here.
    group->release();
}

TEST_F(ApiFoldersTest, SignInLinkEncodesEveryValue) {
    const std::string page = "https://" QV_WEB_HOST "/c/autosigninredirect.php?";
    const char* redirect = "https://x.org/p?q=1&r=a b";
    // Everything but letters and digits is encoded with lower-case hexadecimal digits, even the
    // dot (%2e); a space becomes %20, never "+".
    const std::string encodedRedirect = "https%3a%2f%2fx%2eorg%2fp%3fq%3d1%26r%3da%20b";

    // Without a user name only the redirect follows the "?".
    std::string expected = page + "redirect=" + encodedRedirect;
    // Unlike the folder and cache paths, the length returned here leaves out the closing zero
    // byte, which is why the buffer below has length + 1 characters.
    EXPECT_EQ(api::VX_GetAutoSignInURL(redirect, nullptr, 0), expected.size());

    signIn("a+b c@x.org", "pw");
    expected =
        page + "email=a%2bb%20c%40x%2eorg&md5=" + kDigestOfPw + "&redirect=" + encodedRedirect;
    const std::size_t length = api::VX_GetAutoSignInURL(redirect, nullptr, 0);
    ASSERT_EQ(length, expected.size());
    std::vector<char> exact(length + 1, 'x');
    EXPECT_EQ(api::VX_GetAutoSignInURL(redirect, exact.data(), exact.size()), length);
    EXPECT_EQ(std::string(exact.data()), expected);

    // Room for the text but not for its zero byte counts as too small: nothing is written, and the
    // length is still returned.
    std::vector<char> small(length, 'x');
    EXPECT_EQ(api::VX_GetAutoSignInURL(redirect, small.data(), small.size()), length);
    EXPECT_EQ(std::string(small.begin(), small.end()), std::string(length, 'x'));

    // A null redirect is accepted; the parameter stays in the link with no value.
    EXPECT_EQ(api::AutoSignInURL(nullptr),
              page + "email=a%2bb%20c%40x%2eorg&md5=" + kDigestOfPw + "&redirect=");

    // A user name without a password digest signs nobody in.
    signIn("a+b c@x.org", "");
    // The user name is left out together with the digest, so the link is the same as without a
    // sign-in.
    EXPECT_EQ(api::AutoSignInURL("r"), page + "redirect=r");
}

} // namespace
