#pragma once

// Who made a change to the document library. The cloud synchroniser sends only what started on
// this side of the cloud: the user's own edits and what a computer wrote over the network.
enum class ChangeOrigin {
    // The user on this device.
    user,
    // A computer on the local network, through the file servers.
    network,
    // A document a computer has not finished writing: the cloud hears of it once it is finished, and
    // never of a copy that failed, whose entry goes as it came.
    networkArriving,
    // The cloud account: what the synchroniser brings down or takes off this device.
    cloud,
    // Upkeep of the library itself: the repair, the data migration, the older-layout rebuild.
    maintenance,
};
