#pragma once

#include <QString>

#include <functional>

namespace Q {
class Contact;
class Contactable;
} // namespace Q

namespace ui {

// Plain functions that several windows share.

// Whether the user's first preferred language is written right to left; worked out once.
[[nodiscard]] bool VXIsRightToLeftLanguage();
// "Level %d" with the contactable's reputation level (0 for null).
[[nodiscard]] QString VXReputationLevelString(const Q::Contactable* contactable);
// "None" for level 0, else "Level %d" with the level.
[[nodiscard]] QString VXLevelString(int level);
// The user's own contact of the user's own account, or null.
[[nodiscard]] Q::Contact* VXGetMyHandle();
// The web API's address: "http://" + web host + "/c/api.php".
[[nodiscard]] QString VXWebAPIURLString();
// 1 for 114, else -1.
[[nodiscard]] int VXSignFor114(int value);
// Whether the address begins with http or https on one of the service's own domains.
[[nodiscard]] bool VXIsOwnDomainURL(const QString& url);
// An own-domain picture address rewritten for the image-message scheme:
// "quorvane-image:" + the percent-encoded address + "?thumb=" 0 or 1 (the encoded address
// is the path: no URL parser keeps it as a host name); any other address unchanged.
[[nodiscard]] QString VXImageMessageURLString(const QString& url, bool thumbnail);

// Runs the block on the main loop after the delay (seconds; truncated to milliseconds).
void performBlockAfterDelay(std::function<void()> block, double seconds);

} // namespace ui
