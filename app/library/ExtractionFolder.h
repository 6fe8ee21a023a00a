#pragma once

#include "kit/foundation/Error.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

// An open file descriptor with one owner, closed when it goes.
class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : descriptor(fd)
    {
    }
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept
        : descriptor(std::exchange(other.descriptor, -1))
    {
    }
    UniqueFd& operator=(UniqueFd&& other) noexcept;

    int get() const { return descriptor; }
    // Closes now; false when the system reported an error (a write that failed late).
    [[nodiscard]] bool close();

private:
    int descriptor = -1;
};

// The folder an archive is extracted into, and everything made beneath it. Entries are resolved
// one component at a time from the target's own descriptor, each folder opened or made without
// following a symbolic link and each file created without following one, so neither a link
// already in the target nor one an archive tries to make can lead a write elsewhere.
// Thread: any; one user at a time.
class ExtractionFolder final {
public:
    // Opens the target, making it and its missing parents first. The path is the caller's own,
    // so links on the way to it are followed.
    [[nodiscard]] static kit::Expected<ExtractionFolder> open(const std::string& path);

    const std::string& path() const { return folderPath; }
    // Bytes the target's file system still gives to unprivileged writers.
    std::uint64_t freeSpace() const;

    // The folder `parts` names beneath the target, made where missing.
    [[nodiscard]] kit::Expected<UniqueFd> openFolder(std::span<const std::string> parts) const;
    // Whether `name` exists in `folder` (a link counts as itself, not what it points to).
    static bool exists(const UniqueFd& folder, const std::string& name);
    // Creates or truncates the file `name` in `folder` for writing; refused when it is a link.
    [[nodiscard]] static kit::Expected<UniqueFd> createFile(const UniqueFd& folder, const std::string& name);
    // Removes the file `name` from `folder`, as far as it can.
    static void removeFile(const UniqueFd& folder, const std::string& name);

private:
    ExtractionFolder(std::string path, UniqueFd fd)
        : folderPath(std::move(path))
        , root(std::move(fd))
    {
    }

    std::string folderPath;
    UniqueFd root;
};
