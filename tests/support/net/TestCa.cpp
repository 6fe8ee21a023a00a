#include "tests/support/net/TestCa.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace test {

namespace {

    EVP_PKEY* newKey()
    {
        return EVP_EC_gen("P-256");
    }

    void addExtension(X509* certificate, X509* issuer, int id, const char* value)
    {
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
        if (!extension)
            throw std::runtime_error("cannot make a certificate extension");
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    X509* newCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial)
    {
        X509* certificate = X509_new();
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 7 * 24 * 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
        X509_set_issuer_name(certificate, issuer ? X509_get_subject_name(issuer) : name);
        X509* signer = issuer ? issuer : certificate;
        if (!issuer) {
            addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
            addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
            addExtension(certificate, signer, NID_subject_key_identifier, "hash");
        } else {
            addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
            addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
            addExtension(certificate, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
            addExtension(certificate, signer, NID_authority_key_identifier, "keyid");
        }
        X509_sign(certificate, issuerKey, EVP_sha256());
        return certificate;
    }

} // namespace

void TestCa::KeyDeleter::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

void TestCa::CertificateDeleter::operator()(X509* certificate) const
{
    X509_free(certificate);
}

TestCa::TestCa()
    : caKey(newKey())
    , serverKey(newKey())
{
    static std::atomic<int> counter = 0;
    caCertificate.reset(newCertificate("Quillon Test CA", caKey.get(), nullptr, caKey.get(), 1));
    serverCertificate.reset(newCertificate("localhost", serverKey.get(), caCertificate.get(), caKey.get(), 2));
    pemFile = std::filesystem::temp_directory_path()
        / ("quillon-test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".pem");
    FILE* out = std::fopen(pemFile.c_str(), "w");
    if (!out)
        throw std::runtime_error("cannot write the test CA file");
    PEM_write_X509(out, caCertificate.get());
    std::fclose(out);
}

TestCa::~TestCa()
{
    std::error_code ignored;
    std::filesystem::remove(pemFile, ignored);
}

void TestCa::useServerCertificate(SSL_CTX* context) const
{
    SSL_CTX_use_certificate(context, serverCertificate.get());
    SSL_CTX_use_PrivateKey(context, serverKey.get());
}

} // namespace test
