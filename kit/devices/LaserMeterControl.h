#pragma once

#include "kit/devices/BluetoothSimulation.h"
#include "kit/foundation/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace kit {

// A simulated laser meter in range for a person trying the application, measured through a
// control socket: each line written to the Unix socket at `path` is one command, answered by one
// line ("ok", or what went wrong).
//   distance M        a distance of M metres
//   area M2           an area of M2 square metres (the number, then its unit code)
//   volume M3         a volume of M3 cubic metres
//   angle R           an inclination of R radians
//   drop              the meter loses its link
//   bluetooth on|off  switches the simulated radio
// Thread: main; the socket is served by the main run loop.
class LaserMeterControl final {
public:
    static constexpr const char* kMeterName = "DISTO D2";
    static constexpr const char* kMeterIdentifier = "5a1e0000-0000-4000-8000-000000000001";

    // Puts the meter in range and listens at `path` (a stale socket file there is replaced).
    [[nodiscard]] static Expected<std::unique_ptr<LaserMeterControl>> create(std::string path);
    ~LaserMeterControl();
    LaserMeterControl(const LaserMeterControl&) = delete;
    LaserMeterControl& operator=(const LaserMeterControl&) = delete;

    const std::string& path() const { return socketPath; }
    const std::shared_ptr<SimulatedPeripheral>& meter() const { return device; }
    // Carries out one command line and answers the reply line, without its line break.
    std::string perform(std::string_view line);

    struct Listener;
    LaserMeterControl(std::string path, std::shared_ptr<SimulatedPeripheral> meter); // through `create`

private:
    std::string socketPath;
    std::shared_ptr<SimulatedPeripheral> device;
    std::shared_ptr<Listener> listener;
};

} // namespace kit
