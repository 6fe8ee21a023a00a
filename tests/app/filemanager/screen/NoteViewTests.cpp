/*
 * Checks how a document's note turns out of its icon into a notepad, is edited, stored and turned
 * back. One test compares the animation groups with hand-derived numbers and needs no screen; the
 * others open a small library of two documents and step the host's clock through flips of 0.9 s.
 * They follow the note from the tile through the notepad to the catalogue on disk, and cover the
 * keyboard, a turned tablet and the application leaving. The device, the preferences and the
 * catalogue have to be in place before the screen opens.
 */
#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/NoteSticker.h"
#include "app/filemanager/screen/FileManagerNotes.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Files.h"

#include <any>
#include <filesystem>
#include <numbers>

namespace {

namespace fs = std::filesystem;

constexpr double kPi = std::numbers::pi;

// "Local" holds "Plan", with a note, and "Bare", without.
const char* kNotesCatalogue
    = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
      R"(<File key="1" title="Plan" file="Plan.qlf" modified="2020-01-02 03:04" fileSize="4" note="Door 82 cm" curlAngle="20"></File>)"
      R"(<File key="2" title="Bare" file="Bare.qlf" modified="2020-01-02 03:04" fileSize="4"></File>)"
      R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";

class NoteViewTest : public ScreenTest {
protected:
    // Can be called several times in one test, as the loops over devices and display types do:
    // each call selects the device, rewrites the catalogue and opens the screen again. A display
    // type of 1 is the list, 0 the grid.
    void openLibrary(const std::string& device, int displayType = 0)
    {
        useDevice(device);
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        kit::UserDefaults::standard()->setInteger("fm_displayType", displayType);
        writeCatalogue(kNotesCatalogue);
        // The content "plan" is 4 bytes long, matching the fileSize of 4 in the catalogue.
        for (const char* name : { "Plan.qlf", "Bare.qlf" })
            ASSERT_TRUE(test::writeFile(userData() / "Documents/Local" / name, "plan"));
        open();
    }

    // Gives null when no document tile has that title. Folders are passed over by the cast, so a
    // folder of the same name is not found.
    std::shared_ptr<FMFileView> tile(const std::string& title)
    {
        for (const auto& item : screen->filesView().items())
            if (auto file = std::dynamic_pointer_cast<FMFileView>(item); file && file->title() == title)
                return file;
        return nullptr;
    }

    FileManagerNotes& notes() { return screen->noteFlip(); }

    // Opens Plan's note and lets the flip end.
    FMNote& openPlanNote()
    {
        // One second covers the 0.9 s flip. The reference is valid only while the note is open:
        // after close() and the end of the flip back the screen lets go of the notepad, and a new
        // call must fetch the next one.
        screen->openNote(*tile("Plan"));
        host->advance(1);
        return *notes().noteView();
    }

    // Reads the file and not the catalogue in memory, so a test sees only what has really been
    // written.
    std::string storedCatalogue() { return test::readFile(userData() / "Files.xml"); }
};

// The from and to values of one part of a flip group.
struct PartValues {
    const char* keyPath;
    // Left empty where the start value is not part of the expectation; expectParts then does not
    // look at it.
    std::optional<double> from;
    double to;
};

// The parts are compared by position, so a table must list them in the order in which the group
// holds them. The duration is fixed at 0.9 s, which every case of the table passes in.
void expectParts(const kit::AnimationGroup& group, const std::vector<PartValues>& expected)
{
    EXPECT_FLOAT_EQ(group.duration, 0.9f);
    EXPECT_EQ(group.timingFunction, kit::TimingFunction::easeInEaseOut());
    // Filling forwards without being removed keeps a face in its end pose after the 0.9 s.
    // Otherwise it could jump back to its untransformed state before the code that ends the flip
    // has run.
    EXPECT_EQ(group.fillMode, kit::FillMode::forwards);
    EXPECT_FALSE(group.removedOnCompletion);
    ASSERT_EQ(group.animations.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].keyPath);
        const auto* part = dynamic_cast<const kit::BasicAnimation*>(group.animations[i].get());
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->keyPath, expected[i].keyPath);
        ASSERT_TRUE(part->toValue);
        EXPECT_NEAR(std::get<double>(*part->toValue), expected[i].to, 1e-9);
        if (expected[i].from) {
            ASSERT_TRUE(part->fromValue);
            EXPECT_NEAR(std::get<double>(*part->fromValue), *expected[i].from, 1e-9);
        }
    }
}

// Both faces turn half a circle and stay half a circle apart: while opening, the icon goes from 0
// to -pi and the notepad from pi to 0, so at half time they stand at -pi/2 and pi/2. As neither is
// double sided, one takes over from the other there.
TEST(NoteFlip, GroupsTurnAndCarryTheFacesBetweenFrames)
{
    const kit::Rect icon = kit::Rect::make(40, 100, 62, 62);
    const kit::Rect screen = kit::Rect::make(0, 0, 375, 812);
    // Half the screen's size and centred on it, so it has the same centre as the screen, (187.5,
    // 406). The list cases thus need the same translation as the grid cases and differ only in
    // scale.
    const kit::Rect card = kit::Rect::make(375 / 4.0, 812 / 4.0, 375 / 2.0, 812 / 2.0);
    // Nine degrees, the angle at which the icon lies on the tile. Opening ends it at 0, closing
    // brings it back.
    const double tilt = -kPi / 20;
    struct Case {
        const char* name;
        std::shared_ptr<kit::AnimationGroup> group;
        std::vector<PartValues> parts;
    };
    // Scaling works about the centre, so the translation must carry one centre to the other. For
    // x, -40 + 62 * (375/62 - 1) / 2 is -40 + 156.5 = 116.5, which is 187.5 - 71, the distance
    // between the centres of screen and icon. For y it is -100 + 375 = 275, or 406 - 131.
    const double sx = 375 / 62.0;
    const double sy = 812 / 62.0;
    const double cx = card.width() / 62;
    const double cy = card.height() / 62;
    const Case cases[] = {
        { "opening, icon, grid", FileManagerNotes::flipAnimationWithDuration(0.9f, true, icon, screen),
            { { "transform.rotation.z", tilt, 0 }, { "transform.rotation.y", 0, -kPi },
                { "transform.scale.x", std::nullopt, sx }, { "transform.scale.y", std::nullopt, sy },
                { "transform.translation.x", std::nullopt, -40 + 62 * (sx - 1) / 2 },
                { "transform.translation.y", std::nullopt, -100 + 62 * (sy - 1) / 2 } } },
        { "opening, icon, list", FileManagerNotes::flipAnimationWithDuration(0.9f, true, icon, card),
            { { "transform.rotation.z", tilt, 0 }, { "transform.rotation.y", 0, -kPi },
                { "transform.scale.x", std::nullopt, cx }, { "transform.scale.y", std::nullopt, cy },
                { "transform.translation.x", std::nullopt, card.minX() - 40 + 62 * (cx - 1) / 2 },
                { "transform.translation.y", std::nullopt, card.minY() - 100 + 62 * (cy - 1) / 2 } } },
        { "opening, notepad", FileManagerNotes::flipAnimationWithDuration(0.9f, false, icon, screen),
            { { "transform.rotation.z", tilt, 0 }, { "transform.rotation.y", kPi, 0 },
                { "transform.scale.x", std::nullopt, 1 }, { "transform.scale.y", std::nullopt, 1 },
                { "transform.translation.x", std::nullopt, 0 }, { "transform.translation.y", std::nullopt, 0 } } },
        { "closing, notepad", FileManagerNotes::flipBackAnimationWithDuration(0.9f, true, screen, icon, 1),
            { { "transform.rotation.z", 0, tilt }, { "transform.rotation.y", 0, kPi },
                { "transform.scale.x", std::nullopt, 62 / 375.0 }, { "transform.scale.y", std::nullopt, 62 / 812.0 },
                { "transform.translation.x", std::nullopt, 40 + 375 * (62 / 375.0 - 1) / 2 },
                { "transform.translation.y", std::nullopt, 100 + 812 * (62 / 812.0 - 1) / 2 } } },
        { "closing, icon, list", FileManagerNotes::flipBackAnimationWithDuration(0.9f, false, card, icon, 0.35),
            { { "transform.rotation.z", 0, tilt }, { "transform.rotation.y", -kPi, 0 },
                { "transform.scale.x", cx, 0.35 }, { "transform.scale.y", cy, 0.35 },
                { "transform.translation.x", card.midX() - icon.midX(), 0 },
                { "transform.translation.y", card.midY() - icon.midY(), 0 } } },
        { "closing, icon, grid", FileManagerNotes::flipBackAnimationWithDuration(0.9f, false, screen, icon, 1),
            { { "transform.rotation.z", 0, tilt }, { "transform.rotation.y", -kPi, 0 }, { "transform.scale.x", sx, 1 },
                { "transform.scale.y", sy, 1 }, { "transform.translation.x", screen.midX() - icon.midX(), 0 },
                { "transform.translation.y", screen.midY() - icon.midY(), 0 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectParts(*c.group, c.parts);
    }
}

TEST_F(NoteViewTest, OpeningTurnsTheIconIntoAnUprightNotepadAndClosingTurnsItBack)
{
    // The two display types differ in the scale at which the icon rests: 1 in the grid and 0.35 in
    // the list.
    for (const int displayType : { 0, 1 }) {
        SCOPED_TRACE(displayType == 1 ? "list" : "grid");
        openLibrary("iphone-x", displayType);
        auto plan = tile("Plan");
        ASSERT_TRUE(plan);
        screen->openNote(*plan);
        ASSERT_TRUE(notes().noteFlipOpen());
        auto icon = notes().noteFlipIcon();
        auto note = notes().noteView();
        ASSERT_TRUE(icon && note);
        // Kept before time passes, to show at the end that the flip moves the icon by its
        // transform alone and leaves its centre untouched.
        const kit::Point iconHome = icon->center();
        for (kit::View* face : { static_cast<kit::View*>(icon.get()), static_cast<kit::View*>(note.get()) }) {
            EXPECT_EQ(face->layer().zPosition(), 250);
            EXPECT_FALSE(face->layer().doubleSided());
            // The m34 entry gives the perspective, here with the eye 1500 points away; at 0 the
            // turn would look flat. Both faces need the same value to appear as one sheet.
            EXPECT_NEAR(kit::TransformParts::decompose(face->layer().transform()).m34, -1.0 / 1500, 1e-12);
            ASSERT_TRUE(face->layer().animationForKey("flip"));
        }
        EXPECT_EQ(plan->getNoteView()->alpha(), 0); // the item's own icon is hidden
        EXPECT_EQ(note->noteText().text(), "Door 82 cm");
        // Half of the 0.9 s. The shade is on its way to 0.7 and must already be visible.
        host->advance(0.45);
        EXPECT_GT(notes().noteFlipShade()->layer().presentation().opacity, 0.2);
        host->advance(0.5);
        EXPECT_NEAR(notes().noteFlipShade()->alpha(), 0.7, 1e-9);
        // Both the layer's own transform and the one shown must be plain, so that the open notepad
        // has no tilt or scale left over from the flip.
        EXPECT_TRUE(note->layer().transform().isIdentity());
        EXPECT_TRUE(note->layer().presentation().transform.isIdentity());

        note->closeButton().sendActionsForControlEvents(kit::kControlEventTouchUpInside);
        host->advance(0.45);
        EXPECT_TRUE(notes().noteFlipOpen()); // still closing
        // Opening during the flip back must not replace the notepad, as the running flip still has
        // to clear away this note, the icon copy and the shade.
        screen->openNote(*plan); // ignored while the closing flip runs
        EXPECT_EQ(notes().noteView(), note);
        host->advance(0.5);
        EXPECT_FALSE(notes().noteFlipOpen());
        EXPECT_FALSE(notes().noteView());
        EXPECT_FALSE(note->superview());
        EXPECT_FALSE(icon->superview());
        EXPECT_FALSE(notes().noteFlipShade());
        EXPECT_EQ(plan->getNoteView()->alpha(), 1);
        // At the end of the turn the copy stood where it started, tilted and scaled as the item's icon.
        const auto end = icon->layer().presentation();
        // The copy has left the view tree, but the shared pointer held by the test keeps its
        // layer, so its last pose can still be read.
        ASSERT_TRUE(end.transformParts);
        EXPECT_NEAR(end.transformParts->rotationZ, -kPi / 20, 1e-9);
        EXPECT_NEAR(end.transformParts->scaleX, displayType == 1 ? 0.35 : 1, 1e-9);
        EXPECT_NEAR(end.transformParts->translationX, 0, 1e-9);
        EXPECT_EQ(icon->center(), iconHome);
    }
}

TEST_F(NoteViewTest, ADocumentWithoutNoteOpensNothing)
{
    openLibrary("iphone-x");
    screen->openNote(*tile("Bare"));
    EXPECT_FALSE(notes().noteFlipOpen());
    EXPECT_FALSE(notes().noteView());
}

TEST_F(NoteViewTest, CloseStoresTheNoteKeepingTheDate)
{
    openLibrary("iphone-x");
    FMNote& note = openPlanNote();
    host->tap(note.noteText());
    host->advance(0.5);
    // Typing continues at the end of the text, which gives "Door 82 cm, window 120".
    host->type(", window 120");
    note.close();
    host->advance(1);
    const std::string stored = storedCatalogue();
    EXPECT_NE(stored.find(R"(note="Door 82 cm, window 120")"), std::string::npos) << stored;
    // Storing a note does not count as changing the document, so the date from the catalogue must
    // survive.
    EXPECT_NE(stored.find(R"(modified="2020-01-02 03:04")"), std::string::npos) << stored;
    EXPECT_EQ(tile("Plan")->note(), "Door 82 cm, window 120");

    // An empty note takes the icon away.
    FMNote& again = openPlanNote();
    // Set on the second notepad; the first reference must not be used any more once its flip back
    // has ended.
    again.setNoteText("");
    again.close();
    host->advance(1);
    EXPECT_EQ(tile("Plan")->getNoteView(), nullptr);
    // The old text is also the beginning of the longer one, so this search would find either of
    // them.
    EXPECT_EQ(storedCatalogue().find("Door 82 cm"), std::string::npos);
}

TEST_F(NoteViewTest, ParentModeShowsTheNoteWithoutTyping)
{
    openLibrary("iphone-x");
    // Set before the note opens, so the notepad is built with the mode already on.
    kit::UserDefaults::standard()->setBool("parentMode", true);
    FMNote& note = openPlanNote();
    EXPECT_FALSE(note.noteText().editable());
    host->tap(note.noteText());
    host->type("x");
    note.close();
    host->advance(1);
    // The closing quote belongs to the search: a stored "Door 82 cmx" would not match.
    EXPECT_NE(storedCatalogue().find(R"(note="Door 82 cm")"), std::string::npos);
    // The standard defaults are shared state, so the mode is switched off again.
    kit::UserDefaults::standard()->setBool("parentMode", false);
}

TEST_F(NoteViewTest, AnOpenNoteIsStoredWhenTheApplicationLeaves)
{
    openLibrary("iphone-x");
    FMNote& note = openPlanNote();
    host->tap(note.noteText());
    host->advance(0.5);
    host->type(" and more");
    kit::NotificationCenter::defaultCenter().post(kit::kApplicationDidEnterBackgroundNotification);
    // The file is read straight after the post, without advancing the clock, so the note has to be
    // written while the notification is being handled.
    EXPECT_NE(storedCatalogue().find(R"(note="Door 82 cm and more")"), std::string::npos);
    EXPECT_TRUE(notes().noteFlipOpen()); // the notepad stays open
    EXPECT_EQ(tile("Plan")->getNoteView()->alpha(), 0);
}

// The phone's notepad fills the screen, without border or round corners and with a button to hide
// the keyboard. The tablet's is a centred card without that button.
TEST_F(NoteViewTest, TheNotepadFitsTheDeviceAndKeepsClearOfTheKeyboard)
{
    struct Case {
        const char* device;
        kit::Size notepad;
        bool hideButton;
    };
    for (const Case c : { Case { "iphone-x", { 375, 812 }, true }, Case { "ipad-2", { 600, 700 }, false } }) {
        SCOPED_TRACE(c.device);
        openLibrary(c.device);
        FMNote& note = openPlanNote();
        const kit::Rect pad = note.background().frame();
        EXPECT_EQ(pad.size, c.notepad);
        EXPECT_NEAR(pad.midX(), note.bounds().midX(), 1e-9);
        EXPECT_NEAR(pad.midY(), note.bounds().midY(), 1e-9);
        EXPECT_EQ(note.hideKeyboardButton() != nullptr, c.hideButton);
        EXPECT_EQ(note.background().layer().cornerRadius(), c.hideButton ? 0 : 5);
        EXPECT_EQ(note.background().layer().borderWidth(), c.hideButton ? 0 : 1);
        // Lines under the baselines, inside the text so they scroll with it.
        ASSERT_EQ(note.lines().size(), 500u);
        const double lineHeight = note.noteText().font().lineHeight();
        // Line i lies at (i + 1) * lineHeight + 5: with a line height of 20, the line at index 2
        // would be at 65.
        EXPECT_NEAR(note.lines()[2]->frame().minY(), 3 * lineHeight + 5, 1e-9);
        EXPECT_EQ(note.lines()[0]->superview(), &note.noteText());

        // The frame without keyboard, needed twice: as the limit while the keyboard is up and as
        // the place to return to.
        const kit::Rect resting = note.noteText().frame();
        host->tap(note.noteText());
        host->advance(0.6);
        ASSERT_TRUE(kit::Keyboard::shared().isVisible());
        const double keyboardTop = FMSDCont::shared().screenHeight() - note.keyboardHeight();
        EXPECT_GT(note.keyboardHeight(), 0);
        // The text gives way only where the keyboard would cover it. If it already ends above the
        // keyboard, its lower edge stays where it was.
        EXPECT_NEAR(note.noteText().frame().maxY(), std::min(resting.maxY(), keyboardTop), 1e-9);
        if (auto* hide = note.hideKeyboardButton()) {
            EXPECT_EQ(hide->alpha(), 1);
            hide->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
            host->advance(0.6);
            EXPECT_EQ(hide->alpha(), 0);
        } else {
            // Without a hide button the text itself gives up the focus, which sends the keyboard
            // away.
            note.noteText().resignFirstResponder();
            host->advance(0.6);
        }
        EXPECT_EQ(note.keyboardHeight(), 0);
        EXPECT_EQ(note.noteText().frame(), resting);
        note.close();
        host->advance(1);
    }
}

TEST_F(NoteViewTest, ATurnedTabletKeepsTheNotepadOverTheWholeScreen)
{
    openLibrary("ipad");
    FMNote& note = openPlanNote();
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(1);
    const kit::Rect screenRect = kit::Rect::make(0, 0, 1024, 768);
    // Note and shade were laid out for the upright screen and must take the new size while open;
    // otherwise part of the turned screen would stay uncovered.
    EXPECT_EQ(note.frame(), screenRect);
    EXPECT_EQ(notes().noteFlipShade()->frame(), screenRect);
    EXPECT_NEAR(note.background().frame().midX(), screenRect.midX(), 1e-9);
    EXPECT_NEAR(note.background().frame().midY(), screenRect.midY(), 1e-9);
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "note-view-turned-tablet.png");
    note.close();
    host->advance(1);
    // The orientation is set on the device class and not on this screen, so it is turned back once
    // the note has closed.
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    host->advance(1);
}

TEST_F(NoteViewTest, ScreenshotsOfTheFlipAndTheNotepad)
{
    struct Case {
        const char* device;
        int displayType;
        int theme;
    };
    for (const Case c :
        { Case { "iphone-x", 0, 3 }, Case { "iphone-x", 1, 0 }, Case { "ipad-2", 0, 0 }, Case { "ipad-2", 1, 3 } }) {
        const std::string name
            = std::string(c.device) + (c.displayType ? "-list" : "-grid") + "-theme" + std::to_string(c.theme);
        SCOPED_TRACE(name);
        openLibrary(c.device, c.displayType);
        FMSDCont::shared().setGUITheme(c.theme);
        screen->updateTheme();
        screen->openNote(*tile("Plan"));
        // A third of the way through the flip; with the 0.7 s that follow, the second picture is
        // taken at 1.0 s, after its end.
        host->advance(0.3);
        auto half = host->screenshot();
        ASSERT_TRUE(half);
        test::keepArtefact(*half, ("note-flip-" + name + ".png").c_str());
        host->advance(0.7);
        auto open = host->screenshot();
        ASSERT_TRUE(open);
        test::keepArtefact(*open, ("note-open-" + name + ".png").c_str());
        const auto decoded = kit::Image::decode(*open);
        ASSERT_TRUE(decoded);
        // Between two ruled lines the paper shows, light and warm; on a line, the line's blue.
        const double scale = decoded->pixelWidth() / FMSDCont::shared().screenWidth();
        FMNote& note = *notes().noteView();
        // The line's frame is relative to the text, so the text's own offset is added. The line at
        // index 5 lies well below the single row of writing, so no letters disturb the probe.
        const double lineY = note.noteText().frame().minY() + note.lines()[5]->frame().minY();
        const auto probe = [&](double y) {
            return test::pixelAt(
                *decoded, static_cast<int>(note.background().frame().midX() * scale), static_cast<int>(y * scale));
        };
        // Eight points below the line is bare paper. Red must exceed blue by more than 20 there,
        // so neutral white would fail as well.
        const auto paper = probe(lineY + 8);
        EXPECT_GT(paper.red, 200);
        EXPECT_GT(paper.red, paper.blue + 20);
        // Half a point down lands inside the thin line instead of on its upper edge.
        const auto line = probe(lineY + 0.5);
        EXPECT_GT(line.blue, line.red);
        // Closed and turned back before the next round opens the library on another device.
        notes().noteView()->close();
        host->advance(1);
    }
}

} // namespace
