/*
 * Records every sound request and plays those whose number has a theme name. `play` notes the
 * request on the calling thread, then passes the name to the main thread, where `start` finds the
 * file, creates a player and keeps it in `players`. That list has no lock of its own, so changes
 * to it go through `dispatchMain`.
 */
#include "kit/devices/SystemSound.h"

#include "kit/devices/RecordedCalls.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/media/AudioPlayer.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

namespace kit {

namespace {

    // The freedesktop sound theme's names for the system sounds the application plays.
    std::optional<std::string> themeName(int soundId)
    {
        switch (soundId) {
        case 1106: // the short double beep of a connection
            return "power-plug";
        case 1108: // the camera's shutter
            return "camera-shutter";
        // Any other number, such as 4095, is recorded by `play` but starts no sound.
        default:
            return std::nullopt;
        }
    }

    // The sound theme's file, looked up along the desktop's data folders.
    std::optional<std::string> soundFile(const std::string& name)
    {
        // An unset or empty variable falls back to the two usual folders. Folders are tried in
        // order and the first match wins, for example
        // "/usr/share/sounds/freedesktop/stereo/camera-shutter.oga".
        const char* folders = std::getenv("XDG_DATA_DIRS");
        std::istringstream list(folders && *folders ? folders : "/usr/local/share:/usr/share");
        for (std::string folder; std::getline(list, folder, ':');) {
            const std::string path = appendPathComponent(folder, "sounds/freedesktop/stereo/" + name + ".oga");
            std::error_code error;
            // The `error_code` overload makes an unreadable folder count as a miss instead of
            // throwing.
            if (std::filesystem::is_regular_file(path, error))
                return path;
        }
        return std::nullopt;
    }

    class SystemSoundStandIn final : public SystemSound {
    public:
        void play(int soundId) override
        {
            calls.add("play " + std::to_string(soundId));
            if (auto name = themeName(soundId))
                dispatchMain([this, sound = std::move(*name)] { start(sound); });
        }

        std::vector<std::string> recordedCalls() const override { return calls.list(); }

        std::vector<std::string> soundsPlaying() const override
        {
            std::vector<std::string> names;
            // Ended players stay in the list until the next `start`, so they are filtered out
            // here.
            for (const auto& [name, player] : players)
                if (player->isPlaying())
                    names.push_back(name);
            return names;
        }

        void reset() override
        {
            // The requests are cleared on the calling thread, but the players go only when the
            // dispatched block runs.
            calls.clear();
            dispatchMain([this] { players.clear(); });
        }

    private:
        // Main thread. A sound that has ended is let go when the next one starts.
        void start(const std::string& name)
        {
            // Without this the list would grow by one player for every sound played.
            std::erase_if(players, [](const auto& entry) { return !entry.second->isPlaying(); });
            const auto path = soundFile(name);
            if (!path) {
                logInfo("system sound: no \"" + name + "\" in the desktop's sound theme");
                return;
            }
            auto player = AudioPlayer::create(*path);
            if (!player) {
                logWarning("system sound: " + player.error().message);
                return;
            }
            (*player)->play();
            // The list takes ownership, so the player outlives this call; several sounds can be
            // held at once.
            players.emplace_back(name, std::move(*player));
        }

        RecordedCalls calls { "system sound" };
        std::vector<std::pair<std::string, std::unique_ptr<AudioPlayer>>> players; // main thread only
    };

} // namespace

SystemSound& systemSound()
{
    static SystemSoundStandIn standIn;
    return standIn;
}

} // namespace kit
