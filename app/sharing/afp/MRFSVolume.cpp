/*
 * Ties a volume's lifetime to its registrations: `create` enters it with the AFP server and then
 * the facade, and the destructor closes it and withdraws both.
 */
#include "app/sharing/afp/MRFSVolume.h"

#include "app/sharing/afp/AFPServer.h"
#include "app/sharing/afp/AFPVolume.h"
#include "app/sharing/afp/AFPWire.h"
#include "app/sharing/afp/MRFSServer.h"

std::unique_ptr<MRFSVolume> MRFSVolume::create(MRFSServer& server)
{
    auto created = std::make_unique<MRFSVolume>(Key(), server);
    created->mVolume = server.server().addVolumeWithVolume(*created);
    // Dropping `created` runs the destructor, which returns early without an `mVolume`, so nothing
    // unregistered is removed.
    if (!created->mVolume)
        return nullptr;
    server.addVolume(*created);
    return created;
}

MRFSVolume::MRFSVolume(Key, MRFSServer& server)
    : mServer(server)
{
}

MRFSVolume::~MRFSVolume()
{
    if (!mVolume)
        return;
    mVolume->closeVolume();
    mServer.removeVolume(*this);
    mServer.server().removeVolume(*mVolume);
}

std::string MRFSVolume::volumeName() const
{
    return mVolume->volumeName();
}

bool MRFSVolume::setVolumeName(const std::string& name)
{
    // A mounted volume keeps its name.
    if (name.empty() || isMounted())
        return false;
    return mServer.server().renameVolume(*mVolume, decomposedText(name));
}
