/*
 * Checks one popup tile on its own: where it puts its picture and title, how it looks when
 * switched off, and how it darkens under a finger. The first two tests build tiles without showing
 * them and read their parts directly, while the touch test shows its tile first so that the host
 * can deliver events to it. The step tables act on one shared tile, so their order matters: a step
 * starts from the state the previous one left.
 */
#include "app/foundation/FMPopupButton.h"
#include "app/foundation/FMSDCont.h"
#include "tests/app/foundation/PopupFixture.h"

using kit::Rect;

namespace {

using PopupButton = PopupTest;

} // namespace

// In the first case the icon's x is (103 - 36) / 2 = 33.5 and its y is the offset 17; the label
// starts at 17 + 36 + 2 = 55 and is 103 - 2 * 5 = 93 wide. Without a picture the offsets do not
// move the label, which sits at (116 - 20) / 2 = 48.
TEST_F(PopupButton, StacksIconAndLabelByTheOffsets)
{
    struct Case {
        const char* name;
        const char* iconName;
        const char* title;
        int iconYOffset;
        int labelYOffset;
        Rect icon;
        Rect label;
    };
    // The tile icons are 36 points square, the clipboard's 44.
    const Case cases[] = {
        { "two lines: a 40-point label under the icon", "fm_takePhotoIcon.png", "Take\nPhoto", 17, 2,
            Rect::make(33.5, 17, 36, 36), Rect::make(5, 55, 93, 40) },
        { "one long line keeps 20 points and shrinks", "fm_takePhotoIcon.png",
            "A title far too long for one tile of the menu", 17, 2, Rect::make(33.5, 17, 36, 36),
            Rect::make(5, 55, 93, 20) },
        { "no picture: the label is centred", nullptr, "Copy", 17, 2, Rect::make(51.5, 17, 0, 0),
            Rect::make(5, 48, 93, 20) },
        { "clipboard offsets: the label overlaps the icon by 2", "fm_copyIcon.png", "Copy", 3, -2,
            Rect::make(29.5, 3, 44, 44), Rect::make(5, 45, 93, 20) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto tile = std::make_shared<FMPopupButton>(
            Rect::make(0, 0, 103, 116), c.iconName ? std::optional<std::string>(c.iconName) : std::nullopt, c.title);
        // The offsets change after construction, so the setters must lay the tile out again before
        // the frames are read.
        tile->setIconYOffset(c.iconYOffset);
        tile->setLabelYOffset(c.labelYOffset);
        EXPECT_EQ(tile->icon().frame(), c.icon);
        EXPECT_EQ(tile->label().frame(), c.label);
        EXPECT_EQ(tile->shade().frame(), Rect::make(0, 0, 103, 116));
    }
}

// Repeating the switch or re-theming while off must leave the look unchanged, and switching on
// must restore it fully.
TEST_F(PopupButton, DisablingSwapsThePictureAndGreysTheTitleOnce)
{
    auto tile = std::make_shared<FMPopupButton>(Rect::make(0, 0, 77, 80), "fm_cutIcon.png", "Cut");
    const auto normal = FMSDCont::shared().imageNamed("fm_cutIcon.png");
    const auto disabled = FMSDCont::shared().imageNamed("fm_cutIconDisabled.png");
    ASSERT_TRUE(normal && disabled);
    ASSERT_NE(normal->size(), kit::Size {});
    const kit::Color theme = FMSDCont::shared().defaultThemeColor();

    struct Step {
        const char* name;
        std::function<void()> action;
        bool enabled;
        double iconAlpha;
        int disabledPicture; // 1: the "Disabled" picture shows
    };
    const Step steps[] = {
        { "new", [] {}, true, 1, 0 },
        { "switched off", [&] { tile->setDisabled(true); }, false, 0.4, 1 },
        { "switched off again", [&] { tile->setDisabled(true); }, false, 0.4, 1 },
        { "re-themed while off", [&] { tile->updateTheme(); }, false, 0.4, 1 },
        { "switched on", [&] { tile->setDisabled(false); }, true, 1, 0 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_EQ(tile->enabled(), step.enabled);
        EXPECT_DOUBLE_EQ(tile->icon().alpha(), step.iconAlpha);
        ASSERT_TRUE(tile->icon().image());
        EXPECT_EQ(tile->icon().image()->pixels().size(), (step.disabledPicture ? disabled : normal)->pixels().size());
        // Contents are compared, not addresses, so the tile may hold its own copy of the picture.
        EXPECT_TRUE(std::equal(tile->icon().image()->pixels().begin(), tile->icon().image()->pixels().end(),
            (step.disabledPicture ? disabled : normal)->pixels().begin()));
        EXPECT_EQ(tile->label().textColor(), step.enabled ? theme : FMPopupButton::disabledLabelColor());
    }
}

TEST_F(PopupButton, ShadesWhileTheFingerIsDownInside)
{
    auto tile = show(std::make_shared<FMPopupButton>(Rect::make(100, 100, 103, 116), "fm_copyIcon.png", "Copy"));
    int taps = 0;
    tile->addTarget([&](kit::Control&) { ++taps; }, kit::kControlEventTouchUpInside);
    struct Step {
        const char* name;
        kit::TouchPhase phase;
        kit::Point at;
        double shade;
    };
    // The tile spans y 100 to 216, so y 400 is 184 points below it. Coming back in restores the
    // shade within the same touch, and lifting outside must not count as a tap.
    const Step steps[] = {
        { "down inside", kit::TouchPhase::began, { 150, 150 }, 0.3 },
        { "dragged far out", kit::TouchPhase::moved, { 150, 400 }, 0 },
        { "back in", kit::TouchPhase::moved, { 150, 160 }, 0.3 },
        { "out again", kit::TouchPhase::moved, { 150, 400 }, 0 },
        { "lifted outside", kit::TouchPhase::ended, { 150, 400 }, 0 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        host->touch({ { 1, step.phase, step.at } });
        host->advance(0.05);
        EXPECT_DOUBLE_EQ(tile->shade().alpha(), step.shade);
    }
    EXPECT_EQ(taps, 0);
}
