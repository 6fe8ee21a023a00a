/*
 * Checks how a folder item picks its picture, badge, title colour, item count and shared button
 * from its flags and from the container it sits in. The fixture starts in the folders bar; tests
 * about subfolders shown among documents call start() again with the files view. Flags are set
 * first, then open(), close() or a layout pass is run, and the visible result is read back.
 * Pictures are compared by their pixels with the named image from the shared image cache.
 */
#include "tests/app/filemanager/browser/BrowserTestSupport.h"
#include "tests/support/Artefacts.h"

#include <algorithm>
#include <ranges>

namespace {

class FolderItem_ : public BrowserTest {
protected:
    void SetUp() override { start("iphone-se", ZEBItemsView::kFoldersBar); }
};

// Fails when either image is absent, so a missing resource cannot pass as a match. Use image()
// directly to check that no picture is shown.
bool showsPicture(const std::optional<kit::Image>& shown, const char* name)
{
    const auto expected = FMSDCont::shared().imageNamedCached(name);
    return shown && expected && std::ranges::equal(shown->pixels(), expected->pixels());
}

} // namespace

TEST_F(FolderItem_, PackageExtensionInAnyCaseGivesItsBadgeForGood)
{
    struct Case {
        const char* title;
        const char* badge;
    };
    // The extension is matched without regard to case, so "Budget.NuMbErS" gets the same badge as
    // "Budget.numbers".
    const Case cases[] = {
        { "Budget.numbers", "fm_iconNumbersOverlay.png" },
        { "Budget.NUMBERS", "fm_iconNumbersOverlay.png" },
        { "Budget.NuMbErS", "fm_iconNumbersOverlay.png" },
        { "Letter.Pages", "fm_iconPagesOverlay.png" },
        { "Talk.key", "fm_iconKeynoteOverlay.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto folder = addFolder(c.title);
        EXPECT_TRUE(folder->isPackage());
        ASSERT_NE(folder->badge(), nullptr);
        EXPECT_TRUE(showsPicture(folder->badge()->image(), c.badge));
        // A package has no folder picture of its own; the badge lies exactly over the empty
        // picture view.
        EXPECT_FALSE(folder->image());
        EXPECT_EQ(folder->badge()->frame(), folder->pictureView().frame());
        // Being a package is settled once: a later title without the extension takes away neither
        // the flag nor the badge.
        folder->setTitle("Plain");
        EXPECT_TRUE(folder->isPackage());
        ASSERT_NE(folder->badge(), nullptr);
        EXPECT_TRUE(showsPicture(folder->badge()->image(), c.badge));
    }
    // An extension alone is not enough; ".txt" leaves an ordinary folder.
    auto plain = addFolder("Budget.txt");
    EXPECT_FALSE(plain->isPackage());
    EXPECT_EQ(plain->badge(), nullptr);
}

TEST_F(FolderItem_, SecondRootIsSetOffByItsSeparator)
{
    auto local = addFolder("Local");
    auto shared = addFolder("Shared");
    local->setIsRoot(true);
    shared->setIsRoot(true);
    shared->setNotEditable(true);
    container->layoutItemsIfNeeded(false);
    // The separator goes with the position among the roots: the one with key 0 has nothing before
    // it to be set off from, the one with key 1 does.
    EXPECT_EQ(local->key(), 0);
    EXPECT_EQ(local->rootSeparator().alpha(), 0);
    EXPECT_EQ(shared->key(), 1);
    EXPECT_EQ(shared->rootSeparator().alpha(), 1);
    // A root also counts as a parent, though setIsParent() is not called here, and like a parent
    // it refuses selection.
    for (const auto& root : { local, shared }) {
        EXPECT_TRUE(root->isParent());
        EXPECT_EQ(root->titleView().alpha(), 0);
        root->setSelected(true);
        EXPECT_FALSE(root->selected());
    }
}

TEST_F(FolderItem_, IconFollowsTheFirstRuleThatApplies)
{
    struct Case {
        const char* name;
        bool cloud;
        const char* password;
        bool parent;
        bool root;
        bool notEditable;
        int dummyType;
        const char* closed;
        const char* opened;
    };
    // Where several flags are set, the rows fix which one wins. "locked parent" has both a
    // password and the parent flag and gets the locked picture, not the gray one. The gray and
    // placeholder pictures exist for the closed state only; once opened, those folders show the
    // ordinary open icon. A root becomes the shared root when it is also not editable.
    const Case cases[] = {
        { "plain", false, "", false, false, false, 0, "fm_folderIconClosed.png", "fm_folderIconOpen.png" },
        { "cloud", true, "", false, false, false, 0, "fm_folderiCloudClosed.png", "fm_folderiCloudOpen.png" },
        { "locked", false, "d41d8c", false, false, false, 0, "fm_folderIconClosedLocked.png",
            "fm_folderIconOpenLocked.png" },
        { "locked cloud", true, "d41d8c", false, false, false, 0, "fm_folderiCloudClosedLocked.png",
            "fm_folderiCloudOpenLocked.png" },
        { "parent", false, "", true, false, false, 0, "fm_folderIconClosedGray.png", "fm_folderIconOpen.png" },
        { "cloud parent", true, "", true, false, false, 0, "fm_folderiCloudClosedGray.png", "fm_folderiCloudOpen.png" },
        { "locked parent: the passcode wins", false, "d41d8c", true, false, false, 0, "fm_folderIconClosedLocked.png",
            "fm_folderIconOpenLocked.png" },
        { "root", false, "", false, true, false, 0, "fm_rootFolderIconClosed.png", "fm_rootFolderIconOpened.png" },
        { "shared root", false, "", false, true, true, 0, "fm_rootSharedFolderIconClosed.png",
            "fm_rootSharedFolderIconOpened.png" },
        { "placeholder", false, "", false, false, false, 1, "fm_folderIconClosedDummy.png", "fm_folderIconOpen.png" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto folder = addFolder("Rooms");
        folder->setIsCloud(c.cloud);
        folder->setPassword(c.password);
        folder->setIsParent(c.parent);
        folder->setIsRoot(c.root);
        folder->setNotEditable(c.notEditable);
        folder->setDummyType(c.dummyType);
        // The flags are all in place before this call, so the closed picture is checked against
        // the complete combination.
        folder->close();
        EXPECT_TRUE(showsPicture(folder->image(), c.closed));
        folder->open();
        EXPECT_TRUE(folder->isOpened());
        EXPECT_TRUE(showsPicture(folder->image(), c.opened));
        EXPECT_EQ(folder->titleView().textColor(), kit::Color::white()); // theme 1, opened
        folder->close();
        EXPECT_EQ(folder->isOpened(), c.dummyType != 0); // a placeholder keeps its state
        // The title goes back to the dark closed colour for a placeholder too, even though it
        // still reports itself as opened.
        EXPECT_EQ(folder->titleView().textColor(), kit::Color::rgb255(65, 65, 65));
    }
}

TEST_F(FolderItem_, CountReadsNumberAndItemsInTheSingularForOne)
{
    auto folder = addFolder("Rooms");
    // Zero takes the plural, so the singular depends on the count being exactly one.
    for (const auto& [count, text] :
        { std::pair { 0, "0 items" }, std::pair { 1, "1 item" }, std::pair { 12, "12 items" } }) {
        SCOPED_TRACE(text);
        folder->setNumSubItems(count);
        EXPECT_EQ(folder->countLabel().text(), text);
        EXPECT_EQ(folder->numSubItems(), count);
    }
    folder->setNumSubItems(1);
    // The picture is kept for a person to look at; the test itself requires only that a screenshot
    // could be made.
    const auto png = host->screenshot(*folder);
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "folder-with-one-item.png");
}

TEST_F(FolderItem_, SharedBadgeShowsOnlyOnGridSubfoldersWhileSignedIn)
{
    start("iphone-se", ZEBItemsView::kFilesView);
    auto sub = addFolder("Rooms");
    sub->setSharedByMe(true);
    EXPECT_EQ(sub->sharedButton().alpha(), 0);
    // Signing in comes between two identical calls, so the sign-in state alone accounts for the
    // badge appearing.
    owner->signedIn = true;
    sub->setSharedByMe(true);
    EXPECT_EQ(sub->sharedButton().alpha(), 1);
    // Empties the log of earlier events, so that the next take() holds just what the tap caused.
    owner->take();
    host->tap(sub->sharedButton());
    EXPECT_EQ(owner->take(), std::vector<std::string> { "share Rooms" });
    // The folder is still shared and the owner still signed in; the change to the list is enough
    // to hide the badge.
    container->setDistplayType(1);
    container->layoutItemsIfNeeded(false);
    EXPECT_EQ(sub->sharedButton().alpha(), 0);
    sub->setSharedByMe(false);
    EXPECT_EQ(sub->sharedButton().alpha(), 0);

    // The same flags on a folders bar tile: being signed in and shared is not enough outside the
    // files view.
    start("iphone-se", ZEBItemsView::kFoldersBar);
    owner->signedIn = true;
    auto tile = addFolder("Rooms");
    tile->setSharedByMe(true);
    EXPECT_EQ(tile->sharedButton().alpha(), 0);
}

TEST_F(FolderItem_, NewFolderTileIsFixedAndTitledNewFolder)
{
    auto tile = FMFolderView::create(container);
    // Fixed type 2 supplies the tile's title and picture, with no call to setTitle() or
    // setImage().
    tile->setFixedType(2);
    container->addFixedItem(tile);
    EXPECT_TRUE(tile->isFixed());
    EXPECT_EQ(tile->fixedType(), 2);
    EXPECT_EQ(tile->titleView().text(), "New folder");
    EXPECT_EQ(tile->titleView().textColor(), kit::Color::rgb255(65, 65, 65));
    EXPECT_TRUE(showsPicture(tile->image(), "fm_newFolderIcon.png"));
    // A fixed tile ignores edit mode, so its wobble state stays at 0.
    tile->wobble();
    EXPECT_EQ(tile->wobbling(), 0);
    // The new theme is checked after close(), which sets the title colour again; the icon is the
    // same under both themes.
    FMSDCont::shared().setGUITheme(3);
    tile->close();
    EXPECT_EQ(tile->titleView().textColor(), kit::Color::rgb255(162, 162, 162));
    EXPECT_TRUE(showsPicture(tile->image(), "fm_newFolderIcon.png"));
}

TEST_F(FolderItem_, SubfolderTileTakesADocumentTilesSize)
{
    start("iphone-se", ZEBItemsView::kFilesView);
    auto sub = addFolder("Rooms");
    // The files view gives a subfolder the size of a document tile, so that both fit one grid.
    EXPECT_EQ(sub->bounds().size, (kit::Size { 129, 146 }));
    EXPECT_EQ(sub->contentsPicture().alpha(), 1);
    EXPECT_EQ(sub->countLabel().alpha(), 1);
    EXPECT_EQ(sub->contentsPicture().frame(), sub->pictureView().frame());
    sub->wobble();
    ASSERT_NE(sub->checkMark(), nullptr);
    // The check mark sits in the lower left corner of the icon, 4 points in from both edges, so it
    // is measured against the icon's frame and not the tile's.
    const kit::Rect icon = sub->pictureView().frame();
    EXPECT_EQ(sub->checkMark()->frame().origin.x, icon.origin.x + 4);
    EXPECT_EQ(sub->checkMark()->frame().maxY(), icon.maxY() - 4);
    sub->stopWobble();
    EXPECT_EQ(sub->checkMark(), nullptr);
}
