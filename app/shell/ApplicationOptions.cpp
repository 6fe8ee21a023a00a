#include "app/shell/ApplicationOptions.h"

std::span<const kit::ApplicationOption> applicationOptions()
{
    static const kit::ApplicationOption options[] = {
        { "--no-sharing", "", "start with local-network file sharing off" },
        { "--smb-port", "N", "the TCP port of the SMB file server" },
        { "--afp-port", "N", "the TCP port of the AFP file server" },
    };
    return options;
}
