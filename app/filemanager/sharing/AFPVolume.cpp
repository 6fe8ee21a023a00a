/*
 * The name sits behind a mutex and the volume link is an atomic, so closing the volume never waits
 * for a reader of the name.
 */
#include "app/filemanager/sharing/AFPVolume.h"

AFPVolume::AFPVolume(std::uint16_t volumeID, MRFSVolume& volume)
    : mVolumeID(volumeID)
    , mVolume(&volume)
{
}

std::string AFPVolume::volumeName() const
{
    std::lock_guard lock(nameMutex);
    return mVolumeName;
}

void AFPVolume::setVolumeName(std::string name)
{
    std::lock_guard lock(nameMutex);
    mVolumeName = std::move(name);
}

void AFPVolume::closeVolume()
{
    mVolume.store(nullptr);
}
