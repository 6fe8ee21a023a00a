/*
 * Reads, replaces and deletes a single token file, whose place each operation takes from path().
 */
#include "app/cloud/RefreshTokenStore.h"

#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"

#include <filesystem>

std::string RefreshTokenStore::path()
{
    return kit::appendPathComponent(kit::libraryFolder(), "CloudRefreshToken");
}

std::optional<std::string> RefreshTokenStore::read()
{
    auto token = kit::readFileContents(path());
    // An empty file counts as no token, just like one that cannot be read.
    if (!token || token->empty())
        return std::nullopt;
    return token;
}

bool RefreshTokenStore::write(const std::string& token)
{
    std::error_code ignored;
    // The error can be ignored: without the folder the write below fails and is logged.
    std::filesystem::create_directories(kit::libraryFolder(), ignored);
    const auto written = kit::writeFileAtomically(path(), token, 0600);
    if (!written)
        kit::logWarning("cannot keep the cloud refresh token: " + written.error().message);
    return written.has_value();
}

void RefreshTokenStore::remove()
{
    std::error_code ignored;
    std::filesystem::remove(path(), ignored);
}
