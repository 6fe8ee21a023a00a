#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class MRFSVolume;

// One shared volume as AFP clients see it: its ID and name, and the MRFSVolume whose adapter
// performs its file operations. `closeVolume` cuts that link when the MRFSVolume goes, so a
// session still holding the volume reaches no adapter.
// Thread: any; the name is locked inside.
class AFPVolume final {
public:
    AFPVolume(std::uint16_t volumeID, MRFSVolume& volume);

    std::uint16_t volumeID() const { return mVolumeID; }
    std::string volumeName() const;
    void setVolumeName(std::string name);
    // The MRFSVolume, or none once closed.
    MRFSVolume* volume() const { return mVolume.load(); }
    void closeVolume();

private:
    const std::uint16_t mVolumeID;
    std::atomic<MRFSVolume*> mVolume;
    mutable std::mutex nameMutex; // guards mVolumeName: sessions read it while the main thread renames
    std::string mVolumeName;
};
