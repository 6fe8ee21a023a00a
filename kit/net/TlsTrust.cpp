/*
 * Gathers the certificate authorities that an OpenSSL context trusts. located() settles the
 * system's two paths as plain strings, so addTo() can load them later without reading the
 * environment. addExtraAuthorities() puts one more file on top and reports failure, which addTo()
 * does not.
 */
#include "kit/net/TlsTrust.h"

#include "kit/foundation/Log.h"

#include <cstdlib>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace kit::net {

bool TlsTrust::addExtraAuthorities(SSL_CTX* context) const
{
    if (extraCaFile.empty())
        return true;
    if (SSL_CTX_load_verify_locations(context, extraCaFile.c_str(), nullptr) == 1)
        return true;
    logWarning("TLS: cannot read the extra certificate authorities file");
    return false;
}

namespace {

    std::string fromEnvironment(const char* name, const char* fallback)
    {
        // A variable set to nothing still counts as given; addTo() then skips that source.
        const char* given = std::getenv(name);
        return given ? given : fallback;
    }

} // namespace

SystemAuthorities SystemAuthorities::located()
{
    return { fromEnvironment(X509_get_default_cert_file_env(), X509_get_default_cert_file()),
        fromEnvironment(X509_get_default_cert_dir_env(), X509_get_default_cert_dir()) };
}

void SystemAuthorities::addTo(SSL_CTX* context) const
{
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    std::error_code error;
    if (!file.empty() && std::filesystem::exists(file, error))
        X509_STORE_load_file(store, file.c_str());
    if (!directory.empty())
        X509_STORE_load_path(store, directory.c_str());
    // Entries left in this thread's error queue would confuse a later SSL_get_error().
    ERR_clear_error(); // what could not be read is simply not trusted
}

} // namespace kit::net
