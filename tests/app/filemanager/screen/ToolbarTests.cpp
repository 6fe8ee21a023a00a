/*
 * Drives a toolbar in a simulated host and checks which parts are on screen, what the title says
 * and where it sits, what the delegate hears and how light chosen pixels are. The fixture's
 * start() builds a new host, root view and bar. A test then changes the state, advances the host
 * clock so that transitions can finish, and reads the result through shown(), the title or a
 * screenshot. The delegate writes calls down as short strings, and start() empties that record as
 * its last step, so a test compares just what it caused itself.
 */
#include "app/filemanager/screen/FMToolbar.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "tests/support/Artefacts.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Calls are kept as strings in order of arrival, so one comparison checks both which calls came
// and their sequence. The callbacks with empty bodies leave no trace: an empty record does not
// prove that, say, the trash button stayed silent.
class RecordingToolbarOwner final : public FMToolbarDelegate {
public:
    void onToolbarAdd(kit::Button&) override { calls.push_back("add"); }
    void onToolbarBrivola(kit::Button&) override { }
    void onToolbarEdit(kit::Button&) override { calls.push_back("edit"); }
    void onToolbarDone(kit::Button&) override { calls.push_back("done"); }
    void onToolbarCancel(kit::Button&) override { }
    void onToolbarCancelSearch(kit::Button&) override { }
    void onToolbarCloseSettings(kit::Button&) override { }
    void onToolbarBackSettings(kit::Button&) override { }
    void onToolbarSaveSettings(kit::Button&) override { }
    void onToolbarTrash(kit::Button&) override { }
    void onToolbarShare(kit::Button&) override { }
    void onToolbarClipboard(kit::Button&) override { }
    void onToolbarCopyIndicator(kit::Button&) override { }
    void onToolbarCloudIndicator(kit::Button&) override { }
    void searchFieldChanged(kit::TextField& field) override { calls.push_back("search " + field.text()); }
    void toolbarStateChanged(int state) override { calls.push_back("state " + std::to_string(state)); }
    bool isEditingLocked() override { return editingLocked; }

    std::vector<std::string> calls;
    // The answer the bar gets when it asks about the lock; a test flips it between two calls on
    // the same bar.
    bool editingLocked = false;
};

class ToolbarTest : public testing::Test {
protected:
    void start(const std::string& device, int theme = 3)
    {
        // start() may run many times in one test, so what the last run left is dropped first, the
        // bar before its host.
        bar.reset();
        host.reset(); // one host at a time: each installs its own clock
        host = std::make_unique<kit::TestHost>(device);
        // A failed ASSERT returns from the function it stands in, which is why start() has to
        // return void.
        ASSERT_TRUE(kit::createHomeFolders());
        // The shared object outlives the host. It is reset after the new host is up and before the
        // theme is set and the width read, so that both belong to this device and not to the one
        // of the previous pass.
        FMSDCont::resetProcessValuesForTesting();
        FMSDCont::shared().setGUITheme(theme);
        auto root = std::make_shared<kit::View>();
        root->setBackgroundColor(kit::Color::rgb255(39, 40, 45));
        host->show(root);
        const double width = FMSDCont::shared().screenWidth();
        bar = FMToolbar::create({}, FMToolbar::kNormal, owner);
        bar->setFrame(kit::Rect::make(0, 20, width, FMSDCont::shared().iPad() ? 54 : 50));
        bar->setTitle("Quillon");
        root->addSubview(bar);
        host->advance(1);
        // Creating, titling and first showing the bar may already have reported to the owner.
        // Without this line the exact comparisons of the record would depend on that.
        owner->calls.clear();
    }

    // The parts shown now, by name.
    std::vector<std::string> shown()
    {
        struct Part {
            const char* name;
            kit::View* view;
        };
        // The order here is the order of the result, so expected lists must name their parts in
        // this sequence: "Close" before "Back" before "Save".
        const Part parts[] = { { "normal", &bar->normalSetView() }, { "edit set", &bar->editSetView() },
            { "Edit", &bar->editButtonView() }, { "Done", &bar->doneButtonView() },
            { "Cancel", &bar->cancelButtonView() }, { "search Cancel", &bar->cancelSearchButtonView() },
            { "search field", bar->searchFieldView() }, { "Close", &bar->closeSettingsButtonView() },
            { "Back", &bar->backSettingsButtonView() }, { "Save", &bar->saveSettingsButtonView() } };
        std::vector<std::string> names;
        // A part counts when it is a direct child of the bar, has an alpha above 0.01 and reaches
        // past the left edge. A set slid out to x = -200 with a width of 200 has maxX 0 and is
        // left out. The search field comes as a pointer that may be null, hence the first test.
        for (const auto& part : parts)
            if (part.view && part.view->superview() == bar.get() && part.view->alpha() > 0.01
                && part.view->frame().maxX() > 0)
                names.push_back(part.name);
        return names;
    }

    // Members are destroyed from last to first: the fixture lets go of the bar, then the owner,
    // then the host, and the home goes last, so it outlives all that ran in it.
    test::TempHome home;
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<RecordingToolbarOwner> owner = std::make_shared<RecordingToolbarOwner>();
    std::shared_ptr<FMToolbar> bar;
};

using Names = std::vector<std::string>;

TEST_F(ToolbarTest, EachStateShowsItsSetAndTitle)
{
    struct Case {
        const char* device;
        int state;
        Names parts;
        const char* title;
        // The title's expected left edge in the bar; a negative value means that the position is
        // not checked.
        double titleX;
        // False means that the width is not checked, not that it must differ from zero.
        bool titleWidthZero;
    };
    // iPhone X: 375 points wide; Done is 65 wide ("Edit"/"Done" in 18-point HelveticaNeue + 20).
    const Case cases[] = {
        { "iphone-x", 0, { "normal", "Edit" }, "Quillon", 57, false },
        { "iphone-x", 1, { "edit set", "Done" }, "Quillon", 260, true },
        { "iphone-x", 2, { "Done", "Cancel" }, "Quillon", -1, false },
        { "iphone-x", 3, { "search Cancel", "search field" }, "Quillon", -1, false },
        { "iphone-x", 6, { "Close" }, "Settings", -1, false },
        { "iphone-x", 7, { "Done" }, "Share with team", -1, false },
        { "iphone-x", 8, { "Done" }, "Links", -1, false },
        { "ipad", 1, { "edit set", "Done" }, "Quillon", 260, false },
        { "ipad", 3, {}, "Quillon", 30, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " state " + std::to_string(c.state));
        // A new bar for each case: the state change starts from the normal set with an empty
        // record, whatever the case before did.
        start(c.device);
        bar->setState(c.state);
        host->advance(1);
        if (c.state == FMToolbar::kEdit) {
            // The transition puts the edit title at 240; the next layout pass moves it to 260.
            EXPECT_DOUBLE_EQ(bar->titleView().frame().origin.x, 240);
        }
        bar->setNeedsLayout();
        bar->layoutIfNeeded();
        EXPECT_EQ(shown(), c.parts);
        EXPECT_EQ(bar->title(), c.title);
        // Exactly one report per change, and state 0 is reported too although the new bar already
        // shows the normal set.
        EXPECT_EQ(owner->calls, Names { "state " + std::to_string(c.state) });
        if (c.titleX >= 0) {
            EXPECT_DOUBLE_EQ(bar->titleView().frame().origin.x, c.titleX);
        }
        if (c.titleWidthZero) {
            EXPECT_EQ(bar->titleView().frame().size.width, 0);
        }
        if (c.state == 0) {
            // Edit sits at the right edge, Done's place; the title runs from the add button to it.
            const auto edit = bar->editButtonView().frame();
            // With the 65-point button on the 375-point phone: the right edge is at 367, the left
            // edge at 302, and the title ends at 300. As it starts at 57, it is 243 wide.
            EXPECT_DOUBLE_EQ(edit.maxX(), FMSDCont::shared().screenWidth() - 8);
            EXPECT_DOUBLE_EQ(bar->titleView().frame().maxX(), edit.origin.x - 2);
        }
    }
}

TEST_F(ToolbarTest, QuickReturnToNormalKeepsTheNormalSet)
{
    start("iphone-x");
    bar->setState(FMToolbar::kEdit);
    // Other tests give a transition a full second. Here the way back starts after a tenth, so
    // whatever the first change still had to finish must not take the normal set away again.
    host->advance(0.1);
    bar->setState(FMToolbar::kNormal);
    host->advance(1);
    EXPECT_EQ(shown(), (Names { "normal", "Edit" }));
    EXPECT_EQ(bar->normalSetView().superview(), bar.get());
    // Stricter than shown(), which would also leave out a set that is merely transparent: the edit
    // set must have left the view tree.
    EXPECT_EQ(bar->editSetView().superview(), nullptr);
}

TEST_F(ToolbarTest, TrashStaysDisabledWhileEditingIsLocked)
{
    start("iphone-x");
    bar->enableTrashButton(false);
    owner->editingLocked = true;
    // The lock outranks the request at the moment of the call. After unlocking, the test asks
    // again; it does not claim that unlocking alone enables the button.
    bar->enableTrashButton(true);
    EXPECT_FALSE(bar->trashButtonView().enabled());
    owner->editingLocked = false;
    bar->enableTrashButton(true);
    EXPECT_TRUE(bar->trashButtonView().enabled());
}

TEST_F(ToolbarTest, ParentModeBracketsTheTitleAndDisablesEdit)
{
    start("iphone-x");
    kit::UserDefaults::standard()->setBool("parentMode", true);
    bar->setState(FMToolbar::kEdit);
    host->advance(1);
    bar->setState(FMToolbar::kNormal);
    // This title does not come through: in parent mode title() gives the fixed bracketed words
    // instead of "Kitchen".
    bar->setTitle("Kitchen");
    host->advance(1);
    EXPECT_EQ(bar->title(), "<Parent mode>");
    EXPECT_FALSE(bar->editButtonView().enabled());
    // The defaults are shared, so the flag is put back for whatever runs next. The checks above
    // are EXPECTs, which do not leave the test, so a failure there still reaches this line.
    kit::UserDefaults::standard()->setBool("parentMode", false);
}

TEST_F(ToolbarTest, SaveHidesCloseInTheSettingsState)
{
    start("iphone-x");
    bar->setState(FMToolbar::kSettings);
    host->advance(1);
    EXPECT_EQ(shown(), Names { "Close" });
    // Save and Close exclude each other, while Back is independent: it appears beside Save and
    // stays when Save goes and Close returns.
    bar->showSaveSettingsButton(true);
    bar->showBackSettingsButton(true);
    host->advance(1);
    EXPECT_EQ(shown(), (Names { "Back", "Save" }));
    bar->showSaveSettingsButton(false);
    host->advance(1);
    EXPECT_EQ(shown(), (Names { "Close", "Back" }));
}

TEST_F(ToolbarTest, PreviousStateComesBackWithItsTitle)
{
    start("iphone-x");
    bar->setState(FMToolbar::kRename);
    bar->setTitle("Rename");
    // The links state brings a title of its own, so the return has to restore both the number and
    // the "Rename" set by hand. No time passes between the changes; the previous state must be
    // known at once, not after a transition.
    bar->setState(FMToolbar::kLinks);
    bar->setStateToPrevious();
    host->advance(1);
    EXPECT_EQ(bar->state(), FMToolbar::kRename);
    EXPECT_EQ(bar->title(), "Rename");
    // Going back is reported like any other change, hence the second "state 2".
    EXPECT_EQ(owner->calls, (Names { "state 2", "state 8", "state 2" }));
}

} // namespace

namespace {

// The colour of one point of a view's screenshot, as 8-bit RGBA.
std::array<int, 4> pointColor(const std::vector<std::uint8_t>& png, const kit::View& view, kit::Point point)
{
    auto image = kit::Image::decode(png);
    // A picture that cannot be decoded gives four zeros, alpha included.
    if (!image)
        return {};
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    // Pixels per point, taken from the picture itself so that any screen density works: 1125
    // pixels for a 375-point bar give 3, and the point (28, 25) becomes the pixel (84, 75).
    const double scale = image->pixelWidth() / view.bounds().size.width;
    const int x = static_cast<int>(point.x * scale);
    const int y = static_cast<int>(point.y * scale);
    // Four bytes per pixel, row after row: (75 * 1125 + 84) * 4 = 337836 for that pixel. The point
    // must lie inside the view, as the index is not checked against the buffer.
    const auto at = static_cast<std::size_t>((y * image->pixelWidth() + x) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

TEST_F(ToolbarTest, StatesLookAsTheyShouldInBothThemes)
{
    struct Case {
        int theme;
        int state;
        // A probe works by contrast: in theme 3 the point (150, 24) is dark in the normal state
        // and light in the edit and search states, so its lightness tells whether the right set is
        // drawn there.
        kit::Point probe;
        bool light;
    };
    // Bar coordinates on an iPhone X: the add button's cross at (28, 25), the search field at (150, 24),
    // the bar's own background at (200, 45).
    const Case cases[] = {
        { 3, FMToolbar::kNormal, { 28, 25 }, true },
        { 3, FMToolbar::kNormal, { 150, 24 }, false },
        { 3, FMToolbar::kEdit, { 150, 24 }, true }, // the trash icon of the edit set
        { 3, FMToolbar::kEdit, { 250, 24 }, false }, // no title on a phone
        { 3, FMToolbar::kRename, { 200, 45 }, false },
        { 3, FMToolbar::kSearch, { 150, 24 }, true },
        { 0, FMToolbar::kNormal, { 200, 45 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("theme " + std::to_string(c.theme) + " state " + std::to_string(c.state));
        start("iphone-x", c.theme);
        if (c.state != FMToolbar::kNormal)
            bar->setState(c.state);
        host->advance(1);
        auto png = host->screenshot(*bar);
        ASSERT_TRUE(png);
        // The picture is kept before the colour is checked, so a failing case leaves something to
        // look at.
        test::keepArtefact(*png,
            ("filemanager-toolbar-theme" + std::to_string(c.theme) + "-state" + std::to_string(c.state) + ".png")
                .c_str());
        EXPECT_EQ(isLight(pointColor(*png, *bar, c.probe)), c.light);
    }
}

} // namespace
