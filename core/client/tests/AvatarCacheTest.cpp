/*
 * Checks what AvatarManager leaves in the cache folder when an avatar is written, replaced or
 * removed. The image goes into a file with a digest name, and a side file beside it holds the key
 * and the subject's name, each ended by a zero byte. The tests write through one helper, then
 * compare the files, the hasAvatar flag and the notifications counted on the contact. An empty key
 * or a failed image write has to end with no side file and the flag cleared.
 */
#include "core/api/ApiAvatarCache.h"
#include "core/api/Contact.h"
#include "core/api/ContactableObserver.h"
#include "core/api/Group.h"
#include "core/client/AvatarManager.h"
#include "core/client/tests/AvatarTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using avatartest::AvatarFixture;
using avatartest::FileExists;
using avatartest::kAliceHash;
using avatartest::ReadFile;

class CountingObserver final : public Q::ContactableObserver {
public:
    void contactableDidChange(Q::Contactable* /*contactable*/) override { ++changes; }
    void contactableDidChangeAvatar(Q::Contactable* /*contactable*/) override { ++avatars; }
    int changes = 0;
    int avatars = 0;
};

class AvatarCacheTest : public AvatarFixture {
protected:
    AvatarCacheTest() {
        // The ids decide the cache names, "12345" for the contact and "group42" for the group, and
        // the expected digests belong to these names.
        contact_->id = 12345;
        group_->id = 42;
        // Only the contact is observed, so writes for the group do not change the counts.
        contact_->addObserver(&observer_);
    }
    ~AvatarCacheTest() override {
        // Removed before the release: if something else kept the contact alive, it would be left
        // pointing at a destroyed observer_.
        contact_->removeObserver(&observer_);
        contact_->release();
        group_->release();
    }

    bool Write(Q::Contactable* subject, const std::string& key, const std::string& bytes) {
        return AvatarManager::Instance()->WriteCache(host_.service, subject,
                                                     AvatarManager::CacheName(*subject), key,
                                                     bytes.data(), bytes.size());
    }

    Q::Contact* contact_ = new Q::Contact();
    Q::Group* group_ = new Q::Group();
    CountingObserver observer_;
};

TEST_F(AvatarCacheTest, ImageAndSideFileAreWrittenByteForByteUnderDigestNames) {
    // The explicit length of 10 keeps the zero bytes; built from the literal alone, the string
    // would end after the 6 bytes of "GIF89a".
    const std::string image("GIF89a\0\0\xff\n", 10);
    ASSERT_TRUE(Write(contact_, "4321", image));
    const std::string path = ImagePath(avatartest::kDigestOf12345);
    EXPECT_EQ(ReadFile(path), image);
    // 4 + 1 + 5 + 1 = 11 bytes. The literal is split because "\0" followed directly by "12345"
    // would be read as the octal escape \012 and then "345".
    EXPECT_EQ(ReadFile(path + ".user"), std::string("4321\0"
                                                    "12345\0",
                                                    11));
    EXPECT_TRUE(contact_->hasAvatar);
    EXPECT_EQ(observer_.avatars, 1);
    EXPECT_EQ(observer_.changes, 1);

    ASSERT_TRUE(Write(group_, "99", "png"));
    const std::string groupPath = ImagePath(avatartest::kDigestOfGroup42);
    EXPECT_EQ(ReadFile(groupPath), "png");
    EXPECT_EQ(ReadFile(groupPath + ".group"), std::string("99\0"
                                                          "group42\0",
                                                          11));
    EXPECT_TRUE(group_->hasAvatar);

    // Nothing but the two files of each: no temporary files are left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(CacheFolder())) {
        ++files;
    }
    EXPECT_EQ(files, 4U);

    // The api layer reads them back.
    char side[32] = {};
    // The result counts the whole side file, 11 bytes, while the string comparison stops at the
    // first zero and so sees only the key.
    EXPECT_EQ(api::VX_ReadCachedAvatar(kAliceHash, "12345", side, sizeof side, true, false), 11U);
    EXPECT_STREQ(side, "4321");
}

TEST_F(AvatarCacheTest, AnEmptyKeyRemovesBothFilesAndClearsTheFlag) {
    ASSERT_TRUE(Write(contact_, "4321", "old"));
    // The result is false although the removal works: true is for an avatar that was stored.
    EXPECT_FALSE(Write(contact_, "", "new"));
    const std::string path = ImagePath(avatartest::kDigestOf12345);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(FileExists(path + ".user"));
    EXPECT_FALSE(contact_->hasAvatar);
    // One notification for the write and one for the removal.
    EXPECT_EQ(observer_.avatars, 2);
}

TEST_F(AvatarCacheTest, AFailedImageWriteLeavesNoSideFileBesideAnyImage) {
    // A replacement that cannot land (a folder stands where the image goes): the old side
    // file must not survive to vouch for whatever is there.
    const std::string path = ImagePath(avatartest::kDigestOf12345);
    // The folder is given content because a non-empty folder cannot be replaced by renaming a file
    // over it.
    std::filesystem::create_directories(path + "/blocker");
    std::ofstream(path + ".user", std::ios::binary) << std::string("4321\0"
                                                                   "12345\0",
                                                                   11);
    // Set directly, which notifies nobody, so the single notification expected below comes from
    // the failed write clearing the flag.
    contact_->hasAvatar = true;

    EXPECT_FALSE(Write(contact_, "5000", "new image"));
    EXPECT_FALSE(FileExists(path + ".user"));
    EXPECT_FALSE(contact_->hasAvatar);
    EXPECT_EQ(observer_.avatars, 1);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(CacheFolder())) {
        // The blocking folder is still there and is not counted; zero regular files also rules out
        // a leftover temporary file.
        files += entry.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 0U);
}

} // namespace
