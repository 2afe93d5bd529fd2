/*
 * Builds a small certificate authority and a server certificate in memory with OpenSSL and hands
 * both out as PEM bytes. The authority comes first, because its key signs the server certificate
 * and its subject name becomes the issuer name there. OpenSSL objects live in owning pointers only
 * while they are being written out; what a test keeps are plain byte vectors. The Diffie-Hellman
 * parameters are made separately and share only the PEM output path.
 */
#include "support/socket/tests/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <memory>

namespace sockettest {

namespace {

// One deleter serves four OpenSSL types: overload resolution picks the matching free function from
// the pointer type.
struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* certificate) const { X509_free(certificate); }
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using X509Ptr = std::unique_ptr<X509, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;

// EVP_PKEY_Q_keygen is variadic and reads the RSA size as a size_t, so the cast is needed: a plain
// int would be read with the wrong type. For EC it reads a curve name instead.
KeyPtr makeKey(TestPKI::Key kind) {
    return KeyPtr(kind == TestPKI::Key::EC
                      ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")
                      : EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(2048)));
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    // ASSERT_NE leaves only this helper. The test is marked failed, but makeCertificate carries on
    // without the extension.
    ASSERT_NE(extension, nullptr) << value;
    // X509_add_ext stores a copy, at the end because of -1, so the extension made here must still
    // be freed.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Valid from a day ago for a day ahead, or expired since yesterday.
X509Ptr makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                        bool expired, long serial,
                        const char* altNames = "DNS:localhost,IP:127.0.0.1") {
    X509Ptr certificate(X509_new());
    // The version field counts from zero: 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    constexpr long day = 24 * 60 * 60;
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), expired ? -2 * day : -day);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), expired ? -day : day);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject name must therefore be
    // filled in before this point, since it is copied as the issuer name.
    X509* signer = issuer != nullptr ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    if (issuer == nullptr) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Only issued certificates carry alternative names; for an authority the altNames argument
        // has no effect.
        addExtension(certificate.get(), signer, NID_basic_constraints, "CA:FALSE");
        addExtension(certificate.get(), signer, NID_subject_alt_name, altNames);
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth,clientAuth");
    }
    // Signing comes last because the signature covers all fields and extensions set above.
    // X509_sign returns the signature's length, or 0 on failure.
    EXPECT_GT(X509_sign(certificate.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()),
              0);
    return certificate;
}

std::vector<std::uint8_t> drain(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied out before the caller's
    // BIO is freed.
    const long length = BIO_get_mem_data(bio, &data);
    return std::vector<std::uint8_t>(data, data + length);
}

std::vector<std::uint8_t> pem(X509* certificate) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    return drain(bio.get());
}

std::vector<std::uint8_t> pem(EVP_PKEY* key) {
    const BioPtr bio(BIO_new(BIO_s_mem()));
    // With no cipher and no passphrase callback the key is written unencrypted, so it can be
    // loaded without a password.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    return drain(bio.get());
}

} // namespace

TestPKI TestPKI::make(const Options& options) {
    const KeyPtr authorityKey = makeKey(Key::EC);
    const X509Ptr authority = makeCertificate(authorityKey.get(), "Test Authority", nullptr,
                                              nullptr, options.expiredAuthority, 1);
    const KeyPtr serverKey = makeKey(options.key);
    const X509Ptr server =
        options.foreignName
            ? makeCertificate(serverKey.get(), "other.example", authority.get(), authorityKey.get(),
                              options.expiredServer, 2, "DNS:other.example")
            : makeCertificate(serverKey.get(), "localhost", authority.get(), authorityKey.get(),
                              options.expiredServer, 2);
    TestPKI pki;
    pki.authorityCertificate = pem(authority.get());
    pki.serverKey = pem(serverKey.get());
    pki.serverCertificate = pem(server.get());
    return pki;
}

socketlib::TLSCertificates TestPKI::serverIdentity() const {
    // The server's own certificate leads and its issuer follows, the order in which TLS presents a
    // chain.
    return socketlib::TLSCertificates{serverKey, {serverCertificate, authorityCertificate}};
}

std::vector<std::uint8_t> testDiffieHellmanParameters() {
    const std::unique_ptr<EVP_PKEY_CTX, Free> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "DH", nullptr));
    EVP_PKEY* parameters = nullptr;
    if (EVP_PKEY_paramgen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_group_name(context.get(), "ffdhe2048") != 1 ||
        EVP_PKEY_paramgen(context.get(), &parameters) != 1) {
        ADD_FAILURE() << "no DH parameters";
        return {};
    }
    // Parameter generation allocates the object behind a raw pointer; from here on it is owned and
    // freed on return.
    const KeyPtr owned(parameters);
    const BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_Parameters(bio.get(), owned.get());
    return drain(bio.get());
}

} // namespace sockettest
