#pragma once

#include <optional>
#include <string>

// Keeps the cloud refresh token out of the plain settings: a file of its own in the home's
// "Library", readable by the owner alone from its first byte (mode 0600), replaced atomically.
// Thread: main.
class RefreshTokenStore final {
public:
    static std::string path();
    static std::optional<std::string> read();
    // False when the file could not be written (logged without the token).
    static bool write(const std::string& token);
    static void remove();
};
