/*
 * Answers a 401 or 407 by choosing one of the offered schemes and writing a Basic or Digest header
 * for it. createFromResponse keeps the strongest challenge, apply writes the header and notes that
 * credentials went out, and update reads the next answer: a stale Digest nonce is replaced for
 * another try, otherwise the object is marked refused and apply returns false from then on. One
 * mutex guards the challenge, the flags and the nonce count across these calls.
 */
#include "support/webrequests/WRAuthentication.h"

#include "support/webrequests/WRHTTPUtilities.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cstdio>

namespace webrequests {
namespace {

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7f && c != ',' && c != '=' && c != '"' && c != ';';
}

std::string md5Hex(std::string_view text) {
    return QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                    QCryptographicHash::Md5)
        .toHex()
        .toStdString();
}

// A quoted-string: backslash before a quote or a backslash, no line breaks.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // A line break in a user name would end the header line early, so it is dropped; a"b comes
        // out as "a\"b".
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// The rank serves as preference and as identity: createFromResponse takes the highest, apply needs
// at least 3, and update treats equal ranks as the same scheme. A changed number has to change in
// those places and in the switch of scheme() too. Unknown schemes all share 0.
int schemeRank(const std::string& scheme) {
    const std::string lower = wrLowercase(scheme);
    if (lower == "digest") {
        return 4;
    }
    if (lower == "basic") {
        return 3;
    }
    if (lower == "ntlm") {
        return 2;
    }
    if (lower == "negotiate") {
        return 1;
    }
    return 0;
}

} // namespace

std::optional<std::string> WRChallenge::parameter(std::string_view name) const {
    const std::string lower = wrLowercase(name);
    for (const auto& [key, value] : parameters) {
        if (key == lower) {
            return value;
        }
    }
    return std::nullopt;
}

// Once there is a challenge, a word followed by "=" is a parameter of the latest one, and any
// other word starts a new one. So Digest realm="a, b", qop="auth", Basic realm="x" gives Digest
// with two parameters and Basic with one, although commas separate both kinds. The list runs on
// across values, so a value that opens with a parameter adds to the last challenge found before
// it.
std::vector<WRChallenge> WRChallenge::parse(const std::vector<std::string>& values) {
    std::vector<WRChallenge> challenges;
    for (const std::string& value : values) {
        std::size_t at = 0;
        const std::size_t n = value.size();
        auto skipSpaces = [&] {
            while (at < n && (value[at] == ' ' || value[at] == '\t')) {
                ++at;
            }
        };
        auto token = [&] {
            const std::size_t start = at;
            while (at < n && isTokenChar(value[at])) {
                ++at;
            }
            return value.substr(start, at - start);
        };
        while (at < n) {
            skipSpaces();
            if (at < n && value[at] == ',') {
                ++at;
                continue;
            }
            const std::size_t mark = at;
            const std::string word = token();
            if (word.empty()) {
                ++at; // stray character
                continue;
            }
            skipSpaces();
            if (at < n && value[at] == '=' && !challenges.empty()) {
                // A parameter of the current challenge (or a token68 ending in "=").
                ++at;
                skipSpaces();
                std::string parameterValue;
                if (at < n && value[at] == '"') {
                    ++at;
                    while (at < n && value[at] != '"') {
                        if (value[at] == '\\' && at + 1 < n) {
                            ++at;
                        }
                        parameterValue += value[at];
                        ++at;
                    }
                    // Steps over the closing quote. An unclosed one has taken the rest of the
                    // value, and the index then stands at n + 1, which still ends the outer loop.
                    ++at;
                } else {
                    while (at < n && value[at] != ',') {
                        parameterValue += value[at];
                        ++at;
                    }
                    parameterValue = std::string(wrTrim(parameterValue));
                }
                challenges.back().parameters.emplace_back(wrLowercase(word), parameterValue);
                continue;
            }
            (void)mark;
            WRChallenge challenge;
            challenge.scheme = word;
            challenges.push_back(std::move(challenge));
        }
    }
    return challenges;
}

WRAuthentication::WRAuthentication(WRChallenge challenge, bool proxy)
    : challenge_(std::move(challenge)), proxy_(proxy) {}

std::shared_ptr<WRAuthentication>
WRAuthentication::createFromResponse(const WRHTTPResponseMessage& response, bool proxy) {
    const std::vector<WRChallenge> challenges = WRChallenge::parse(
        response.headers.values(proxy ? "Proxy-Authenticate" : "WWW-Authenticate"));
    if (challenges.empty()) {
        return nullptr;
    }
    const WRChallenge* best = &challenges.front();
    for (const WRChallenge& challenge : challenges) {
        // The strict comparison keeps the earlier of two equal schemes: Basic then Digest moves
        // from 3 to 4, and a second Digest changes nothing.
        if (schemeRank(challenge.scheme) > schemeRank(best->scheme)) {
            best = &challenge;
        }
    }
    return std::shared_ptr<WRAuthentication>(new WRAuthentication(*best, proxy));
}

std::string WRAuthentication::scheme() const {
    const std::lock_guard lock(mutex_);
    const int rank = schemeRank(challenge_.scheme);
    // Known schemes in their usual spelling, so that callers can compare names.
    switch (rank) {
    case 4:
        return kWRAuthenticationSchemeDigest;
    case 3:
        return kWRAuthenticationSchemeBasic;
    case 2:
        return kWRAuthenticationSchemeNTLM;
    case 1:
        return kWRAuthenticationSchemeNegotiate;
    default:
        return challenge_.scheme;
    }
}

std::optional<std::string> WRAuthentication::realm() const {
    const std::lock_guard lock(mutex_);
    return challenge_.parameter("realm");
}

WRAuthentication::Validity WRAuthentication::validity() const {
    const std::lock_guard lock(mutex_);
    return validity_;
}

bool WRAuthentication::requiresAccountDomain() const {
    const std::lock_guard lock(mutex_);
    return wrLowercase(challenge_.scheme) == "ntlm";
}

bool WRAuthentication::requiresUserNameAndPassword() const {
    const std::lock_guard lock(mutex_);
    // Negotiate works from the system's tickets, with no user name of the request's.
    return wrLowercase(challenge_.scheme) != "negotiate";
}

// Only the challenges are read, not the status, and nothing is judged until credentials have gone
// out. After that, a response without a stale Digest challenge for a Digest object counts as a
// refusal, and no later call sets validity_ back to Valid.
void WRAuthentication::update(const WRHTTPResponseMessage& response) {
    const std::vector<WRChallenge> challenges = WRChallenge::parse(
        response.headers.values(proxy_ ? "Proxy-Authenticate" : "WWW-Authenticate"));
    const std::lock_guard lock(mutex_);
    if (!applied_) {
        return;
    }
    for (const WRChallenge& challenge : challenges) {
        if (schemeRank(challenge.scheme) != schemeRank(challenge_.scheme)) {
            continue;
        }
        const std::optional<std::string> stale = challenge.parameter("stale");
        if (schemeRank(challenge.scheme) == 4 && stale && wrLowercase(*stale) == "true") {
            // Only the nonce was too old: the same credentials go again with the new one.
            challenge_ = challenge;
            // The count belongs to one nonce, so the new one starts at 00000001 again. Clearing
            // applied_ keeps a further response from counting as a refusal until apply has run
            // with the new nonce.
            nonceCount_ = 0;
            applied_ = false;
            return;
        }
    }
    validity_ = Validity::BadPassword;
}

void WRAuthentication::setClientNonceForTesting(std::string nonce) {
    const std::lock_guard lock(mutex_);
    fixedClientNonce_ = std::move(nonce);
}

// Runs with mutex_ held by apply. The mutex is not recursive, so the challenge is read directly
// here instead of through realm(), which would lock again.
std::string WRAuthentication::digestResponse(const WRCredentials& credentials,
                                             const WRHTTPMessage& message) {
    const std::string realm = challenge_.parameter("realm").value_or("");
    const std::string nonce = challenge_.parameter("nonce").value_or("");
    const std::optional<std::string> opaque = challenge_.parameter("opaque");
    const std::string algorithm = challenge_.parameter("algorithm").value_or("");
    const std::optional<std::string> qopOffered = challenge_.parameter("qop");
    bool qopAuth = false;
    if (qopOffered) {
        std::string_view list = *qopOffered;
        // Each item is trimmed and compared whole, so "auth-int, auth" matches by its second item,
        // while "auth-int" alone does not and leaves the hash in its form without qop.
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            if (wrLowercase(wrTrim(list.substr(0, comma))) == "auth") {
                qopAuth = true;
            }
            list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
        }
    }
    // Through a tunnel the proxy is asked for "CONNECT host:port"; else the request target.
    std::string method = message.method;
    std::string uri;
    if (proxy_ && message.url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0) {
        method = "CONNECT";
        uri = message.url.host(QUrl::FullyEncoded).toStdString() + ":" +
              std::to_string(message.url.port(443));
    } else {
        // The encoded form is used because the hash covers the target as the request line carries
        // it; a decoded space would give another hash. A path /a with the query b=1 gives /a?b=1.
        uri = message.url.path(QUrl::FullyEncoded).toStdString();
        if (uri.empty()) {
            uri = "/";
        }
        if (message.url.hasQuery()) {
            uri += "?" + message.url.query(QUrl::FullyEncoded).toStdString();
        }
    }
    std::string clientNonce = fixedClientNonce_;
    if (clientNonce.empty()) {
        char text[17] = {};
        std::snprintf(text, sizeof text, "%016llx",
                      static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
        clientNonce = text;
    }
    // Counted up before use, so the first header for a nonce says 00000001 and the tenth 0000000a.
    // The same text goes into the hash and into nc, since the server computes its hash from the nc
    // it receives.
    ++nonceCount_;
    char count[9] = {};
    std::snprintf(count, sizeof count, "%08x", nonceCount_);
    std::string ha1 = md5Hex(credentials.username + ":" + realm + ":" + credentials.password);
    // MD5-sess binds the password hash to both nonces, so ha1 changes with each client nonce.
    if (wrLowercase(algorithm) == "md5-sess") {
        ha1 = md5Hex(ha1 + ":" + nonce + ":" + clientNonce);
    }
    const std::string ha2 = md5Hex(method + ":" + uri);
    const std::string response =
        qopAuth ? md5Hex(ha1 + ":" + nonce + ":" + count + ":" + clientNonce + ":auth:" + ha2)
                : md5Hex(ha1 + ":" + nonce + ":" + ha2);
    std::string header = "Digest username=" + quoted(credentials.username) +
                         ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce) +
                         ", uri=" + quoted(uri) + ", response=" + quoted(response);
    // The algorithm goes back in the server's own spelling and is left out if the challenge named
    // none.
    if (!algorithm.empty()) {
        header += ", algorithm=" + algorithm;
    }
    if (opaque) {
        header += ", opaque=" + quoted(*opaque);
    }
    if (qopAuth) {
        header += ", qop=auth, nc=" + std::string(count) + ", cnonce=" + quoted(clientNonce);
    }
    return header;
}

// A false result leaves the message untouched: NTLM, Negotiate and unknown schemes rank below 3,
// and refused credentials are not sent again.
bool WRAuthentication::apply(const WRCredentials& credentials, WRHTTPMessage& message) {
    const std::lock_guard lock(mutex_);
    const int rank = schemeRank(challenge_.scheme);
    if (rank < 3 || validity_ != Validity::Valid) {
        return false;
    }
    const char* field = proxy_ ? "Proxy-Authorization" : "Authorization";
    if (rank == 3) {
        message.headers.set(field,
                            "Basic " + WRHTTPUtilities::base64forText(credentials.username + ":" +
                                                                      credentials.password));
    } else {
        message.headers.set(field, digestResponse(credentials, message));
    }
    applied_ = true;
    return true;
}

} // namespace webrequests
