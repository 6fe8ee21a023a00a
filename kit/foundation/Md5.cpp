#include "kit/foundation/Md5.h"

#include "kit/foundation/Log.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace kit {

namespace {

    // Work left on the shared pools runs when they are joined at exit, which can be after
    // OpenSSL's own exit handler has freed its state: digests taken then would read freed
    // locks. OpenSSL keeps its state for the life of the process instead; this has to be its
    // first initialisation, hence at load.
    const bool cryptoKeptUntilExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

} // namespace

std::string md5Hex(std::span<const std::uint8_t> bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    const int ok = EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    KIT_ASSERT(ok == 1 && length == 16);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

std::string md5Hex(std::string_view text)
{
    return md5Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace kit
