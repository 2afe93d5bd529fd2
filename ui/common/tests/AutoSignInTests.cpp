/*
 * Checks the sign-in link built from the account in the core store: name and password digest
 * become query values, and the target follows percent-encoded.
 */
#include "ui/common/AutoSignIn.h"

#include "core/api/ApiServices.h"
#include "tests/support/core/StoreFixture.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

class AutoSignIn : public qvtest::StoreFixture {};

TEST_F(AutoSignIn, LinkCarriesTheAccountAndTheTargetEncoded) {
    ServiceHandle* const mine = api::VX_GetMyService();
    VX_SERVICEDATA account;
    account.uFlags = VX_SERVICEDATA::kUserName | VX_SERVICEDATA::kPassword;
    account.szUserName = "a+b@x.com";
    account.szPassword = "secret";
    api::VX_UpdateService(mine, &account);
    api::VX_ReleaseService(mine);

    // The digest is the password's MD5 in lower-case hex. A bare + would be read as a space in a
    // query, so it becomes %2B, and é becomes its two UTF-8 bytes.
    EXPECT_EQ(ui::VXString::stringWithAutoSignIn("/store?x=1&y=é"),
              QString("https://" QV_WEB_HOST "/c/autosigninredirect.php?platform=mac"
                      "&email=a%2Bb%40x.com&md5=5ebe2294ecd0e0f08eab7690d2a6ee69"
                      "&redirect=%2Fstore%3Fx%3D1%26y%3D%C3%A9"));
}

TEST_F(AutoSignIn, AccountWithoutNameGivesEmptyValues) {
    EXPECT_EQ(ui::VXString::stringWithAutoSignIn("/store"),
              QString("https://" QV_WEB_HOST "/c/autosigninredirect.php?platform=mac"
                      "&email=&md5=&redirect=%2Fstore"));
}

} // namespace
