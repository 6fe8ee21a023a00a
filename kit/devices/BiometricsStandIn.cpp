/*
 * Answers biometric prompts without a sensor, from settings that come from the environment or from
 * the setters. The kind of sensor falls back to a lookup by device model when nothing names one. A
 * prompt settles its outcome at once but delivers it through the main queue, so callers always get
 * their reply after `evaluate` has returned.
 */
#include "kit/devices/Biometrics.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Device.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace kit {

namespace {

    // An unset variable reads as empty text, so callers need no null check. The view points into
    // the environment's own storage and should be compared at once, not kept.
    std::string_view environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    // None when the environment names no kind.
    std::optional<BiometryType> typeFromEnvironment()
    {
        const auto value = environment("QUILLON_BIOMETRICS");
        if (value == "fingerprint")
            return BiometryType::fingerprint;
        if (value == "face")
            return BiometryType::face;
        // Differs from the nullopt below: this forces a device without a sensor, while nullopt
        // leaves the choice to the model.
        if (value == "none")
            return BiometryType::none;
        return std::nullopt;
    }

    // The sensor of the profile's model: face unlock on the phones without a home button, a
    // fingerprint on the others from the 5s on, none on the older models, a first-generation
    // tablet and the simulator.
    BiometryType sensorOfModel(std::string_view machine)
    {
        // Exact models are tried before the prefix rule below. "iPhone10,3" is found here and
        // gives face; "iPhone8,1" is not listed and gets a fingerprint by its prefix; "x86_64"
        // matches neither and gets none.
        static constexpr std::array<std::pair<std::string_view, BiometryType>, 5> kModels { {
            { "iPhone10,3", BiometryType::face },
            { "iPhone11,8", BiometryType::face },
            { "iPhone2,1", BiometryType::none },
            { "iPhone4,1", BiometryType::none },
            { "iPad2,1", BiometryType::none },
        } };
        for (const auto& [model, sensor] : kModels)
            if (model == machine)
                return sensor;
        return machine.starts_with("iPhone") || machine.starts_with("iPad") ? BiometryType::fingerprint
                                                                            : BiometryType::none;
    }

    // Anything but "failure" or "cancel", including an unset variable, means success.
    BiometricResult resultFromEnvironment()
    {
        const auto value = environment("QUILLON_BIOMETRICS_RESULT");
        if (value == "failure")
            return BiometricResult::failure;
        if (value == "cancel")
            return BiometricResult::userCancel;
        return BiometricResult::success;
    }

    class BiometricsStandIn final : public Biometrics {
    public:
        BiometricsStandIn() { reset(); }

        bool canEvaluate() const override { return biometryType() != BiometryType::none; }
        // The model is looked up on each call rather than stored, so without a set type the answer
        // follows the current Device::machine().
        BiometryType biometryType() const override { return type.value_or(sensorOfModel(Device::machine())); }

        // The posted reply captures the callback and the outcome by value and does not touch this
        // object.
        void evaluate(const std::string& reason, std::function<void(BiometricResult)> reply) override
        {
            KIT_ASSERT(isMainThread());
            shownReason = reason;
            // Fixed now, so a setResult made before the reply arrives affects only later prompts.
            const BiometricResult outcome = canEvaluate() ? result : BiometricResult::failure;
            logInfo("biometrics: prompt \"" + reason + "\"");
            // A real prompt answers after the user acted, never inside the call.
            dispatchMain([reply = std::move(reply), outcome] { reply(outcome); });
        }

        // Setting none removes the sensor; only reset can bring back the model's own.
        void setBiometryType(BiometryType newType) override { type = newType; }
        void setResult(BiometricResult newResult) override { result = newResult; }
        std::optional<std::string> lastReason() const override { return shownReason; }

        // The constructor calls this too, so a new object and a reset one start alike. Variables
        // changed since then take effect only here.
        void reset() override
        {
            type = typeFromEnvironment();
            result = resultFromEnvironment();
            shownReason.reset();
        }

    private:
        std::optional<BiometryType> type; // none: the model's own sensor
        BiometricResult result = BiometricResult::success;
        std::optional<std::string> shownReason;
    };

} // namespace

Biometrics& biometrics()
{
    static BiometricsStandIn standIn;
    return standIn;
}

} // namespace kit
