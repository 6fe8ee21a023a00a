#pragma once

#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

// Where and as whom the file servers listen. The defaults are the protocols' own ports; the
// application's command-line options (--no-sharing, --smb-port N, --afp-port N,
// --netbios-name-port N, --netbios-datagram-port N) replace them at launch, and tests set free
// high ports on loopback.
// Thread: any; `current` and `setCurrent` are locked inside.
struct SharingSettings {
    bool sharingEnabled = true; // false: no server is started
    std::uint16_t smbPort = 445;
    std::uint16_t netbiosNamePort = 137;
    std::uint16_t netbiosDatagramPort = 138;
    std::uint16_t afpPort = 0; // 0: the system chooses
    std::string bindAddress = "0.0.0.0";
    std::string deviceName = defaultDeviceName();
    // A computer that announces a frame and holds back its body is dropped after this long, so
    // that a few computers cannot keep the announced buffers reserved.
    static constexpr double kFrameBodySeconds = 30;
    double frameBodySeconds = kFrameBodySeconds;
    // Connections beyond these are closed as they come.
    std::size_t maxConnectionsPerAddress = 64;
    std::size_t maxConnections = 256;

    bool operator==(const SharingSettings&) const = default;

    // The machine's host name, "Quillon" when it has none.
    static std::string defaultDeviceName();

    // These settings with the application options of the launch applied ("--no-sharing" a
    // switch, the ports as decimal text from 1 to 65535, "--afp-port" also 0); a bad port fails.
    // The NetBIOS ports below 1024 need root; moving them lets anyone run the name service.
    [[nodiscard]] kit::Expected<SharingSettings> applyingApplicationOptions(const kit::Value& applicationOptions) const;

    // The process's settings, what the sharing controller starts from.
    static SharingSettings current();
    static void setCurrent(SharingSettings settings);
};
