#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AFPVolume;
class MRFSVolume;

// The AFP server as clients see it: its signature, names, machine type, request quantum and flags,
// and the registry of shared volumes.
// Thread: the identity is set on the main thread before the listener starts and read anywhere
// afterwards; the volume registry on any thread, locked inside.
class AFPServer final {
public:
    AFPServer();

    // Random bytes made once per server.
    const std::array<std::uint8_t, 16>& serverSignature() const { return mServerSignature; }
    std::uint32_t maxReqSize() const { return mMaxReqSize; }
    void setMaxReqSize(std::uint32_t size) { mMaxReqSize = size; }
    bool supportsCopyFile() const { return mSupportsCopyFile; }
    void setSupportsCopyFile(bool supports) { mSupportsCopyFile = supports; }
    bool showsMountedVolumesOnly() const { return mShowsMountedVolumesOnly; }
    void setShowsMountedVolumesOnly(bool only) { mShowsMountedVolumesOnly = only; }
    // The set value, else the machine field the system reports, else "Mac".
    std::string machineType() const;
    void setMachineType(std::string type) { mMachineType = std::move(type); }
    // The name reduced to letters, digits, "-" and "_", or "mrfs".
    std::string serverName() const;
    // The full name first given, else the reduced name, else "MRFS".
    std::string UTF8ServerName() const;
    void setServerName(const std::string& name);
    void setUTF8ServerName(std::string name) { mUTF8ServerName = std::move(name); }

    std::vector<std::shared_ptr<AFPVolume>> volumes() const;
    std::shared_ptr<AFPVolume> volumeForName(const std::string& name) const;
    // A new volume under the next free ID, named "Volume N"; none when every ID is taken.
    std::shared_ptr<AFPVolume> addVolumeWithVolume(MRFSVolume& volume);
    void removeVolume(const AFPVolume& volume);
    bool renameVolume(AFPVolume& volume, const std::string& name);

private:
    std::array<std::uint8_t, 16> mServerSignature {};
    std::uint32_t mMaxReqSize = 0x100000;
    bool mSupportsCopyFile = false;
    std::optional<std::string> mMachineType;
    std::optional<std::string> mServerName;
    std::optional<std::string> mUTF8ServerName;
    bool mShowsMountedVolumesOnly = false;

    mutable std::mutex mutex; // guards the three volume fields below
    std::map<std::string, std::shared_ptr<AFPVolume>> mVolumesByName;
    std::set<std::uint16_t> mVolumeIDs;
    std::uint16_t mVolumeLastID = 0;
};
