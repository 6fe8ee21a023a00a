/*
 * Drives the editor's tool bar as a finger would and checks what follows: sub-bars opening and
 * closing, the pictures on tabs, the canvas modes, stored switches, log events and the saved file.
 * The shared fixture writes a project and offers helpers that tap a tab or an item and let the
 * slide end; the derived fixtures choose the device and when the project is opened. Taps go
 * through the test host on the test thread, while loading, drawing and rotating finish on the draw
 * thread, so those tests wait with `beatUntil` before they look. Host time moves only when a test
 * advances it, which lets animations be examined half way.
 */
#include "app/canvas/ProjectFileReader.h"
#include "app/canvas/QuarterTurnRequest.h"
#include "app/drawing/DrawObject.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/editor/ToolsInformationView.h"
#include "app/editor/ValuePanelView.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Label.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numbers>
#include <string>

namespace {

using test::sd;

// Positions in the view's list of sub-bars: `bar` uses the value as an index, so the order here
// must match the order in `mainGUIButtons`.
enum Tab { insertTab, toolsTab, viewTab, shareTab, undoTab, doneTab };

using test::samePicture;

bool tabShows(const ToolBarButtonItem& tab, const std::string& picture)
{
    // A tab without a picture view counts as not showing the picture, instead of being
    // dereferenced.
    return tab.addonView() && samePicture(tab.addonView()->iv().image(), picture);
}

double angleOf(const kit::AffineTransform& transform)
{
    // For a turn by θ, `a` is cos θ and `b` is sin θ. A quarter turn has a = 0 and b = 1, which
    // gives π/2; with b = -1 it gives -π/2.
    return std::atan2(transform.b, transform.a);
}

// Writes the project but does not open it. Most derived fixtures open it in `SetUp`; the lock
// tests first have to store a setting and pass `readonly`.
class ToolBarTest : public test::EditorFixture {
protected:
    explicit ToolBarTest(const std::string& device = "iphone-x")
        : test::EditorFixture(device)
    {
        test::writeProject(path);
    }

    ToolbarSubBar& bar(Tab tab) { return *view().mainGUIButtons().at(static_cast<std::size_t>(tab)); }
    ToolBarButtonItem& tab(Tab which) { return *bar(which).controllButton(); }
    ToolBarButtonItem& item(Tab which, std::size_t index)
    {
        // Throws when the index is past the end or the entry is not a button item, so a wrong
        // index ends the test instead of tapping something else.
        return dynamic_cast<ToolBarButtonItem&>(*bar(which).items().at(index));
    }
    // Lets the sub-bars' slides end.
    void settle() { host.advance(0.3); }
    // Works as a toggle: on a closed sub-bar it opens it, on an open one it closes it.
    void tapTab(Tab which)
    {
        host.tap(tab(which));
        settle();
    }
    // The sub-bar must be closed at the start, because the first tap would otherwise shut it and
    // the assertion would fail. Items that are toggles leave it open afterwards, so a caller who
    // wants the same tab again has to close it.
    void choose(Tab which, std::size_t index)
    {
        tapTab(which);
        ASSERT_TRUE(bar(which).extended());
        host.tap(item(which, index));
        settle();
    }
};

class ToolBarPhoneTest : public testing::Test, public ToolBarTest {
protected:
    // Opened here and not in the constructor: when the fatal assertion inside `open` fails during
    // `SetUp`, googletest skips the test body, which would otherwise work on a half-open editor.
    void SetUp() override { open(path); }
};

// A profile with the width its tabs should get: a sixth of the phone's screen less the gaps, or a
// fixed 90 on the tablet.
struct ToolBarDevice {
    const char* profile;
    double tabWidth;
};

class ToolBarDeviceTest : public testing::TestWithParam<ToolBarDevice>, public ToolBarTest {
protected:
    ToolBarDeviceTest()
        : ToolBarTest(GetParam().profile)
    {
    }
    void SetUp() override { open(path); }
};

TEST_P(ToolBarDeviceTest, TabsShareTheWidthAndDoneEndsFlushRight)
{
    const double d = GetParam().tabWidth;
    const double w = sd().screenWidth();
    EXPECT_NEAR(view().toolBarButtonLenght(), d, 1e-9);
    // Tab k starts at k * (d + 1), one point being the gap. On the phone Undo starts at 4 * 62.67
    // = 250.67. Done is left out and checked by its right edge, since on the tablet the first five
    // tabs end at 4 * 91 + 90 = 454, well short of the screen's edge.
    for (int k = insertTab; k <= undoTab; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(tab(Tab(k)).frame().minX(), k * (d + 1), 1e-9);
        EXPECT_NEAR(tab(Tab(k)).frame().width(), d, 1e-9);
    }
    EXPECT_NEAR(tab(doneTab).frame().maxX(), w, 1e-9);
    EXPECT_EQ(view().mainGUIButtons().size(), 6u);
}

// The bar with each sub-bar open, upright and with the device turned; the Insert tab shows the
// chosen line tool in the selected look while its sub-bar is open.
TEST_P(ToolBarDeviceTest, ScreenshotsOfTheBarAndEverySubBar)
{
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    // Gives the Insert tab the line tool's picture, which the colour probes below rely on.
    choose(insertTab, 0);
    const auto keep = [&](const std::string& name) -> std::optional<kit::Image> {
        // Steps host time and also turns the main run loop, so that frames from the draw thread
        // get their chance to be presented. The predicate is never true, so each turn lasts its
        // full 0.005 s, about 0.1 s over the 20 rounds.
        for (int i = 0; i < 20; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.005);
        }
        auto png = host.screenshot();
        EXPECT_TRUE(png);
        if (!png)
            return std::nullopt;
        test::keepArtefact(*png, ("editor-toolbar-" + std::string(GetParam().profile) + "-" + name + ".png").c_str());
        return kit::Image::decode(*png).value();
    };
    // The middle of the Insert tab's picture, in screen pixels.
    const auto probeInsertFace = [&](const kit::Image& shot) {
        auto& picture = tab(insertTab).addonView()->iv();
        // Converted through the view tree to window coordinates, so the middle is right for a
        // turned picture as well.
        const kit::Rect onScreen = picture.convertRectToView(picture.bounds(), nullptr);
        const double scale = shot.pixelWidth() / sd().screenWidth();
        return test::pixelAt(shot, int(onScreen.midX() * scale), int(onScreen.midY() * scale));
    };
    for (const int orientation : { 1, 3 }) {
        sd().setCurentInterfaceOrientation(orientation);
        view().forceGUIOrientation(orientation);
        settle();
        const std::string turn = orientation == 1 ? "portrait" : "turned";
        const auto closed = keep("closed-" + turn);
        ASSERT_TRUE(closed);
        const auto white = probeInsertFace(*closed);
        // Pure white adds up to 765; 600 leaves room for smoothing at the edges of the picture.
        EXPECT_GT(white.red + white.green + white.blue, 600) << "the line tool's picture in white";
        for (const Tab open : { insertTab, toolsTab, viewTab }) {
            tapTab(open);
            ASSERT_TRUE(bar(open).extended());
            const auto shot = keep(std::string(open == insertTab ? "insert"
                                           : open == toolsTab    ? "tools"
                                                                 : "view")
                + "-" + turn);
            ASSERT_TRUE(shot);
            if (open == insertTab) {
                const auto amber = probeInsertFace(*shot);
                EXPECT_GT(amber.red, 200);
                // White also has a high red, so it is the low blue that tells the selected colour
                // from the unselected one.
                EXPECT_LT(amber.blue, 80) << "the chosen tool's picture in the selected colour";
            }
            // The second tap closes the sub-bar, so the next tab, and the next orientation's
            // "closed" picture, start from a bar with nothing open.
            tapTab(open);
            EXPECT_FALSE(bar(open).extended());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ToolBarDeviceTest,
    testing::Values(ToolBarDevice { "iphone-x", (375 - 5) / 6.0 }, ToolBarDevice { "ipad", 90 }),
    [](const testing::TestParamInfo<ToolBarDevice>& info) {
        // Parameter names in googletest can't contain the hyphen of "iphone-x".
        return std::string(info.param.profile) == "ipad" ? "tablet" : "phone";
    });

// Whatever hides the bar, its sub-bars go with it: none shows above the hidden bar or takes a tap
// where its items were, and once the bar is back each opens from its tab again.
struct Hiding {
    // Used twice: as it stands in the screenshots' file names, and with underscores for hyphens as
    // the test's name.
    const char* name;
    const char* profile;
    int orientation;
    bool byTool; // the Sum tool hides the bar; otherwise the line's panel does
};

class SubBarsFollowTheBarTest : public testing::TestWithParam<Hiding>, public ToolBarTest {
protected:
    SubBarsFollowTheBarTest()
        : ToolBarTest(GetParam().profile)
    {
    }
    void SetUp() override { open(path); }
    // The orientation lives in the shared container, which outlasts this fixture, so the upright
    // value is put back.
    void TearDown() override { sd().setCurentInterfaceOrientation(1); }

    // In the editor view's own coordinates, the ones its `hitTest` is given later.
    kit::Rect onScreen(const kit::View& shown) { return shown.convertRectToView(shown.bounds(), &view()); }
    bool insideASubBar(const kit::View* hit)
    {
        // Climbs from the view that was hit to the root, so a hit on a label or picture deep
        // inside an item counts too. A null hit, where nothing took the point, gives false.
        for (; hit; hit = hit->superview())
            for (const Tab sub : { insertTab, toolsTab, viewTab })
                if (hit == &bar(sub))
                    return true;
        return false;
    }
    void keepScreen(const std::string& stage)
    {
        settle();
        const auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("editor-subbars-" + std::string(GetParam().name) + "-" + stage + ".png").c_str());
    }
};

TEST_P(SubBarsFollowTheBarTest, HiddenBarTakesItsSubBarsAlong)
{
    const auto& c = GetParam();
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    sd().setCurentInterfaceOrientation(c.orientation);
    view().forceGUIOrientation(c.orientation);
    settle();

    // The sub-bar open when the bar hides: the View one keeps its toggles open, the Tools one is
    // closing as its tool starts.
    const Tab open = c.byTool ? toolsTab : viewTab;
    tapTab(open);
    ASSERT_TRUE(bar(open).extended());
    // Noted while the sub-bar is open, because the items move away with it when the bar hides.
    std::vector<kit::Rect> itemsWere;
    for (std::size_t index = 0; index < bar(open).items().size(); ++index)
        itemsWere.push_back(onScreen(*bar(open).items()[index]));
    if (c.byTool) {
        host.tap(item(toolsTab, 0));
    } else {
        const auto line = canvas().drawObjects().front();
        // Puts the project's own line into edit mode, which brings up its value panel and hides
        // the bar.
        line->goToEditMode();
    }
    settle();
    ASSERT_TRUE(view().toolBarHidden());
    keepScreen("hidden");

    // y grows downwards, so a sub-bar whose top is at or below the hidden bar's top can't stick
    // out above it.
    const double hiddenTop = view().mainToolBar()->frame().minY();
    for (const Tab sub : { insertTab, toolsTab, viewTab }) {
        SCOPED_TRACE(sub);
        EXPECT_GE(bar(sub).frame().minY(), hiddenTop - 1e-9) << "nothing of it above the hidden bar";
    }
    for (const auto& was : itemsWere)
        EXPECT_FALSE(insideASubBar(view().hitTest({ was.midX(), was.midY() }, nullptr)));

    if (c.byTool) {
        host.tap(*view().toolInfoView()->doneButton());
    } else {
        // Closing the panel may take more than one press of Done, so the current view is looked up
        // again before each. The loop gives up after two, and the assertion then tells whether
        // that was enough.
        for (int press = 0; press < 2 && sd().currentEditingView(); ++press)
            std::dynamic_pointer_cast<ValuePanelView>(sd().currentEditingView())->doneButtonPressed();
        ASSERT_EQ(sd().currentEditingView(), nullptr);
    }
    settle();
    ASSERT_FALSE(view().toolBarHidden());
    for (const Tab sub : { insertTab, toolsTab, viewTab }) {
        SCOPED_TRACE(sub);
        EXPECT_FALSE(bar(sub).extended());
        // Closed, a sub-bar has its top level with the top of its tab; open, its bottom is there.
        // Opening thus lifts it by its whole height, and these two checks pin both ends of that
        // slide.
        EXPECT_NEAR(bar(sub).frame().minY(), onScreen(tab(sub)).minY(), 1e-9) << "closed behind its tab";
    }
    tapTab(viewTab);
    ASSERT_TRUE(bar(viewTab).extended());
    EXPECT_NEAR(bar(viewTab).frame().maxY(), onScreen(tab(viewTab)).minY(), 1e-9) << "open on its tab";
    keepScreen("shown-again");
    const bool snap = item(viewTab, 0).isSelected();
    // The item is a toggle, so a changed selection proves that the tap reached it and was not
    // taken by another view.
    host.tap(item(viewTab, 0));
    EXPECT_NE(item(viewTab, 0).isSelected(), snap) << "its items take taps where they show";
}

INSTANTIATE_TEST_SUITE_P(Hidings, SubBarsFollowTheBarTest,
    testing::Values(Hiding { "tablet-panel", "ipad", 1, false },
        Hiding { "phone-landscape-panel", "iphone-x", 3, false },
        Hiding { "phone-landscape-tool", "iphone-x", 3, true }),
    [](const testing::TestParamInfo<Hiding>& info) {
        std::string name = info.param.name;
        // Turns "tablet-panel" into "tablet_panel", since googletest accepts letters, digits and
        // underscores in a parameter's name.
        std::ranges::replace(name, '-', '_');
        return name;
    });

TEST_F(ToolBarPhoneTest, InsertSubBarStacksFromTheTopAndEndsOnTheTab)
{
    auto& insert = bar(insertTab);
    EXPECT_DOUBLE_EQ(insert.lenght(), 259);
    tapTab(insertTab);
    ASSERT_TRUE(insert.extended());
    // The tab sits inside the bar and the sub-bar does not, so the tab is brought into the editor
    // view's coordinates before the two are compared.
    const kit::Rect tabOnScreen = tab(insertTab).convertRectToView(tab(insertTab).bounds(), &view());
    const kit::Rect frame = insert.frame();
    EXPECT_DOUBLE_EQ(frame.height(), 259);
    EXPECT_NEAR(frame.maxY(), tabOnScreen.minY(), 1e-9);
    EXPECT_NEAR(frame.midX(), tabOnScreen.midX(), 1e-9);
    EXPECT_EQ(insert.items().front().get(), view().arrowButton().get());
    // Together with the last item's bottom at 259, the sub-bar's full height, this shows that the
    // items fill it from edge to edge.
    EXPECT_DOUBLE_EQ(insert.items().front()->frame().minY(), 0);
    EXPECT_TRUE(samePicture(item(insertTab, 4).normalAddonView()->iv().image(), "eraseTab.png"));
    EXPECT_DOUBLE_EQ(insert.items().back()->frame().maxY(), 259);
    // Another tab closes the open sub-bar; the open tab closes its own.
    tapTab(toolsTab);
    EXPECT_FALSE(insert.extended());
    EXPECT_TRUE(bar(toolsTab).extended());
    tapTab(toolsTab);
    EXPECT_FALSE(bar(toolsTab).extended());
}

TEST_F(ToolBarPhoneTest, ItemKindsCloseOrKeepTheirSubBarAndSetTheTabsFace)
{
    // One row for each kind of item: an exclusive one closes its sub-bar and lends the tab its
    // picture, a toggle keeps the sub-bar open and the tab in its selected look, and an action
    // closes it and leaves the tab's own picture.
    struct Case {
        const char* name;
        Tab tab;
        std::size_t index;
        bool staysOpen;
        const char* tabFace; // after the press
    };
    const Case cases[] = {
        { "exclusive Angle", insertTab, 1, false, "angleTab.png" },
        { "toggle Zoom", viewTab, 2, true, "viewTabSelectedSendable.png" },
        { "action Sum", toolsTab, 0, false, "toolsTab.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection of the whole sub-bar before the press, so that a change in a neighbouring
        // item is noticed as well.
        std::vector<bool> before;
        for (const auto& other : bar(c.tab).items())
            before.push_back(dynamic_cast<ToolBarButtonItem&>(*other).isSelected());
        choose(c.tab, c.index);
        EXPECT_EQ(bar(c.tab).extended(), c.staysOpen);
        EXPECT_TRUE(tabShows(tab(c.tab), c.tabFace));
        // Only the pressed item may flip, and in the Tools sub-bar not even that one. For Angle,
        // item 1 goes from false to true while the others keep their value.
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(item(c.tab, i).isSelected(), i == c.index && c.tab != toolsTab ? !before[i] : before[i]) << i;
        if (c.staysOpen)
            tapTab(c.tab);
    }
    // Open again, the Insert tab shows the chosen item in its selected look.
    tapTab(insertTab);
    EXPECT_TRUE(tabShows(tab(insertTab), "angleTabSelectedSendable.png"));
    tapTab(insertTab);
    // A toggle pressed twice is back where it began.
    const bool zoom = item(viewTab, 2).isSelected();
    choose(viewTab, 2);
    // `choose` leaves the toggle's sub-bar open, so the second press goes straight to the item;
    // another tap on the tab would close it.
    host.tap(item(viewTab, 2));
    settle();
    EXPECT_EQ(item(viewTab, 2).isSelected(), zoom);
}

TEST_F(ToolBarPhoneTest, EmptySubBarsNeverOpen)
{
    // Share and Undo have no items. Closing such a sub-bar must leave the very same picture view
    // on the tab, and tapping the tab must not open it.
    for (const Tab empty : { shareTab, undoTab }) {
        SCOPED_TRACE(empty);
        const auto face = tab(empty).addonView();
        bar(empty).closeTab(nullptr, true);
        EXPECT_EQ(tab(empty).addonView(), face);
        host.tap(tab(empty));
        settle();
        EXPECT_FALSE(bar(empty).extended());
    }
}

TEST_F(ToolBarPhoneTest, ItemsTurnInsideTheAnimationWhileOpenAndAtOnceWhileClosed)
{
    tapTab(viewTab);
    sd().setCurentInterfaceOrientation(3);
    view().forceGUIOrientation(3);
    host.advance(0.1);
    // Read from the presentation layer, which holds the animated value. After 0.1 s the turn has
    // to lie strictly between its ends, from 0.1 to about 1.47 radians; after 0.3 s it must have
    // reached π/2.
    const double midway = angleOf(item(viewTab, 0).addonView()->layer().presentation().transform.affine());
    EXPECT_GT(midway, 0.1);
    EXPECT_LT(midway, std::numbers::pi / 2 - 0.1);
    host.advance(0.2);
    EXPECT_NEAR(
        angleOf(item(viewTab, 0).addonView()->layer().presentation().transform.affine()), std::numbers::pi / 2, 1e-6);

    // With the sub-bar closed no host time is advanced after the turn, so the angle has to be
    // final at once. Orientation 3 turned the items by +π/2 and orientation 4 turns them by -π/2.
    tapTab(viewTab);
    sd().setCurentInterfaceOrientation(4);
    view().forceGUIOrientation(4);
    EXPECT_NEAR(
        angleOf(item(viewTab, 0).addonView()->layer().presentation().transform.affine()), -std::numbers::pi / 2, 1e-6);
}

TEST_F(ToolBarPhoneTest, ForcedModesChooseTheirInsertItem)
{
    struct Step {
        int code;
        const ToolBarButtonItem* chosen;
        std::int32_t elementMode;
    };
    // The order of the rows matters. Codes 0 and 5 come right after 2 and expect Angle still
    // chosen with element mode 2, which shows that they change nothing. Codes 4 and 1 both lead to
    // the arrow item, and 1 is last so that the tab's picture can be checked after the loop.
    const Step steps[] = {
        { 4, view().arrowButton().get(), 1 },
        { 2, view().angleButton().get(), 2 },
        { 0, view().angleButton().get(), 2 },
        { 5, view().angleButton().get(), 2 },
        { 3, view().labelButton().get(), 3 },
        { 1, view().arrowButton().get(), 1 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        view().forceDrawObjectMode(step.code);
        EXPECT_EQ(bar(insertTab).selectedButton(), step.chosen);
        // Compares each item with the expected one, so exactly one may be selected after every
        // code.
        for (const auto& other : bar(insertTab).items())
            EXPECT_EQ(dynamic_cast<ToolBarButtonItem&>(*other).isSelected(), other.get() == step.chosen);
        EXPECT_EQ(canvas().elementMode(), step.elementMode);
        EXPECT_TRUE(canvas().modes().viewModelTriggerEnabled(CanvasModes::objectEditing));
        EXPECT_FALSE(bar(insertTab).extended());
        host.advance(0.2);
    }
    EXPECT_TRUE(tabShows(tab(insertTab), "arrowTab.png"));
}

TEST_F(ToolBarPhoneTest, UndoTabFollowsTheStackCount)
{
    struct Step {
        std::optional<std::int64_t> count;
        bool usable;
    };
    // A missing count is treated like zero. Going 2, 0, 1 makes the button switch off and on
    // again, so a state that sticks would show.
    const Step steps[] = { { 2, true }, { 0, false }, { 1, true }, { std::nullopt, false } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count.value_or(-1));
        view().undoStackCountUpdatedTo(step.count);
        EXPECT_EQ(view().undoButton()->enabled(), step.usable);
        // Written as a float widened to double: 0.3f is about 0.30000001, and the strict
        // comparison would fail against a plain 0.3.
        EXPECT_DOUBLE_EQ(view().undoButton()->alpha(), step.usable ? 1.0 : static_cast<double>(0.3f));
    }
}

TEST_F(ToolBarPhoneTest, InsertItemsSetTheCanvasModes)
{
    struct Case {
        std::size_t index;
        std::int32_t elementMode;
        bool eraseVirgin;
    };
    // Element mode is the item's index plus one. The erase item, index 4, makes the virgin flag
    // true; the line tool is chosen after it, out of numeric order, to show that the flag stays
    // true once another tool is taken.
    const Case cases[] = { { 1, 2, false }, { 2, 3, false }, { 4, 5, true }, { 0, 1, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Switched off before each choice, so the check below shows that this very item turned
        // editing on and not the one before it.
        canvas().setViewModeTriggerOff(CanvasModes::objectEditing);
        choose(insertTab, c.index);
        EXPECT_EQ(canvas().elementMode(), c.elementMode);
        EXPECT_TRUE(canvas().modes().viewModelTriggerEnabled(CanvasModes::objectEditing));
        EXPECT_EQ(view().eraseModeIsVirgin(), c.eraseVirgin);
    }
}

TEST_F(ToolBarPhoneTest, ViewTogglesStoreTheCanvasSwitches)
{
    const auto defaults = kit::UserDefaults::standard();
    // This toggle works in reverse to its canvas bit: selected means crosses, while the stored key
    // speaks of loupes. One press therefore stores true and clears the crosses bit.
    auto& loupes = item(viewTab, 1);
    // Never stored, loupes are off: the toggle starts on, captioned for crosses.
    EXPECT_TRUE(loupes.isSelected());
    EXPECT_EQ(loupes.addonView()->lbl().text(), "Cross");
    struct Case {
        std::size_t index;
        const char* key;
        bool stored;
        std::uint8_t bit;
        bool bitOn;
    };
    // The rows are successive presses, not independent cases. Snap and loupes come up a second
    // time and must return to false in the defaults, while Zoom is pressed once. Reordering rows
    // for the same key breaks the expected values.
    const Case cases[] = {
        { 0, "toolbarTriggerSnap", true, CanvasModes::snap, true },
        { 1, "toolbarTriggerLoupes", true, CanvasModes::crosses, false },
        { 2, "toolbarTriggerZoom", true, CanvasModes::zoomAndMove, true },
        { 0, "toolbarTriggerSnap", false, CanvasModes::snap, false },
        { 1, "toolbarTriggerLoupes", false, CanvasModes::crosses, true },
    };
    tapTab(viewTab);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Toggles keep the View sub-bar open, so a single tap on the tab before the loop serves
        // all five presses.
        host.tap(item(viewTab, c.index));
        settle();
        EXPECT_TRUE(bar(viewTab).extended());
        EXPECT_EQ(defaults->boolForKey(c.key), c.stored);
        EXPECT_EQ(canvas().modes().viewModelTriggerEnabled(c.bit), c.bitOn);
    }
    // Two presses bring the loupes toggle back to crosses, and its caption with it.
    EXPECT_EQ(item(viewTab, 1).addonView()->lbl().text(), "Cross");
}

TEST_F(ToolBarPhoneTest, ToolsAndTogglesReportTheirUse)
{
    struct Case {
        Tab tab;
        std::size_t index;
        const char* event;
    };
    // The View rows depend on the starting state, because a toggle reports what it changes to: the
    // first press on item 1 leaves crosses, so the event names loupes.
    const Case cases[] = {
        { toolsTab, 0, "sumToolSelected" },
        { toolsTab, 1, "squareToolSelected" },
        { toolsTab, 2, "volumeToolSelected" },
        { toolsTab, 3, "hypotenuseToolSelected" },
        { toolsTab, 4, "catetToolSelected" },
        { toolsTab, 5, "measureToolSelected" },
        { viewTab, 0, "snapOn" },
        { viewTab, 1, "loopModeLoupes" },
        { viewTab, 2, "zoomEnabled" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        // A new capture for each row, made before the press, so that an event logged by an earlier
        // row can't satisfy this one.
        test::LogCapture log;
        choose(c.tab, c.index);
        // The toggles leave their sub-bar open, and the next `choose` on the same tab would then
        // close it instead of opening it.
        if (bar(c.tab).extended())
            tapTab(c.tab);
        EXPECT_TRUE(log.contains(std::string("\"documentEditor\" \"") + c.event + "\" \"\""));
    }
    test::LogCapture log;
    // Tells the view of one undo step so that the button is enabled and takes the tap; nothing has
    // been drawn on the canvas here.
    view().undoStackCountUpdatedTo(1);
    host.tap(*view().undoButton());
    EXPECT_TRUE(log.contains("\"documentEditor\" \"Undo\" \"\""));
}

// View → Rotate turns the project's photo a quarter turn counter-clockwise, once per tap: the editor
// shows the turned photo as soon as the spinner goes, and the thumbnail the closing save makes
// shows it turned too. The photo (red left, blue right) then stands red below blue.
TEST_F(ToolBarPhoneTest, RotateTurnsTheProjectOnceOnScreenAndInItsThumbnail)
{
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    // Reads the photo's orientation from the file on disk, not from the canvas. The photo is
    // segment 0 because `writeProject` puts it first; a file without segments gives -1.
    const auto storedTag = [&] {
        std::ifstream file(path, std::ios::binary);
        const auto read = ProjectFileReader::readSegments(file);
        return read.segments.empty() ? -1
                                     : *RawDataSystem::imageOrientationFromRawDataInMemory(read.segments[0].data());
    };
    const int before = storedTag();
    choose(viewTab, 3);
    EXPECT_FALSE(bar(viewTab).extended());
    // The turn runs apart from this thread. Both conditions are needed: the request has to be
    // finished and the draw thread must be running again before a turned frame can be expected.
    ASSERT_TRUE(beatUntil([&] { return !canvas().quarterTurn().turning() && !canvas().threadPaused(); }));
    host.advance(QuarterTurnRequest::kPresentationDelay + 0.1);
    // At this point the turn shows on the canvas alone; the orientation stored in the file is
    // still the one from before the tap.
    EXPECT_EQ(storedTag(), before);
    // The spinner is counted, so zero means that each start during the turn was matched by a stop.
    EXPECT_EQ(view().activityIndicatorRetainCount(), 0);

    // Above and below the middle of the screen, where the landscape photo did not reach, and beside
    // the line, which now stands upright.
    const double width = host.window().bounds().width();
    const double height = host.window().bounds().height();
    const auto shows = [&](const kit::Image& shot, double y) {
        const double scale = shot.pixelWidth() / width;
        return test::pixelAt(shot, static_cast<int>(width * 0.75 * scale), static_cast<int>(y * scale));
    };
    kit::Image shot = kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4));
    // Polls until both colours are right and keeps the last shot. The result is stored instead of
    // asserted at once, so a picture is saved even when the wait runs out.
    const bool turnedOnScreen = beatUntil([&] {
        const auto png = host.screenshot();
        if (!png || !kit::Image::decode(*png))
            return false;
        shot = *kit::Image::decode(*png);
        // A counter-clockwise turn carries the right edge to the top, so the blue half is looked
        // for at a quarter of the height and the red half at 70 per cent.
        return shows(shot, height * 0.25).blue > 200 && shows(shot, height * 0.7).red > 200;
    });
    if (const auto png = host.screenshot())
        test::keepArtefact(*png, "editor-rotated-once.png");
    EXPECT_TRUE(turnedOnScreen);

    std::optional<kit::Image> thumbnail;
    // Replaces the hook that `open` installed. The thumbnail must be copied out before `release`,
    // which drops the controller and the canvas that holds it.
    shell->release = [&] {
        thumbnail = canvas().thumbCallbackImageHolder();
        (void)release();
    };
    view().doneButtonPressed();
    ASSERT_TRUE(beatUntil([&] { return !controller; }));
    ASSERT_TRUE(thumbnail);
    const kit::Image shown = thumbnail->upright();
    // The photo was 120 by 80, so a thumbnail that is taller than wide has been turned; the two
    // colour probes then tell which way.
    EXPECT_LT(shown.pixelWidth(), shown.pixelHeight());
    const auto top = test::pixelAt(shown, shown.pixelWidth() * 3 / 4, shown.pixelHeight() / 4);
    const auto bottom = test::pixelAt(shown, shown.pixelWidth() * 3 / 4, shown.pixelHeight() * 3 / 4);
    EXPECT_GT(top.blue, 200);
    EXPECT_GT(bottom.red, 200);
}

// Two fingers down together, moved apart and lifted: the line tool's gesture.
void drawTwoFingerLine(kit::TestHost& host, kit::Point a, kit::Point b)
{
    using Input = kit::Window::TouchInput;
    // Both fingers begin in one call, so they arrive as a single gesture and not as one finger
    // followed by another. The ids 1 and 2 must stay the same until the lift, as they tie the
    // later phases to these fingers.
    host.touch({ Input { 1, kit::TouchPhase::began, a }, Input { 2, kit::TouchPhase::began, b } });
    for (int step = 1; step <= 10; ++step) {
        host.advance(1.0 / 60);
        const double s = step;
        // Each step moves the fingers one more point away from their starts along both axes. From
        // (100, 250) and (250, 350) they end at (90, 240) and (260, 360).
        host.touch({ Input { 1, kit::TouchPhase::moved, { a.x - s, a.y - s } },
            Input { 2, kit::TouchPhase::moved, { b.x + s, b.y + s } } });
    }
    host.advance(1.0 / 60);
    // Lifted exactly where step 10 left them, so the end of the gesture adds no movement of its
    // own.
    host.touch({ Input { 1, kit::TouchPhase::ended, { a.x - 10, a.y - 10 } },
        Input { 2, kit::TouchPhase::ended, { b.x + 10, b.y + 10 } } });
    host.advance(1.0 / 60);
}

TEST_F(ToolBarPhoneTest, LineDrawnUndoneDrawnAgainAndSavedByDone)
{
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    choose(insertTab, 0);
    ASSERT_EQ(canvas().elementMode(), 1);
    drawTwoFingerLine(host, { 100, 250 }, { 250, 350 });
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    // The object's appearance and the button's enabling are waited for separately, because a tap
    // on a button that is still disabled would undo nothing.
    ASSERT_TRUE(beatUntil([&] { return view().undoButton()->enabled(); }));
    host.tap(*view().undoButton());
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    // Counting the project's own line, the canvas goes from 1 to 2, back to 1 with the undo, and
    // to 2 again here.
    drawTwoFingerLine(host, { 80, 200 }, { 280, 300 });
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    host.tap(*view().doneButton());
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty(); }));
    // Counted in the file after the exit was reported: the project's first line and the second
    // drawn one. A third would mean that the undone line had been saved as well.
    EXPECT_EQ(test::lineSegmentsIn(path), 2u);
}

// One way of locking the project, with the text that its marker should show.
struct Lock {
    bool readonly;
    bool parentMode;
    const char* marker;
};

// Has no `SetUp` that opens the project, because the lock has to be in place first; the test body
// opens it.
class ToolBarLockTest : public testing::TestWithParam<Lock>, public ToolBarTest { };

TEST_P(ToolBarLockTest, MarkerSaysWhyAndLockedTabsAreDimmed)
{
    const auto& lock = GetParam();
    // Stored before `open`, so that the editor already finds the setting when it is built.
    kit::UserDefaults::standard()->setBool("parentMode", lock.parentMode);
    open(path, lock.readonly);
    ASSERT_TRUE(view().readonlyMarker());
    EXPECT_EQ(view().readonlyMarker()->text(), lock.marker);
    const auto dimmed = static_cast<double>(0.3f);
    for (const Tab locked : { insertTab, toolsTab, viewTab }) {
        SCOPED_TRACE(locked);
        EXPECT_DOUBLE_EQ(tab(locked).alpha(), dimmed);
        // Dimming alone would not prove a lock, so the tab is tapped too and its sub-bar must stay
        // shut.
        host.tap(tab(locked));
        settle();
        EXPECT_FALSE(bar(locked).extended());
    }
    // Share is locked by parent mode alone: a project that is merely read-only can still be
    // shared, and Done stays enabled in all three cases.
    EXPECT_DOUBLE_EQ(tab(shareTab).alpha(), lock.parentMode ? dimmed : 1.0);
    EXPECT_EQ(tab(shareTab).enabled(), !lock.parentMode);
    EXPECT_TRUE(tab(doneTab).enabled());
}

// The third row sets both locks and expects "<Read only>", so that text takes precedence over the
// parent mode's.
INSTANTIATE_TEST_SUITE_P(Locks, ToolBarLockTest,
    testing::Values(
        Lock { true, false, "<Read only>" }, Lock { false, true, "<Parent mode>" }, Lock { true, true, "<Read only>" }),
    [](const testing::TestParamInfo<Lock>& info) {
        // Gives "readonly", "writableParent" and "readonlyParent"; both flags go into the name
        // because googletest needs the names to be unique.
        return std::string(info.param.readonly ? "readonly" : "writable") + (info.param.parentMode ? "Parent" : "");
    });

TEST_F(ToolBarPhoneTest, WritableProjectHasNoMarker)
{
    EXPECT_EQ(view().readonlyMarker(), nullptr);
    EXPECT_DOUBLE_EQ(tab(insertTab).alpha(), 1.0);
    // Undo is disabled here for a different reason than a lock: nothing has been changed yet in
    // the project that was just opened.
    EXPECT_FALSE(view().undoButton()->enabled());
}

} // namespace
