#pragma once

#include <filesystem>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace kit::net {

// Which servers a TLS client believes: the system's certificate authorities, plus those of one
// extra PEM file when the application's setting names one (a private cloud's own authority).
// Verification of the peer and of its host name is always on; nothing here turns it off.
struct TlsTrust {
    std::filesystem::path extraCaFile; // empty: the system's authorities only

    // Adds the extra authorities to a context that already trusts the system's. False when the
    // file cannot be read; the context then trusts the system's authorities alone.
    bool addExtraAuthorities(SSL_CTX* context) const;

    bool operator==(const TlsTrust&) const = default;
};

// Where the system's certificate authorities are: as the environment says (SSL_CERT_FILE,
// SSL_CERT_DIR), else the TLS library's defaults. Located on the thread that starts a connection
// and loaded on a worker: the C library's environment may not be read on one thread while another
// changes it.
struct SystemAuthorities {
    std::string file;
    std::string directory;

    static SystemAuthorities located();
    // A file or directory that is not there adds nothing, as with the library's defaults.
    void addTo(SSL_CTX* context) const;
};

} // namespace kit::net
