#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kit {

// What the device can recognise its owner by.
enum class BiometryType { none, fingerprint, face };

// How a biometric prompt ended.
enum class BiometricResult { success, failure, userCancel };

// Thread: main. The device's biometric check, asked before the application password is typed.
// This machine has no sensor: the stand-in answers as a device set up by the environment would
// ("QUILLON_BIOMETRICS": "none", "fingerprint" or "face"; "QUILLON_BIOMETRICS_RESULT": "success",
// "failure" or "cancel"), and tests set the same through the setters. Without them it is the
// sensor of the chosen device profile's model, its owner enrolled; a model without one has no
// biometrics and every prompt fails.
class Biometrics {
public:
    virtual ~Biometrics() = default;

    // Whether a prompt can be shown at all (a sensor with an enrolled owner).
    virtual bool canEvaluate() const = 0;
    virtual BiometryType biometryType() const = 0;
    // Shows the prompt with the reason; `reply` runs later on the main thread with the outcome. A
    // device that cannot evaluate replies failure.
    virtual void evaluate(const std::string& reason, std::function<void(BiometricResult)> reply) = 0;

    // The stand-in's device: its kind (none means no sensor) and how the next prompts end.
    virtual void setBiometryType(BiometryType type) = 0;
    virtual void setResult(BiometricResult result) = 0;
    // The reason of the last prompt shown; none before the first.
    virtual std::optional<std::string> lastReason() const = 0;
    // Forgets the settings and reads the environment again.
    virtual void reset() = 0;
};

// The process's biometric check.
Biometrics& biometrics();

} // namespace kit
