#pragma once

#include <sys/resource.h>

namespace test {

// Caps the size of every file this process writes while alive, as a full disk would: a write
// past the cap fails (EFBIG) after writing what fits. Used to interrupt writes for real.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved {};
    void (*previousHandler)(int) = nullptr;
};

} // namespace test
