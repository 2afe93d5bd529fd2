#pragma once

#include "support/socket/TLSSettings.h"

#include <cstdint>
#include <vector>

namespace sockettest {

// A throw-away authority and a server certificate it issued for "localhost" and 127.0.0.1,
// made in memory for each test. Nothing here is trusted by the system.
struct TestPKI {
    enum class Key { EC, RSA };
    struct Options {
        Key key = Key::EC;
        bool expiredAuthority = false;
        bool expiredServer = false;
        // The server certificate names "other.example" only, not the host the tests reach.
        bool foreignName = false;
    };

    static TestPKI make(const Options& options);
    static TestPKI make() { return make(Options{}); }

    // The server's key, its certificate, then the authority's certificate (all PEM).
    [[nodiscard]] socketlib::TLSCertificates serverIdentity() const;

    std::vector<std::uint8_t> authorityCertificate;
    std::vector<std::uint8_t> serverKey;
    std::vector<std::uint8_t> serverCertificate;
};

// Diffie-Hellman parameters of a well-known 2048-bit group, PEM.
std::vector<std::uint8_t> testDiffieHellmanParameters();

} // namespace sockettest
