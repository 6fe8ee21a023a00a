/*
 * Checks the stored form of a password: a scheme name, an iteration count, a salt and a hash,
 * joined by "$". The hash is compared with what the openssl tool derives, so a mistake shared by
 * making and matching would still show. Matching is then tried with wrong texts, malformed stored
 * values and the older bare MD5 form.
 */
#include "app/filemanager/lock/PasswordDigest.h"
#include "kit/foundation/Md5.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// What `openssl kdf` derives for the pass phrase and the hex salt, in lower-case hex.
std::string opensslPbkdf2(const std::string& pass, const std::string& hexSalt, int iterations)
{
    // A key of 32 bytes comes out as 64 hex digits, the length of the last stored field.
    const std::string command = "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:" + pass
        + " -kdfopt hexsalt:" + hexSalt + " -kdfopt iter:" + std::to_string(iterations) + " PBKDF2";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    std::array<char, 256> buffer {};
    // If the command can't be started or prints nothing, the result is empty and the caller's
    // comparison fails.
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()))
        output += buffer.data();
    // The tool prints upper-case pairs with colons between them; keeping only the hex digits and
    // lowering them gives the stored form.
    std::string digits;
    for (char c : output)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digits;
}

std::vector<std::string> fields(const std::string& value)
{
    // Starting with one part makes text without a "$" come back as a single field, and keeps empty
    // fields: "a$" gives "a" and "".
    std::vector<std::string> parts(1);
    for (char c : value) {
        if (c == '$')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

} // namespace

TEST(PasswordDigest, StoresSaltedPbkdf2ThatOpensslDerivesAlike)
{
    const std::string value = PasswordDigest::make("Kitchen42");
    const auto parts = fields(value);
    ASSERT_EQ(parts.size(), 4u) << value;
    EXPECT_EQ(parts[0], "pbkdf2-sha256");
    EXPECT_EQ(parts[1], "100000");
    EXPECT_THAT(parts[2], testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_THAT(parts[3], testing::MatchesRegex("[0-9a-f]{64}"));
    // The salt is read back from the value, since it is new for each store.
    EXPECT_EQ(opensslPbkdf2("Kitchen42", parts[2], 100000), parts[3]);
    EXPECT_FALSE(PasswordDigest::isLegacy(value));
}

TEST(PasswordDigest, TwoStoresOfOneTextDiffer)
{
    const std::string first = PasswordDigest::make("same");
    const std::string second = PasswordDigest::make("same");
    // Equal texts give different values, so a check has to go through matches and never compare
    // two stored strings.
    EXPECT_NE(first, second);
    EXPECT_TRUE(PasswordDigest::matches(first, "same"));
    EXPECT_TRUE(PasswordDigest::matches(second, "same"));
}

TEST(PasswordDigest, MatchesOnlyTheTextItWasMadeFrom)
{
    const std::string stored = PasswordDigest::make("Tür 7 ß");
    // The length is passed because the literal would otherwise end at its zero byte and store just
    // "a".
    const std::string withZero = PasswordDigest::make(std::string("a\0b", 3));
    const std::string legacy = kit::md5Hex("secret");
    std::string upperLegacy = legacy;
    for (auto& c : upperLegacy)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto parts = fields(stored);
    struct Case {
        const char* name;
        std::string stored;
        std::string typed;
        bool matches;
    };
    // Malformed values must give false even for the right text, and 999999999999 iterations must
    // be refused rather than run. The short salt has 30 digits in place of 32. The upper-case hash
    // is two 32-digit digests in a row, which gives it the expected length of 64.
    const Case cases[] = {
        { "right", stored, "Tür 7 ß", true },
        { "wrong", stored, "Tur 7 ss", false },
        { "prefix", stored, "Tür 7", false },
        { "empty typed", stored, "", false },
        { "a-zero-b against a", withZero, "a", false },
        { "a-zero-b typed again", withZero, std::string("a\0b", 3), true },
        { "legacy right", legacy, "secret", true },
        { "legacy wrong", legacy, "Secret", false },
        { "legacy upper case", upperLegacy, "secret", false },
        { "empty stored", "", "", false },
        { "unknown scheme", "pbkdf2-sha1$100000$" + parts[2] + "$" + parts[3], "Tür 7 ß", false },
        { "no iterations", "pbkdf2-sha256$0$" + parts[2] + "$" + parts[3], "Tür 7 ß", false },
        { "hostile iterations", "pbkdf2-sha256$999999999999$" + parts[2] + "$" + parts[3], "Tür 7 ß", false },
        { "signed iterations", "pbkdf2-sha256$-1$" + parts[2] + "$" + parts[3], "Tür 7 ß", false },
        { "short salt", "pbkdf2-sha256$100000$" + parts[2].substr(2) + "$" + parts[3], "Tür 7 ß", false },
        { "upper-case hash", "pbkdf2-sha256$100000$" + parts[2] + "$" + upperLegacy + upperLegacy, "Tür 7 ß", false },
        { "extra field", stored + "$00", "Tür 7 ß", false },
        { "31 hex digits", legacy.substr(1), "secret", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PasswordDigest::matches(c.stored, c.typed), c.matches);
    }
    EXPECT_TRUE(PasswordDigest::isLegacy(legacy));
    // Only lower-case digits count as the legacy form, so the same digest in upper case belongs to
    // no known form and matches nothing.
    EXPECT_FALSE(PasswordDigest::isLegacy(upperLegacy));
}
