#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace facebook {

// An OAuth access token with what it was granted for and when it runs out.
class LxAuthenticationToken final {
public:
    // Expires `secondsToExpiry` after `now`; 0 seconds means no known expiry.
    LxAuthenticationToken(QString token, double secondsToExpiry, QString permissions,
                          const QDateTime& now);
    // A token with the expiry as it was stored (none: no known expiry).
    LxAuthenticationToken(QString token, std::optional<QDateTime> expiry, QString permissions);

    [[nodiscard]] const QString& authenticationToken() const { return token_; }
    [[nodiscard]] const std::optional<QDateTime>& expiry() const { return expiry_; }
    // Comma-joined.
    [[nodiscard]] const QString& permissions() const { return permissions_; }

    // Usable at `now`: no known expiry, or an expiry not before now.
    [[nodiscard]] bool isValidAt(const QDateTime& now) const;
    // Whether the permissions it holds match the scope text: letter case aside, with "*" for any
    // run of characters and "?" for any one character in the scope text.
    [[nodiscard]] bool matchesScope(const QString& scope) const;

private:
    QString token_;
    std::optional<QDateTime> expiry_;
    QString permissions_;
};

// The wildcard comparison on its own: `pattern` ("*" and "?" as wildcards) against the whole
// text, letter case aside.
[[nodiscard]] bool matchesWildcards(const QString& text, const QString& pattern);

} // namespace facebook
