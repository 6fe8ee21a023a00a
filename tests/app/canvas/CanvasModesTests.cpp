/*
 * Checks how the canvas modes keep their view switches as bits and which of them survive in the
 * user defaults. Operations change the bits of one object and may write a setting, and a new
 * object reads those settings when it is made. Each test creates a temporary home first, so that
 * the modes start without settings from elsewhere.
 */
#include "app/canvas/CanvasModes.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace {

const char* const kKeys[] = { "toolbarTriggerSnap", "toolbarTriggerLoupes", "toolbarTriggerZoom" };

// The three settings as stored: absent, YES or NO.
std::map<std::string, std::optional<bool>> storedSettings()
{
    const auto defaults = kit::UserDefaults::standard();
    std::map<std::string, std::optional<bool>> stored;
    // Asking hasKey first keeps a setting that was not stored apart from one stored as NO.
    for (const char* key : kKeys)
        stored[key] = defaults->hasKey(key) ? std::optional<bool>(defaults->boolForKey(key)) : std::nullopt;
    return stored;
}

TEST(CanvasModes, OperationsSetBitsAndStoreOnlyTheSingleRememberedSwitches)
{
    using Operation = std::function<void(CanvasModes&)>;
    // These helpers capture the bit by value, because the operation runs long after the helper has
    // returned.
    const auto on
        = [](std::uint8_t bit) -> Operation { return [bit](CanvasModes& m) { m.setViewModeTriggerOn(bit); }; };
    const auto off
        = [](std::uint8_t bit) -> Operation { return [bit](CanvasModes& m) { m.setViewModeTriggerOff(bit); }; };
    const auto flip
        = [](std::uint8_t bit) -> Operation { return [bit](CanvasModes& m) { m.switchModelTriggerEnabled(bit); }; };
    const std::optional<bool> none;
    struct Case {
        const char* name;
        Operation operation;
        std::uint8_t bits; // from a first start: crosses only
        std::optional<bool> snap, loupes, zoom;
    };
    // Snap (1) and zoom (4) are stored as they are, but bit 2 is stored inverted under the loupes
    // key: turning it on stores NO. A mask of several bits stores nothing: switching 12 from the
    // starting 2 gives 14, and 8 alone is not stored either.
    const Case cases[] = {
        { "on 8", on(8), 2 | 8, none, none, none },
        { "off 3", off(3), 0, none, none, none },
        { "on 1", on(1), 2 | 1, true, none, none },
        { "off 1", off(1), 2, false, none, none },
        { "switch 1", flip(1), 2 | 1, true, none, none },
        { "on 2", on(2), 2, none, false, none },
        { "off 2", off(2), 0, none, true, none },
        { "switch 2", flip(2), 0, none, true, none },
        { "on 4", on(4), 2 | 4, none, none, true },
        { "off 4", off(4), 2, none, none, false },
        { "switch 4", flip(4), 2 | 4, none, none, true },
        { "switch 12", flip(12), 2 | 4 | 8, none, none, none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the modes, which read the stored settings when constructed.
        test::TempHome home;
        CanvasModes modes;
        ASSERT_EQ(modes.viewModeTrigger(), 2) << "a first start shows crosses and nothing else";
        c.operation(modes);
        EXPECT_EQ(modes.viewModeTrigger(), c.bits);
        const auto stored = storedSettings();
        EXPECT_EQ(stored.at("toolbarTriggerSnap"), c.snap);
        EXPECT_EQ(stored.at("toolbarTriggerLoupes"), c.loupes);
        EXPECT_EQ(stored.at("toolbarTriggerZoom"), c.zoom);
    }
}

TEST(CanvasModes, StartsFromTheRememberedSwitches)
{
    struct Case {
        const char* name;
        std::function<void(CanvasModes&)> before;
        std::uint8_t bits;
    };
    const Case cases[] = {
        { "loupes turned off", [](CanvasModes& m) { m.setViewModeTriggerOn(2); }, 2 },
        { "loupes turned on", [](CanvasModes& m) { m.setViewModeTriggerOff(2); }, 0 },
        { "snap and zoom on, loupes on",
            [](CanvasModes& m) {
                // Bits 1 and 4 are stored as YES, turning 2 off stores loupes as YES, and 8 is not
                // stored, so the next start has 1 | 4 = 5.
                m.setViewModeTriggerOn(1);
                m.setViewModeTriggerOn(4);
                m.setViewModeTriggerOff(2);
                m.setViewModeTriggerOn(8);
            },
            1 | 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        {
            // The first object is gone before the second is made, so the settings are the one
            // thing that links them.
            CanvasModes first;
            // Both values differ from a fresh start, so finding 0 and false later shows that they
            // were not carried over.
            first.setElementMode(3);
            first.setMeasurementToolMode(true);
            c.before(first);
        }
        CanvasModes later;
        EXPECT_EQ(later.viewModeTrigger(), c.bits);
        EXPECT_EQ(later.elementMode(), 0);
        EXPECT_FALSE(later.measurementToolMode());
        EXPECT_FALSE(later.viewModelTriggerEnabled(8)) << "editing is never remembered";
    }
}

TEST(CanvasModes, ViewModeTestAnswersWhetherAnyBitIsSet)
{
    test::TempHome home;
    CanvasModes modes;
    // Leaves 4 as the single bit set. The mask 4 | 8 shares it and answers true though 8 is off; 1
    // | 2 | 8 has nothing in common with it.
    modes.setViewModeTriggerOff(2);
    modes.setViewModeTriggerOn(4);
    EXPECT_TRUE(modes.viewModelTriggerEnabled(4));
    EXPECT_TRUE(modes.viewModelTriggerEnabled(4 | 8));
    EXPECT_FALSE(modes.viewModelTriggerEnabled(1 | 2 | 8));
}

} // namespace
