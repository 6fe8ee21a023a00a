#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

// One owner each for minizip's two handle kinds. The holder closes its handle when it goes, so no
// path through the wrapper leaks an open archive; `close` does it early and gives minizip's result,
// which for an archive being written says whether its central directory reached the disk.
// Thread: whichever thread uses the archive; one at a time.

// An archive being written (`zipOpen64`); closing finishes it without a comment.
class ZipFileHandle final {
public:
    ZipFileHandle() = default;
    explicit ZipFileHandle(zipFile handle)
        : handle(handle)
    {
    }
    ~ZipFileHandle();
    ZipFileHandle(ZipFileHandle&& other) noexcept;
    ZipFileHandle& operator=(ZipFileHandle&& other) noexcept;

    zipFile get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    // ZIP_OK when the archive was finished; ZIP_PARAMERROR when none was open.
    [[nodiscard]] int close();

private:
    zipFile handle = nullptr;
};

// An archive being read (`unzOpen64`).
class UnzFileHandle final {
public:
    UnzFileHandle() = default;
    explicit UnzFileHandle(unzFile handle)
        : handle(handle)
    {
    }
    ~UnzFileHandle();
    UnzFileHandle(UnzFileHandle&& other) noexcept;
    UnzFileHandle& operator=(UnzFileHandle&& other) noexcept;

    unzFile get() const { return handle; }
    explicit operator bool() const { return handle != nullptr; }
    // UNZ_OK when closed; UNZ_PARAMERROR when none was open.
    [[nodiscard]] int close();

private:
    unzFile handle = nullptr;
};
