/*
 * Move-only holder of a descriptor, with -1 for none, so that a move passes on the duty to close
 * it.
 */
#pragma once

#include <utility>

// Owns one open file descriptor and closes it. Thread: the owner's.
class FileDescriptor final {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor)
        : descriptor(descriptor)
    {
    }
    // Leaves -1 behind, so the source's destructor closes nothing.
    FileDescriptor(FileDescriptor&& other) noexcept
        : descriptor(std::exchange(other.descriptor, -1))
    {
    }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();

    // Ownership stays here: the caller must not close the number.
    int get() const { return descriptor; }
    bool valid() const { return descriptor >= 0; }

private:
    int descriptor = -1;
};
