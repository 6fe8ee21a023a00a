#pragma once

#include <filesystem>

namespace test {

// Makes a directory immutable while alive, as a file system that refuses changes would: nothing
// in it can be moved, renamed or removed, whoever asks (root included). `locked()` is false when
// the file system or the process's rights do not allow it. Used to fail moves for real.
class LockedDirectory final {
public:
    explicit LockedDirectory(std::filesystem::path directory);
    ~LockedDirectory();
    LockedDirectory(const LockedDirectory&) = delete;
    LockedDirectory& operator=(const LockedDirectory&) = delete;

    bool locked() const { return isLocked; }
    void unlock();

private:
    bool setImmutable(bool on) const;

    std::filesystem::path directory;
    bool isLocked = false;
};

} // namespace test
