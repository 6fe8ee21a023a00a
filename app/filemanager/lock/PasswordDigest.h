#pragma once

#include <string>
#include <string_view>

// The stored form of the application password and of folder passcodes, and the check of a typed
// text against it. A new value is "pbkdf2-sha256$<iterations>$<salt>$<hash>": PBKDF2-HMAC-SHA256
// over every UTF-8 byte of the text (a zero byte included), 16 random salt bytes and a 32-byte hash,
// both in lower-case hex. The iteration count travels in the value so that it can rise later.
// Values written by older versions are the 32 lower-case hex digits of the text's MD5 digest; they
// still match, so that a stored password keeps working until it is stored again in the new form.
// Stored values come from files that other machines may write: a malformed one never matches, and
// its iteration count is bounded so it cannot stall a check.
// Thread: any.
class PasswordDigest final {
public:
    PasswordDigest() = delete;

    static constexpr int kIterations = 100000;

    // A fresh value for the text, with a new random salt on every call.
    static std::string make(std::string_view text);
    // Whether the typed text is the one the stored value was made from; compared in constant time.
    static bool matches(std::string_view stored, std::string_view text);
    // Whether the stored value is the older MD5 form, which should be stored again once it matched.
    static bool isLegacy(std::string_view stored);
};
