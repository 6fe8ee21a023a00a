#pragma once

#include <string>
#include <vector>

namespace kit {

// Thread: any. The system's short sounds and the vibration, by system sound number (4095 vibrates).
// This machine has neither speaker nor motor: the stand-in logs and records each request, in order.
class SystemSound {
public:
    virtual ~SystemSound() = default;

    virtual void play(int soundId) = 0;
    // "play <id>" per request since the process started or the last `reset`.
    virtual std::vector<std::string> recordedCalls() const = 0;
    virtual void reset() = 0;
};

// The process's sound player.
SystemSound& systemSound();

} // namespace kit
