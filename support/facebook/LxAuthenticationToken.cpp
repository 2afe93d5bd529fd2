/*
 * Holds an access token with its permissions and optional expiry, and answers whether it still
 * serves. One constructor turns a lifetime into a moment, the other takes a stored moment as it
 * is; matchesScope passes the held permissions as the text and the wanted scope as the pattern.
 */
#include "support/facebook/LxAuthenticationToken.h"

#include <cmath>
#include <utility>

namespace facebook {

LxAuthenticationToken::LxAuthenticationToken(QString token, double secondsToExpiry,
                                             QString permissions, const QDateTime& now)
    : token_(std::move(token)), permissions_(std::move(permissions)) {
    // A NaN or infinite lifetime also leaves the expiry unset; 1.5 seconds becomes 1500 ms.
    if (secondsToExpiry != 0 && std::isfinite(secondsToExpiry)) {
        expiry_ = now.addMSecs(static_cast<qint64>(std::llround(secondsToExpiry * 1000.0)));
    }
}

LxAuthenticationToken::LxAuthenticationToken(QString token, std::optional<QDateTime> expiry,
                                             QString permissions)
    : token_(std::move(token)), expiry_(std::move(expiry)), permissions_(std::move(permissions)) {}

bool LxAuthenticationToken::isValidAt(const QDateTime& now) const {
    return !expiry_ || !(*expiry_ < now);
}

bool LxAuthenticationToken::matchesScope(const QString& scope) const {
    return matchesWildcards(permissions_, scope);
}

bool matchesWildcards(const QString& text, const QString& pattern) {
    // Iterative glob match with one backtracking point for the last "*".
    qsizetype t = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype textAtStar = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starAt = p++;
            textAtStar = t;
        } else if (p < pattern.size() && (pattern[p] == QLatin1Char('?') ||
                                          pattern[p].toCaseFolded() == text[t].toCaseFolded())) {
            ++p;
            ++t;
        } else if (starAt >= 0) {
            // The last star takes one more character and the rest is tried again: with "aab"
            // against "*ab", "b" fails on the second "a", so the star grows to "a" and the rest
            // fits.
            p = starAt + 1;
            t = ++textAtStar;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

} // namespace facebook
