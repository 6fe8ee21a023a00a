/*
 * Drives the file manager's rename and new-folder flow from start to end and compares the tile,
 * the disk, the stored catalogue and the toolbar afterwards. The fixture writes a small catalogue
 * with matching files, opens a screen on it and enters the folder "Home"; its helpers then open
 * the panel, type a name and press Done. Animations run on the host's simulated time, so a check
 * on the result has to come after an advance that lets the flight or the closing finish. The panel
 * is fetched anew through panel() at each use, and null there means that no panel is open.
 */
#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/screen/FileManagerRename.h"
#include "app/foundation/FMPopup.h"
#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Device.h"
#include "kit/ui/KeyboardKeys.h"
#include "kit/ui/TouchGlow.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Patience.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// "Local" (1) holds "Home" (3, with its composed picture "home.png"), which holds the folder
// "Walls" (4, with both directories) and the documents "Kitchen" (1) and "Bath" (2); "Shared" (2)
// holds the mount "Team" (7) with the read-only "Docs" (8), which holds "Old" (9). Signed in once.
class RenameTest : public BrowsingTest {
protected:
    // Builds the whole starting state, so a test can call it again in a loop and begin each case
    // from the same names and keys. Flag, catalogue, files and sign-in are in place before open(),
    // because the screen reads them as it starts.
    void openHome(const std::string& device = "iphone-x")
    {
        useDevice(device);
        // With this flag set the start does not ask for sample documents, which would otherwise
        // add entries of their own to the catalogue.
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                       R"(<Folder key="3" title="Home" thumbnail="home.png"><Folder key="4" title="Walls"></Folder>)"
                       R"(<File key="1" title="Kitchen" file="Kitchen.qlf" modified="2020-01-02 03:04"></File>)"
                       R"(<File key="2" title="Bath" file="Bath.qlf" modified="2020-01-02 03:05"></File>)"
                       R"(</Folder></Folder><Folder key="2" title="Shared" isRoot="YES"><Folder key="7" title="Team">)"
                       R"(<Folder key="8" title="Docs" permissions="1"><Folder key="9" title="Old"></Folder></Folder>)"
                       R"(</Folder></Folder></XML>)");
        fs::create_directories(documents() / "Walls");
        fs::create_directories(thumbnails() / "Walls");
        std::ofstream(documents() / "Kitchen.qlf") << "kitchen";
        std::ofstream(documents() / "Bath.qlf") << "bath";
        // Both the plain picture and its "_2x" form exist, so a test can prove that each of them
        // is removed, whichever one the device displays.
        writePicture(userData() / "Thumbnails/Local/home.png");
        writePicture(userData() / "Thumbnails/Local/home_2x.png");
        storeCloudSignIn();
        open();
        openFolderByKey(3);
        // Opening the screen and the folder may record hits too; clearing them last makes events()
        // report just what the test itself sets off.
        kit::analytics().clearRecordedHits();
    }
    fs::path documents() const { return userData() / "Documents/Local/Home"; }
    fs::path thumbnails() const { return userData() / "Thumbnails/Local/Home"; }
    // Reads the file from disk on each call, so the tests see what was really written and not the
    // tree in memory. A missing file gives an empty string.
    std::string catalogue() const
    {
        std::ifstream file(userData() / "Files.xml");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The stored element of that kind and key, as written: `<File key="1" title="…" …`.
    std::string entry(const char* kind, int key) const
    {
        // The closing quote is part of the search text, so key 1 does not match key 10. The piece
        // returned stops before the '>', and an entry that isn't there gives an empty string, on
        // which holds() is false for whatever it is asked.
        const std::string text = catalogue();
        const auto start = text.find(kit::format(R"(<%@ key="%d")", kind, key));
        return start == std::string::npos ? std::string() : text.substr(start, text.find('>', start) - start);
    }
    // The leading space keeps a name from matching the tail of a longer attribute name, and the
    // closing quote demands the whole value: title "Bath" is not found in title="Bath 2".
    static bool holds(const std::string& element, const std::string& attribute, const std::string& value)
    {
        return element.find(kit::format(R"( %@="%@")", attribute, value)) != std::string::npos;
    }
    std::shared_ptr<FMRenameItemView> panel() { return screen->renameHandling().renameView(); }
    // The rename control of the tile, then the opening flight to its end.
    void beginRename(ZEBItemsView& pane, const std::shared_ptr<ZEBItemView>& tile)
    {
        // A fatal assertion in a helper leaves the helper alone and the test runs on. Tests that
        // go on to use the panel therefore assert panel() again after this call.
        ASSERT_TRUE(tile);
        screen->itemsViewBeginRenameItem(pane, *tile);
        settle();
    }
    // Lets the opening end; a tablet's large picture, rendered in the background, comes back first.
    void settle()
    {
        // One second is well beyond the flight, which is halfway after 0.2 seconds, as the
        // end-to-end test relies on.
        host->advance(1);
        if (panel()) {
            // A background result comes back through the main run loop, which the wait keeps
            // turning until rendering() is false; kPatience bounds the wait and makes a picture
            // that never arrives a failure.
            ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !panel()->rendering(); }, test::kPatience));
        }
    }
    // Types the name over the whole field, then Done; the panel's closing runs to its end.
    void renameTo(const std::string& name)
    {
        ASSERT_TRUE(panel());
        // Selecting everything makes the typed text replace the old name instead of being inserted
        // into it.
        panel()->textField()->selectAll();
        // Typing an empty string would leave the selected name in place, so an empty name is typed
        // as one backspace, which deletes the selection.
        host->type(name.empty() ? "\b" : name);
        screen->onToolbarDone(screen->toolbar().doneButtonView());
        host->advance(1);
    }
    // "+", then the add menu's new-folder tile, to the end of the panel's opening.
    void addNewFolderFromTheMenu()
    {
        screen->onToolbarAdd(screen->toolbar().addButtonView());
        host->advance(1);
        std::shared_ptr<FMPopup> menu;
        // The loop does not stop at the first match: with several popups the one latest in the
        // view order, and so the topmost, is taken.
        for (const auto& child : screen->view()->subviews())
            if (auto found = std::dynamic_pointer_cast<FMPopup>(child))
                menu = found;
        ASSERT_TRUE(menu);
        host->tap(*menu->tile("newFolderButton"));
        host->advance(1);
    }
    // An alert sits inside a shade that is itself a child of the window, hence the two levels. The
    // sum counts alerts and not shades, so a second alert raised for the same failure would show
    // up as 2.
    int alertsShown() const
    {
        int count = 0;
        for (const auto& shade : host->window().subviews())
            for (const auto& view : shade->subviews())
                count += std::dynamic_pointer_cast<kit::AlertView>(view) != nullptr ? 1 : 0;
        return count;
    }
    // Gives the labels of the matching events in the order recorded, so a test can check both how
    // often an action was reported and with what value.
    static std::vector<std::string> events(const std::string& action)
    {
        std::vector<std::string> found;
        for (const auto& hit : kit::analytics().recordedHits())
            if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "fileManager" && hit.action == action)
                found.push_back(hit.label);
        return found;
    }
    // Null when the pane has no such document, as the cast passes a null pointer through.
    std::shared_ptr<FMFileView> document(int key) { return std::dynamic_pointer_cast<FMFileView>(paneDocument(key)); }
};

// The typed extension is dropped and the document's own put back: "Kitchen new.draft" becomes the
// title "Kitchen new" and the file "Kitchen new.qlf". "Bath" would give "Bath.qlf", which key 2
// already has, so a number is added and title and file both become "Bath 2".
TEST_F(RenameTest, DocumentTakesTheTypedNameWithItsOwnExtensionAndAFreeOne)
{
    struct Case {
        const char* typed;
        const char* disk;
        const char* title;
    };
    const Case cases[] = {
        { "Kitchen new.draft", "Kitchen new.qlf", "Kitchen new" },
        { "Bath", "Bath 2.qlf", "Bath 2" },
        // Nothing usable typed: the name stays.
        { "", "Kitchen.qlf", "Kitchen" },
        { "   ", "Kitchen.qlf", "Kitchen" },
        { ".", "Kitchen.qlf", "Kitchen" },
        { "..", "Kitchen.qlf", "Kitchen" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        // Each case needs the document to be "Kitchen" again; without the reopening, the second
        // case would start from "Kitchen new" and the unchanged names could not be told from
        // earlier renames.
        openHome();
        beginRename(screen->filesView(), paneDocument(1));
        renameTo(c.typed);
        EXPECT_FALSE(panel());
        const auto tile = document(1);
        EXPECT_EQ(tile->title(), c.title);
        EXPECT_EQ(tile->filePath(), c.disk);
        EXPECT_TRUE(fs::exists(documents() / c.disk));
        // The old file must be gone exactly when the name changed, which catches a copy left
        // behind as well as a file lost by a rename to nothing.
        EXPECT_EQ(fs::exists(documents() / "Kitchen.qlf"), std::string(c.disk) == "Kitchen.qlf");
        const auto stored = entry("File", 1);
        EXPECT_TRUE(holds(stored, "title", c.title)) << stored;
        EXPECT_TRUE(holds(stored, "file", c.disk)) << stored;
        // The tile is hidden while its panel is open, so full opacity shows that the closing gave
        // it back, also when the name was refused.
        EXPECT_EQ(tile->alpha(), 1);
    }
}

// The name field is left untouched here, so Done has a colour to store but no file to move. The
// stored date and file name must stay, and just the colour event may be sent, with the colour's
// number as its label.
TEST_F(RenameTest, ColourAloneUpdatesTheEntryAndKeepsItsDate)
{
    openHome();
    beginRename(screen->filesView(), paneDocument(1));
    // Index 3 runs through unchanged: it is the button's number, the tile's titleBGColor, the
    // "color" attribute and the event label.
    host->tap(*panel()->colorButton(3));
    screen->onToolbarDone(screen->toolbar().doneButtonView());
    host->advance(1);
    EXPECT_EQ(document(1)->titleBGColor(), 3);
    const auto stored = entry("File", 1);
    EXPECT_TRUE(holds(stored, "color", "3")) << stored;
    EXPECT_TRUE(holds(stored, "file", "Kitchen.qlf")) << stored;
    EXPECT_TRUE(holds(stored, "modified", "2020-01-02 03:04")) << stored;
    EXPECT_EQ(events("itemColorTagChanged"), std::vector<std::string> { "3" });
    EXPECT_TRUE(events("fileRenamed").empty());
}

// A folder has one directory for its documents and a parallel one for its thumbnails, and both
// carry its title. If one kept the old name, the folder's contents or pictures would no longer be
// found under the new one.
TEST_F(RenameTest, FolderRenameMovesBothDirectoriesAndDropsTheOpenFolderPicture)
{
    openHome();
    // The opening's thumbnail passes end first, so that none runs while the directories move.
    finishThumbnails();
    beginRename(screen->filesView(), paneFolder(4));
    EXPECT_EQ(panel()->type(), FMRenameItemView::kRename);
    renameTo("Stone walls");
    EXPECT_EQ(paneFolder(4)->title(), "Stone walls");
    EXPECT_TRUE(fs::is_directory(documents() / "Stone walls"));
    EXPECT_TRUE(fs::is_directory(thumbnails() / "Stone walls"));
    EXPECT_FALSE(fs::exists(documents() / "Walls"));
    EXPECT_FALSE(fs::exists(thumbnails() / "Walls"));
    EXPECT_TRUE(holds(entry("Folder", 4), "title", "Stone walls"));
    // The picture of the open folder "Home" is composed, and renaming a child makes it out of
    // date. Both files go and the folder's path to them is emptied, so no entry points to a
    // deleted picture.
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Local/home.png"));
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Local/home_2x.png"));
    EXPECT_EQ(screen->folder()->thumbnailPath(), "");
    EXPECT_EQ(events("folderRenamed").size(), 1u);
    EXPECT_FALSE(screen->cloudShareHint()) << "signed out: no share hint";
}

TEST_F(RenameTest, WhichRenameControlsOpenWhichPanel)
{
    openHome();
    // The folders bar renames only in edit mode.
    beginRename(screen->foldersView(), barTile(3));
    EXPECT_FALSE(panel());
    screen->enterEditMode();
    beginRename(screen->foldersView(), barTile(3));
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->type(), FMRenameItemView::kRename);
    // Cancel closes the panel but leaves the screen in edit mode, so a Done follows before the
    // part about locked folders begins.
    screen->onToolbarCancel(screen->toolbar().cancelButtonView());
    host->advance(1);
    screen->onToolbarDone(screen->toolbar().doneButtonView());

    // Locked editing: a read-only folder renames nothing, a shared mount offers its synchronisation.
    openFolderByKey(8);
    beginRename(screen->filesView(), paneFolder(9));
    EXPECT_FALSE(panel());
    openFolderByKey(2);
    // This precondition gives the next check its meaning: in an unlocked folder the same rename
    // call opens the panel as kRename, as it does for folder 4 in "Home".
    ASSERT_TRUE(screen->isEditingLocked());
    beginRename(screen->filesView(), paneFolder(7));
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->type(), FMRenameItemView::kSyncOptions);
    // The toolbar title depends on the item being a folder, not on the panel's type, so the
    // synchronisation panel has the same title as a plain folder rename.
    EXPECT_EQ(screen->toolbar().title(), "Rename Folder");
}

// Two inputs choose the title: a new item gives "Create Folder" whichever pane it is in, otherwise
// folder or document decides between the two rename titles. All cases share one screen, so each
// depends on the one before having returned the toolbar to its edit state.
TEST_F(RenameTest, ToolbarTitlesAndPasscodeStates)
{
    struct Case {
        const char* name;
        bool bar;
        bool folder;
        bool isNew;
        const char* title;
    };
    const Case cases[] = {
        { "document", false, false, false, "Rename File" },
        { "folder", false, true, false, "Rename Folder" },
        { "bar folder", true, true, false, "Rename Folder" },
        { "new folder", false, true, true, "Create Folder" },
        { "new bar folder", true, true, true, "Create Folder" },
    };
    openHome("ipad"); // a phone's edit state shows no title
    screen->enterEditMode();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& pane = c.bar ? screen->foldersView() : screen->filesView();
        const auto tile = c.bar ? barTile(3) : c.folder ? paneFolder(4) : paneDocument(1);
        // Goes to the rename handling directly because the screen's own entry point, used by
        // beginRename, has no argument for a new item. The tiles are existing ones; the flag alone
        // makes them count as new.
        screen->renameHandling().itemsViewRenameItem(pane, *tile, c.isNew, false);
        settle();
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kRename);
        EXPECT_EQ(screen->toolbar().title(), c.title);
        EXPECT_EQ(tile->alpha(), 0) << "hidden while the panel shows";
        auto& handling = screen->renameHandling();
        // The call returns the title it replaces, and the caller must hand that back to
        // CreatePasswordWillEnd to restore it.
        EXPECT_EQ(handling.CreatePasswordWillBegin(), c.title);
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kPasscode);
        EXPECT_EQ(screen->toolbar().title(), "Set password");
        EXPECT_EQ(screen->toolbar().doneButtonView().alpha(), 0) << "Cancel only";
        handling.CreatePasswordWillEnd(c.title);
        // Getting c.title here also proves that the first round restored it. Clearing a password
        // has its own beginning but shares the ending with creating one.
        EXPECT_EQ(handling.ClearPasswordWillBegin(), c.title);
        EXPECT_EQ(screen->toolbar().title(), "Clear password");
        handling.CreatePasswordWillEnd(c.title);
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kRename);
        EXPECT_EQ(screen->toolbar().title(), c.title);
        // Closing in edit mode goes back to the edit state with the selection's title.
        panel()->close();
        host->advance(1);
        EXPECT_FALSE(panel());
        EXPECT_EQ(tile->alpha(), 1);
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
        EXPECT_EQ(screen->toolbar().title(), "Select a File");
    }
}

// The panel starts below the top 64 points and takes the rest: 1024 - 64 = 960 high in portrait,
// 768 - 64 = 704 in landscape. Its thumbnail, 180 wide, has to be centred again in the new width:
// (1024 - 180) / 2 = 422.
TEST_F(RenameTest, PanelCoversTheContentAreaAlsoAfterATurn)
{
    openHome("ipad");
    beginRename(screen->filesView(), paneDocument(1));
    ASSERT_TRUE(panel());
    EXPECT_EQ(panel()->frame(), kit::Rect::make(0, 64, 768, 1024 - 64));
    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(1);
    EXPECT_EQ(panel()->frame(), kit::Rect::make(0, 64, 1024, 768 - 64));
    EXPECT_EQ(panel()->thumbnailFrame(), kit::Rect::make(422, 30, 180, 150)) << "laid out anew";
    // The orientation belongs to the device and not to this screen, so the test turns it back
    // before it ends.
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    host->advance(1);
}

// The counterpart to closing in edit mode: with the tiles at rest, the toolbar returns to its
// normal state, and the root folder "Local" shows the product title instead of its own name.
TEST_F(RenameTest, ClosingOutsideEditModeShowsTheProductTitleInLocal)
{
    openHome();
    openFolderByKey(1);
    ASSERT_FALSE(screen->filesWobbling());
    beginRename(screen->filesView(), paneFolder(3));
    screen->onToolbarCancel(screen->toolbar().cancelButtonView());
    host->advance(1);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_EQ(screen->toolbar().title(), "Quillon");
}

// The folder exists on disk and in the catalogue before its name is confirmed, so the panel always
// edits a real item. Done without typing keeps the proposed name, which makes the second round
// find "New Folder" taken and propose "New Folder 2". Cancel must therefore undo a finished
// creation: both directories, the entry and the tile.
TEST_F(RenameTest, AddMenuNewFolderIsMadeFirstThenNamedAndCancelRemovesIt)
{
    openHome();
    for (const char* expected : { "New Folder", "New Folder 2" }) {
        SCOPED_TRACE(expected);
        addNewFolderFromTheMenu();
        EXPECT_TRUE(fs::is_directory(documents() / expected));
        EXPECT_TRUE(fs::is_directory(thumbnails() / expected));
        ASSERT_TRUE(panel());
        const auto key = static_cast<int>(panel()->item()->xmlKey());
        EXPECT_TRUE(holds(entry("Folder", key), "title", expected));
        // First among the open folder's children.
        const std::string text = catalogue();
        // entry() returns the opening tag of "Home" without its '>', so the next '<' after its
        // start belongs to its first child. Had the new folder been appended, that position would
        // be the one of "Walls".
        const auto home = text.find(entry("Folder", 3));
        ASSERT_NE(home, std::string::npos);
        EXPECT_EQ(text.find('<', home + 1), text.find(kit::format(R"(<Folder key="%d")", key))) << text;
        EXPECT_EQ(panel()->type(), FMRenameItemView::kCreate);
        EXPECT_EQ(screen->toolbar().title(), "Create Folder");
        screen->onToolbarDone(screen->toolbar().doneButtonView());
        host->advance(1);
        EXPECT_TRUE(fs::is_directory(documents() / expected));
    }
    EXPECT_EQ(events("newSubFolder").size(), 2u);

    // Two folders were kept by the loop, so this one is "New Folder 3". Cancel has to remove just
    // that one.
    screen->renameHandling().createNewFolder();
    host->advance(1);
    ASSERT_TRUE(panel());
    const auto key = panel()->item()->xmlKey();
    screen->onToolbarCancel(screen->toolbar().cancelButtonView());
    host->advance(1);
    EXPECT_FALSE(fs::exists(documents() / "New Folder 3"));
    EXPECT_FALSE(fs::exists(thumbnails() / "New Folder 3"));
    EXPECT_EQ(catalogue().find("New Folder 3"), std::string::npos);
    EXPECT_FALSE(paneFolder(key));
}

// "New Folder" has ten characters, so the range 0 to 10 is the whole name and the first key typed
// replaces it. The range alone does not show that the highlight is drawn, hence the look at a
// pixel.
TEST_F(RenameTest, TheProposedFolderNameShowsItsSelection)
{
    openHome();
    addNewFolderFromTheMenu();
    ASSERT_TRUE(panel());
    const auto& field = *panel()->textField();
    ASSERT_EQ(field.selectedRange(), (kit::TextRange { 0, 10 }));
    const auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-create-folder-proposed-name-selected.png");
    // Just above the letters, inside the line of text, the white field shows the highlight.
    const kit::Rect text = field.convertRectToView(field.textRect(), nullptr);
    // Half a line above the middle is the top edge of the line; 1.5 points further down lies
    // inside the highlight but still over the letters, so the colour read is not that of a glyph.
    const kit::Point aboveTheLetters { text.midX(), text.midY() - field.fittedFont().lineHeight() / 2 + 1.5 };
    const auto seen = colorAt(*png, host->window().bounds().size, aboveTheLetters);
    // On plain white, blue minus red would be 0; a difference above 30 with blue still above 200
    // means a light blue tint.
    EXPECT_GT(seen[2] - seen[0], 30) << seen[0] << " " << seen[1] << " " << seen[2];
    EXPECT_GT(seen[2], 200);
}

// Follows the name through the on-screen keys instead of the host's typing. Shift acts on one
// letter: the keys read "D" after it and "e" and "n" again after that, so the field ends up with
// "Den".
TEST_F(RenameTest, TheScreenKeyboardTypesTheNameAndAnEmptyNewFolderIsNamedAsItsFieldShowed)
{
    using Keys = kit::KeyboardKeys;
    openHome();
    beginRename(screen->filesView(), paneDocument(1));
    ASSERT_TRUE(panel());
    panel()->textField()->selectAll();
    for (const char* key : { Keys::kShiftLabel, "D", "e", "n" }) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(host->tapKey(key));
    }
    EXPECT_EQ(panel()->textField()->text(), "Den");
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-rename-field-typing-on-the-screen-keyboard.png");
    ASSERT_TRUE(host->tapKey(Keys::kReturnLabel)) << "Return closes the panel as Done does";
    host->advance(1);
    EXPECT_FALSE(panel());
    EXPECT_TRUE(fs::exists(documents() / "Den.qlf"));

    screen->renameHandling().createNewFolder();
    host->advance(1);
    ASSERT_TRUE(panel());
    const auto key = static_cast<int>(panel()->item()->xmlKey());
    ASSERT_TRUE(host->tapKey(Keys::kBackspaceLabel)) << "the proposed name is selected: one key removes it";
    EXPECT_EQ(panel()->textField()->text(), "");
    EXPECT_EQ(panel()->textField()->placeholder(), "Untitled");
    png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-create-folder-empty-name.png");
    screen->onToolbarDone(screen->toolbar().doneButtonView());
    host->advance(1);
    // An emptied name means something else for a new folder than for an existing item: it takes
    // the placeholder the field was showing, while a document with an empty name keeps its old
    // one. The directory made as "New Folder" is renamed, not left beside it.
    EXPECT_TRUE(fs::is_directory(documents() / "Untitled"));
    EXPECT_FALSE(fs::exists(documents() / "New Folder"));
    EXPECT_TRUE(holds(entry("Folder", key), "title", "Untitled")) << entry("Folder", key);
}

// The pane must be sorted again as part of the rename, without reopening the folder. "Aaa" lies on
// the other side of "Bath" than "Kitchen" did, so a tile left in its old place would break the
// order.
TEST_F(RenameTest, UnderNameOrderANamedItemTakesItsPlaceInTheOrderShownAtOnce)
{
    struct Road {
        const char* name;
        std::function<void()> walk;
        const char* artefact;
    };
    // The steps are stored as functions so that they run inside the loop, on the screen that
    // openHome() has just built, and not while the table is being filled.
    const Road roads[] = {
        { "a document renamed",
            [this] {
                beginRename(screen->filesView(), paneDocument(1));
                renameTo("Aaa");
            },
            "filemanager-renamed-document-in-name-order.png" },
        { "a new folder named",
            [this] {
                addNewFolderFromTheMenu();
                renameTo("Zed");
            },
            "filemanager-new-folder-in-name-order.png" },
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        openHome();
        screen->orderBy(1, 0);
        road.walk();
        ASSERT_FALSE(panel());
        expectPaneInItsOrder(*screen);
        if (const auto png = host->screenshot())
            test::keepArtefact(*png, road.artefact);
    }
}

// A rename is all or nothing. A document needs one move, a folder two: its thumbnails first, then
// its documents. When the second fails, the first has already succeeded and has to be taken back,
// and the colour picked in the same panel must not be kept either.
TEST_F(RenameTest, AFailedMoveLeavesDiskCatalogueAndTileAsTheyWereAndTellsOnce)
{
    struct Case {
        const char* name;
        bool folder;
        int failingMove;
    };
    const Case cases[] = {
        { "document", false, 1 },
        { "folder, its thumbnails", true, 1 },
        { "folder, its documents", true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openHome();
        finishThumbnails();
        const std::string before = catalogue();
        auto moves = std::make_shared<int>(0);
        // The injector is stored and runs after this statement, so it shares the counter and holds
        // its own copy of the case. Other steps don't count, as && skips the increment for them.
        // Just the move with the exact number fails: in the last case thumbnails are move 1,
        // documents move 2, and the move back that follows passes.
        screen->documentStore().fileManager().setFaultInjector([moves, c](std::string_view step) {
            return step == "move" && ++*moves == c.failingMove ? std::make_error_code(std::errc::permission_denied)
                                                               : std::error_code();
        });
        const auto tile = c.folder ? paneFolder(4) : paneDocument(1);
        const std::string title = tile->title();
        beginRename(screen->filesView(), tile);
        host->tap(*panel()->colorButton(2));
        renameTo("Renamed");
        EXPECT_EQ(tile->title(), title);
        EXPECT_EQ(tile->titleBGColor(), 0);
        // The whole text is compared, so a changed colour or date would be noticed as well as a
        // changed name.
        EXPECT_EQ(catalogue(), before);
        EXPECT_EQ(alertsShown(), 1);
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(documents() / "Walls"));
            EXPECT_TRUE(fs::is_directory(thumbnails() / "Walls"));
            EXPECT_FALSE(fs::exists(thumbnails() / "Renamed"));
        } else {
            EXPECT_EQ(document(1)->filePath(), "Kitchen.qlf");
            EXPECT_TRUE(fs::exists(documents() / "Kitchen.qlf"));
        }
        // A folder would appear without an extension and a document with ".qlf"; checking both
        // names in each case covers either kind.
        EXPECT_FALSE(fs::exists(documents() / "Renamed"));
        EXPECT_FALSE(fs::exists(documents() / "Renamed.qlf"));
        // Removed before the next case, so that its opening and its moves start without this
        // counter.
        screen->documentStore().fileManager().setFaultInjector({});
    }
}

// Sends real touches instead of calling the handler, because the glow follows the touch and not
// the rename. The three phases carry the same touch number 1, which makes them one finger that
// goes down, slides off and lifts.
TEST_F(RenameTest, RenameButtonsOfThePaneTilesGlowWhileTouched)
{
    openHome();
    screen->enterEditMode();
    host->advance(1);
    for (const bool folder : { false, true }) {
        SCOPED_TRACE(folder ? "folder" : "document");
        auto& button = folder ? std::dynamic_pointer_cast<FMFolderView>(paneFolder(4))->renameButton()
                              : std::dynamic_pointer_cast<FMFileView>(paneDocument(1))->renameButton();
        EXPECT_EQ(kit::TouchGlow::shownOn(button), nullptr);
        const kit::Rect bounds = button.bounds();
        const kit::Point middle = button.convertPointToView({ bounds.midX(), bounds.midY() }, &host->window());
        host->touch({ { 1, kit::TouchPhase::began, middle } });
        host->advance(0.05);
        const kit::TouchGlow* glow = kit::TouchGlow::shownOn(button);
        ASSERT_NE(glow, nullptr);
        // Tiles wobble in edit mode: the glow sits on the button where it is now.
        const kit::Rect glowFrame = glow->convertRectToView(glow->bounds(), &host->window());
        const kit::Point now = button.convertPointToView({ bounds.midX(), bounds.midY() }, &host->window());
        EXPECT_NEAR(glowFrame.midX(), now.x, 0.5);
        EXPECT_NEAR(glowFrame.midY(), now.y, 0.5);
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(
            *png, folder ? "filemanager-rename-glow-folder.png" : "filemanager-rename-glow-document.png");
        // Lifted away from the button, the glow goes and nothing is renamed.
        host->touch({ { 1, kit::TouchPhase::moved, { 5, 5 } } });
        host->touch({ { 1, kit::TouchPhase::ended, { 5, 5 } } });
        // The glow needs a moment to go, so its absence is checked after 0.3 seconds. No panel may
        // be open by then, since the finger was lifted outside the button.
        host->advance(0.3);
        EXPECT_EQ(kit::TouchGlow::shownOn(button), nullptr);
        EXPECT_FALSE(panel());
    }
}

// Starts with a tap on the tile's own button, looks at the picture in mid-flight, then closes the
// screen and builds a new one, so the new name can come from nothing but the disk. The second half
// compares colours in the open panel for phone and tablet, two themes, and both kinds of item:
// eight pictures in all.
TEST_F(RenameTest, EndToEndRenameSurvivesARestartAndThePanelLooksRight)
{
    openHome();
    screen->enterEditMode();
    host->advance(1);
    const auto tile = document(1);
    host->tap(tile->renameButton());
    host->advance(0.2);
    ASSERT_TRUE(screen->renameHandling().flyingPicture()) << "the picture is in flight";
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-rename-flight.png");
    // Half the time of an eased flight is half its way: the document's white page is there.
    ASSERT_TRUE(panel());
    // returnFrame() is the place at the tile where the flight starts. The flying picture's frame
    // is already its destination while the animation runs, so the mean of the two centres is where
    // the picture is seen at half time.
    const kit::Rect from = panel()->returnFrame();
    const kit::Rect to = screen->renameHandling().flyingPicture()->frame();
    const kit::Point middle { (from.midX() + to.midX()) / 2, (from.midY() + to.midY()) / 2 };
    const auto page = colorAt(*png, host->window().bounds().size, middle);
    EXPECT_GT(page[0], 230);
    EXPECT_GT(page[2], 230);
    host->advance(1);
    ASSERT_TRUE(panel());
    ASSERT_FALSE(screen->renameHandling().flyingPicture());
    renameTo("Pantry");
    EXPECT_TRUE(fs::exists(documents() / "Pantry.qlf"));

    // The thumbnail work is finished while the screen it reports to still exists; the screen is
    // released after that.
    finishThumbnails();
    screen.reset();
    open();
    openFolderByKey(3);
    EXPECT_EQ(document(1)->title(), "Pantry");
    EXPECT_EQ(document(1)->filePath(), "Pantry.qlf");
    EXPECT_TRUE(holds(entry("File", 1), "file", "Pantry.qlf"));

    struct Case {
        const char* device;
        int theme;
    };
    const Case cases[] = { { "iphone-x", 0 }, { "iphone-x", 3 }, { "ipad", 0 }, { "ipad", 3 } };
    for (const auto& c : cases) {
        for (const bool folder : { false, true }) {
            const std::string name
                = std::string(c.device) + "-theme" + std::to_string(c.theme) + (folder ? "-folder" : "-document");
            SCOPED_TRACE(name);
            openHome(c.device);
            // The theme is set after the opening because a start chooses it from the stored
            // setting and turns a stored 0 into 3; set earlier, theme 0 would not be the one
            // shown.
            FMSDCont::shared().setGUITheme(c.theme);
            screen->updateTheme();
            beginRename(screen->filesView(), folder ? paneFolder(4) : paneDocument(1));
            ASSERT_TRUE(panel());
            host->advance(1);
            const auto window = host->window().bounds().size;
            png = host->screenshot();
            ASSERT_TRUE(png);
            test::keepArtefact(*png, ("filemanager-rename-panel-" + name + ".png").c_str());
            // The name field is white; the colour squares show their colours.
            const auto& field = *panel()->textField();
            // Four points from the left edge at half height is inside the field. Its frame is in
            // the superview's coordinates, so the conversion starts from the superview and not
            // from the field.
            const auto fieldPoint = field.superview()->convertPointToView(
                { field.frame().minX() + 4, field.frame().midY() }, &host->window());
            const auto white = colorAt(*png, window, fieldPoint);
            EXPECT_GT(white[0], 240);
            EXPECT_GT(white[2], 240);
            const auto& red = *panel()->colorButton(1);
            const auto redPoint
                = red.superview()->convertPointToView({ red.frame().midX(), red.frame().midY() }, &host->window());
            // Strong red with little blue tells the square from the white field and from a grey
            // one, in which the two values would be about equal.
            const auto redShown = colorAt(*png, window, redPoint);
            EXPECT_GT(redShown[0], 200);
            EXPECT_LT(redShown[2], 150);
            screen->onToolbarCancel(screen->toolbar().cancelButtonView());
            host->advance(1);
        }
    }
}

} // namespace
