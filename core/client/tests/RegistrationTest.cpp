/*
 * Checks the captcha key made from two scripted random draws, and the layout of the registration
 * URL for both endpoints.
 */
#include "core/client/Registration.h"

#include "core/connection/RandomSource.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(RegistrationCaptchaKey, TheProductWrapsInUnsignedArithmetic) {
    struct Case {
        int first;
        int second;
        std::int32_t key;
    };
    // The product keeps its low 32 bits: 0x7fffffff * 2 is 0xfffffffe, which reads as -2, and
    // 0x10000 * 0x10000 is 2^32, which leaves 0.
    const Case cases[] = {
        {7, 9, 63},          {0, 12345, 0}, {0x7fffffff, 0x7fffffff, 1}, {0x10000, 0x10000, 0},
        {0x7fffffff, 2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The source lives for one case only, so n starts at 0 again and the first draw of each
        // case gets c.first.
        vexilon::ScopedRandomSource draws(
            [&c, n = 0]() mutable { return ++n == 1 ? c.first : c.second; });
        EXPECT_EQ(Registration::DrawCaptchaKey(), c.key);
    }
}

TEST(RegistrationUrl, EndpointLanguageAppIdThenClientId) {
    for (const bool facebook : {false, true}) {
        SCOPED_TRACE(facebook);
        const std::string url = Registration::BaseUrl(facebook);
        const std::string path = facebook ? "/c/fbregister.php" : "/ajax/createAccount.php";
        EXPECT_EQ(url.rfind("https://", 0), 0U) << url;
        const std::string head = path + "?lang=en&app_id=00000";
        const std::size_t at = url.find(head);
        ASSERT_NE(at, std::string::npos) << url;
        const std::string rest = url.substr(at + head.size());
        EXPECT_TRUE(rest.empty() || rest.rfind("&d_id=MC", 0) == 0) << rest;
    }
}

} // namespace
