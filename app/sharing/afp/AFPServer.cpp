/*
 * Keeps the server's names with their fallbacks, and the registry of shared volumes. The registry
 * is a map that holds the volumes by name and a set of the IDs in use, and both change together
 * under one mutex. Removing and renaming look a volume up by its current name, so that name must
 * match its key in the map; a volume renamed other than through renameVolume would no longer be
 * found.
 */
#include "app/sharing/afp/AFPServer.h"

#include "app/sharing/afp/AFPUUID.h"
#include "app/sharing/afp/AFPVolume.h"
#include "kit/foundation/Text.h"

#include <sys/utsname.h>

#include <algorithm>

namespace {

// Wraps from 0xFFFF to 1, so 0 is not handed out as an ID.
std::uint16_t nextVolumeID(std::uint16_t id)
{
    return id == 0xFFFF ? 1 : static_cast<std::uint16_t>(id + 1);
}

bool isServerNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

AFPServer::AFPServer()
    : mServerSignature(randomUUIDBytes())
{
}

std::string AFPServer::machineType() const
{
    if (mMachineType)
        return *mMachineType;
    utsname names {};
    if (uname(&names) != 0 || names.machine[0] == '\0')
        return "Mac";
    return names.machine;
}

std::string AFPServer::serverName() const
{
    return mServerName.value_or("mrfs");
}

std::string AFPServer::UTF8ServerName() const
{
    if (mUTF8ServerName)
        return *mUTF8ServerName;
    return mServerName.value_or("MRFS");
}

void AFPServer::setServerName(const std::string& name)
{
    // Reset first, so a new name without a usable character brings back the default instead of
    // leaving the earlier name.
    mServerName.reset();
    const bool ascii
        = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!name.empty() && ascii) {
        std::string kept;
        // "Office Files 2" is kept as "OfficeFiles2". A name with any non-ASCII byte does not get
        // this far.
        std::copy_if(name.begin(), name.end(), std::back_inserter(kept), isServerNameCharacter);
        if (!kept.empty())
            mServerName = kept;
    }
    // The first full name sticks: a later call changes just the reduced one.
    if (!mUTF8ServerName)
        mUTF8ServerName = name;
}

std::vector<std::shared_ptr<AFPVolume>> AFPServer::volumes() const
{
    // Returns a copy, so callers can walk the volumes without holding the lock.
    std::lock_guard lock(mutex);
    std::vector<std::shared_ptr<AFPVolume>> all;
    for (const auto& [name, volume] : mVolumesByName)
        all.push_back(volume);
    return all;
}

std::shared_ptr<AFPVolume> AFPServer::volumeForName(const std::string& name) const
{
    std::lock_guard lock(mutex);
    const auto found = mVolumesByName.find(name);
    return found == mVolumesByName.end() ? nullptr : found->second;
}

std::shared_ptr<AFPVolume> AFPServer::addVolumeWithVolume(MRFSVolume& volume)
{
    std::lock_guard lock(mutex);
    // The search starts after the last ID given, so a freed ID is not reused until the numbers
    // come round. Arriving back at the start means that none is free.
    mVolumeLastID = nextVolumeID(mVolumeLastID);
    const std::uint16_t start = mVolumeLastID;
    while (mVolumeIDs.contains(mVolumeLastID)) {
        mVolumeLastID = nextVolumeID(mVolumeLastID);
        if (mVolumeLastID == start)
            return nullptr;
    }
    // Name and ID can differ: if a renamed volume already holds "Volume 3", ID 3 is named "Volume
    // 4".
    unsigned number = mVolumeLastID;
    while (mVolumesByName.contains(kit::format("Volume %u", number)))
        ++number;
    const std::string name = kit::format("Volume %u", number);
    auto created = std::make_shared<AFPVolume>(mVolumeLastID, volume);
    created->setVolumeName(name);
    mVolumeIDs.insert(mVolumeLastID);
    mVolumesByName[name] = created;
    return created;
}

void AFPServer::removeVolume(const AFPVolume& volume)
{
    std::lock_guard lock(mutex);
    const auto found = mVolumesByName.find(volume.volumeName());
    if (found == mVolumesByName.end() || found->second.get() != &volume)
        return;
    // Read before the map entry goes, as that entry may hold the last reference to the volume.
    mVolumeIDs.erase(volume.volumeID());
    mVolumesByName.erase(found);
}

bool AFPServer::renameVolume(AFPVolume& volume, const std::string& name)
{
    std::lock_guard lock(mutex);
    const auto found = mVolumesByName.find(volume.volumeName());
    // Also refuses a volume's own present name, since the map contains it.
    if (found == mVolumesByName.end() || found->second.get() != &volume || mVolumesByName.contains(name))
        return false;
    // Keeps the volume alive between losing its old key and getting the new one.
    auto held = std::move(found->second);
    mVolumesByName.erase(found);
    volume.setVolumeName(name);
    mVolumesByName[name] = std::move(held);
    return true;
}
