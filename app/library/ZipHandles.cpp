/*
 * Gives each minizip handle a single owner: moving empties the source, and destruction, move
 * assignment and an explicit close all go through close, which acts on a handle once.
 */
#include "app/library/ZipHandles.h"

#include <utility>

ZipFileHandle::~ZipFileHandle()
{
    (void)close(); // a holder dropped without `close` has no one left to tell
}

ZipFileHandle::ZipFileHandle(ZipFileHandle&& other) noexcept
    : handle(std::exchange(other.handle, nullptr))
{
}

ZipFileHandle& ZipFileHandle::operator=(ZipFileHandle&& other) noexcept
{
    // Without this test, assigning a holder to itself would close its own archive.
    if (this != &other) {
        (void)close();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

int ZipFileHandle::close()
{
    if (!handle)
        return ZIP_PARAMERROR;
    // The member is emptied before the call, so even a failed close is not repeated by the
    // destructor.
    return zipClose(std::exchange(handle, nullptr), nullptr);
}

UnzFileHandle::~UnzFileHandle()
{
    (void)close(); // closing an archive being read loses nothing
}

UnzFileHandle::UnzFileHandle(UnzFileHandle&& other) noexcept
    : handle(std::exchange(other.handle, nullptr))
{
}

UnzFileHandle& UnzFileHandle::operator=(UnzFileHandle&& other) noexcept
{
    if (this != &other) {
        (void)close();
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

int UnzFileHandle::close()
{
    if (!handle)
        return UNZ_PARAMERROR;
    return unzClose(std::exchange(handle, nullptr));
}
