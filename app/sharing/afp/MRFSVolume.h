#pragma once

#include <atomic>
#include <memory>
#include <string>

class AFPVolume;
class MRFSOperations;
class MRFSServer;

// A shared volume registered on the AFP facade: creating it registers an AFPVolume with the
// server, destroying it closes and removes that volume. No volume is ever mounted here.
// Thread: main.
class MRFSVolume final {
    struct Key {
        explicit Key() = default;
    };

public:
    // None when the server has no free volume ID.
    static std::unique_ptr<MRFSVolume> create(MRFSServer& server);
    MRFSVolume(Key, MRFSServer& server);
    ~MRFSVolume();
    MRFSVolume(const MRFSVolume&) = delete;
    MRFSVolume& operator=(const MRFSVolume&) = delete;

    const std::shared_ptr<AFPVolume>& volume() const { return mVolume; }
    std::string volumeName() const;
    // False for an empty name or one another volume has; the name is kept decomposed (NFD).
    bool setVolumeName(const std::string& name);
    bool isMounted() const { return false; }
    // The handler of the volume's file operations, set once by the adapter that made the volume.
    // Thread: any.
    MRFSOperations* delegate() const { return mDelegate.load(); }
    void setDelegate(MRFSOperations* delegate) { mDelegate.store(delegate); }

private:
    MRFSServer& mServer;
    std::shared_ptr<AFPVolume> mVolume;
    std::atomic<MRFSOperations*> mDelegate = nullptr;
};
