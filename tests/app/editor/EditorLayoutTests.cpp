/*
 * Checks where the editor's tool bar and photo end up on a phone and a tablet profile, first by
 * frames and then by the pixels of a screenshot. A small project is written and opened afresh for
 * each test and profile, and the expected numbers come in as the test parameter. The first test
 * moves the bar in and out and reads the layer's presentation position while host time is stepped
 * by hand. The second depends on the draw thread, so it beats the host until the photo appears
 * before it probes colours.
 */
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What one profile should give. On the phone the bar's top lies 48 + 34 = 82 points above the
// bottom of the screen; on the tablet the inset is 0, so the bar touches the bottom and the strip
// under it has no height.
struct LayoutDevice {
    const char* profile;
    double barHeight; // t
    double homeInset; // i
    kit::Rect done; // the Done tab inside the bar
};

void expectRect(const kit::Rect& actual, const kit::Rect& expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-6);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-6);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-6);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-6);
}

class EditorLayoutTest : public testing::TestWithParam<LayoutDevice> {
protected:
    EditorLayoutTest()
        : editor(GetParam().profile)
    {
        // The project has to be on disk before `open`, which has the draw thread load it from this
        // path.
        test::writeProject(editor.path);
        editor.open(editor.path);
    }

    test::EditorFixture editor;
};

TEST_P(EditorLayoutTest, ToolBarSitsAboveTheHomeStripAndHides)
{
    const auto& device = GetParam();
    auto& view = editor.view();
    const double w = StaticDataContainer::shared().screenWidth();
    const double h = StaticDataContainer::shared().screenHeight();
    const double t = device.barHeight;
    const double i = device.homeInset;
    const auto bar = view.mainToolBar();
    expectRect(bar->frame(), kit::Rect::make(0, h - t - i, w, t));
    expectRect(view.homeButtonBarBg()->frame(), kit::Rect::make(0, h - i, w, i));
    expectRect(view.doneButton()->frame(), device.done);

    // For the phone, `centerY` is h - 24 - 34 = h - 58 when shown and h + 24 - 34 = h - 10 when
    // hidden. Hiding therefore moves the bar down by its own height, 48, and its top stops at h -
    // 34.
    struct Step {
        bool shown;
        bool animated;
        double centerY;
    };
    const Step steps[] = {
        { false, false, h + t / 2 - i },
        { true, false, h - t / 2 - i },
        { false, true, h + t / 2 - i },
        { true, true, h - t / 2 - i },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.shown ? "shown" : "hidden") + (step.animated ? " animated" : ""));
        // Taken before the change, so that the animated steps can prove the bar has left its old
        // place and not yet reached the new one.
        const double from = bar->layer().presentation().position.y;
        view.setToolBarShown(step.shown, step.animated);
        EXPECT_EQ(view.toolBarHidden(), !step.shown);
        EXPECT_DOUBLE_EQ(bar->center().y, step.centerY);
        EXPECT_DOUBLE_EQ(bar->center().x, w / 2);
        if (step.animated) {
            // The slide must still be running after 0.015 s and be over after 0.035 s in all; a
            // longer animation fails the last check of the step.
            editor.host.advance(0.015);
            const double midway = bar->layer().presentation().position.y;
            EXPECT_GT(std::abs(midway - from), 1);
            EXPECT_GT(std::abs(midway - step.centerY), 1);
            editor.host.advance(0.02);
        }
        EXPECT_DOUBLE_EQ(bar->layer().presentation().position.y, step.centerY);
    }
}

TEST_P(EditorLayoutTest, ScreenshotShowsThePhotoAboveTheBar)
{
    const auto& device = GetParam();
    ASSERT_TRUE(editor.beatUntil([&] { return editor.canvas().drawObjects().size() == 1; }));
    ASSERT_TRUE(editor.canvas().currentDocumentImage().has_value());
    const double w = StaticDataContainer::shared().screenWidth();
    const double canvasMiddle = StaticDataContainer::shared().glViewSize().height / 2;
    // Beats until the draw thread's frame with the photo has reached the screen: on a busy machine
    // it can take many beats.
    std::optional<std::vector<std::uint8_t>> png;
    ASSERT_TRUE(editor.beatUntil([&] {
        auto shot = editor.host.screenshot();
        if (!shot)
            return false;
        const auto shown = kit::Image::decode(*shot).value();
        // Screenshots are in pixels and the layout is in points, so each probe is multiplied by
        // pixels per point.
        const double at = shown.pixelWidth() / w;
        png = *shot;
        return test::pixelAt(shown, int(w * 0.3 * at), int(canvasMiddle * at)).red > 200;
    }));
    test::keepArtefact(*png, (std::string("editor-") + device.profile + ".png").c_str());
    const auto image = kit::Image::decode(*png).value();
    const double scale = image.pixelWidth() / w;
    const auto probe = [&](double x, double y) { return test::pixelAt(image, int(x * scale), int(y * scale)); };
    // The photo: red on its left half, blue on its right.
    const auto left = probe(w * 0.3, canvasMiddle);
    const auto right = probe(w * 0.7, canvasMiddle);
    EXPECT_GT(left.red, 200);
    EXPECT_LT(left.blue, 60);
    EXPECT_GT(right.blue, 200);
    EXPECT_LT(right.red, 60);
    // The bar at the bottom is black.
    const double barMiddle = editor.view().mainToolBar()->frame().midY();
    const auto bar = probe(w * 0.3, barMiddle);
    EXPECT_LT(bar.red + bar.green + bar.blue, 60);
}

// Six tabs share 375 points with five gaps of 1 between them: 370 / 6 = 61.67. The Done tab then
// starts at 5 * 62.67 = 313.33 and ends at 375.
const double kPhoneTab = (375 - 5) / 6.0;

INSTANTIATE_TEST_SUITE_P(Devices, EditorLayoutTest,
    testing::Values(LayoutDevice { "iphone-x", 48, 34, kit::Rect::make(5 * (kPhoneTab + 1), 2, kPhoneTab, 47) },
        LayoutDevice { "ipad", 62, 0, kit::Rect::make(768 - 90, 2, 90, 60) }),
    [](const testing::TestParamInfo<LayoutDevice>& info) {
        // googletest allows no hyphen in a parameter's name, so "iphone-x" can't be used as it is.
        return std::string(info.param.profile) == "ipad" ? "tablet" : "phone";
    });

} // namespace
