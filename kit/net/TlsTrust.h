#pragma once

#include <filesystem>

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

} // namespace kit::net
