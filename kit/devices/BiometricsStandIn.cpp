#include "kit/devices/Biometrics.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"

#include <cstdlib>
#include <string_view>

namespace kit {

namespace {

    std::string_view environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    BiometryType typeFromEnvironment()
    {
        const auto value = environment("QUILLON_BIOMETRICS");
        if (value == "fingerprint")
            return BiometryType::fingerprint;
        if (value == "face")
            return BiometryType::face;
        return BiometryType::none;
    }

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

        bool canEvaluate() const override { return type != BiometryType::none; }
        BiometryType biometryType() const override { return type; }

        void evaluate(const std::string& reason, std::function<void(BiometricResult)> reply) override
        {
            KIT_ASSERT(isMainThread());
            shownReason = reason;
            const BiometricResult outcome = canEvaluate() ? result : BiometricResult::failure;
            logInfo("biometrics: prompt \"" + reason + "\"");
            // A real prompt answers after the user acted, never inside the call.
            dispatchMain([reply = std::move(reply), outcome] { reply(outcome); });
        }

        void setBiometryType(BiometryType newType) override { type = newType; }
        void setResult(BiometricResult newResult) override { result = newResult; }
        std::optional<std::string> lastReason() const override { return shownReason; }

        void reset() override
        {
            type = typeFromEnvironment();
            result = resultFromEnvironment();
            shownReason.reset();
        }

    private:
        BiometryType type = BiometryType::none;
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
