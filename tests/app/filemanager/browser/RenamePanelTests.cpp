/*
 * Exercises the panel that renames, creates, locks, shares and sets sync for an item, from opening
 * to the last message on closing. The fixture builds a browser, a small folder catalogue and a
 * recording owner; open() puts a panel on screen, and the tests then type, tap and advance the
 * clock. Results are read from the order of the recorded messages and from the panel's own state.
 * A recurring theme is the keyboard: its end closes the panel unless a sub-panel or the passcode
 * page has taken over.
 */
#include "app/filemanager/browser/FMRenameItemView.h"
#include "app/filemanager/lock/PasswordCreateView.h"
#include "app/library/DocumentFolders.h"
#include "app/library/FMXml.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "kit/ui/MenuController.h"
#include "kit/ui/Pasteboard.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/RectExpectations.h"

#include <string_view>

namespace {

// Stands in for the file manager screen: records every message in order and answers as told. Its
// catalogue has the roots "Local" (1, holding "Walls" 3) and "Shared" (2, holding "Team" 4).
class RecordingPanelOwner final : public FMRenameItemViewDelegate {
public:
    // The catalogue is parsed here, so the keys 1 to 4 are in place before a panel looks up the
    // root of a folder.
    explicit RecordingPanelOwner(const DocumentFolders& folders)
    {
        const std::string_view xml = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                                     R"(<Folder key="3" title="Walls"></Folder></Folder>)"
                                     R"(<Folder key="2" title="Shared" isRoot="YES"><Folder key="4" title="Team">)"
                                     R"(</Folder></Folder></XML>)";
        catalogue = FMXml::initWithData(
            std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()), folders, {});
    }

    // item.title() is still the old name at this point, so a line reads "rename Bath → Bathroom
    // color 5 password none type 0". A missing passcode is written as "none".
    void fmRenameItemViewDidRenameItem(FMRenameItemView&, ZEBItemView& item, const std::string& name, int color,
        const std::optional<std::string>& password, std::int64_t passwordType) override
    {
        calls.push_back(kit::format("rename %@ → %@ color %d password %@ type %d", item.title(), name, color,
            password.value_or("none"), static_cast<int>(passwordType)));
    }
    void fmRenameItemViewCancelRenameItem(FMRenameItemView&, ZEBItemView& item, int type) override
    {
        calls.push_back(kit::format("cancel %@ kind %d", item.title(), type));
    }
    void willCloseFMRenameItemView(FMRenameItemView&, ZEBItemView& item) override
    {
        calls.push_back("willClose " + item.title());
    }
    void didCloseFMRenameItemView(ZEBItemView& item) override { calls.push_back("didClose " + item.title()); }
    // Empty pictures are enough, as the tests compare frames and never pixels.
    ThumbnailRender createThumbnailFromFile(const FileItem&, double, bool) override { return {}; }
    ThumbnailRender createThumbnailForFolder_(const FolderItem&, double, bool) override { return {}; }
    // The panel keeps the returned title and hands it back when the passcode page closes, which is
    // why "passwordWillEnd Rename Folder" appears in the record.
    std::string CreatePasswordWillBegin() override
    {
        calls.push_back("createPasswordWillBegin");
        return "Rename Folder";
    }
    std::string ClearPasswordWillBegin() override
    {
        calls.push_back("clearPasswordWillBegin");
        return "Rename Folder";
    }
    void CreatePasswordWillEnd(const std::string& title) override { calls.push_back("passwordWillEnd " + title); }
    FMXml& getXMLTree() override { return *catalogue; }
    bool isLoggedInToKoofr() override { return signedIn; }
    // The answer matters: with false the panel does not count itself as covered, and losing the
    // keyboard then closes it.
    bool openKoofrShareViewForItem(ZEBItemView& item) override
    {
        calls.push_back("share " + item.title());
        return opensPanels;
    }
    bool openKoofrLinksViewForItem(ZEBItemView& item) override
    {
        calls.push_back("links " + item.title());
        return opensPanels;
    }
    void synchFolder(FMFolderView& folder, bool synch) override
    {
        calls.push_back(kit::format("synch %@ %@", folder.title(), synch ? "YES" : "NO"));
    }

    // Hands over the record and leaves it empty, so each expectation lists just what happened
    // since the previous call.
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    // Set this before open(), because the tests check right after opening which buttons the panel
    // has.
    bool signedIn = false;
    bool opensPanels = true;
    std::unique_ptr<FMXml> catalogue;
};

class RenamePanel : public BrowserTest {
protected:
    void SetUp() override { start("iphone-se"); }

    // Also called within a test to change the device. It makes a new owner, so signedIn and
    // opensPanels are back at their defaults afterwards.
    void start(const std::string& profile, int theme = 1)
    {
        // The old panel is let go before the browser it was shown in is replaced.
        panel = nullptr;
        BrowserTest::start(profile, ZEBItemsView::kFilesView, theme);
        folders = std::make_unique<DocumentFolders>(home.path().string());
        panelOwner = std::make_shared<RecordingPanelOwner>(*folders);
    }

    // The key ties the view to the catalogue: 3 lies under "Local" and 4 under "Shared".
    std::shared_ptr<FMFolderView> folderItem(const std::string& title, int key, int color = 0)
    {
        auto folder = addFolder(title);
        // This is a copy, so the changed key and colour reach the view only through fill().
        FolderItem record = folder->record();
        record.xmlKey = key;
        record.titleBGColor = color;
        folder->fill(record);
        folder->setIsSubfolder(true);
        return folder;
    }
    std::shared_ptr<FMFileView> fileItem(const std::string& title, int color = 0)
    {
        auto file = addFile(title);
        file->setTitleBGColor(color);
        return file;
    }
    // Makes a parent for the panel without adding it to the container. Its key is what places the
    // panel's item in the catalogue.
    std::shared_ptr<FMFolderView> parentFolder(int key)
    {
        auto parent = FMFolderView::create(container);
        FolderItem record;
        record.xmlKey = key;
        record.title = key == 2 ? "Shared" : "Local";
        parent->fill(record);
        return parent;
    }
    // Opens a panel over the root view as the screen does: made, added, then shown.
    void open(const std::shared_ptr<ZEBItemView>& item, int kind, int parentKey = 1, bool shown = true)
    {
        // The panel starts 64 points down and is shorter by the same amount, so it ends at the
        // bottom of the screen.
        const kit::Size screen = FMSDCont::shared().screenSize();
        panel = FMRenameItemView::create(kit::Rect::make(0, 64, screen.width, screen.height - 64), item,
            parentFolder(parentKey), kind, kit::Rect::make(10, 10, 60, 50), panelOwner);
        root->addSubview(panel);
        panel->showThumbnail();
        // Passing false for shown leaves the panel in its opening phase, in which closing and
        // cancelling have no effect.
        panel->setViewShown(shown);
        host->runPostedWork();
    }
    // Closing is animated, and didClose comes at its end, so a second is allowed to pass before
    // messages are compared.
    void closeAndSettle()
    {
        panel->close();
        host->advance(1);
    }
    std::string fieldText() const { return panel->textField()->text(); }

    // Members are destroyed in reverse order: first the panel, then its owner, and last the
    // folders the owner's catalogue was built with.
    std::unique_ptr<DocumentFolders> folders;
    std::shared_ptr<RecordingPanelOwner> panelOwner;
    std::shared_ptr<FMRenameItemView> panel;
};

} // namespace

// Typing and pasting take different routes into the field, so both are tried with each character.
TEST_F(RenamePanel, RefusesTheNineCharactersTypedOrPasted)
{
    open(fileItem("Kitchen"), FMRenameItemView::kRename);
    ASSERT_TRUE(panel->textField()->isEditing());
    for (const char refused : FMRenameItemView::kRefusedCharacters) {
        const std::string character(1, refused);
        SCOPED_TRACE(character);
        host->type(character);
        EXPECT_EQ(fieldText(), "Kitchen");
        // One refused character rejects the whole paste; the field does not take over the
        // remaining text.
        kit::Pasteboard::general().setString("new " + character + " name");
        panel->textField()->paste();
        EXPECT_EQ(fieldText(), "Kitchen");
    }
    // Harmless text still has to get in by both routes, or a field that refused everything would
    // pass the loop above.
    host->type(" 2");
    kit::Pasteboard::general().setString("-a");
    panel->textField()->paste();
    EXPECT_EQ(fieldText(), "Kitchen 2-a");
}

// A rename puts the caret after the four letters of "Plan", while a new folder has all ten
// characters of its name selected, so typing replaces it.
TEST_F(RenamePanel, CreatePanelSelectsTheNameAndKeepsTheEditMenuAwayRenameCaretAtEnd)
{
    open(fileItem("Plan"), FMRenameItemView::kRename);
    EXPECT_EQ(panel->textField()->selectedRange(), (kit::TextRange { 4, 0 }));
    panel->close();
    host->advance(1);

    open(folderItem("New Folder", 3), FMRenameItemView::kCreate);
    EXPECT_EQ(panel->textField()->selectedRange(), (kit::TextRange { 0, 10 }));
    auto& menu = kit::MenuController::shared();
    // The count belongs to the shared menu controller and may already be above zero, so only the
    // difference is tested.
    const int before = menu.hideRequestCount();
    kit::NotificationCenter::defaultCenter().post(kit::MenuController::kWillShowMenuNotification);
    EXPECT_EQ(menu.hideRequestCount(), before + 1) << "hidden at once";
    // One request comes at once and one more in each of five short steps, six in all.
    for (int step = 1; step <= 5; ++step) {
        host->advance(0.021);
        EXPECT_EQ(menu.hideRequestCount(), before + 1 + step) << "hidden again by " << step * 0.021 << " s";
    }
    // After the sixth request the panel ignores the notification, so the user can call up the menu
    // again.
    kit::NotificationCenter::defaultCenter().post(kit::MenuController::kWillShowMenuNotification);
    host->advance(1);
    EXPECT_EQ(menu.hideRequestCount(), before + 6) << "the panel stopped listening";
}

// Ending the edit before the panel is fully open must neither drop the keyboard nor close
// anything.
TEST_F(RenamePanel, DoneAndCancelWaitForTheOpeningToEnd)
{
    open(fileItem("Kitchen"), FMRenameItemView::kRename, 1, false);
    panel->close();
    panel->cancel();
    host->advance(1);
    EXPECT_TRUE(panel->textField()->isEditing()) << "the keyboard stays up";
    EXPECT_FALSE(panel->closing());
    EXPECT_TRUE(panelOwner->take().empty());

    // Once the panel is shown a single cancel works. The two early attempts add no messages of
    // their own.
    panel->setViewShown(true);
    panel->cancel();
    host->advance(1);
    EXPECT_EQ(panelOwner->take(),
        (std::vector<std::string> { "willClose Kitchen", "cancel Kitchen kind 0", "didClose Kitchen" }));
    EXPECT_EQ(panel->superview(), nullptr);
}

// Order tells the outcomes apart: a result is reported before willClose, whereas a cancel is
// reported after it.
TEST_F(RenamePanel, UnchangedRenameCancelsWhileACreatePanelAlwaysReports)
{
    // The stored colour is 2, so an untouched panel must compare against that and not against 0.
    open(fileItem("Kitchen", 2), FMRenameItemView::kRename);
    closeAndSettle();
    EXPECT_EQ(panelOwner->take(),
        (std::vector<std::string> { "willClose Kitchen", "cancel Kitchen kind 0", "didClose Kitchen" }));

    // Accepting the suggested name is a valid choice for a new folder, so it is reported although
    // nothing changed.
    open(folderItem("New Folder", 3), FMRenameItemView::kCreate);
    closeAndSettle();
    EXPECT_EQ(panelOwner->take(),
        (std::vector<std::string> { "rename New Folder → New Folder color 0 password none type 0",
            "willClose New Folder", "didClose New Folder" }));

    // Here the return key ends the edit in place of close(). The closing messages still say
    // "Bath", as this owner records the new name without applying it.
    open(fileItem("Bath"), FMRenameItemView::kRename);
    host->tap(*panel->colorButton(5));
    host->type("room");
    host->type("\n");
    host->advance(1);
    EXPECT_EQ(panelOwner->take(),
        (std::vector<std::string> {
            "rename Bath → Bathroom color 5 password none type 0", "willClose Bath", "didClose Bath" }));
}

// The frame begins 6 points above and left of its square and measures 42 points, for each of the
// codes 0 to 7.
TEST_F(RenamePanel, SelectionFrameSitsOnTheStoredColour)
{
    for (int code = 0; code <= 7; ++code) {
        SCOPED_TRACE(code);
        open(fileItem("Tag", code), FMRenameItemView::kRename);
        const kit::Rect square = panel->colorButton(code)->frame();
        EXPECT_EQ(panel->selectedButton()->frame(), kit::Rect::make(square.origin.x - 6, square.origin.y - 6, 42, 42));
        EXPECT_EQ(panel->color(), code);
        // The panel is taken away without closing, so the next pass opens on a clear screen.
        panel->removeFromSuperview();
    }
}

// Sharing needs a signed-in user and an existing folder under "Local". Links are also offered for
// documents, but not below "Shared", and a new folder gets neither button.
TEST_F(RenamePanel, ShareAndLinkButtonsFollowSignInRootAndKind)
{
    struct Case {
        const char* name;
        bool signedIn;
        bool folder;
        int itemKey; // a folder's own key: 3 under "Local", 4 under "Shared"
        int parentKey;
        int kind;
        bool share;
        bool link;
    };
    // The root is found from the parent's key: 1 is "Local" itself, while 4 leads up to "Shared"
    // and so removes the link button.
    const Case cases[] = {
        { "signed out, folder", false, true, 3, 1, FMRenameItemView::kRename, false, false },
        { "signed out, document", false, false, 0, 1, FMRenameItemView::kRename, false, false },
        { "signed in, folder", true, true, 3, 1, FMRenameItemView::kRename, true, true },
        { "signed in, document", true, false, 0, 1, FMRenameItemView::kRename, false, true },
        { "signed in, document under Shared", true, false, 0, 4, FMRenameItemView::kRename, false, false },
        // A mount's parent is the "Shared" root itself, which has no root above it.
        { "signed in, mount under Shared", true, true, 4, 2, FMRenameItemView::kRename, false, true },
        { "signed in, new folder", true, true, 3, 1, FMRenameItemView::kCreate, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panelOwner->signedIn = c.signedIn;
        // Both branches are cast to the base type because the conditional operator needs one
        // common type.
        std::shared_ptr<ZEBItemView> item = c.folder ? std::static_pointer_cast<ZEBItemView>(folderItem("F", c.itemKey))
                                                     : std::static_pointer_cast<ZEBItemView>(fileItem("D"));
        open(item, c.kind, c.parentKey);
        EXPECT_EQ(panel->shareButton() != nullptr, c.share);
        EXPECT_EQ(panel->linkButton() != nullptr, c.link);
        panel->removeFromSuperview();
    }

    // The second half follows the keyboard: it leaves for the members panel and returns when that
    // panel reports its end.
    panelOwner->signedIn = true;
    open(folderItem("Walls", 3), FMRenameItemView::kRename);
    panelOwner->take();
    host->tap(*panel->shareButton());
    EXPECT_TRUE(panel->shareView());
    EXPECT_FALSE(panel->textField()->isEditing());
    EXPECT_FALSE(panel->closing()) << "the keyboard left for the members panel";
    panel->shareViewClosed();
    EXPECT_TRUE(panel->textField()->isEditing());
    // With no links panel opened, nothing covers this one, so the loss of the keyboard starts the
    // closing. The clock is not advanced, hence willClose without didClose.
    panelOwner->opensPanels = false;
    host->tap(*panel->linkButton());
    EXPECT_FALSE(panel->linksView());
    EXPECT_TRUE(panel->closing()) << "nothing opened: the keyboard's end closes the panel";
    EXPECT_EQ(panelOwner->take(), (std::vector<std::string> { "share Walls", "links Walls", "willClose Walls" }));
}

// Stopping asks first, starting does not. This kind of panel has no text field, so its closing
// cannot depend on the keyboard.
TEST_F(RenamePanel, SyncOptionsAskBeforeStoppingAndReportTheChoice)
{
    auto team = folderItem("Team", 4);
    open(team, FMRenameItemView::kSyncOptions);
    EXPECT_EQ(panel->textField(), nullptr);
    EXPECT_TRUE(panel->folderIsSynching());
    EXPECT_EQ(panel->stopSyncButton()->alpha(), 1);
    EXPECT_EQ(panel->startSyncButton()->alpha(), 0);
    host->tap(*panel->stopSyncButton());
    host->advance(1);
    auto alert = panel->stopSyncAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), FMRenameItemView::kStopSyncAlertTag);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "No");
    // Answering "No" leaves the panel as it was: still open, the stop button visible and the owner
    // not told.
    host->tap(*alert->buttonAtIndex(alert->cancelButtonIndex()));
    host->advance(1);
    EXPECT_FALSE(panel->closing());
    EXPECT_EQ(panel->stopSyncButton()->alpha(), 1);
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(panelOwner->take().empty());

    panel->removeFromSuperview();
    // With permissions 2 the same folder counts as not synching, so the reopened panel offers the
    // start button.
    team->setPermissions(2);
    open(team, FMRenameItemView::kSyncOptions);
    EXPECT_FALSE(panel->folderIsSynching());
    host->advance(1);
    host->tap(*panel->startSyncButton());
    host->advance(1);
    EXPECT_EQ(panelOwner->take(), (std::vector<std::string> { "synch Team YES", "willClose Team", "didClose Team" }));
}

// Cancel works in layers: the first one leaves the passcode page, the second one the panel.
TEST_F(RenamePanel, PasscodePageCancelClosesThePageThenThePanelWithoutAResult)
{
    // The lock button depends on this setting, so it is switched on before the panel opens.
    kit::UserDefaults::standard()->setBool("passwordsAvailable", true);
    open(folderItem("Walls", 3), FMRenameItemView::kRename);
    ASSERT_NE(panel->lockButton(), nullptr);
    host->tap(*panel->lockButton());
    host->advance(1);
    EXPECT_TRUE(panel->setPassword());
    ASSERT_NE(panel->passwordCreateView(), nullptr);
    EXPECT_EQ(panel->passwordCreateView()->mode(), 0);
    // The rename page slides left by one panel width to make room for the passcode page, and is
    // back at 0 after the first cancel.
    EXPECT_EQ(panel->renameScrollPannel().frame().origin.x, -panel->bounds().size.width);
    EXPECT_FALSE(panel->closing()) << "the keyboard left for the passcode page";

    // Stands for the page finishing with a new passcode. The panel stores the text as given and
    // returns to the rename page.
    panel->passwordSetTo(std::string("5f933566e6a228758725650790720349"), 0);
    EXPECT_EQ(panel->passwordKey(), std::string("5f933566e6a228758725650790720349"));
    host->advance(1); // the page slides back
    host->tap(*panel->lockButton());
    EXPECT_EQ(panel->passwordCreateView()->mode(), 1) << "a folder with a passcode clears it";
    panel->cancel();
    host->advance(1);
    EXPECT_FALSE(panel->setPassword());
    EXPECT_EQ(panel->renameScrollPannel().frame().origin.x, 0);
    EXPECT_FALSE(panel->closing());
    panel->cancel();
    host->advance(1);
    // The passcode accepted in between is not passed on: the last lines are a cancel and no
    // rename. Each visit to the page is framed by its own begin and end message.
    EXPECT_EQ(panelOwner->take(),
        (std::vector<std::string> { "createPasswordWillBegin", "passwordWillEnd Rename Folder",
            "clearPasswordWillBegin", "passwordWillEnd Rename Folder", "willClose Walls", "cancel Walls kind 0",
            "didClose Walls" }));
    // The standard defaults outlive this test, so the setting is removed again.
    kit::UserDefaults::standard()->removeObjectForKey("passwordsAvailable");
}

// Stacks picture, name field and colour squares, centred across the screen, for each device and
// orientation.
TEST_F(RenamePanel, LayoutRowsByDevice)
{
    struct Case {
        const char* profile;
        bool landscape;
        bool folder;
        kit::Rect picture;
        kit::Rect field;
        kit::Point firstSquare;
    };
    // Phones fit 120 × 100 into their band; the tablet scales the document 1.5 or 3 times and
    // gives a folder 200 or 224 points of height.
    const Case cases[] = {
        { "iphone-4s", false, false, kit::Rect::make(92, 10, 136, 112), kit::Rect::make(0, 132, 320, 29), { 8, 171 } },
        { "iphone-se", false, false, kit::Rect::make(85, 25, 150, 124), kit::Rect::make(0, 184, 320, 40), { 8, 239 } },
        { "iphone-8", false, false, kit::Rect::make(113, 45, 149, 124), kit::Rect::make(0, 204, 375, 40), { 36, 259 } },
        { "ipad", false, false, kit::Rect::make(204, 100, 360, 300), kit::Rect::make(209, 455, 350, 29), { 211, 495 } },
        { "ipad", true, false, kit::Rect::make(422, 30, 180, 150), kit::Rect::make(337, 210, 350, 29), { 339, 250 } },
        { "ipad", false, true, kit::Rect::make(249.6, 100, 268.8, 224), kit::Rect::make(209, 374, 350, 29),
            { 211, 414 } },
        { "ipad", true, true, kit::Rect::make(392, 22, 240, 200), kit::Rect::make(337, 244, 350, 29), { 339, 284 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + (c.landscape ? " landscape" : "") + (c.folder ? " folder" : ""));
        start(c.profile);
        // The device is turned before the panel is made, and given a second to settle, so the
        // panel is laid out for the final size.
        kit::Device::setOrientation(
            c.landscape ? kit::kDeviceOrientationLandscapeLeft : kit::kDeviceOrientationPortrait);
        host->advance(1);
        std::shared_ptr<ZEBItemView> item = c.folder ? std::static_pointer_cast<ZEBItemView>(folderItem("Walls", 3))
                                                     : std::static_pointer_cast<ZEBItemView>(fileItem("Kitchen"));
        open(item, FMRenameItemView::kRename);
        test::expectRectNear(panel->thumbnailFrame(), c.picture);
        test::expectRectNear(panel->textField()->frame(), c.field);
        EXPECT_EQ(panel->colorButton(0)->frame().origin, c.firstSquare);
        // Seven steps lie between the first and the last square: 7 × 45 = 315 on the tablet and 7
        // × 39 = 273 on phones.
        EXPECT_EQ(panel->colorButton(7)->frame().origin.x - c.firstSquare.x, FMSDCont::shared().iPad() ? 315 : 273);
    }
    // The orientation is set for the whole process, so it is put back for the tests that follow.
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
}
