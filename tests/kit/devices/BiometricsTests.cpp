/*
 * Sets up the simulated biometric sensor in three ways, by environment variables, by device
 * profile and by direct setters, and checks what it then reports and answers. reset() makes the
 * shared sensor take up the environment and the profile again, so it has to follow a change to
 * either. Prompts go through one helper, which starts the evaluation and turns the main run loop
 * until the callback has stored a result.
 */
#include "kit/devices/Biometrics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Device.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

namespace {

// The outcome of one prompt, waited for on the main run loop.
std::optional<kit::BiometricResult> prompt(const std::string& reason)
{
    std::optional<kit::BiometricResult> outcome;
    kit::biometrics().evaluate(reason, [&outcome](kit::BiometricResult result) { outcome = result; });
    EXPECT_FALSE(outcome.has_value()) << "a prompt answers later, never inside the call";
    kit::RunLoop::main().runUntil([&] { return outcome.has_value(); }, test::kPatience);
    // Still empty if the wait ran out of time, which fails the caller's comparison with a result.
    return outcome;
}

} // namespace

TEST(Biometrics, AnswersAsTheEnvironmentSetsTheDeviceUp)
{
    using Type = kit::BiometryType;
    using Result = kit::BiometricResult;
    struct Case {
        const char* kind;
        const char* result;
        Type type;
        Result outcome;
    };
    // An empty kind falls back to the profile and an empty result to success. With no sensor the
    // answer is failure, even where the environment says "success".
    const Case cases[] = {
        { "", "", Type::face, Result::success }, // the default profile's sensor: an iPhone X's face
        { "none", "success", Type::none, Result::failure },
        { "fingerprint", "", Type::fingerprint, Result::success },
        { "face", "cancel", Type::face, Result::userCancel },
        { "face", "failure", Type::face, Result::failure },
    };
    // The first row leaves the sensor to the profile, so the profile has to be fixed before the
    // loop.
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + "/" + c.result);
        test::ScopedEnvironment kind("QUILLON_BIOMETRICS", c.kind);
        test::ScopedEnvironment result("QUILLON_BIOMETRICS_RESULT", c.result);
        kit::biometrics().reset();
        EXPECT_EQ(kit::biometrics().biometryType(), c.type);
        EXPECT_EQ(kit::biometrics().canEvaluate(), c.type != Type::none);
        EXPECT_EQ(prompt("Unlock"), c.outcome);
        EXPECT_EQ(kit::biometrics().lastReason(), "Unlock");
    }
    kit::biometrics().reset();
}

TEST(Biometrics, WithoutTheEnvironmentTheDeviceProfileNamesTheSensor)
{
    using Type = kit::BiometryType;
    struct Case {
        const char* profile;
        Type type;
    };
    const Case cases[] = { { "iphone-x", Type::face }, { "iphone-xr", Type::face }, { "iphone-8", Type::fingerprint },
        { "ipad", Type::fingerprint }, { "iphone-4s", Type::none }, { "ipad-2", Type::none } };
    test::ScopedEnvironment kind("QUILLON_BIOMETRICS", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        ASSERT_TRUE(kit::Device::select(c.profile));
        kit::biometrics().reset();
        EXPECT_EQ(kit::biometrics().biometryType(), c.type);
        EXPECT_EQ(kit::biometrics().canEvaluate(), c.type != Type::none);
    }
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
    kit::biometrics().reset();
}

TEST(Biometrics, TestsSetTheDeviceAndTheOutcome)
{
    test::ScopedEnvironment kind("QUILLON_BIOMETRICS", "none");
    auto& device = kit::biometrics();
    device.reset();
    EXPECT_FALSE(device.lastReason().has_value());
    // The setters work at once, without a reset(), and override the "none" from the environment.
    // The reset() at the end drops them again, so canEvaluate() goes back to false.
    device.setBiometryType(kit::BiometryType::fingerprint);
    device.setResult(kit::BiometricResult::userCancel);
    EXPECT_TRUE(device.canEvaluate());
    EXPECT_EQ(prompt("Open the files"), kit::BiometricResult::userCancel);
    device.setResult(kit::BiometricResult::success);
    EXPECT_EQ(prompt("Open the files"), kit::BiometricResult::success);
    device.reset();
    EXPECT_FALSE(device.canEvaluate());
}
