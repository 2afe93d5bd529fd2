#pragma once

#include <QString>

namespace ui::VXString {

// The web site's automatic sign-in link: "https://<web host>/c/autosigninredirect.php" (plain
// http on a web host set in place of the built-in one, a local development server) with
// the query "platform=mac&email=<user name>&md5=<password digest>&redirect=<target>", the
// three values URL-encoded, for the user's own account. The page signs the user in and then
// opens the target.
[[nodiscard]] QString stringWithAutoSignIn(const QString& target);

} // namespace ui::VXString
