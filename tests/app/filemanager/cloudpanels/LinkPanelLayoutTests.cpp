/*
 * Opens the cloud link panel on simulated devices and reads frames, alphas, colours and texts back
 * from its two sides and its tab strip. A test that opens the panel does so through open(), which
 * replaces the fixture's panel, so a value needed after a second opening is copied out first. A
 * test that needs another screen calls useDevice() before open(), because that call drops the
 * panel together with its host. Expected frames are mostly formulas of the panel's width and
 * height, so one set of numbers serves several screens.
 */
#include "tests/app/filemanager/cloudpanels/LinkPanelStage.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/ControlEvents.h"
#include "app/foundation/PopupResources.h"
#include "kit/ui/Device.h"
#include "kit/ui/Pasteboard.h"
#include "tests/support/RectExpectations.h"
#include <cmath>

namespace {

using test::cloud::LinkPanelTest;
using Links = KoofrManager::Links;

// Which side shows and which of its views are visible, as alphas of the side's views.
struct Visibility {
    // Some fields stand for a group: strip is also compared with the link label, share with the
    // SMS and clipboard buttons, and password with the password label. One number thus covers
    // views that must show and hide together.
    double create, strip, share, bottom, password, description;
};

Visibility visibilityOf(const FMKoofrLinkView::Side& side)
{
    // The values go to the fields by position, and all are doubles, so a changed order would still
    // compile and compare the wrong views.
    return { side.createLink->alpha(), side.linkBg->alpha(), side.mailButton->alpha(), side.bottomPannel->alpha(),
        side.passwordButton->alpha(), side.linkDesc->alpha() };
}

} // namespace

TEST_F(LinkPanelTest, ADocumentOpensOnTheDownloadSideWithoutATabStrip)
{
    // The link is a receive link, which would open a folder on the other side. A document has to
    // stay on tab 0 all the same.
    auto& shown = open(document(), { link(true, "https://localhost/s/r") });
    EXPECT_EQ(shown.activeTab(), 0);
    EXPECT_FALSE(shown.tabs().tabPannel);
    EXPECT_EQ(shown.downloadSide().pannel->alpha(), 1);
    EXPECT_EQ(shown.receiveSide().pannel->alpha(), 0);
    // SetUp cleared the recorded hits through useDevice(), so the list holds just what has been
    // sent since, and opening must send exactly one event.
    EXPECT_EQ(linkEvents(), std::vector<std::string> { "showLinks" });
}

TEST_F(LinkPanelTest, AFolderOpensOnTheReceiveSideOnlyWhenItHasOnlyAReceiveLink)
{
    struct Case {
        const char* name;
        Links links;
        int tab;
    };
    // In the row with both links the receive link comes first, so a panel that judged by the first
    // link alone would land on tab 1 and fail. An empty list must also fall back to tab 0.
    const Case cases[] = {
        { "only a receive link", { link(true, "r") }, 1 },
        { "both", { link(true, "r"), link(false, "d") }, 0 },
        { "none", {}, 0 },
        { "only a download link", { link(false, "d") }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is passed because the default of open() is the document's path.
        auto& shown = open(folder(), c.links, "Local/Walls");
        ASSERT_TRUE(shown.tabs().tabPannel);
        EXPECT_EQ(shown.activeTab(), c.tab);
        EXPECT_EQ(shown.downloadSide().pannel->alpha(), c.tab == 0 ? 1 : 0);
        EXPECT_EQ(shown.receiveSide().pannel->alpha(), c.tab == 1 ? 1 : 0);
        EXPECT_EQ(shown.subviews().back(), shown.tabs().tabPannel) << "the tab strip is in front";
    }
}

TEST_F(LinkPanelTest, TwoDownloadLinksShowAndActOnTheFirst)
{
    // Both links are of the same kind, so the choice between them rests on their order alone.
    auto& shown = open(document(), { link(false, "https://localhost/s/first"), link(false, "https://localhost/s/second") });
    EXPECT_EQ(shown.downloadSide().linkLabel->text(), "https://localhost/s/first");
    // The link has no password, so the pasteboard must hold the bare address without a password
    // line.
    shown.downloadClipboardButtonAction();
    EXPECT_EQ(kit::Pasteboard::general().string(), "https://localhost/s/first");
}

TEST_F(LinkPanelTest, EachViewShowsAsTheLinkAndItsPasswordAsk)
{
    struct Case {
        const char* name;
        Links links;
        Visibility visible;
        const char* state;
        const char* password;
    };
    // The texts are compared even where their views are hidden: without a link the state still
    // reads "Link is public" and the password is empty. The last row's password is the one link()
    // puts into protected links.
    const Case cases[] = {
        { "no link", {}, { 1, 0, 0, 0, 0, 1 }, "Link is public", "" },
        { "public", { link(false, "https://localhost/s/a") }, { 0, 1, 1, 1, 1, 1 }, "Link is public", "" },
        { "protected", { link(false, "https://localhost/s/a", true) }, { 0, 1, 1, 1, 1, 1 }, "Link is protected",
            "Xk3vQ9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's panel member keeps the view behind this reference alive until the next
        // round opens another panel.
        const auto& side = open(document(), c.links).downloadSide();
        const auto v = visibilityOf(side);
        EXPECT_EQ(v.create, c.visible.create);
        EXPECT_EQ(v.strip, c.visible.strip);
        EXPECT_EQ(side.linkLabel->alpha(), c.visible.strip);
        EXPECT_EQ(v.share, c.visible.share);
        EXPECT_EQ(side.smsButton->alpha(), c.visible.share);
        EXPECT_EQ(side.clipboardButton->alpha(), c.visible.share);
        EXPECT_EQ(v.bottom, c.visible.bottom);
        EXPECT_EQ(v.password, c.visible.password);
        EXPECT_EQ(side.passwordLabel->alpha(), c.visible.password);
        EXPECT_EQ(v.description, c.visible.description);
        EXPECT_EQ(side.passwordDescLabel->text(), c.state);
        EXPECT_EQ(side.passwordLabel->text(), c.password);
        // The state is wrapped in a std::string because == between two const char pointers would
        // compare addresses, not letters.
        EXPECT_EQ(side.passwordIcon->image(),
            FMSDCont::shared().imageNamedCached(std::string(c.state) == "Link is protected" ? "fm_lockedIcon.png"
                                                                                       : "fm_unlockedIcon.png"));
        EXPECT_EQ(side.pannel->superview(), panel.get()) << "hidden views stay in the tree";
    }
}

TEST_F(LinkPanelTest, TheLayoutFollowsTheScreenTypeAndTheKindOfItem)
{
    struct Case {
        const char* profile;
        // A value of -1 means that the screen type is not checked for the row.
        int screenType;
        bool file;
        // tabY and linkY are the tops of the tab strip and the link strip. underShare is the gap
        // between the share buttons and the description, and overSwitch the gap between the
        // description and the password button. A document has no tab strip, so its tabY is not
        // compared.
        double tabY, linkY, underShare, overSwitch;
    };
    // A folder's link strip starts lower because the tab strip, 40 high, lies above it. On the
    // iphone-5s the tab strip covers 30 to 70 and the link strip starts at 100, while a document's
    // starts at 60.
    const Case cases[] = {
        { "iphone-4s", 2, true, 10, 30, 20, 20 },
        { "iphone-4s", 2, false, 10, 65, 10, 10 },
        { "iphone-5s", 3, true, 30, 60, 20, 30 },
        { "iphone-5s", 3, false, 30, 100, 20, 30 },
        { "ipad", -1, true, 40, 60, 20, 30 },
        { "iphone-8", -1, false, 40, 120, 20, 30 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.file ? " document" : " folder"));
        // Has to come before the screen type is read and the panel opened, since it builds the
        // host for the profile and resets the values FMSDCont keeps for the process.
        useDevice(c.profile);
        if (c.screenType > 0) {
            EXPECT_EQ(FMSDCont::shared().screenType(), c.screenType);
        }
        // One branch is converted by hand because shared pointers to the two item classes have no
        // common type that the conditional could pick.
        const std::shared_ptr<ZEBItemView> item = c.file ? std::shared_ptr<ZEBItemView>(document()) : folder();
        auto& shown = open(item, { link(false, "https://localhost/s/a") }, c.file ? "Local/Plan.qlf" : "Local/Walls");
        const double W = shown.bounds().width();
        const auto& side = shown.downloadSide();
        if (c.file) {
            EXPECT_FALSE(shown.tabs().tabPannel);
        } else {
            test::expectRectNear(shown.tabs().tabPannel->frame(), kit::Rect::make(0, c.tabY, W, 40));
        }
        test::expectRectNear(side.linkBg->frame(), kit::Rect::make(0, c.linkY, W, 40));
        test::expectRectNear(side.linkLabel->frame(), kit::Rect::make(10, c.linkY + 4, W - 20, 30));
        // Three share buttons of 95 with gaps of 5, centred, 20 under the link label.
        test::expectRectNear(side.mailButton->frame(), kit::Rect::make(W / 2 - 147.5, c.linkY + 54, 95, 110));
        // Three widths of 95 and two gaps of 5 make 295, and half of that is the 147.5 by which
        // the first button starts left of the centre. These checks tie the other two buttons to
        // it.
        EXPECT_EQ(side.smsButton->frame().minX() - side.mailButton->frame().maxX(), 5);
        EXPECT_EQ(side.clipboardButton->frame().minX() - side.smsButton->frame().maxX(), 5);
        EXPECT_EQ(side.linkDesc->frame().minY() - side.mailButton->frame().maxY(), c.underShare);
        EXPECT_EQ(side.passwordButton->frame().minY() - side.linkDesc->frame().maxY(), c.overSwitch);
        // The description keeps 10 free on both sides until it reaches 368: a width of 320 gives
        // 300, and from 388 upwards the width stays at 368.
        const double D = std::floor(std::min(W - 20, 368.0));
        EXPECT_EQ(side.linkDesc->frame().width(), D);
        EXPECT_EQ(side.linkDesc->frame().midX(), W / 2);
        test::expectRectNear(side.passwordLabel->frame(),
            kit::Rect::make(10, side.passwordButton->frame().maxY() + 5, W - 20, 35));
        // The create button is laid out although a link hides it here. Its top of 120 depends
        // neither on the screen type nor on the kind of item.
        test::expectRectNear(side.createLink->frame(), kit::Rect::make((W - 250) / 2, 120, 250, 40));
        // The receive side has the same frames.
        test::expectRectNear(shown.receiveSide().linkBg->frame(), side.linkBg->frame());
    }
}

TEST_F(LinkPanelTest, WithoutALinkTheDescriptionSitsUnderTheCreateButtonOnEveryScreenType)
{
    for (const char* profile : { "iphone-4s", "iphone-5s", "iphone-x", "ipad" }) {
        SCOPED_TRACE(profile);
        useDevice(profile);
        for (const bool file : { true, false }) {
            const std::shared_ptr<ZEBItemView> item = file ? std::shared_ptr<ZEBItemView>(document()) : folder();
            const auto& shown = open(item);
            // The create button covers 120 to 160, so 165 leaves a gap of 5 under it.
            EXPECT_EQ(shown.downloadSide().linkDesc->frame().minY(), 165);
            // The receive side is laid out for a document too, although no tab leads to it there.
            EXPECT_EQ(shown.receiveSide().linkDesc->frame().minY(), 165);
        }
    }
}

TEST_F(LinkPanelTest, TheSwitchWidensWithItsTextAndStaysCentred)
{
    const auto& open1 = open(document(), { link(false, "a") });
    // Copied by value, because the next open() replaces the panel that open1 refers to.
    const kit::Rect publicFrame = open1.downloadSide().passwordButton->frame();
    const auto& open2 = open(document(), { link(false, "a", true) });
    const auto& side = open2.downloadSide();
    const kit::Rect protectedFrame = side.passwordButton->frame();
    const double W = open2.bounds().width();
    for (const auto& [text, frame] : { std::pair { "Link is public", publicFrame }, { "Link is protected", protectedFrame } }) {
        SCOPED_TRACE(text);
        const double t = FMSDCont::shared().sizeOfString(text, popup_resources::font("HelveticaNeue-Light", 18)).width;
        // The 43 is everything beside the text: the label starts at 5, a gap of 10 follows it, and
        // the icon of 28 runs from t + 15 to t + 43, the right edge.
        EXPECT_DOUBLE_EQ(frame.width(), t + 43);
        EXPECT_DOUBLE_EQ(frame.midX(), W / 2);
        EXPECT_EQ(frame.height(), 35);
    }
    EXPECT_GT(protectedFrame.width(), publicFrame.width());
    // Works the text width back out of the button's width, so the inner frames are checked against
    // the button as it was laid out.
    const double t = protectedFrame.width() - 43;
    test::expectRectNear(side.passwordDescLabel->frame(), kit::Rect::make(5, 0, t, 35));
    test::expectRectNear(side.passwordIcon->frame(), kit::Rect::make(t + 15, 3, 28, 25));
    // The underline starts 2 from the left and ends at t + 40, which is 3 short of the button's
    // right edge.
    test::expectRectNear(side.passwordUnderline->frame(), kit::Rect::make(2, 30, t + 38, 1));
}

TEST_F(LinkPanelTest, TheBottomBarGrowsByTheHomeIndicator)
{
    for (const char* profile : { "iphone-x", "iphone-8" }) {
        SCOPED_TRACE(profile);
        useDevice(profile);
        const double HB = FMSDCont::shared().homeButtonBarHeight();
        // Without a height above zero here, the frame checks below would pass on both profiles
        // without any growth being tested.
        if (std::string(profile) == "iphone-x") {
            EXPECT_GT(HB, 0);
        }
        const auto& shown = open(document(), { link(false, "a") });
        const double W = shown.bounds().width();
        const double H = shown.bounds().height();
        // The bar's bottom edge stays at H: its top moves up by HB and its height grows by the
        // same amount.
        test::expectRectNear(shown.downloadSide().bottomPannel->frame(), kit::Rect::make(0, H - 60 - HB, W, 60 + HB));
        // The button keeps its place from the top of the bar, 10 above and 10 below within the
        // first 60, so the extra height lies wholly under it.
        test::expectRectNear(shown.downloadSide().removeButton->frame(), kit::Rect::make((W - 250) / 2, 10, 250, 40));
    }
}

TEST_F(LinkPanelTest, TheInactiveTabIsLoweredAndGreyed)
{
    const auto grey = kit::Color::white(0.6);
    const auto white = kit::Color::white();
    auto& shown = open(folder(), {}, "Local/Walls");
    const auto& t = shown.tabs();
    const double TW = t.tabPannel->bounds().width();
    const double TH = t.tabPannel->bounds().height();
    struct Case {
        int tab;
        std::vector<kit::Rect> frames; // topLeftH, topRightH, leftV, rightV, leftH, rightH, download, upload
        std::vector<bool> greyed; // topLeftH, topRightH, leftV, rightV, download title, upload title
    };
    // The active tab has the full height, while the other starts 4 lower and is 4 shorter. The
    // side line of the inactive tab is TH - 5 high, so it stops where the bottom line of 1 begins.
    // The bottom line under the active tab shrinks to width 0, which leaves that tab open below.
    const Case cases[] = {
        { 0,
            { kit::Rect::make(0, 0, TW / 2, 1), kit::Rect::make(TW / 2 + 1, 4, TW / 2, 1), kit::Rect::make(-1, 0, 1, TH),
                kit::Rect::make(TW, 4, 1, TH - 5), kit::Rect::make(0, TH - 1, 0, 1),
                kit::Rect::make(TW / 2, TH - 1, TW / 2, 1), kit::Rect::make(0, 0, TW / 2, TH),
                kit::Rect::make(TW / 2, 4, TW / 2, TH - 4) },
            { false, true, false, true, false, true } },
        { 1,
            { kit::Rect::make(0, 4, TW / 2, 1), kit::Rect::make(TW / 2 + 1, 0, TW / 2, 1), kit::Rect::make(-1, 4, 1, TH - 5),
                kit::Rect::make(TW, 0, 1, TH), kit::Rect::make(0, TH - 1, TW / 2, 1), kit::Rect::make(TW, TH - 1, 0, 1),
                kit::Rect::make(0, 4, TW / 2, TH - 4), kit::Rect::make(TW / 2, 0, TW / 2, TH) },
            { true, false, true, false, true, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        // The panel opens on tab 0, so the first tap hits the tab that is already active and must
        // leave it so. The second tap makes the change.
        host->tap(c.tab == 0 ? *t.downloadTabButton : *t.uploadTabButton);
        EXPECT_EQ(shown.activeTab(), c.tab);
        // The order must match that of the expected frames, since the loop pairs the two lists by
        // index.
        const std::vector<kit::View*> lines { t.topLeftHLine.get(), t.topRightHLine.get(), t.leftVLine.get(),
            t.rightVLine.get(), t.leftHLine.get(), t.rightHLine.get(), t.downloadTabButton.get(), t.uploadTabButton.get() };
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            test::expectRectNear(lines[i]->frame(), c.frames[i]);
        }
        test::expectRectNear(t.centerVLine->frame(), kit::Rect::make(TW / 2, 0, 1, TH));
        // Stops at four because the lists part there: entries 4 and 5 of greyed are the button
        // titles, whereas entries 4 and 5 of lines are the bottom lines.
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(lines[i]->backgroundColor(), c.greyed[i] ? grey : white) << i;
        EXPECT_EQ(t.centerVLine->backgroundColor(), white);
        EXPECT_EQ(t.downloadTabButton->titleColorForState(kit::kControlStateNormal), c.greyed[4] ? grey : white);
        EXPECT_EQ(t.uploadTabButton->titleColorForState(kit::kControlStateNormal), c.greyed[5] ? grey : white);
        EXPECT_EQ(shown.downloadSide().pannel->alpha(), c.tab == 0 ? 1 : 0);
        EXPECT_EQ(shown.receiveSide().pannel->alpha(), c.tab == 1 ? 1 : 0);
    }
}

TEST_F(LinkPanelTest, TheShareButtonCaptionViewHoldsTheIconOverTheCaption)
{
    const auto icon = FMSDCont::shared().imageNamed("fm_cloudLinkMailIcon.png");
    // A missing icon ends the test here, since the image comparison below could otherwise hold
    // between two null pointers.
    ASSERT_TRUE(icon);
    const auto view = FMKoofrLinkView::createShareButtonView(icon, "Send\nMail");
    test::expectRectNear(view->frame(), kit::Rect::make(0, 0, 95, 110));
    // The count is asserted because the next lines index both subviews. Their order matters as
    // well: picture first, then caption.
    ASSERT_EQ(view->subviews().size(), 2u);
    const auto picture = std::dynamic_pointer_cast<kit::ImageView>(view->subviews()[0]);
    const auto caption = std::dynamic_pointer_cast<kit::Label>(view->subviews()[1]);
    ASSERT_TRUE(picture && caption);
    test::expectRectNear(picture->frame(), kit::Rect::make(0, 5, 95, 49));
    EXPECT_EQ(picture->image(), icon);
    // The picture ends at 54 and the caption runs from 60 to 100, so they do not overlap and 10
    // stay free at the bottom.
    test::expectRectNear(caption->frame(), kit::Rect::make(5, 60, 85, 40));
    EXPECT_EQ(caption->text(), "Send\nMail");
    EXPECT_EQ(caption->numberOfLines(), 0);
}
