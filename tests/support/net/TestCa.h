#pragma once

#include <filesystem>
#include <memory>
#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct ssl_ctx_st SSL_CTX;

namespace test {

// A certificate authority made at test time, and one server certificate it signed for
// "localhost" and 127.0.0.1. Clients trust it through its PEM file; a second TestCa stands for
// an authority nobody trusts.
class TestCa final {
public:
    TestCa();
    // An authority kept in `folder`: read from its PEM files when they exist, else made and
    // written there (keys readable by the owner alone), so a restarted server keeps the identity
    // its clients trust. Its files stay when the object goes.
    explicit TestCa(const std::filesystem::path& folder);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // The authority's certificate as PEM, in a temporary file removed with the object.
    const std::filesystem::path& caFile() const { return pemFile; }
    // Makes `context` present the server certificate and key.
    void useServerCertificate(SSL_CTX* context) const;

private:
    struct KeyDeleter {
        void operator()(EVP_PKEY* key) const;
    };
    struct CertificateDeleter {
        void operator()(X509* certificate) const;
    };

    std::unique_ptr<EVP_PKEY, KeyDeleter> caKey;
    std::unique_ptr<X509, CertificateDeleter> caCertificate;
    std::unique_ptr<EVP_PKEY, KeyDeleter> serverKey;
    std::unique_ptr<X509, CertificateDeleter> serverCertificate;
    std::filesystem::path pemFile;
    bool temporaryFile = true;
};

} // namespace test
