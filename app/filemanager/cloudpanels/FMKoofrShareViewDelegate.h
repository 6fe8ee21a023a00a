#pragma once

#include <memory>

class FMXml;
class KoofrManager;

// What the members panel asks of its host (the file manager screen).
class FMKoofrShareViewDelegate {
public:
    virtual ~FMKoofrShareViewDelegate() = default;
    // The library catalogue: it gives the shown folder's local path.
    virtual FMXml& getXMLTree() = 0;
    // The cloud client, none while there is none.
    virtual std::shared_ptr<KoofrManager> getKoofrManager() = 0;
    // The folder was shared or stopped being shared from the panel: the host's tile of it shows so,
    // also a tile a reload made anew since the panel opened on the one before.
    virtual void folderSharedByMe(int /*folderKey*/, bool /*shared*/) { }
};
