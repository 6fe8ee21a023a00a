#include "kit/devices/Biometrics.h"
#include "kit/foundation/RunLoop.h"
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
    const Case cases[] = {
        { "", "", Type::none, Result::failure },
        { "none", "success", Type::none, Result::failure },
        { "fingerprint", "", Type::fingerprint, Result::success },
        { "face", "cancel", Type::face, Result::userCancel },
        { "face", "failure", Type::face, Result::failure },
    };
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

TEST(Biometrics, TestsSetTheDeviceAndTheOutcome)
{
    test::ScopedEnvironment kind("QUILLON_BIOMETRICS", "none");
    auto& device = kit::biometrics();
    device.reset();
    EXPECT_FALSE(device.lastReason().has_value());
    device.setBiometryType(kit::BiometryType::fingerprint);
    device.setResult(kit::BiometricResult::userCancel);
    EXPECT_TRUE(device.canEvaluate());
    EXPECT_EQ(prompt("Open the files"), kit::BiometricResult::userCancel);
    device.setResult(kit::BiometricResult::success);
    EXPECT_EQ(prompt("Open the files"), kit::BiometricResult::success);
    device.reset();
    EXPECT_FALSE(device.canEvaluate());
}
