/*
 * Drives the editor's popups by tapping their tiles and buttons, and checks what reaches the owner
 * along with the geometry. The owner logs calls as strings, so comparing the whole list also fixes
 * their order. Export popups go from a tile either straight to the owner or through a selection of
 * rows with a confirm button, depending on the data. The other tests cover the delete question,
 * the tile menus and turning with the interface orientation, which lives in a shared container.
 */
#include "app/foundation/QLPopup.h"
#include "app/foundation/StaticDataContainer.h"
#include "tests/app/foundation/PopupFixture.h"

#include <numbers>

using kit::Rect;

namespace {

class EditorPopup : public PopupTest {
protected:
    // The orientation sits in a process-wide object, so it is put back to portrait before another
    // test can see it.
    void TearDown() override { StaticDataContainer::shared().setCurentInterfaceOrientation(1); }

    // A share popup of the editor on its export selection for `tile`.
    std::shared_ptr<QLPopup> selectionFor(const kit::Value::Dictionary& data, std::vector<const char*> taps)
    {
        auto popup = qlPopup(1, data);
        for (const char* name : taps) {
            tapTile(*popup, name);
            // The taps follow one another through nested menus, so the clock runs on between them
            // to bring up the next tile.
            host->advance(0.2);
        }
        return popup;
    }
};

} // namespace

TEST_F(EditorPopup, ExportTilesPushTheMaskBeforeTheCode)
{
    struct Case {
        const char* name;
        kit::Value::Dictionary data;
        std::vector<const char*> taps;
        std::vector<std::string> events;
    };
    const kit::Value::Dictionary plain { { "printPossible", true }, { "exportToLibraryPossible", true } };
    // With neither zoom nor notes there is nothing to choose, so the tile itself sends mask 1, the
    // whole project, and then the code. Mailing the project and both open-in exports send a code
    // and no mask. The open-in rows set a notes or zoom flag to show that it makes no difference
    // there.
    const Case cases[] = {
        { "print without zoom or notes", plain, { "printButton" }, { "mask 1", "code 4" } },
        { "library without zoom or notes", plain, { "libraryButton" }, { "mask 1", "code 3" } },
        { "mail PDF", plain, { "mailButton", "mailPdfButton" }, { "mask 1", "code 5" } },
        { "mail images", plain, { "mailButton", "mailImagesButton" }, { "mask 1", "code 6" } },
        { "mail project asks nothing", plain, { "mailButton", "mailProjectButton" }, { "code 7" } },
        { "open-in PDF asks nothing", { { "openInPossible", true }, { "exportNotes", true } },
            { "openInButton", "mailPdfButton" }, { "code 13" } },
        { "open-in images asks nothing", { { "openInPossible", true }, { "exportZoomed", true } },
            { "openInButton", "mailImagesButton" }, { "code 18" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner is shared by the cases, so events left from the one before would spoil the
        // comparison.
        owner->events.clear();
        auto popup = selectionFor(c.data, c.taps);
        EXPECT_EQ(owner->events, c.events);
        // No confirm button means that the selection step was skipped.
        EXPECT_FALSE(popup->goButton());
        host->advance(0.3);
        EXPECT_FALSE(shown(*popup));
    }
}

TEST_F(EditorPopup, SelectionOffersTheRowsTheDataAllows)
{
    struct Case {
        const char* name;
        kit::Value::Dictionary data;
        std::vector<const char*> taps;
        double panelHeight;
        bool currentView;
        bool notes;
        Rect goButton;
        const char* goTitle;
        std::vector<std::string> events;
    };
    // Rows are 41 high and start at 135, and the confirm button follows 10 below the last one. Two
    // rows end at 217, which puts the button at 227; three end at 258, which puts it at 268. With
    // the content scrolled by 100, a panel of 175 shows it down to 275, enough for a button ending
    // at 268.
    const Case cases[] = {
        { "notes only, print", { { "printPossible", true }, { "exportNotes", true } }, { "printButton" }, 175, false,
            true, Rect::make(10, 227, 290, 41), "Print", { "mask 1", "code 4" } },
        { "zoom only, mail images", { { "exportZoomed", true } }, { "mailButton", "mailImagesButton" }, 175, true,
            false, Rect::make(10, 227, 290, 41), "Mail", { "mask 1", "code 6" } },
        { "both, library", { { "exportToLibraryPossible", true }, { "exportZoomed", true }, { "exportNotes", true } },
            { "libraryButton" }, 215, true, true, Rect::make(10, 268, 290, 41), "Library", { "mask 1", "code 3" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner->events.clear();
        auto popup = selectionFor(c.data, c.taps);
        // Unlike the direct exports, nothing may reach the owner before the confirm button is
        // tapped.
        EXPECT_TRUE(owner->events.empty());
        EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, c.panelHeight));
        EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, c.panelHeight + 20 }));
        EXPECT_EQ(popup->shareScrollView()->contentOffset(), (kit::Point { 0, 100 }));
        EXPECT_EQ(popup->shareScrollView()->frame(), Rect::make(0, 0, 310, 432));
        ASSERT_TRUE(popup->wholeProjectButton());
        EXPECT_EQ(popup->wholeProjectButton()->frame(), Rect::make(10, 135, 290, 41));
        EXPECT_TRUE(popup->wholeProjectButton()->selected());
        EXPECT_EQ(popup->currentViewButton() != nullptr, c.currentView);
        EXPECT_EQ(popup->notesButton() != nullptr, c.notes);
        // Each case offers at least one of the two optional rows, so this pointer is set whenever
        // the popup matches its case.
        auto* last = c.notes ? popup->notesButton() : popup->currentViewButton();
        EXPECT_FALSE(last->selected());
        EXPECT_NE(last->devider(), nullptr);
        EXPECT_EQ(popup->wholeProjectButton()->devider(), nullptr);
        EXPECT_EQ(popup->goButton()->frame(), c.goButton);
        EXPECT_EQ(popup->goButton()->currentTitle(), c.goTitle);
        // Confirming without touching the rows sends mask 1, because only the whole project starts
        // out selected.
        host->tap(*popup->goButton());
        EXPECT_EQ(owner->events, c.events);
    }
}

TEST_F(EditorPopup, RowsMakeTheMaskAndNoRowDisablesTheConfirmButton)
{
    const kit::Value::Dictionary both { { "printPossible", true }, { "exportZoomed", true }, { "exportNotes", true } };
    auto popup = selectionFor(both, { "printButton" });
    // The whole project stays selected, so these two rows add to its 1 and bring the mask to 7.
    host->tap(*popup->currentViewButton());
    host->tap(*popup->notesButton());
    EXPECT_TRUE(popup->goButton()->enabled());
    host->tap(*popup->goButton());
    EXPECT_EQ(owner->events, (std::vector<std::string> { "mask 7", "code 4" }));

    owner->events.clear();
    popup = selectionFor(both, { "printButton" });
    // The whole project was the only selected row, so this tap leaves none, and the tap on the
    // disabled confirm button must not reach the owner.
    host->tap(*popup->wholeProjectButton());
    EXPECT_FALSE(popup->goButton()->enabled());
    host->tap(*popup->goButton());
    EXPECT_TRUE(owner->events.empty());
    host->tap(*popup->notesButton());
    EXPECT_TRUE(popup->goButton()->enabled());
    host->tap(*popup->notesButton());
    // A tap outside the panel closes the popup with code -1 and sends no mask.
    host->tap({ 160, 100 });
    EXPECT_EQ(owner->events, (std::vector<std::string> { "code -1" }));
}

TEST_F(EditorPopup, DeleteConfirmation)
{
    struct Case {
        const char* name;
        int button; // 0 Cancel, 1 Delete, -1 a tap outside
        std::vector<std::string> events;
    };
    // Cancel and a tap outside differ for the owner: the first sends nothing, the second sends
    // code -1.
    const Case cases[] = {
        { "cancel tells nobody", 0, {} },
        { "delete asks the owner to delete", 1, { "delete" } },
        { "tap outside", -1, { "code -1" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner->events.clear();
        auto popup = qlPopup(7);
        EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 110));
        EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 126 }));
        const auto& views = popup->pannel().subviews();
        // Ends the test on a wrong count, because the lines below index into the list.
        ASSERT_EQ(views.size(), 3u);
        EXPECT_EQ(views[1]->frame(), Rect::make(10, 55, 140, 40));
        // Two buttons of 140 with 10 before, between and after them fill the panel's 310 exactly.
        EXPECT_EQ(views[2]->frame(), Rect::make(160, 55, 140, 40));
        // The buttons follow one other view, so 0 picks views[1], Cancel, and 1 picks views[2],
        // Delete.
        if (c.button >= 0)
            host->tap(*views[1 + c.button]);
        else
            host->tap({ 160, 100 });
        EXPECT_EQ(owner->events, c.events);
        host->advance(0.26);
        EXPECT_FALSE(shown(*popup));
    }
}

TEST_F(EditorPopup, ToolAndPictureTilesSitAsTheirMenusWant)
{
    struct Case {
        int type;
        std::vector<const char*> tiles;
        // Distance from one tile's left edge to the next. Tiles are 103 wide, so 103 sets them
        // edge to edge at 0, 103 and 206, while 104 leaves a gap of one point at 0, 104 and 208.
        double step;
    };
    const Case cases[] = {
        { 5, { "toolsCopyButton", "toolsArrowButton", "toolsTextBaloonButton" }, 103 },
        { 6, { "takePhotoButton", "newDocumentButton", "lastPhotoButton" }, 104 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto popup = qlPopup(c.type);
        EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, 120));
        EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, 136 }));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(popup->tile(c.tiles[i])->frame(), Rect::make(c.step * i, 0, 103, 116));
        popup->removeFromSuperview();
    }
}

TEST_F(EditorPopup, ContentTurnsWithTheInterfaceOrientation)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* name;
        int interfaceOrientation;
        int orientation;
        bool blocked;
        kit::AffineTransform turn;
        kit::Size popover;
        kit::Point center;
    };
    // A known orientation makes the popover 20 larger than the panel, so 120 becomes 140. Sideways
    // the sides swap to 140 by 330 and the centre moves from (155, 60) to (60, 155), which keeps
    // the turned panel's corner at the origin. The last two rows keep the 136 the popup opened
    // with.
    const Case cases[] = {
        { "portrait", 1, 1, false, {}, { 320, 140 }, { 155, 60 } },
        { "upside down", 2, 2, false, kit::AffineTransform::makeRotation(pi), { 320, 140 }, { 155, 60 } },
        { "landscape left", 3, 3, false, kit::AffineTransform::makeRotation(pi / 2), { 140, 330 }, { 60, 155 } },
        { "landscape right", 4, 4, false, kit::AffineTransform::makeRotation(-pi / 2), { 140, 330 }, { 60, 155 } },
        { "unknown orientation: unturned, popover stays", 3, 0, false, {}, { 320, 136 }, { 155, 60 } },
        { "blocked", 3, 3, true, {}, { 320, 136 }, { 155, 60 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StaticDataContainer::shared().setCurentInterfaceOrientation(c.interfaceOrientation);
        auto popup = qlPopup(6);
        // The block has to be set before the orientation, since it decides whether that call turns
        // anything.
        popup->setBlockTransform(c.blocked);
        popup->setContetntOrientation(c.orientation);
        const auto& t = popup->pannel().transform();
        // The matrix comes from sines and cosines, and the sine of pi is not exactly 0 in floating
        // point, hence the tolerance.
        EXPECT_NEAR(t.a, c.turn.a, 1e-9);
        EXPECT_NEAR(t.b, c.turn.b, 1e-9);
        EXPECT_NEAR(t.c, c.turn.c, 1e-9);
        EXPECT_NEAR(t.d, c.turn.d, 1e-9);
        EXPECT_EQ(popup->customPopup().getPannelSize(), c.popover);
        EXPECT_EQ(popup->pannel().center(), c.center);
        // The turn lives in the transform alone, so the bounds keep their upright size even
        // sideways.
        EXPECT_EQ(popup->pannel().bounds().size, (kit::Size { 310, 120 }));
        popup->removeFromSuperview();
    }
}
