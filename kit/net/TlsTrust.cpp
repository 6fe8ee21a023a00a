#include "kit/net/TlsTrust.h"

#include "kit/foundation/Log.h"

#include <openssl/ssl.h>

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

} // namespace kit::net
