/*
 * Drives the file manager screen through edit mode by calling its tool bar and popup handlers,
 * then checks what the user would see and what happened on disk. The usual path is to open a
 * library, enter edit mode, select tiles, start an action and answer the popup or sheet that comes
 * up. The results show in the tool bar's state, the wobbling of the tiles, the pending action
 * number, the clipboard, the calls to the root controller and the recorded usage events. Time
 * passes through host->advance, so a check after a tap or an animation needs enough seconds before
 * it. Several tests run a table of cases on one screen and must leave edit mode and close popups
 * before the next round.
 */
#include "app/foundation/ExportFiles.h"
#include "app/foundation/FMPopup.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/devices/SharingFolders.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/Application.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Stage.h"

#include <filesystem>

namespace {

// Adds popup, sheet, event and path helpers to the browsing fixture, which brings the screen, the
// host and the tile lookups used below.
class EditModeTest : public BrowsingTest {
protected:
    void edit() { screen->enterEditMode(); }
    // Searches the direct children of the screen's view and gives the first popup found, or null
    // when none is open. A popup left open by an earlier step would be found instead of a new one.
    std::shared_ptr<FMPopup> popup() const
    {
        for (const auto& child : screen->view()->subviews())
            if (auto found = std::dynamic_pointer_cast<FMPopup>(child))
                return found;
        return nullptr;
    }
    // Opens the popup of the tool-bar button and taps its tile.
    void choose(kit::Button& button, void (FileManagerViewController::*open)(kit::Button&), const char* tile)
    {
        (screen.get()->*open)(button);
        // The open call has put the popup on the screen by now, with no time advanced. The ASSERTs
        // leave this helper alone, so after a missing popup or tile the calling test is marked
        // failed but still runs on.
        auto shown = popup();
        ASSERT_TRUE(shown);
        auto target = shown->tile(tile);
        ASSERT_TRUE(target) << tile;
        host->tap(*target);
        // Callers look at the sheet or the clipboard straight afterwards, so the tap gets a second
        // to take effect.
        host->advance(1);
    }
    // Answers the sheet now showing. The index comes from the sheet itself, for example its
    // cancelButtonIndex. The second before the tap lets the sheet come to rest, the one after it
    // lets the action run.
    void tapSheetButton(int index)
    {
        auto sheet = screen->confirmationSheet();
        ASSERT_TRUE(sheet);
        host->advance(1);
        host->tap(*sheet->buttonAtIndex(index));
        host->advance(1);
    }
    // Saves the current picture under this name for a person to look at; no pixel is compared
    // here.
    void keepScreen(const char* name)
    {
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }
    // The usage events of the file manager whose action starts so, as "action label".
    static std::vector<std::string> events(const std::string& prefix)
    {
        // Hits of other kinds and categories are skipped and the order of recording is kept. The
        // prefix "clipboard" matches both "clipboardCut" and "clipboardPaste", and the first of
        // them comes out as "clipboardCut 2 items".
        std::vector<std::string> found;
        for (const auto& hit : kit::analytics().recordedHits())
            if (hit.kind == kit::AnalyticsHit::Kind::event && hit.category == "fileManager"
                && hit.action.starts_with(prefix))
                found.push_back(hit.action + " " + hit.label);
        return found;
    }
    // Root documents lie directly in this folder and those of a sub-folder under its title, so
    // "Sink" in "Walls" is Walls/Sink.qlf.
    std::filesystem::path local() const { return userData() / "Documents/Local"; }
};

TEST_F(EditModeTest, EditWobblesBothPanesUntilDoneAndParentModeRefuses)
{
    openLibrary();
    kit::UserDefaults::standard()->setBool("parentMode", true);
    // With parent mode on, the call leaves the tool bar and the tiles as they were and puts up an
    // alert instead.
    edit();
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_FALSE(screen->filesWobbling());
    auto refusal = test::shownAlert();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title(), "Not allowed in parent mode");
    // Both the alert and the setting have to go before the second half, as parent mode would
    // refuse the next edit() too.
    refusal->dismissWithClickedButtonIndex(0, false);
    kit::UserDefaults::standard()->setBool("parentMode", false);

    openFolderByKey(3);
    edit();
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    // One tile from each side is followed: a document inside folder 3 and the folder's own tile in
    // the bar.
    const auto tile = paneDocument(1);
    const auto bar = barTile(3);
    host->advance(1.0 / 15);
    // wobbling() gives the tile's present pose, with 0 for a tile at rest. Two readings one step
    // apart have to differ, which shows that the wobble moves and is not just switched on.
    const auto firstPose = tile->wobbling();
    host->advance(1.0 / 15);
    EXPECT_NE(tile->wobbling(), firstPose) << "a step every 1/15 s";
    EXPECT_NE(bar->wobbling(), 0);
    host->advance(1); // the tool bar's change of buttons ends
    keepScreen("filemanager-edit-mode.png");

    // The two panes wobble independently: stopping the bar puts its tile back to 0 while the files
    // pane goes on.
    screen->stopWobbling(screen->foldersView());
    EXPECT_FALSE(screen->foldersWobbling());
    EXPECT_TRUE(screen->filesWobbling());
    EXPECT_EQ(bar->wobbling(), 0);

    // Done stops the pane that is still wobbling, sets its tiles back to 0 and returns the bar to
    // its normal buttons with the open folder's title.
    screen->onToolbarDone(screen->toolbar().doneButtonView());
    EXPECT_FALSE(screen->filesWobbling());
    EXPECT_EQ(tile->wobbling(), 0);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_EQ(screen->toolbar().title(), "Kitchen");
}

// Takes one selected document through three answers to the delete sheet: a second press of trash,
// cancel and delete. The action number is 4 while a delete is pending and goes back to 0 when a
// button of the sheet is tapped.
TEST_F(EditModeTest, DeleteSheetConfirmsCancelsAndClosesOnASecondTrash)
{
    openLibrary();
    edit();
    paneDocument(1)->setSelected(true);
    auto& trash = screen->toolbar().trashButtonView();
    screen->onToolbarTrash(trash);
    auto sheet = screen->confirmationSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(screen->actionState(), 4);
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "Delete");
    host->advance(1);
    keepScreen("filemanager-delete-sheet-phone.png");

    // Trash again closes the sheet as the program does: the action stays pending, no new sheet.
    screen->onToolbarTrash(trash);
    host->advance(1);
    EXPECT_FALSE(screen->confirmationSheet());
    // The local pointer keeps the closed sheet alive after the screen has let go of it, so its
    // visibility can still be asked.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(screen->actionState(), 4);

    // The pending 4 from the closed sheet does not block the next press, which opens a fresh
    // sheet.
    screen->onToolbarTrash(trash);
    tapSheetButton(screen->confirmationSheet()->cancelButtonIndex());
    EXPECT_EQ(screen->actionState(), 0);
    EXPECT_TRUE(std::filesystem::exists(local() / "Plan 1.qlf"));

    // Nothing selects document 1 again after the cancel, so this delete relies on the selection
    // having survived it.
    screen->onToolbarTrash(trash);
    tapSheetButton(screen->confirmationSheet()->destructiveButtonIndex());
    EXPECT_EQ(screen->actionState(), 0);
    EXPECT_FALSE(std::filesystem::exists(local() / "Plan 1.qlf"));
    // The tile goes together with its file, the neighbouring document stays, and a finished delete
    // ends edit mode by itself.
    EXPECT_FALSE(paneDocument(1));
    EXPECT_TRUE(paneDocument(2));
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    EXPECT_FALSE(screen->filesWobbling());
}

// Entering edit mode again takes the open sheet away without any button having been pressed. The
// action number therefore stays at 4, whereas the sheet's cancel button would set it to 0.
TEST_F(EditModeTest, EditWhileASheetShowsClosesItFirst)
{
    openLibrary();
    edit();
    paneDocument(1)->setSelected(true);
    screen->onToolbarTrash(screen->toolbar().trashButtonView());
    ASSERT_TRUE(screen->confirmationSheet());
    edit();
    host->advance(1);
    EXPECT_FALSE(screen->confirmationSheet());
    EXPECT_EQ(screen->actionState(), 4) << "closed by the program";
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
}

TEST_F(EditModeTest, DuplicateFromTheClipboardPopupAsksThenCopies)
{
    openLibrary();
    edit();
    paneDocument(2)->setSelected(true);
    // The pane's items include folder tiles as well as documents, so the test looks at the change
    // of one and not at a fixed total.
    const auto before = screen->filesView().items().size();
    choose(*screen->toolbar().clipboardButtonView(), &FileManagerViewController::onToolbarClipboard, "duplicateButton");
    auto sheet = screen->confirmationSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(screen->actionState(), 7);
    // A duplicate destroys nothing, so the sheet has no destructive button and reports -1. The
    // confirming button is then found at index 0.
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Duplicate");
    tapSheetButton(0);
    EXPECT_EQ(screen->filesView().items().size(), before + 1);
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
}

TEST_F(EditModeTest, TabletSheetsArePopoversAtTheirAnchors)
{
    openLibrary("ipad");
    edit();
    paneDocument(1)->setSelected(true);
    auto& trash = screen->toolbar().trashButtonView();
    screen->onToolbarTrash(trash);
    auto sheet = screen->confirmationSheet();
    ASSERT_TRUE(sheet);
    host->advance(1);
    EXPECT_TRUE(sheet->isPopover());
    // The button's frame is in its superview's coordinates and the sheet's is compared in the
    // window's, so it has to be converted first. The popover's top edge is expected 13 points
    // under the button's bottom edge, give or take 1.
    const auto anchor = trash.superview()->convertRectToView(trash.frame(), screen->view()->window());
    EXPECT_NEAR(sheet->frame().minY(), anchor.maxY() + 13, 1) << anchor.minY() << " " << anchor.height();
    keepScreen("filemanager-delete-sheet-tablet.png");
    // No time is advanced between this and the next action, so the sheet has to be gone at once
    // for a new one to open.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);

    screen->onToolbarDuplicate();
    sheet = screen->confirmationSheet();
    ASSERT_TRUE(sheet);
    // The anchor is 1 point high at y 35, so it ends at 36, and the popover should start at 36 +
    // 13 = 49.
    EXPECT_NEAR(sheet->frame().minY(), 36 + 13, 1) << "under (85, 35, 1, 1)";
}

// Cuts a document and a folder in one place and pastes them in another, checking the clipboard's
// records, the move on disk and the usage events.
TEST_F(EditModeTest, ClipboardCopiesCutsAndPastesCopyingAfterEachPaste)
{
    openLibrary();
    openFolderByKey(3); // "Kitchen": "Drawers" and "Sink"
    edit();
    // Document keys count per folder: key 1 is "Sink" here but "Plan 1" in the root folder.
    paneDocument(1)->setSelected(true);
    paneFolder(5)->setSelected(true);
    // The reference is used again after the folder has changed and edit mode was left and entered,
    // so the tool bar has to keep the same button object throughout.
    auto& clipboardButton = *screen->toolbar().clipboardButtonView();
    choose(clipboardButton, &FileManagerViewController::onToolbarClipboard, "cutButton");
    ASSERT_EQ(screen->clipboard().size(), 2U);
    EXPECT_EQ(screen->clipboardState(), kClipboardCut);
    // The key "folderXmlKey" has two roles. In a record with "file" it names the folder holding
    // the document, in a folder's record the folder itself, whose parent is under
    // "parentFolderXmlKey". So "Sink" gives 1 and 3, and "Drawers" gives 5 and 3.
    for (const auto& record : screen->clipboard()) {
        const bool file = record.find("file") != nullptr;
        EXPECT_EQ(*record.find(file ? "fileXmlKey" : "folderXmlKey")->integer(), file ? 1 : 5);
        EXPECT_EQ(*record.find(file ? "folderXmlKey" : "parentFolderXmlKey")->integer(), 3);
    }

    screen->onToolbarDone(screen->toolbar().doneButtonView());
    openFolderByKey(4); // "Walls"
    edit();
    choose(clipboardButton, &FileManagerViewController::onToolbarClipboard, "pasteButton");
    // Pasting after a cut moves the file: it appears in the new folder and is gone from the old
    // one. From then on the clipboard counts as a copy.
    EXPECT_TRUE(std::filesystem::exists(local() / "Walls/Sink.qlf"));
    EXPECT_FALSE(std::filesystem::exists(local() / "Kitchen/Sink.qlf"));
    EXPECT_EQ(screen->clipboardState(), kClipboardCopy);
    // The label counts documents and folders together, so one of each gives "2 items".
    EXPECT_EQ(events("clipboard"), (std::vector<std::string> { "clipboardCut 2 items", "clipboardPaste 2 items" }));
}

TEST_F(EditModeTest, CopyWithTheOpenFolderSelectedRecordsOnlyBarFolders)
{
    openLibrary();
    openFolderByKey(3);
    edit();
    // The open folder is turned from a parent tile into an ordinary one and selected, so that the
    // selection now lies in the bar.
    screen->folder()->setIsParent(false);
    screen->folder()->setSelected(true);
    // The test never selected this document itself, yet it reads as selected along with its
    // folder. The clipboard must still get one record, for folder 3, and none for the contents.
    ASSERT_TRUE(paneDocument(1)->selected());
    choose(*screen->toolbar().clipboardButtonView(), &FileManagerViewController::onToolbarClipboard, "copyButton");
    ASSERT_EQ(screen->clipboard().size(), 1U);
    EXPECT_EQ(*screen->clipboard()[0].find("folderXmlKey")->integer(), 3);
    EXPECT_EQ(screen->clipboardState(), kClipboardCopy);
}

TEST_F(EditModeTest, ShareEnablesItsItemsByTheSelection)
{
    openLibrary();
    struct Case {
        std::vector<std::int64_t> documents;
        std::vector<std::int64_t> folders;
        bool openIn;
        bool print;
    };
    // Open-in is offered for no selection or a single document, and goes off with a second
    // document or any folder beside it. Printing needs at least one document, and the photo
    // library button follows the same rule.
    const Case cases[] = {
        { {}, {}, true, false },
        { { 1 }, {}, true, true },
        { { 1, 2 }, {}, false, true },
        { { 1 }, { 4 }, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.documents.size() << " documents, " << c.folders.size() << " folders");
        edit();
        for (const auto key : c.documents)
            paneDocument(key)->setSelected(true);
        for (const auto key : c.folders)
            paneFolder(key)->setSelected(true);
        screen->onToolbarShare(screen->toolbar().shareButtonView());
        auto shown = popup();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->tile("openInButton")->enabled(), c.openIn);
        EXPECT_EQ(shown->tile("printButton")->enabled(), c.print);
        EXPECT_EQ(shown->tile("libraryButton")->enabled(), c.print);
        // The totals of the four cases are 0, 1, 2 and 2, so the picture is kept once, for the
        // single document.
        if (c.documents.size() + c.folders.size() == 1)
            keepScreen("filemanager-share-popup.png");
        // popup() returns the first popup it finds, so this one has to be closed before the next
        // round opens another.
        shown->close();
        screen->onToolbarDone(screen->toolbar().doneButtonView());
        host->advance(1);
    }
}

// Calls the popup's dismiss handler with each button code and checks which method of the root
// controller was reached, with which paths, and whether edit mode survives.
TEST_F(EditModeTest, ShareCodesCallTheRootControllerAndLeaveOrKeepEditMode)
{
    struct Case {
        int code;
        const char* record;
        bool editing;
        bool withFolder; // open-in is offered for one document alone
    };
    const Case cases[] = {
        { 3, "shareSaveToPhotoLibrary 2", false, true },
        { 4, "sharePrint 2", true, true },
        { 5, "shareMailPdf 1", false, true },
        { 6, "shareMailImages 1", false, true },
        { 7, "shareMailProject 1", false, true },
        { 13, "openInPdfFromRect 35,32 Plan 1", true, false },
        { 18, "openInImageFromRect 35,32 Plan 1", true, false },
        { 29, "shareSMSImages 1", false, true },
        { 30, "copyToClipboard 1", false, true },
    };
    openLibrary();
    kit::MailComposer::setCanSendMail(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The delegate serves all the rounds, so its log is emptied for the comparison with a
        // single record.
        delegate->shares.clear();
        edit();
        paneDocument(1)->setSelected(true);
        paneFolder(4)->setSelected(c.withFolder);
        // The number is set to 7 in advance to tell a handler that resets it from one that leaves
        // it alone: after codes 5, 7 and 30 it is still 7, after the others 0.
        screen->setActionState(7);
        // This popup is just an argument for the handler and is not opened by the tool bar. The
        // code passed with it stands for the button chosen.
        auto shown = FMPopup::create({ 0, 0 }, true, 1, std::nullopt, {});
        screen->fmPopupDidDismissWithButton(*shown, c.code);
        ASSERT_EQ(delegate->shares, std::vector<std::string> { c.record });
        // Print and the two open-in codes, 4, 13 and 18, stay in edit mode; the other codes in the
        // table go back to the normal bar.
        EXPECT_EQ(screen->toolbar().state() == FMToolbar::kEdit, c.editing);
        EXPECT_EQ(screen->actionState(), c.code == 5 || c.code == 7 || c.code == 30 ? 7 : 0)
            << "mail and pictures leave it";
        std::vector<std::string> paths;
        // A shared item is either a dictionary with the path under "filePath" or the path as a
        // plain string, depending on the method called.
        for (const auto& item : delegate->sharedItems)
            paths.push_back(item.dictionary() ? *item.find("filePath")->string() : *item.string());
        // Documents come last: with both items passed on, the folder "Walls" is first and "Plan 1"
        // second.
        EXPECT_EQ(paths.back(), (local() / "Plan 1.qlf").string());
        if (paths.size() == 2) {
            EXPECT_EQ(paths.front(), (local() / "Walls").string());
        }
        screen->onToolbarDone(screen->toolbar().doneButtonView());
        host->advance(1);
    }
}

TEST_F(EditModeTest, NoMailOrMessageServiceAndDeniedPhotoAccessTellTheUser)
{
    openLibrary();
    // Mail, messages and photo access are all turned off up front, so each code below must end in
    // an alert and not in a call to the root controller.
    kit::MailComposer::setCanSendMail(false);
    kit::MessageComposer::setCanSendAttachments(false);
    kit::PhotoLibrary::shared().setAuthorizationStatus(kit::PhotoAuthorizationStatus::denied);
    struct Case {
        int code;
        const char* message;
    };
    const Case cases[] = { { 5, "_DLG_NO_MAIL_" }, { 29, "Unable to send message from your device" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        edit();
        paneDocument(1)->setSelected(true);
        auto shown = FMPopup::create({ 0, 0 }, true, 1, std::nullopt, {});
        screen->fmPopupDidDismissWithButton(*shown, c.code);
        auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), popup_resources::text(c.message));
        // The alert is closed so that the next round finds its own one. A refused share also
        // leaves edit mode on, so the user can choose something else.
        alert->dismissWithClickedButtonIndex(0, false);
        EXPECT_TRUE(delegate->shares.empty());
        EXPECT_EQ(screen->toolbar().state(), FMToolbar::kEdit);
    }
    auto shown = FMPopup::create({ 0, 0 }, true, 1, std::nullopt, {});
    screen->fmPopupDidDismissWithButton(*shown, 3);
    auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), 1008);
    // Button 1 of the photo alert leads to the system settings, where access can be granted; the
    // save itself is not tried.
    alert->dismissWithClickedButtonIndex(1, false);
    EXPECT_EQ(kit::Application::shared().openedURLs().back(), "app-settings:");
    EXPECT_TRUE(delegate->shares.empty());
}

} // namespace

namespace {

TEST_F(EditModeTest, ProjectOpenInOffersASafelyNamedCopyAndRemovesIt)
{
    openLibrary();
    const auto outbox = std::filesystem::path(kit::outboxFolder());
    edit();
    const auto tile = paneDocument(1);
    // The title is far longer than the file's own name on disk, which stays "Plan 1.qlf". With the
    // 8 characters of ".Quillon" it would come to 258, above the usual limit of 255 for a file
    // name, so the copy needs a shortened one.
    tile->setTitleMainThread(std::string(250, 'x'));
    tile->setSelected(true);
    auto shown = FMPopup::create({ 0, 0 }, true, 1, std::nullopt, {});
    // Code 19 is handled by the screen, which makes the copy and holds the menu itself, unlike the
    // open-in codes 13 and 18 that go to the root controller.
    screen->fmPopupDidDismissWithButton(*shown, 19);
    auto menu = screen->openInMenuShown();
    ASSERT_TRUE(menu);
    // The path is taken now because the menu is dropped once the document is sent, and the copy's
    // removal is checked after that.
    const auto copy = std::filesystem::path(menu->path());
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(copy.extension(), ".Quillon");
    EXPECT_EQ(copy.parent_path(), std::filesystem::path(*ExportFiles::exportFolder()));
    menu->sendToApplication(kit::OpenInMenu::kOutboxApplication);
    host->advance(1);
    EXPECT_FALSE(screen->openInMenuShown());
    EXPECT_FALSE(std::filesystem::exists(copy)) << "the copy goes with the menu";
    // Counts by extension, as the shortened name is not known here. The expected 1 relies on no
    // such file lying in the outbox beforehand.
    int sent = 0;
    for (const auto& entry : std::filesystem::directory_iterator(outbox))
        sent += entry.path().extension() == ".Quillon" ? 1 : 0;
    EXPECT_EQ(sent, 1);

    // A copy that fails is told and offers nothing.
    std::filesystem::remove(local() / "Plan 1.qlf");
    screen->fmPopupDidDismissWithButton(*shown, 19);
    EXPECT_FALSE(screen->openInMenuShown());
    auto alert = test::shownAlert();
    ASSERT_TRUE(alert);
    // The message carries the tile's full title of 250 characters, not the shortened file name.
    EXPECT_EQ(alert->message(), kit::format(popup_resources::text("_DLG_OPERATION_FAILED_"), tile->title()));
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(EditModeTest, TheNewFolderTileJoinsTheBarInEditModeOfASubFolder)
{
    // The setting is in place before the library opens, so the bar is built with it.
    kit::UserDefaults::standard()->setBool("advancedFoldersBar", true);
    openLibrary();
    struct Case {
        std::int64_t folder;
        bool tile;
    };
    // Folder 1 is the top folder and gets no tile; folder 3 lies below it and does.
    const Case cases[] = { { 1, false }, { 3, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        openFolderByKey(c.folder);
        edit();
        host->advance(1);
        const auto tile = screen->newFolderTile();
        EXPECT_EQ(tile != nullptr, c.tile);
        if (tile) {
            EXPECT_EQ(tile->fixedType(), 2);
            // The new-folder tile has to stand last in the bar, after the real folders.
            EXPECT_EQ(screen->foldersView().items().back(), tile);
        }
        screen->onToolbarDone(screen->toolbar().doneButtonView());
        host->advance(1);
        EXPECT_FALSE(screen->newFolderTile());
        // The local pointer still holds the removed tile, so the bar's last item can be compared
        // with it.
        if (tile) {
            EXPECT_NE(screen->foldersView().items().back(), tile);
        }
    }
}

TEST_F(EditModeTest, ATapBesideAPopupShowsTheAddArrowOnlyInAnEmptyPane)
{
    openLibrary();
    struct Case {
        std::int64_t folder;
        bool arrow;
    };
    const Case cases[] = { { 1, false }, { 4, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        openFolderByKey(c.folder);
        // The arrow is hidden first, so if it is visible at the end, the popup's dismissal has
        // brought it up.
        screen->hideTapToAddButton();
        host->advance(1);
        auto shown = FMPopup::create({ 0, 0 }, true, 1, std::nullopt, {});
        screen->fmPopupDidDismissWithButton(*shown, -1);
        host->advance(1);
        // An arrow can be unhidden and still fully transparent, so both conditions are needed to
        // call it visible.
        EXPECT_EQ(!screen->animatedArrow().hidden() && screen->animatedArrow().alpha() > 0, c.arrow);
    }
}

} // namespace

namespace {

TEST_F(EditModeTest, EditModeShareAndDeleteLookRightOnPhoneAndTabletInBothThemes)
{
    struct Case {
        const char* device;
        int theme;
    };
    // Theme 0 is expected to give a light backdrop and theme 3 a dark one, each on a phone and a
    // tablet.
    const Case cases[] = { { "iphone-x", 0 }, { "iphone-x", 3 }, { "ipad", 0 }, { "ipad", 3 } };
    for (const auto& c : cases) {
        const std::string name = std::string(c.device) + "-theme" + std::to_string(c.theme);
        SCOPED_TRACE(name);
        openLibrary(c.device);
        // The screen is already built at this point, so after the theme is changed it has to be
        // told to take on the new colours.
        FMSDCont::shared().setGUITheme(c.theme);
        screen->updateTheme();
        edit();
        paneDocument(1)->setSelected(true);
        paneDocument(2)->setSelected(true);
        host->advance(1);
        // The window's size in points goes along with the picture, so that a point on the screen
        // can be matched to its pixel.
        const auto window = host->window().bounds().size;
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("filemanager-edit-mode-" + name + ".png").c_str());
        // The pane's backdrop beside the first tile follows the theme.
        const auto& pane = screen->filesView();
        // The probe lies 2 points in and 4 down from the pane's corner, beside the first tile. The
        // pane's frame is in its superview's coordinates, hence the conversion from there to the
        // window.
        const auto paneCorner = pane.superview()->convertPointToView(
            { pane.frame().minX() + 2, pane.frame().minY() + 4 }, &host->window());
        EXPECT_EQ(isLight(colorAt(*png, window, paneCorner)), c.theme == 0);

        screen->onToolbarShare(screen->toolbar().shareButtonView());
        host->advance(1);
        auto shown = popup();
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->tile("openInButton")->enabled()) << "two documents";
        png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("filemanager-share-popup-" + name + ".png").c_str());
        shown->close();
        host->advance(1);

        screen->onToolbarTrash(screen->toolbar().trashButtonView());
        host->advance(1);
        auto sheet = screen->confirmationSheet();
        ASSERT_TRUE(sheet);
        png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("filemanager-delete-sheet-" + name + ".png").c_str());
        const auto& confirm = *sheet->buttonAtIndex(sheet->destructiveButtonIndex());
        // Ten points in from the button's left edge at half its height, to read the row's ground
        // and not its title. It must be light in both themes.
        const auto confirmLeft
            = sheet->convertPointToView({ confirm.frame().minX() + 10, confirm.frame().midY() }, &host->window());
        EXPECT_TRUE(isLight(colorAt(*png, window, confirmLeft))) << "the sheet's light row";
        // Cancel ends the round without deleting the two selected documents.
        sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    }
}

} // namespace

namespace {

TEST_F(EditModeTest, DeletingWithTheOpenFolderSelectedGoesThroughTheBar)
{
    openLibrary();
    openFolderByKey(3); // "Kitchen": "Drawers" and "Sink"
    edit();
    const auto kitchen = screen->folder();
    // As with copying, the open folder becomes an ordinary selected tile of the bar, so the delete
    // applies to the folder itself and not to tiles in its pane.
    kitchen->setIsParent(false);
    kitchen->setSelected(true);
    // This is a copy of the list, which keeps the tiles alive after their folder is gone. The last
    // loop uses it to check that none of them was left wobbling.
    const auto paneTiles = screen->filesView().items();
    screen->onToolbarTrash(screen->toolbar().trashButtonView());
    tapSheetButton(screen->confirmationSheet()->destructiveButtonIndex());
    EXPECT_FALSE(std::filesystem::exists(local() / "Kitchen"));
    EXPECT_FALSE(barTile(3));
    EXPECT_FALSE(screen->filesWobbling());
    EXPECT_FALSE(screen->foldersWobbling());
    EXPECT_EQ(screen->toolbar().state(), FMToolbar::kNormal);
    for (const auto& tile : paneTiles)
        EXPECT_EQ(tile->wobbling(), 0);
}

TEST_F(EditModeTest, ADeleteLeavingOneTileAsksForTheAddArrow)
{
    struct Case {
        int documents;
        bool asked;
    };
    // The arrow is wanted when a single tile is left, and not from two on.
    const Case cases[] = { { 1, true }, { 2, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.documents);
        openLibrary("iphone-x", c.documents);
        edit();
        host->advance(1);
        // Every folder goes; the documents stay.
        for (const auto& item : screen->filesView().items())
            item->setSelected(dynamic_cast<FMFolderView*>(item.get()) != nullptr);
        screen->onToolbarTrash(screen->toolbar().trashButtonView());
        auto sheet = screen->confirmationSheet();
        ASSERT_TRUE(sheet);
        // The sheet is answered directly and the animation looked for before any time passes,
        // since it might already have ended after the usual second.
        sheet->dismissWithClickedButtonIndex(sheet->destructiveButtonIndex(), false);
        EXPECT_EQ(screen->animatedArrow().layer().animationForKey("arrowAnimation") != nullptr, c.asked);
        host->advance(2);
        // The folder tiles are gone after two seconds, which leaves the 1 or 2 documents of the
        // case.
        EXPECT_EQ(screen->filesView().items().size(), static_cast<std::size_t>(c.documents));
    }
}

} // namespace
