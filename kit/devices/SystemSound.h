#pragma once

#include <string>
#include <vector>

namespace kit {

// Thread: any. The system's short sounds and the vibration, by system sound number (4095 vibrates).
// This machine has no vibration motor: the stand-in logs and records each request, in order, and
// plays the sounds it knows from the desktop's sound theme through the chosen audio output
// (`setAudioOutput`: the speakers under the window host, a silent sink in tests and headless runs).
class SystemSound {
public:
    virtual ~SystemSound() = default;

    virtual void play(int soundId) = 0;
    // "play <id>" per request since the process started or the last `reset`.
    virtual std::vector<std::string> recordedCalls() const = 0;
    // Main thread: the sounds started and not yet ended, by their theme names, oldest first.
    virtual std::vector<std::string> soundsPlaying() const = 0;
    // Forgets the requests and stops the sounds.
    virtual void reset() = 0;
};

// The process's sound player.
SystemSound& systemSound();

} // namespace kit
