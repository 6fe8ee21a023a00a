/*
 * Holds the option table in static storage, so the returned span stays valid after the call; the
 * middle field is empty for a switch and "N" where a number follows.
 */
#include "app/shell/ApplicationOptions.h"

std::span<const kit::ApplicationOption> applicationOptions()
{
    static const kit::ApplicationOption options[] = {
        { "--no-sharing", "", "start with local-network file sharing off" },
        { "--smb-port", "N", "the TCP port of the SMB file server" },
        { "--afp-port", "N", "the TCP port of the AFP file server" },
        { "--netbios-name-port", "N", "the UDP port of the NetBIOS name service" },
        { "--netbios-datagram-port", "N", "the UDP port of the NetBIOS datagram service" },
    };
    return options;
}
