/*
 * Checks popup menus from the outside: panel sizes, which tiles are enabled, which code a tap
 * sends to the owner, and when the popup leaves the screen. A test opens a popup by its type
 * number with optional custom data, taps tiles by name and reads the strings the owner recorded.
 * The report arrives at the tap, while removal follows a fade of about a quarter of a second, so
 * the order of taps and clock moves is part of what is tested.
 */
#include "app/foundation/FMPopup.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/foundation/PopupFixture.h"

#include <set>

using kit::Rect;

namespace {

using PopupMenu = PopupTest;

// The result keeps the order of names. Each name must belong to a tile of this popup, because the
// tile is dereferenced directly.
std::vector<bool> enabledTiles(const FMPopup& popup, const std::vector<const char*>& names)
{
    std::vector<bool> enabled;
    for (const char* name : names)
        enabled.push_back(popup.tile(name)->enabled());
    return enabled;
}

} // namespace

TEST_F(PopupMenu, AddPopupHasThreeTilesInItsPopover)
{
    auto popup = fmPopup(0);
    // The popup view covers the whole screen, not just the panel, so a tap beside the panel still
    // lands on it.
    EXPECT_EQ(popup->frame(), Rect::make(0, 0, 320, 568));
    EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 136 }));
    EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 120));
    const char* names[] = { "takePhotoButton", "newDocumentButton", "newFolderButton" };
    // Tiles are 103 points wide and start every 104 points, at x 0, 104 and 208, which leaves one
    // point between neighbours.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(popup->tile(names[i])->frame(), Rect::make(104 * i, 0, 103, 116));
    }
    EXPECT_EQ(popup->pannel().subviews().size(), 5u); // three tiles, two rules
}

TEST_F(PopupMenu, AddTilesFollowParentModeAndTheLockedFolder)
{
    struct Case {
        const char* name;
        bool parentMode;
        bool locked;
        bool enabled;
        int lockQuestions;
    };
    // One question to the owner must serve all three tiles. Parent mode disables them by itself,
    // so there the count stays 0.
    const Case cases[] = {
        { "free", false, false, true, 1 },
        { "locked folder", false, true, false, 1 },
        { "parent mode: the owner is not asked", true, false, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::UserDefaults::standard()->setBool("parentMode", c.parentMode);
        owner->locked = c.locked;
        // The owner is shared by the cases, so without this reset the counts would add up.
        owner->lockQuestions = 0;
        auto popup = fmPopup(0);
        EXPECT_EQ(enabledTiles(*popup, { "takePhotoButton", "newDocumentButton", "newFolderButton" }),
            std::vector<bool>(3, c.enabled));
        EXPECT_EQ(owner->lockQuestions, c.lockQuestions);
        popup->removeFromSuperview();
    }
}

TEST_F(PopupMenu, ClipboardTilesFollowSelectionClipboardAndLock)
{
    struct Case {
        const char* name;
        FMPopup::CustomData data;
        bool locked;
        std::vector<bool> enabled; // Copy, Cut, Paste, Duplicate
    };
    const kit::Value::Dictionary both { { "selectedObjects", "2 items" },
        { "clipboardObjects", kit::Value::Array { "a" } } };
    // Copy needs a selection, Cut and Duplicate need a selection and an unlocked folder, and Paste
    // needs clipboard objects and an unlocked folder. A selection alone therefore gives true,
    // true, false, true.
    const Case cases[] = {
        { "no custom data", std::nullopt, false, { false, false, false, false } },
        { "selection only", kit::Value::Dictionary { { "selectedObjects", "1 item" } }, false,
            { true, true, false, true } },
        { "clipboard only", kit::Value::Dictionary { { "clipboardObjects", kit::Value::Array { "a" } } }, false,
            { false, false, true, false } },
        { "both", both, false, { true, true, true, true } },
        { "both in a locked folder: only Copy", both, true, { true, false, false, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner->locked = c.locked;
        auto popup = fmPopup(2, c.data, { 85, 55 });
        EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 80));
        EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 100 }));
        EXPECT_EQ(enabledTiles(*popup, { "copyButton", "cutButton", "pasteButton", "duplicateButton" }), c.enabled);
        popup->removeFromSuperview();
    }
}

TEST_F(PopupMenu, TileReportsOnceBeforeTheFadeAndThePopupGoes)
{
    auto popup = fmPopup(0);
    // An instant tap leaves the clock alone, so the report seen next was sent before any of the
    // fade had run.
    instantTap(*popup->tile("newFolderButton"));
    EXPECT_EQ(owner->events, (std::vector<std::string> { "code 20" }));
    EXPECT_TRUE(shown(*popup));
    instantTap(*popup->tile("takePhotoButton")); // during the fade
    // The two advances bracket the end of the fade: the popup is still there at 0.24 seconds and
    // gone at 0.26. The second tap must neither report nor restart the fade.
    host->advance(0.24);
    EXPECT_TRUE(shown(*popup));
    host->advance(0.02);
    EXPECT_FALSE(shown(*popup));
    EXPECT_EQ(owner->events, (std::vector<std::string> { "code 20" }));
}

// Both taps land well below the panel. The first starts the closing, and the second finds the
// popup already leaving, so -1 is recorded once.
TEST_F(PopupMenu, TapOutsideReportsMinusOneOnce)
{
    auto popup = fmPopup(2);
    host->tap({ 160, 400 });
    host->tap({ 160, 450 });
    EXPECT_EQ(owner->events, (std::vector<std::string> { "code -1" }));
    host->advance(0.26);
    EXPECT_FALSE(shown(*popup));
    EXPECT_EQ(owner->events.size(), 1u);
}

TEST_F(PopupMenu, DisabledTileSendsNothingAndThePopupStays)
{
    auto popup = fmPopup(2); // nothing selected: Copy is off
    tapTile(*popup, "copyButton");
    // A full second is far longer than the fade, so a popup that had started to close would be
    // gone by now.
    host->advance(1);
    EXPECT_TRUE(owner->events.empty());
    EXPECT_TRUE(shown(*popup));
}

TEST_F(PopupMenu, PopupWhoseOwnerIsGoneClosesSilently)
{
    auto popup = fmPopup(0);
    // With the owner released there is nobody left to record a report, so the check is that the
    // tap still closes the popup.
    owner.reset();
    tapTile(*popup, "takePhotoButton");
    host->advance(0.26);
    EXPECT_FALSE(shown(*popup));
}

// Type 5 has no tiles in this popup class, though the editor popup opened by qlPopup() offers
// tools under the same number, as the table in the next test shows.
TEST_F(PopupMenu, OtherTypesGetTheEmptyFrame)
{
    auto popup = fmPopup(5);
    EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 216 }));
    EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 200));
    EXPECT_TRUE(popup->pannel().subviews().empty());
}

TEST_F(PopupMenu, EveryTileReportsItsCodeAndNoOtherCodeReachesAnOwner)
{
    struct Case {
        int type;
        bool editor;
        std::vector<const char*> taps;
        int code;
    };
    const kit::Value::Dictionary everything { { "selectedObjects", "x" },
        { "clipboardObjects", kit::Value::Array { "x" } }, { "openInPossible", true }, { "printPossible", true },
        { "exportToLibraryPossible", true } };
    // Several taps walk through a second set of tiles whose names are reused, so the code depends
    // on the route: mailPdfButton gives 5 after mailButton but 13 after openInButton.
    const Case cases[] = {
        { 0, false, { "takePhotoButton" }, 9 },
        { 0, false, { "newDocumentButton" }, 11 },
        { 0, false, { "newFolderButton" }, 20 },
        { 2, false, { "copyButton" }, 23 },
        { 2, false, { "cutButton" }, 24 },
        { 2, false, { "pasteButton" }, 25 },
        { 2, false, { "duplicateButton" }, 26 },
        { 1, false, { "libraryButton" }, 3 },
        { 1, false, { "printButton" }, 4 },
        { 1, false, { "mailButton", "mailPdfButton" }, 5 },
        { 1, false, { "mailButton", "mailImagesButton" }, 6 },
        { 1, false, { "mailButton", "mailProjectButton" }, 7 },
        { 1, false, { "openInButton", "mailPdfButton" }, 13 },
        { 1, false, { "openInButton", "mailImagesButton" }, 18 },
        { 1, false, { "openInButton", "mailProjectButton" }, 19 },
        { 1, false, { "sendBySMSButton" }, 29 },
        { 1, false, { "copyToClipboardButton" }, 30 },
        { 1, true, { "libraryButton" }, 3 },
        { 1, true, { "mailButton", "mailProjectButton" }, 7 },
        { 1, true, { "openInButton", "mailPdfButton" }, 13 },
        { 5, true, { "toolsCopyButton" }, 23 },
        { 5, true, { "toolsArrowButton" }, 16 },
        { 5, true, { "toolsTextBaloonButton" }, 17 },
        { 6, true, { "takePhotoButton" }, 9 },
        { 6, true, { "newDocumentButton" }, 11 },
        { 6, true, { "lastPhotoButton" }, 12 },
    };
    const std::set<int> neverReported { 0, 1, 2, 8, 10, 14, 15, 21, 22, 27, 28, 34, 35 };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " " + c.taps.back());
        owner->events.clear();
        auto popup
            = c.editor ? std::static_pointer_cast<FMPopup>(qlPopup(c.type, everything)) : fmPopup(c.type, everything);
        for (const char* name : c.taps) {
            tapTile(*popup, name);
            // Time must pass between taps so that the next set of tiles is in place before it is
            // looked up.
            host->advance(0.2);
        }
        const std::string expected = "code " + std::to_string(c.code);
        ASSERT_FALSE(owner->events.empty());
        EXPECT_EQ(owner->events.back(), expected);
        // Other events, such as a mask, may come first, but exactly one code is allowed and it
        // must be the last event.
        EXPECT_EQ(std::count_if(owner->events.begin(), owner->events.end(),
                      [](const std::string& e) { return e.starts_with("code"); }),
            1);
        for (const auto& event : owner->events) {
            if (event.starts_with("code ")) {
                EXPECT_FALSE(neverReported.contains(std::stoi(event.substr(5)))) << event;
            }
        }
        host->advance(0.3);
        EXPECT_FALSE(shown(*popup));
    }
}
