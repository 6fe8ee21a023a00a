/*
 * Turns a typed text into a salted, slow-to-compute value and checks typed texts against stored
 * ones. Making a value draws a salt, derives the hash and joins both with the scheme and the
 * count, split by '$'. A check first sorts the stored value by its shape: 32 hex digits take the
 * MD5 path, and the rest must pass a strict parser before the derivation is repeated with the salt
 * and count found there. No state is kept between calls.
 */
#include "app/filemanager/lock/PasswordDigest.h"

#include "kit/foundation/Log.h"
#include "kit/foundation/Md5.h"
#include "kit/foundation/Text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// Far above any count this system writes, low enough that a hostile value cannot hang a check.
constexpr std::int64_t kMaxIterations = 10000000;

using Hash = std::array<std::uint8_t, kHashBytes>;

std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const auto byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

// Upper-case digits give -1 like other foreign characters, so a byte has a single accepted
// spelling.
int lowerHexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Bytes from lower-case hex of exactly `count` bytes; none for anything else.
std::optional<std::vector<std::uint8_t>> fromHex(std::string_view text, std::size_t count)
{
    // Checked before the loop, which reads up to index 2 * count - 1. A pair such as "a3" then
    // becomes 10 * 16 + 3 = 163.
    if (text.size() != count * 2)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int high = lowerHexDigit(text[2 * i]);
        const int low = lowerHexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

std::optional<Hash> derive(std::string_view text, std::span<const std::uint8_t> salt, int iterations)
{
    Hash hash {};
    const int ok = PKCS5_PBKDF2_HMAC(text.data(), static_cast<int>(text.size()), salt.data(),
        static_cast<int>(salt.size()), iterations, EVP_sha256(), static_cast<int>(hash.size()), hash.data());
    if (ok != 1) {
        kit::logError("password digest: PBKDF2 failed");
        return std::nullopt;
    }
    return hash;
}

bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

struct Stored {
    int iterations = 0;
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> hash;
};

// The text cut at every '$'.
std::vector<std::string_view> fields(std::string_view value)
{
    // Empty fields are kept: "a$$b" gives "a", "" and "b". The parts point into the caller's text
    // and must not outlive it.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t end = value.find('$'); end != std::string_view::npos; end = value.find('$', start)) {
        parts.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    parts.push_back(value.substr(start));
    return parts;
}

std::optional<Stored> parse(std::string_view value)
{
    const auto parts = fields(value);
    if (parts.size() != 4 || parts[0] != kScheme)
        return std::nullopt;
    std::int64_t iterations = 0;
    const auto& count = parts[1];
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), iterations);
    // from_chars stops at the first character that is not a digit, so the end check turns down
    // "100x"; "-5" parses, and the lower bound then rejects it. Refusing a leading zero leaves one
    // spelling per count.
    if (error != std::errc() || end != count.data() + count.size() || count.empty() || count[0] == '0' || iterations < 1
        || iterations > kMaxIterations)
        return std::nullopt;
    auto salt = fromHex(parts[2], kSaltBytes);
    auto hash = fromHex(parts[3], kHashBytes);
    if (!salt || !hash)
        return std::nullopt;
    return Stored { static_cast<int>(iterations), std::move(*salt), std::move(*hash) };
}

} // namespace

std::string PasswordDigest::make(std::string_view text)
{
    std::array<std::uint8_t, kSaltBytes> salt {};
    const bool salted = RAND_bytes(salt.data(), static_cast<int>(salt.size())) == 1;
    KIT_ASSERT(salted);
    const auto hash = derive(text, salt, kIterations);
    KIT_ASSERT(hash.has_value());
    // The count written here must be the one the hash was derived with, or matches would derive a
    // different hash.
    return kit::format("%@$%d$%@$%@", std::string(kScheme), kIterations, hex(salt), hex(*hash));
}

bool PasswordDigest::isLegacy(std::string_view stored)
{
    return fromHex(stored, 16).has_value();
}

bool PasswordDigest::matches(std::string_view stored, std::string_view text)
{
    if (isLegacy(stored)) {
        const std::string typed = kit::md5Hex(text);
        return sameBytes(std::span(reinterpret_cast<const std::uint8_t*>(typed.data()), typed.size()),
            std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
    }
    const auto value = parse(stored);
    if (!value)
        return false;
    // The count comes from the value, not from kIterations, so stored values still match after the
    // constant changes. A failed derivation counts as no match.
    const auto hash = derive(text, value->salt, value->iterations);
    return hash && sameBytes(*hash, value->hash);
}
