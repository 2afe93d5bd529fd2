// The OpenSSL functions the socket library calls, each forwarding to libssl and libcrypto
// opened on first use. Every entry point makes sure the libraries are open: any of them may
// come first, from any thread.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

// Each function: its result, name, parameters and the arguments passed on.
// clang-format off
#define QV_OPENSSL_FUNCTIONS(X) \
    X(void, BIO_clear_flags, (BIO* a, int b), (a, b)) \
    X(int, BIO_free, (BIO* a), (a)) \
    X(void*, BIO_get_data, (BIO* a), (a)) \
    X(int, BIO_get_new_index, (), ()) \
    X(BIO_METHOD*, BIO_meth_new, (int a, const char* b), (a, b)) \
    X(int, BIO_meth_set_create, (BIO_METHOD* a, int (*b)(BIO*)), (a, b)) \
    X(int, BIO_meth_set_ctrl, (BIO_METHOD* a, long (*b)(BIO*, int, long, void*)), (a, b)) \
    X(int, BIO_meth_set_read_ex, (BIO_METHOD* a, int (*b)(BIO*, char*, size_t, size_t*)), (a, b)) \
    X(int, BIO_meth_set_write_ex, (BIO_METHOD* a, int (*b)(BIO*, const char*, size_t, size_t*)), (a, b)) \
    X(BIO*, BIO_new, (const BIO_METHOD* a), (a)) \
    X(BIO*, BIO_new_mem_buf, (const void* a, int b), (a, b)) \
    X(void, BIO_set_data, (BIO* a, void* b), (a, b)) \
    X(void, BIO_set_flags, (BIO* a, int b), (a, b)) \
    X(void, BIO_set_init, (BIO* a, int b), (a, b)) \
    X(void, ERR_clear_error, (), ()) \
    X(unsigned long, ERR_get_error, (), ()) \
    X(void, EVP_PKEY_free, (EVP_PKEY* a), (a)) \
    X(int, EVP_PKEY_is_a, (const EVP_PKEY* a, const char* b), (a, b)) \
    X(EVP_PKEY*, PEM_read_bio_Parameters, (BIO* a, EVP_PKEY** b), (a, b)) \
    X(EVP_PKEY*, PEM_read_bio_PrivateKey, (BIO* a, EVP_PKEY** b, int (*c)(char*, int, int, void*), void* d), (a, b, c, d)) \
    X(X509*, PEM_read_bio_X509, (BIO* a, X509** b, int (*c)(char*, int, int, void*), void* d), (a, b, c, d)) \
    X(const SSL_CIPHER*, SSL_CIPHER_find, (SSL* a, const unsigned char* b), (a, b)) \
    X(const char*, SSL_CIPHER_get_name, (const SSL_CIPHER* a), (a)) \
    X(long, SSL_CTX_ctrl, (SSL_CTX* a, int b, long c, void* d), (a, b, c, d)) \
    X(SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* a), (a)) \
    X(int, SSL_CTX_set_default_verify_paths, (SSL_CTX* a), (a)) \
    X(int, SSL_CTX_set_num_tickets, (SSL_CTX* a, size_t b), (a, b)) \
    X(int, SSL_check_private_key, (const SSL* a), (a)) \
    X(long, SSL_ctrl, (SSL* a, int b, long c, void* d), (a, b, c, d)) \
    X(int, SSL_do_handshake, (SSL* a), (a)) \
    X(void, SSL_free, (SSL* a), (a)) \
    X(X509_VERIFY_PARAM*, SSL_get0_param, (SSL* a), (a)) \
    X(int, SSL_get_error, (const SSL* a, int b), (a, b)) \
    X(void*, SSL_get_ex_data, (const SSL* a, int b), (a, b)) \
    X(int, SSL_get_ex_data_X509_STORE_CTX_idx, (), ()) \
    X(BIO*, SSL_get_rbio, (const SSL* a), (a)) \
    X(long, SSL_get_verify_result, (const SSL* a), (a)) \
    X(BIO*, SSL_get_wbio, (const SSL* a), (a)) \
    X(int, SSL_is_init_finished, (const SSL* a), (a)) \
    X(SSL*, SSL_new, (SSL_CTX* a), (a)) \
    X(int, SSL_pending, (const SSL* a), (a)) \
    X(int, SSL_read_ex, (SSL* a, void* b, size_t c, size_t* d), (a, b, c, d)) \
    X(int, SSL_set0_tmp_dh_pkey, (SSL* a, EVP_PKEY* b), (a, b)) \
    X(int, SSL_set1_host, (SSL* a, const char* b), (a, b)) \
    X(void, SSL_set_accept_state, (SSL* a), (a)) \
    X(void, SSL_set_bio, (SSL* a, BIO* b, BIO* c), (a, b, c)) \
    X(int, SSL_set_cipher_list, (SSL* a, const char* b), (a, b)) \
    X(int, SSL_set_ciphersuites, (SSL* a, const char* b), (a, b)) \
    X(void, SSL_set_connect_state, (SSL* a), (a)) \
    X(int, SSL_set_ex_data, (SSL* a, int b, void* c), (a, b, c)) \
    X(uint64_t, SSL_set_options, (SSL* a, uint64_t b), (a, b)) \
    X(void, SSL_set_verify, (SSL* a, int b, int (*c)(int, X509_STORE_CTX*)), (a, b, c)) \
    X(int, SSL_shutdown, (SSL* a), (a)) \
    X(int, SSL_use_PrivateKey, (SSL* a, EVP_PKEY* b), (a, b)) \
    X(int, SSL_use_certificate, (SSL* a, X509* b), (a, b)) \
    X(int, SSL_want, (const SSL* a), (a)) \
    X(int, SSL_write_ex, (SSL* a, const void* b, size_t c, size_t* d), (a, b, c, d)) \
    X(const SSL_METHOD*, TLS_method, (), ()) \
    X(X509*, X509_STORE_CTX_get_current_cert, (const X509_STORE_CTX* a), (a)) \
    X(int, X509_STORE_CTX_get_error, (const X509_STORE_CTX* a), (a)) \
    X(void*, X509_STORE_CTX_get_ex_data, (const X509_STORE_CTX* a, int b), (a, b)) \
    X(int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM* a, const char* b), (a, b)) \
    X(int, X509_check_issued, (X509* a, X509* b), (a, b)) \
    X(void, X509_free, (X509* a), (a)) \
    X(EVP_PKEY*, d2i_KeyParams_bio, (int a, EVP_PKEY** b, BIO* c), (a, b, c)) \
    X(EVP_PKEY*, d2i_PrivateKey_bio, (BIO* a, EVP_PKEY** b), (a, b)) \
    X(X509*, d2i_X509_bio, (BIO* a, X509** b), (a, b))
// clang-format on

namespace {

// One function pointer for each row of QV_OPENSSL_FUNCTIONS, in a field that has the function's
// own name. The fields stay null until openssl() has bound them, so the table must be reached
// through openssl() and not built anywhere else.
struct OpenSSL {
// The parameter list brings its own parentheses, so it can stand straight after the pointer: the
// row for SSL_pending becomes int(*SSL_pending)(const SSL* a) = nullptr.
#define QV_POINTER(result, name, parameters, arguments) result(*name) parameters = nullptr;
    QV_OPENSSL_FUNCTIONS(QV_POINTER)
#undef QV_POINTER
};

// Prints the reason and ends the process. Since it never returns, open() and bind() can go on
// after their null checks as if the handle or symbol were there.
[[noreturn]] void missing(const char* what) {
    // The program was linked against OpenSSL; without it no secure connection can be made.
    std::fprintf(stderr, "quorvane: cannot load OpenSSL: %s\n", what);
    std::abort();
}

// RTLD_NOW resolves the library's undefined functions here, so an unusable library fails at this
// point and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the lookup for
// other libraries; they are reached through the returned handle.
void* open(const char* soname) {
    // Kept open for the rest of the run.
    void* const library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror() may give null and forgets the error once read, so it is called a single time
        // and the library's name stands in when there is no text.
        const char* const error = dlerror();
        missing(error != nullptr ? error : soname);
    }
    return library;
}

// Function is deduced from the field being filled, so the cast gives the pointer exactly the type
// declared in the table.
template <class Function>
void bind(void* ssl, void* crypto, const char* name, Function& function) {
    // The rows do not say which library a function belongs to: libssl is asked first and libcrypto
    // only when that finds nothing.
    void* symbol = dlsym(ssl, name);
    if (symbol == nullptr) {
        symbol = dlsym(crypto, name);
    }
    // A name found in neither library ends the program at once, even if that function would never
    // have been called.
    if (symbol == nullptr) {
        missing(name);
    }
    function = reinterpret_cast<Function>(symbol);
}

// Gives the filled table, loading it on the first call. Threads that arrive during loading wait in
// call_once, so none sees a partly bound table; afterwards the pointers are only read.
const OpenSSL& openssl() {
    static OpenSSL functions;
    static std::once_flag opened;
    std::call_once(opened, [] {
        // With libcrypto opened first, its absence is reported under its own name and not as a
        // failed dependency of libssl.
        void* const crypto = open(QV_LIBCRYPTO_SONAME);
        void* const ssl = open(QV_LIBSSL_SONAME);
// The name is used twice, as text for the lookup and as the field to fill: bind(ssl, crypto,
// "SSL_new", functions.SSL_new).
#define QV_BIND(result, name, parameters, arguments) bind(ssl, crypto, #name, functions.name);
        QV_OPENSSL_FUNCTIONS(QV_BIND)
#undef QV_BIND
    });
    return functions;
}

} // namespace

extern "C" {

// Defines the function under its public name. The call inside goes through the table's field of
// the same name, so it reaches the loaded library and does not recurse. Rows with a void result
// work too, because C++ lets a void function return a void expression.
#define QV_FORWARD(result, name, parameters, arguments)                                            \
    result name parameters {                                                                       \
        return openssl().name arguments;                                                           \
    }
// These definitions must agree with the declarations in the OpenSSL headers included above, and C
// linkage gives them the symbol names that callers of those headers expect. A function added to
// the list gets its field, its binding and its forwarder together.
QV_OPENSSL_FUNCTIONS(QV_FORWARD)
#undef QV_FORWARD

} // extern "C"
