#include "kit/devices/SystemSound.h"

#include "kit/devices/RecordedCalls.h"

namespace kit {

namespace {

    class SystemSoundStandIn final : public SystemSound {
    public:
        void play(int soundId) override { calls.add("play " + std::to_string(soundId)); }
        std::vector<std::string> recordedCalls() const override { return calls.list(); }
        void reset() override { calls.clear(); }

    private:
        RecordedCalls calls { "system sound" };
    };

} // namespace

SystemSound& systemSound()
{
    static SystemSoundStandIn standIn;
    return standIn;
}

} // namespace kit
