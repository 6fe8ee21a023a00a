/*
 * Fills 16 random bytes, stamps the UUID marks on them and spells them as uppercase hex.
 */
#include "app/sharing/afp/AFPUUID.h"

#include "kit/foundation/Log.h"

#include <openssl/rand.h>

std::array<std::uint8_t, 16> randomUUIDBytes()
{
    std::array<std::uint8_t, 16> bytes {};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        kit::logError("No random bytes for a UUID");
    // The high four bits become 4: 0xAB turns into 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return bytes;
}

std::string randomUUIDText()
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    const auto bytes = randomUUIDBytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before these bytes give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}
