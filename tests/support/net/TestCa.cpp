/*
 * Makes a self-signed authority and a server certificate signed by it with OpenSSL, either afresh
 * for one object or kept in a folder and read back later. Both constructors end with the same four
 * objects, two keys and two certificates, and with pemFile naming the authority's certificate on
 * disk. The authority always comes before the server certificate, which takes its issuer name, key
 * identifier and signature from it.
 */
#include "tests/support/net/TestCa.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <stdexcept>
#include <unistd.h>

namespace test {

namespace {

    // The caller owns the key; here each one goes straight into a unique_ptr.
    EVP_PKEY* newKey()
    {
        return EVP_EC_gen("P-256");
    }

    void addExtension(X509* certificate, X509* issuer, int id, const char* value)
    {
        // Some values are worked out from the certificates in this context: "hash" from the
        // subject's public key, "keyid" from the issuer's subject key identifier. The key must
        // therefore be set on the certificate before its extensions are added.
        X509V3_CTX context;
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
        if (!extension)
            throw std::runtime_error("cannot make a certificate extension");
        // The certificate takes a copy, so the extension is freed here.
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }

    // A null issuer makes a self-signed authority, and issuerKey must then be the certificate's
    // own key. With an issuer it makes a server certificate. The caller owns the result.
    X509* newCertificate(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, long serial)
    {
        X509* certificate = X509_new();
        // Versions count from zero, so 2 means X.509 v3, the version that has extensions.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
        // Valid from an hour ago, which tolerates a clock slightly behind, until seven days from
        // now.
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
            // Clients match the host they connect to against these names, so both ways of
            // addressing loopback are listed.
            addExtension(certificate, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
            addExtension(certificate, signer, NID_authority_key_identifier, "keyid");
        }
        // The signature covers all the fields above, so signing comes last; a later change would
        // invalidate it.
        X509_sign(certificate, issuerKey, EVP_sha256());
        return certificate;
    }

    // The shape that PEM_read_X509 and PEM_read_PrivateKey share, so one function can read both
    // kinds.
    template <typename T> using Reader = T* (*)(FILE*, T**, pem_password_cb*, void*);

    // Gives null both for a file that cannot be opened and for one that does not parse; the caller
    // treats the two alike.
    template <typename T> T* readPem(const std::filesystem::path& path, Reader<T> read)
    {
        FILE* in = std::fopen(path.c_str(), "r");
        if (!in)
            return nullptr;
        T* object = read(in, nullptr, nullptr, nullptr);
        std::fclose(in);
        return object;
    }

    void writePem(const std::filesystem::path& path, const std::function<int(FILE*)>& write, mode_t mode)
    {
        // The mode is passed at creation, so a new key file is not readable by others even for a
        // moment, as it would be with a later chmod.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
        FILE* out = descriptor >= 0 ? ::fdopen(descriptor, "w") : nullptr;
        // The OpenSSL PEM writers return 1 on success.
        if (!out || write(out) != 1) {
            if (out)
                std::fclose(out);
            throw std::runtime_error("cannot write " + path.string());
        }
        std::fclose(out);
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
    // Together with the process id this keeps the file names of several authorities apart, within
    // one process and between test processes running at once.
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

TestCa::TestCa(const std::filesystem::path& folder)
    : pemFile(folder / "ca.pem")
    , temporaryFile(false)
{
    const auto caKeyFile = folder / "ca-key.pem";
    const auto serverFile = folder / "server.pem";
    const auto serverKeyFile = folder / "server-key.pem";
    caKey.reset(readPem<EVP_PKEY>(caKeyFile, PEM_read_PrivateKey));
    caCertificate.reset(readPem<X509>(pemFile, PEM_read_X509));
    serverKey.reset(readPem<EVP_PKEY>(serverKeyFile, PEM_read_PrivateKey));
    serverCertificate.reset(readPem<X509>(serverFile, PEM_read_X509));
    // The stored set is used only as a whole: one missing or unreadable file, or an expired server
    // certificate, has all four made anew. X509_cmp_current_time is positive for a time still
    // ahead and 0 on error, so an unreadable date counts as expired.
    if (caKey && caCertificate && serverKey && serverCertificate
        && X509_cmp_current_time(X509_get0_notAfter(serverCertificate.get())) > 0)
        return;
    caKey.reset(newKey());
    serverKey.reset(newKey());
    caCertificate.reset(newCertificate("Quillon Test CA", caKey.get(), nullptr, caKey.get(), 1));
    serverCertificate.reset(newCertificate("localhost", serverKey.get(), caCertificate.get(), caKey.get(), 2));
    // The returned function keeps a bare pointer, which holds because writePem calls it at once,
    // while the unique_ptr still owns the object. No cipher is given, so the key is written
    // unencrypted.
    const auto writeKey = [](EVP_PKEY* key) {
        return [key](FILE* out) { return PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); };
    };
    const auto writeCertificate
        = [](X509* certificate) { return [certificate](FILE* out) { return PEM_write_X509(out, certificate); }; };
    writePem(caKeyFile, writeKey(caKey.get()), 0600);
    writePem(serverKeyFile, writeKey(serverKey.get()), 0600);
    writePem(serverFile, writeCertificate(serverCertificate.get()), 0644);
    // The authority's certificate goes last: in a fresh folder, a run interrupted before this
    // leaves a set that the check above rejects.
    writePem(pemFile, writeCertificate(caCertificate.get()), 0644);
}

TestCa::~TestCa()
{
    if (!temporaryFile)
        return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(pemFile, ignored);
}

void TestCa::useServerCertificate(SSL_CTX* context) const
{
    // The context takes its own references to the certificate and key, so it may outlive this
    // object.
    SSL_CTX_use_certificate(context, serverCertificate.get());
    SSL_CTX_use_PrivateKey(context, serverKey.get());
}

} // namespace test
