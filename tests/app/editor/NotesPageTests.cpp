/*
 * Drives the editor's notes page with simulated touches and checks where the handle and the page
 * come to rest, what the keyboard does, which usage hits are recorded and when the text reaches
 * the shell and the project file. The fixture writes a project first; a test then opens it, moves
 * the page through the helpers and lets the slides end before it looks at the result. Handle and
 * page travel as a pair, a fixed offset apart, so the helpers compare both centres. Bodies that
 * run several cases close the page or release the editor in between, so that one case does not
 * colour the next. Saves and calls posted from other threads are awaited with beatUntil, as they
 * have no fixed duration.
 */
#include "app/canvas/ProjectFile.h"
#include "app/canvas/ProjectFileReader.h"
#include "app/editor/NotesView.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/RawDataSystem.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/Bytes.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Button.h"
#include "kit/ui/Compositor.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/Window.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <ranges>
#include <string>
#include <thread>

namespace {

using Phase = kit::TouchPhase;

using test::sd;

// Compares addresses, so only a direct subview is found. For a view that is not in the list the
// result is the list's size: 3 for a parent with three subviews.
std::size_t indexOf(const kit::View& parent, const kit::View& child)
{
    const auto& list = parent.subviews();
    return static_cast<std::size_t>(
        std::ranges::find_if(list, [&](const auto& view) { return view.get() == &child; }) - list.begin());
}

// Counts the hits recorded since the last clearRecordedHits, with all three values equal. Totals
// therefore grow through a test unless it clears them.
int hitsOf(kit::AnalyticsHit::Kind kind, const std::string& category, const std::string& action)
{
    const auto hits = kit::analytics().recordedHits();
    return static_cast<int>(std::ranges::count_if(hits, [&](const kit::AnalyticsHit& hit) {
        return hit.kind == kind && hit.category == category && hit.action == action;
    }));
}

// Screen views are told apart by screenName, not by category and action, so hitsOf does not serve
// for them.
int screenViews(const std::string& name)
{
    const auto hits = kit::analytics().recordedHits();
    return static_cast<int>(std::ranges::count_if(hits, [&](const kit::AnalyticsHit& hit) {
        return hit.kind == kit::AnalyticsHit::Kind::screenView && hit.screenName == name;
    }));
}

int events(const std::string& category, const std::string& action)
{
    return hitsOf(kit::AnalyticsHit::Kind::event, category, action);
}

// Has no testing::Test among its own bases: the plain fixture and the parameterised one below each
// add theirs, and TestWithParam already brings one along.
class NotesPage : public test::EditorFixture {
protected:
    explicit NotesPage(const std::string& device = kit::Device::kDefaultProfile)
        : test::EditorFixture(device)
    {
        // The project has to be on disk before a test calls open(path). Clearing the hits
        // afterwards leaves the counts to what the test itself does.
        test::writeProject(path);
        kit::analytics().clearRecordedHits();
    }

    // Looked up on each call, so a case that has released the editor and opened it again gets the
    // new views. Keep no reference to them across release().
    NotesView& page() { return *view().viewNotesView(); }
    DraggableView& handle() { return *view().notesViewButton(); }
    double screenHeight() { return sd().screenHeight(); }

    // Lets the page's slide (0.45 s) and then the keyboard's (0.25 s) end.
    void settle() { host.advance(0.8); }

    // Drags the closed handle until its centre is `fraction` of the screen's height from the top.
    void dragHandleTo(double fraction)
    {
        // Only y changes during the drag; x stays on the handle's centre.
        const kit::Point from = handle().center();
        host.drag({ from, { from.x, fraction * screenHeight() } });
        settle();
    }

    // The open page's top strip, beside the title, dragged to `fraction` of the screen's height.
    void dragTopStripTo(double fraction)
    {
        // 0.08 lies inside the top 15 percent of the screen, the part of the open page that
        // answers to a drag.
        host.drag({ { 20, 0.08 * screenHeight() }, { 20, fraction * screenHeight() } });
        settle();
    }

    // Half the screen's height is well above the release limit near 70 percent, so the page opens.
    // A failing ASSERT leaves only this helper: the calling test carries on with the failure
    // recorded.
    void openPage()
    {
        dragHandleTo(0.5);
        ASSERT_TRUE(view().isInNotesView());
    }

    // Returns after the slide and the keyboard have ended, so callers can check the resting places
    // at once.
    void pressClose()
    {
        host.tap(*page().closeButton());
        settle();
    }

    // The page's centre is the handle's plus the offset. With a handle 40 high the open handle is
    // at y = -20 and the offset is 20 + h / 2, which puts the page's centre at h / 2: it fills the
    // screen.
    bool pageAtItsOpenPlace()
    {
        const kit::Point open = view().notesViewButonOpenedCenter();
        return handle().center() == open
            && page().center() == (kit::Point { open.x, open.y + view().notesViewCenterOffset().y });
    }

    // The place after a close, not the one after loading. The sum comes to 1.5 h less the tool bar
    // and the home button bar, while a freshly opened editor has the page at 1.5 h.
    bool pageAtItsClosedPlace()
    {
        const kit::Point closed = view().notesViewButonCloseCenter();
        return handle().center() == closed
            && page().center() == (kit::Point { closed.x, closed.y + view().notesViewCenterOffset().y });
    }

    // Reads the file on disk and not the editor, so a new text shows up here only once a save has
    // written it.
    std::optional<std::string> storedNotes() { return ProjectFile::extractNotesFromFile(path.string()); }

    // Gives the project file notes, which the file manager's note then replaces when it loads.
    void writeNotes(const std::string& notes)
    {
        std::ifstream in(path, std::ios::binary);
        auto read = ProjectFileReader::readSegments(in);
        // The same path is rewritten below, so the reading stream is closed first.
        in.close();
        ASSERT_FALSE(read.segments.empty());
        // The notes go in right behind the first segment and the others follow in their old order:
        // A, B, C becomes A, notes, B, C. Notes already in the file are kept behind the new ones,
        // and the last check makes sure that the new text is the one read back.
        kit::ByteWriter file;
        read.segments.front().serializeToMemory(file);
        auto segment = RawDataSystem::createRawDataSegmentWithString(notes);
        segment.setType(segment_type::projectNotes);
        segment.serializeToMemory(file);
        // Starts at 1 because the front segment has been written already.
        for (std::size_t index = 1; index < read.segments.size(); ++index)
            read.segments[index].serializeToMemory(file);
        const auto bytes = file.takeBytes();
        ASSERT_TRUE(test::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        shell->fileManagerNote = notes;
        ASSERT_EQ(storedNotes(), notes);
    }
};

// Does not open the project in SetUp: several tests must first write notes, set a user default or
// choose a theme.
class NotesPagePhone : public testing::Test, public NotesPage { };

// What one device profile is expected to show: the handle's size in points and the point size of
// the notes' font.
struct NotesDevice {
    const char* profile;
    double handleWidth;
    double handleHeight;
    double fontSize;
};

class NotesPageDevice : public testing::TestWithParam<NotesDevice>, public NotesPage {
protected:
    // The profile is handed to the base constructor, so the device is chosen before the editor
    // fixture is built. GoogleTest sets the parameter before it constructs the fixture, which
    // makes GetParam() usable here.
    NotesPageDevice()
        : NotesPage(GetParam().profile)
    {
    }
    void SetUp() override { open(path); }
};

TEST_P(NotesPageDevice, HandleSitsAboveTheToolBarAndHidesWithIt)
{
    const auto& device = GetParam();
    const double w = sd().screenWidth();
    const double h = screenHeight();
    EXPECT_EQ(handle().bounds().size, (kit::Size { device.handleWidth, device.handleHeight }));
    // The handle's lower edge rests on the tool bar's upper edge, so its centre is half its height
    // above that: 20 points for a handle 40 high.
    const kit::Point closed { w / 2,
        h - device.handleHeight / 2 - view().toolBarHeight() - sd().homeButtonBarHeight() };
    EXPECT_EQ(view().notesViewButonCloseCenter(), closed);
    EXPECT_EQ(handle().center(), closed);
    // Minus half the height puts the opened handle just above the screen, its lower edge at y = 0.
    EXPECT_EQ(view().notesViewButonOpenedCenter(), (kit::Point { w / 2, -device.handleHeight / 2 }));
    EXPECT_EQ(view().notesViewCenterOffset(), (kit::Point { 0, device.handleHeight / 2 + h / 2 }));
    // Above the canvas, under every control; the page under the tool bar, one screen down.
    EXPECT_EQ(indexOf(view(), handle()), indexOf(view(), *view().glView()) + 1);
    EXPECT_EQ(indexOf(view(), page()) + 1, indexOf(view(), *view().mainToolBar()));
    EXPECT_EQ(page().center(), (kit::Point { w / 2, 1.5 * h }));
    EXPECT_EQ(page().textView()->font().fontName(), "AmericanTypewriter");
    EXPECT_EQ(page().textView()->font().pointSize(), device.fontSize);

    // No time is advanced between these calls and the checks, so the handle has to follow the tool
    // bar at once.
    view().setToolBarShown(false, false);
    EXPECT_TRUE(handle().hidden());
    view().setToolBarShown(true, false);
    EXPECT_FALSE(handle().hidden());

    // A finger on the handle closes the open sub-bar.
    auto& insert = *view().mainGUIButtons().front();
    host.tap(*insert.controllButton());
    host.advance(0.3);
    ASSERT_TRUE(insert.extended());
    // Sent as separate phases, since the sub-bar must close as the finger goes down and not when
    // it lifts.
    host.touch({ { 1, Phase::began, handle().center() } });
    EXPECT_FALSE(insert.extended());
    host.touch({ { 1, Phase::ended, handle().center() } });
    settle();

    // The profile is part of the name, so the devices do not overwrite each other's pictures.
    const std::string name = std::string("editor-notes-") + device.profile;
    auto closedShot = host.screenshot();
    ASSERT_TRUE(closedShot);
    test::keepArtefact(*closedShot, (name + "-closed.png").c_str());

    openPage();
    EXPECT_TRUE(kit::Keyboard::shared().isVisible());
    host.type("Door 82 cm");
    settle();
    auto openShot = host.screenshot();
    ASSERT_TRUE(openShot);
    test::keepArtefact(*openShot, (name + "-open.png").c_str());
    const auto shown = kit::Image::decode(*openShot);
    ASSERT_TRUE(shown);
    // The paper covers the canvas under the title.
    const double scale = shown->pixelWidth() / sd().screenWidth();
    const auto paper = test::pixelAt(
        *shown, static_cast<int>(w / 2 * scale), static_cast<int>((sd().statusBarHeight() + 60) * scale));
    // Only red and green are checked, so a paper with a yellow tint passes too.
    EXPECT_GT(paper.red, 200);
    EXPECT_GT(paper.green, 200);
    pressClose();
}

// The phone's sizes are scaled by the float 0.8f and compared exactly. Widened to double it is
// about 0.800000012, so the width is about 80.0000012, and a plain 0.8 * 100 would not match.
INSTANTIATE_TEST_SUITE_P(Devices, NotesPageDevice,
    testing::Values(NotesDevice { "iphone-x", static_cast<double>(0.8f) * 100, static_cast<double>(0.8f) * 40, 19 },
        NotesDevice { "ipad", 100, 40, 21 }),
    [](const auto& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "iphone-x"
        // becomes "iphonex".
        std::string name = info.param.profile;
        std::erase(name, '-');
        return name;
    });

TEST_F(NotesPagePhone, ReleasedDragsOpenOrCloseThePageByWhereTheyEnd)
{
    // The paired cases stand on both sides of a limit: a closed handle opens the page somewhere
    // between 69 and 71 percent, and an open page falls closed somewhere between 25 and 35
    // percent.
    struct Case {
        const char* name;
        bool startOpen;
        bool byTopStrip; // else by the handle
        double releasedAt; // fraction of the screen's height; 0 for a tap
        bool open;
    };
    const Case cases[] = {
        { "handle released at 69 percent", false, false, 0.69, true },
        { "handle released at 71 percent", false, false, 0.71, false },
        { "plain tap on the closed handle", false, false, 0, false },
        { "top strip dragged to 35 percent", true, true, 0.35, false },
        { "top strip dragged to 25 percent", true, true, 0.25, true },
        { "tap on the top strip", true, true, 0, true },
    };
    open(path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.startOpen)
            openPage();
        // Cleared after the page has been opened, so that only the saves caused by the drag or tap
        // under test are counted.
        shell->notesSaves.clear();
        const kit::Point start = c.byTopStrip ? kit::Point { 20, 0.08 * screenHeight() } : handle().center();
        if (c.releasedAt == 0)
            host.tap(start);
        else
            host.drag({ start, { start.x, c.releasedAt * screenHeight() } });
        settle();
        EXPECT_EQ(view().isInNotesView(), c.open);
        EXPECT_EQ(view().toolBarHidden(), c.open);
        EXPECT_EQ(handle().hidden(), c.open);
        EXPECT_EQ(page().hidden(), !c.open);
        EXPECT_TRUE(c.open ? pageAtItsOpenPlace() : pageAtItsClosedPlace());
        // Each fall back closed hands the notes over once.
        EXPECT_EQ(shell->notesSaves.size(), c.open ? 0u : 1u);
        if (!c.open) {
            // The save that follows a close runs in the background; waiting for it keeps it from
            // reaching into the next case.
            ASSERT_TRUE(beatUntil([&] { return canvas().fileUpdated(); })) << "the project is saved";
        }
        // Cases that end open are closed here, because the next one may start from the closed
        // handle.
        if (view().isInNotesView())
            pressClose();
    }
}

TEST_F(NotesPagePhone, NothingMovesWhileAnObjectIsEdited)
{
    open(path);
    canvas().setEditMode(true);
    const kit::Point closed = handle().center();
    // A release at 30 percent would open the page at any other time, so a handle that has not
    // moved shows that edit mode held it.
    host.drag({ closed, { closed.x, 0.3 * screenHeight() } });
    settle();
    EXPECT_EQ(handle().center(), closed);
    EXPECT_FALSE(view().isInNotesView());
    EXPECT_TRUE(shell->notesSaves.empty());
    canvas().setEditMode(false);
}

TEST_F(NotesPagePhone, OnlyTheTopStripOfTheOpenPageDragsItAndTheKeyboardGoes)
{
    // With notes present the page opens without the keyboard, so it is the tap below that makes
    // the text the first responder.
    writeNotes("Hall 4 m");
    open(path);
    openPage();
    host.tap(*page().textView());
    settle();
    ASSERT_TRUE(page().textView()->isFirstResponder());
    const kit::Point openCenter = page().center();
    // Beside the paper, where no text view takes the finger.
    const double x = 4;
    const double h = screenHeight();
    // One finger makes the whole journey: it goes down at 60 percent and passes 40 and 20 percent,
    // all below the top strip, before it reaches 10 percent.
    host.touch({ { 1, Phase::began, { x, 0.6 * h } } });
    host.advance(1.0 / 60);
    host.touch({ { 1, Phase::moved, { x, 0.4 * h } } });
    host.advance(1.0 / 60);
    host.touch({ { 1, Phase::moved, { x, 0.2 * h } } });
    EXPECT_EQ(page().center(), openCenter) << "the lower 85 percent does not drag";
    EXPECT_TRUE(page().textView()->isFirstResponder());
    host.advance(1.0 / 60);
    host.touch({ { 1, Phase::moved, { x, 0.1 * h } } });
    // Once the finger is in the strip the handle's centre takes its y directly, although the touch
    // began outside, and the page follows at its offset.
    EXPECT_EQ(handle().center().y, 0.1 * h);
    EXPECT_EQ(page().center().y, 0.1 * h + view().notesViewCenterOffset().y);
    EXPECT_FALSE(page().textView()->isFirstResponder());
    // Released at 10 percent, short of the closing limit, so the page slides back to its open
    // place.
    host.touch({ { 1, Phase::ended, { x, 0.1 * h } } });
    settle();
    EXPECT_FALSE(kit::Keyboard::shared().isVisible());
    EXPECT_TRUE(view().isInNotesView());
    EXPECT_TRUE(pageAtItsOpenPlace());
}

TEST_F(NotesPagePhone, AnEmptyPageTakesTheKeyboardAndAWrittenOneWaitsForATap)
{
    struct Case {
        const char* name;
        std::optional<std::string> notes;
        bool keyboardAtOnce;
    };
    // The case without notes comes first: writeNotes changes the project file, and the file is
    // used again by the next case.
    const Case cases[] = { { "no notes", std::nullopt, true }, { "notes", "Kitchen 3.2 m", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.notes)
            writeNotes(*c.notes);
        open(path);
        // The editor reports missing notes as no value, while the text view shows them as an empty
        // string.
        EXPECT_EQ(view().getNotesText(), c.notes);
        EXPECT_EQ(page().textView()->text(), c.notes.value_or(""));
        openPage();
        EXPECT_EQ(page().textView()->isFirstResponder(), c.keyboardAtOnce);
        EXPECT_EQ(kit::Keyboard::shared().isVisible(), c.keyboardAtOnce);
        host.tap(*page().textView());
        settle();
        EXPECT_TRUE(page().textView()->isFirstResponder());
        pressClose();
        // The editor is let go before the next case rewrites the file it had open.
        ASSERT_TRUE(release());
    }
}

TEST_F(NotesPagePhone, ReadOnlyAndParentModeShowTheNotesButTypingChangesNothing)
{
    struct Case {
        const char* name;
        bool readonly;
        bool parentMode;
    };
    const Case cases[] = { { "read-only project", true, false }, { "parent mode", false, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before open, in both cases, so the read-only project is tested with parent mode off.
        kit::UserDefaults::standard()->setBool("parentMode", c.parentMode);
        writeNotes("Stairs 17 steps");
        open(path, c.readonly);
        openPage();
        EXPECT_EQ(page().textView()->text(), "Stairs 17 steps");
        EXPECT_FALSE(page().textView()->editable());
        host.tap(*page().textView());
        host.type("x");
        settle();
        EXPECT_FALSE(kit::Keyboard::shared().isVisible());
        EXPECT_EQ(page().textView()->text(), "Stairs 17 steps");
        EXPECT_EQ(view().getNotesText(), "Stairs 17 steps");
        pressClose();
        // Neither the tap nor the typing may mark the notes as changed, or closing would count an
        // update.
        EXPECT_FALSE(page().noteUpdated());
        ASSERT_TRUE(release());
    }
    // The standard defaults are not part of the fixture, so the setting is put back by hand.
    kit::UserDefaults::standard()->setBool("parentMode", false);
}

TEST_F(NotesPagePhone, UsageEventsFollowOpeningEditingAndClosing)
{
    open(path);
    // Drops the hits that opening the project recorded, so the totals below begin with the page.
    kit::analytics().clearRecordedHits();
    openPage();
    EXPECT_EQ(events("documentEditor", "notesOpened"), 1);
    EXPECT_EQ(screenViews("notes"), 1);

    struct Step {
        const char* name;
        const char* typed;
        // A running total over the steps, not the number for this step: 0, 1, 1, 2.
        int updatesAfterClose;
    };
    const Step steps[] = {
        { "closed without a change", "", 0 },
        { "closed after typing", "Hall", 1 },
        { "closed again without typing", "", 1 },
        { "closed after typing again", " 4 m", 2 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // The first step uses the page opened above; each later one finds it closed by the step
        // before.
        if (!view().isInNotesView())
            openPage();
        host.tap(*page().textView());
        host.type(step.typed);
        pressClose();
        EXPECT_EQ(events("notes", "noteUpdated"), step.updatesAfterClose);
    }
    // One close for each of the four steps. Every close also brings back the editor's screen view.
    EXPECT_EQ(events("documentEditor", "notesClosed"), 4);
    EXPECT_EQ(screenViews("documentEditor"), 4);
    EXPECT_EQ(view().getNotesText(), "Hall 4 m");
}

// A device turn the editor skipped while an object was edited is caught up with once Close ends.
TEST_F(NotesPagePhone, CloseLaysTheControlsOutAgain)
{
    open(path);
    openPage();
    canvas().setEditMode(true);
    kit::Device::setOrientation(3);
    // Edit mode is off again before Close, yet the turn made meanwhile is still pending: the
    // interface stays at 1 until the page closes.
    canvas().setEditMode(false);
    EXPECT_EQ(sd().curentInterfaceOrientation(), 1);
    // Leaves only the rotation that Close itself reports to the shell.
    shell->rotations.clear();
    pressClose();
    EXPECT_EQ(sd().curentInterfaceOrientation(), 3);
    EXPECT_EQ(shell->rotations, std::vector<int> { 3 });
    kit::Device::setOrientation(1);
}

TEST_F(NotesPagePhone, TheTextMakesRoomForTheKeyboard)
{
    open(path);
    const kit::Size paper = page().textViewBackgroundImageView()->bounds().size;
    openPage();
    ASSERT_TRUE(kit::Keyboard::shared().isVisible());
    // The cast cuts the height to whole points, as keyboardHeight() reports it: 291.5 would count
    // as 291.
    const double keyboard = static_cast<double>(static_cast<std::int64_t>(kit::Keyboard::shared().frame().height()));
    EXPECT_GT(keyboard, 0);
    EXPECT_EQ(page().keyboardHeight(), static_cast<std::int64_t>(keyboard));
    // The text keeps 15 points from the sides and 30 from the top, and ends where the keyboard
    // begins. A paper of 300 by 600 with a keyboard of 200 leaves 270 by 370.
    EXPECT_EQ(page().textView()->frame(), kit::Rect::make(15, 30, paper.width - 30, paper.height - 30 - keyboard));
    page().textView()->resignFirstResponder();
    // Advances by exactly the animation's length, so the frame must have its full height back by
    // then.
    host.advance(NotesView::kKeyboardAnimationDuration);
    EXPECT_EQ(page().keyboardHeight(), 0);
    EXPECT_EQ(page().textView()->frame(), kit::Rect::make(15, 30, paper.width - 30, paper.height - 30));
}

TEST_F(NotesPagePhone, ThePictureOfThePageIsThePaperWithTheTextWithoutClose)
{
    open(path);
    view().setNotesText(std::string(40, 'W'));
    const kit::Size paper = page().textViewBackgroundImageView()->bounds().size;
    // Taken while the page is still closed: the picture does not depend on the page being on
    // screen.
    const kit::Image picture = page().screenshotImage();
    test::keepArtefact(*picture.pngData(), "editor-notes-picture.png");
    // One pixel to a point, with a broken size rounded up: 335.5 points give 336 pixels.
    EXPECT_EQ(picture.pixelWidth(), static_cast<int>(std::ceil(paper.width)));
    EXPECT_EQ(picture.pixelHeight(), static_cast<int>(std::ceil(paper.height)));
    int ink = 0;
    int blue = 0;
    // Looks at every second pixel in both directions, about a quarter of them, which is enough to
    // find letters or a button.
    for (int y = 0; y < picture.pixelHeight(); y += 2) {
        for (int x = 0; x < picture.pixelWidth(); x += 2) {
            const auto pixel = test::pixelAt(picture, x, y);
            // The alpha test keeps clear pixels, whose colour may be black, from counting as ink.
            if (pixel.red < 80 && pixel.green < 80 && pixel.blue < 80 && pixel.alpha > 200)
                ++ink;
            if (pixel.blue > 180 && pixel.red < 100)
                ++blue;
        }
    }
    EXPECT_GT(ink, 20) << "the text is drawn";
    EXPECT_EQ(blue, 0) << "no Close button";
    // Ten rows above the bottom edge, far below the short text, so bare paper is expected.
    const auto blank = test::pixelAt(picture, picture.pixelWidth() / 2, picture.pixelHeight() - 10);
    EXPECT_GT(blank.red, 200);
    // Leaving Close out of the picture must not leave it hidden on the page.
    EXPECT_FALSE(page().closeButton()->hidden());
}

// The title sits on the desk above the paper, in the theme's title colour: white in the theme the
// application uses, dark grey in theme 0. Either reads as large text should (contrast 3 : 1 at least).
TEST_F(NotesPagePhone, TheTitleReadsOnTheDeskInEveryTheme)
{
    // The relative luminance of a colour of 0..1 sRGB components.
    const auto luminance = [](double red, double green, double blue) {
        // Undoes the sRGB curve, because the weights below apply to linear light. White gives 1
        // and black 0.
        const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
    };
    for (const int theme : { 3, 0 }) {
        SCOPED_TRACE("theme " + std::to_string(theme));
        // Set before open, so that the editor is built in this theme.
        sd().setGUITheme(theme);
        open(path);
        view().setNotesText(std::string("Door: 82 cm\nWindow sill: 1.20 m\nSkirting: 4 lengths"));
        openPage();
        const auto png = host.screenshot();
        ASSERT_TRUE(png);
        const auto shot = kit::Image::decode(*png);
        ASSERT_TRUE(shot);
        const kit::Label& title = *page().titleLabel();
        // Beside the centred word, the desk shows through the clear label.
        const kit::Point beside = title.convertPointToView({ 2, title.bounds().midY() }, nullptr);
        const double scale = shot->pixelWidth() / sd().screenWidth();
        const auto desk = test::pixelAt(*shot, static_cast<int>(beside.x * scale), static_cast<int>(beside.y * scale));
        // Taken from the label and not from the screenshot, where the letters' soft edges mix with
        // the desk.
        const kit::Color ink = title.textColor();
        const double inkLight = luminance(ink.red, ink.green, ink.blue);
        const double deskLight = luminance(desk.red / 255.0, desk.green / 255.0, desk.blue / 255.0);
        // Lighter over darker, whichever of the two the title is. White on black gives 1.05 / 0.05
        // = 21, equal colours give 1.
        EXPECT_GE((std::max(inkLight, deskLight) + 0.05) / (std::min(inkLight, deskLight) + 0.05), 3.0);
        if (theme == 3)
            test::keepArtefact(*png, "editor-notes-three-lines.png");
        ASSERT_TRUE(release());
    }
}

// Each rule runs under a line of text, behind it: letters that stand on the line (capitals, figures)
// are never crossed by a rule, and only the tails of letters below the line cross the rule under them.
TEST_F(NotesPagePhone, TheRuledLinesRunUnderTheLinesOfText)
{
    struct Case {
        const char* name;
        const char* line;
        bool tails;
    };
    const Case cases[] = {
        { "capitals and figures", "WALL HEIGHT 2.45 M\n", false },
        { "letters with tails", "gjpqy gjpqy gjpqy\n", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(path);
        std::string lines;
        // Six lines, one more than the five rules examined.
        for (int k = 0; k < 6; ++k)
            lines += c.line;
        view().setNotesText(lines);
        openPage();
        auto& text = *page().textView();
        // At scale 1 a point is a pixel, so a rule's position can be used directly as a row of the
        // picture.
        const kit::Image picture = kit::Compositor::snapshot(text, 1);
        // The page may keep its rules in any order; the five under the text are the five nearest the top.
        std::vector<kit::Rect> rulesFromTop;
        for (const auto& child : text.subviews()) {
            const kit::Rect rule = child->frame();
            // Subtracting the bounds' origin allows for scrolling: scrolled by 30, a rule at 100
            // is found in row 70.
            const double row = rule.minY() - text.bounds().minY();
            // Picks the rules out of the text view's children by their shape, one point high and
            // at least 100 wide, and skips those outside the picture.
            if (rule.height() == 1 && rule.width() >= 100 && row >= 0 && row < picture.pixelHeight())
                rulesFromTop.push_back(rule);
        }
        std::ranges::sort(rulesFromTop, {}, &kit::Rect::minY);
        ASSERT_GE(rulesFromTop.size(), 5u);
        const auto ink = [&](int x, int y) {
            const auto pixel = test::pixelAt(picture, x, y);
            return pixel.red < 80 && pixel.green < 80 && pixel.blue < 80 && pixel.alpha > 200;
        };
        // The rows with ink over the rules' width, in runs: a run is a line of letters.
        const int left = static_cast<int>(rulesFromTop.front().minX());
        const int right = static_cast<int>(rulesFromTop.front().maxX());
        std::vector<std::pair<int, int>> letters;
        for (int y = 0; y < picture.pixelHeight(); ++y) {
            bool inked = false;
            for (int x = left; !inked && x < right; ++x)
                inked = ink(x, y);
            // A row starts a new run unless the row before it had ink as well. Inked rows 5, 6, 7,
            // 12, 13 give the runs (5, 7) and (12, 13).
            if (inked && (letters.empty() || letters.back().second != y - 1))
                letters.emplace_back(y, y);
            else if (inked)
                letters.back().second = y;
        }
        int crossings = 0;
        int inkOnRules = 0;
        for (const kit::Rect& rule : rulesFromTop | std::views::take(5)) {
            const int row = static_cast<int>(rule.minY() - text.bounds().minY());
            // A rule crosses a run only well inside it, with a margin for soft edges at both ends:
            // the run (10, 20) counts as crossed by rows 12 to 18.
            crossings += static_cast<int>(std::ranges::count_if(
                letters, [&](const auto& run) { return run.first + 1 < row && row < run.second - 1; }));
            for (int x = left; x < right; ++x)
                inkOnRules += ink(x, row) ? 1 : 0;
        }
        if (c.tails) {
            // Dark pixels in a rule's own row mean that the letters lie above the rule; a rule
            // drawn over them would hide them.
            EXPECT_GT(inkOnRules, 10) << "the tails are drawn over the rules";
        } else {
            EXPECT_EQ(crossings, 0) << "no rule runs through the letters";
            auto shot = host.screenshot();
            ASSERT_TRUE(shot);
            test::keepArtefact(*shot, "editor-notes-ruled-lines.png");
        }
        ASSERT_TRUE(release());
    }
}

TEST_F(NotesPagePhone, NotesReachTheFileAndTheShellAtEachSavingPoint)
{
    open(path);
    openPage();
    // No tap is needed first, because a page without notes takes the keyboard as it opens.
    host.type("Door");
    ASSERT_TRUE(beatUntil([&] { return storedNotes() == "Door"; })) << "the background save writes them";
    EXPECT_TRUE(shell->notesSaves.empty());

    // While the page is open, this hands the text to the shell at once. The background save above
    // wrote only the file.
    view().requestNotesForceUpdate();
    EXPECT_EQ(shell->notesSaves, (std::vector<std::optional<std::string>> { "Door" }));
    pressClose();
    EXPECT_EQ(shell->notesSaves.size(), 2u);
    EXPECT_EQ(shell->notesSaves.back(), "Door");
    view().requestNotesForceUpdate();
    EXPECT_EQ(shell->notesSaves.size(), 2u) << "nothing while the page is closed";

    openPage();
    host.tap(*page().textView());
    host.type(" 82");
    // Falling closed after a drag has to hand the notes over just as the Close button does.
    dragTopStripTo(0.35);
    EXPECT_FALSE(view().isInNotesView());
    EXPECT_EQ(shell->notesSaves.size(), 3u);
    EXPECT_EQ(shell->notesSaves.back(), "Door 82");
    ASSERT_TRUE(beatUntil([&] { return storedNotes() == "Door 82"; }));
}

TEST_F(NotesPagePhone, AWorkerReadsOneWholeTextWhileTextsAreSet)
{
    open(path);
    // The two texts differ in both letter and length, so a mixture of them equals neither.
    const std::string first(2000, 'a');
    const std::string second(3000, 'b');
    // Set before the worker starts, since a missing text would be counted as torn.
    view().setNotesText(first);
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::thread worker([&] {
        while (!stop) {
            const auto text = view().getNotesText();
            if (!text || (*text != first && *text != second))
                ++torn;
        }
    });
    // Round 99 is odd, so the loop ends on the first text, and the wait below can be met only by
    // the setter thread's call.
    for (int round = 0; round < 100; ++round)
        view().setNotesText(round % 2 ? first : second);
    // And from the worker's side: a set from another thread is posted to the main thread.
    std::thread setter([&] { view().setNotesText(second); });
    // The posted call needs the main thread to keep beating, so the wait comes before the join.
    ASSERT_TRUE(beatUntil([&] { return view().getNotesText() == second; }));
    setter.join();
    stop = true;
    worker.join();
    EXPECT_EQ(torn, 0);
}

} // namespace
