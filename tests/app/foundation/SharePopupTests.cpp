/*
 * Opens the share popup, `fmPopup(1)`, and checks its tile grid and its move to the mail page.
 * Tiles react by code or by what the custom data permits, and the fixture's owner records events
 * as text. Menu and mail page sit side by side in one scroll view that the user cannot drag.
 */
#include "app/foundation/FMPopup.h"
#include "tests/app/foundation/PopupFixture.h"

using kit::Rect;

namespace {

using SharePopup = PopupTest;

} // namespace

TEST_F(SharePopup, WithoutCustomDataOnlyTheAlwaysTilesWork)
{
    auto popup = fmPopup(1);
    EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 232));
    EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 252 }));
    struct Case {
        const char* tile;
        Rect frame;
        bool enabled;
    };
    // Three columns and two rows, with one point between tiles: columns start at 0, 104 and 208,
    // rows at 0 and 117.
    const Case cases[] = {
        { "mailButton", Rect::make(0, 0, 103, 116), true },
        { "printButton", Rect::make(104, 0, 103, 116), false },
        { "libraryButton", Rect::make(208, 0, 103, 116), false },
        { "sendBySMSButton", Rect::make(0, 117, 103, 116), true },
        { "copyToClipboardButton", Rect::make(104, 117, 103, 116), true },
        { "openInButton", Rect::make(208, 117, 103, 116), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tile);
        EXPECT_EQ(popup->tile(c.tile)->frame(), c.frame);
        EXPECT_EQ(popup->tile(c.tile)->enabled(), c.enabled);
    }
    EXPECT_EQ(popup->tile("openInButton")->label().text(), "More\n...");
    tapTile(*popup, "libraryButton");
    tapTile(*popup, "openInButton");
    // Disabled tiles swallow the tap without telling the owner.
    EXPECT_TRUE(owner->events.empty());
}

TEST_F(SharePopup, SendMailSlidesToTheMailPageAtTheSameAnchor)
{
    auto popup = fmPopup(1, kit::Value::Dictionary { { "openInPossible", true } });
    auto& scroll = *popup->shareScrollView();
    // The menu is the second page, one panel width of 310 to the right; the mail page lies at 0.
    EXPECT_EQ(scroll.contentOffset(), (kit::Point { 310, 0 }));
    EXPECT_FALSE(scroll.scrollEnabled());
    const Rect panelBefore = popup->customPopup().backgroundPannel().frame();

    host->drag({ { 200, 150 }, { 300, 150 } }); // the user cannot move the pages
    EXPECT_EQ(scroll.contentOffset(), (kit::Point { 310, 0 }));

    tapTile(*popup, "mailButton");
    host->advance(0.2);
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(scroll.contentOffset(), (kit::Point { 0, 0 }));
    EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 116 }));
    // Only the height changes. The top edge stays where it was, so the popup does not jump away
    // from its anchor.
    EXPECT_EQ(popup->customPopup().backgroundPannel().frame(), Rect::make(0, panelBefore.origin.y, 320, 116));
    EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 96));
    EXPECT_FALSE(popup->isOpenIn());

    host->tap({ 160, 400 });
    // Going to the mail page reported nothing, so the closing code -1 is the single event.
    EXPECT_EQ(owner->events, (std::vector<std::string> { "code -1" }));
}
