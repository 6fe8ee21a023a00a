/*
 * Chooses the folders for sent, saved and printed output, and writes new files into a given folder
 * without replacing existing ones. The folder functions read the environment on each call and fall
 * back to the home folder. writeNewFile takes the first free numbered name, passes the bytes to
 * writeAll, and deletes its file again if writing or closing fails.
 */
#include "kit/devices/SharingFolders.h"

#include "kit/foundation/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace kit {

namespace {

    constexpr const char* kDomain = "kit.sharing";
    constexpr int kMaxNameTries = 10000;

    std::string environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    Error fileError(const std::string& path, int code)
    {
        return Error { kDomain, code, path + ": " + std::strerror(code) };
    }

    // Writes everything and flushes it to disk; false on the first failure.
    bool writeAll(int descriptor, std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            // A write may take only part of the bytes: if 4 of 10 went out, the next round sends
            // the other 6.
            bytes = bytes.subspan(std::size_t(written));
        }
        return ::fsync(descriptor) == 0;
    }

} // namespace

std::string outboxFolder()
{
    if (auto chosen = environment("QUILLON_OUTBOX"); !chosen.empty())
        return chosen;
    return appendPathComponent(homeFolder(), "Outbox");
}

// Follows the outbox when the variable moves it: with "/data/out" the drafts go to "/data/Saved".
std::string savedMailFolder() { return appendPathComponent(deletingLastPathComponent(outboxFolder()), "Saved"); }

std::string printFolder()
{
    if (auto chosen = environment("QUILLON_PRINT_FOLDER"); !chosen.empty())
        return chosen;
    return appendPathComponent(homeFolder(), "Printed");
}

Expected<std::string> writeNewFile(
    const std::string& folder, std::string_view stem, std::string_view extension, std::span<const std::uint8_t> bytes)
{
    // A folder that cannot be made shows up as the error of open below.
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    const std::string safeStem = safePathComponent(stem, "Untitled");
    for (int number = 1; number <= kMaxNameTries; ++number) {
        std::string name = number == 1 ? safeStem : safeStem + " " + std::to_string(number);
        if (!extension.empty()) {
            name += '.';
            name += extension;
        }
        const std::string path = appendPathComponent(folder, name);
        // O_EXCL makes taking the name and creating the file one step.
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        // Only a taken name leads to the next number, as from "Report.pdf" to "Report 2.pdf";
        // another error ends the search.
        if (descriptor < 0 && errno == EEXIST)
            continue;
        if (descriptor < 0)
            return tl::unexpected(fileError(path, errno));
        const bool written = writeAll(descriptor, bytes);
        // Saved before close and unlink can change errno; a failure seen only by close is reported
        // as EIO.
        const int writeError = errno;
        if (::close(descriptor) != 0 || !written) {
            ::unlink(path.c_str());
            return tl::unexpected(fileError(path, written ? EIO : writeError));
        }
        return path;
    }
    return tl::unexpected(Error { kDomain, EEXIST, folder + ": no free name for " + safeStem });
}

} // namespace kit
