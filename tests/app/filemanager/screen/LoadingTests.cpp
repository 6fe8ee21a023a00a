#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"
#include "tests/support/Patience.h"

#include <chrono>
#include <thread>

namespace {

namespace fs = std::filesystem;

// "Local" (1) holds the folder "Kitchen" (3, with a picture) and "Walls" (4, without), then the
// documents 1 to 9, every one with a thumbnail but document 2 (file missing) and 9 (no name).
const char* kLoadingCatalogue
    = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
      R"(<Folder key="3" title="Kitchen" thumbnail="kitchen.png"><File key="1" title="Sink" file="Sink.qlf"></File></Folder>)"
      R"(<Folder key="4" title="Walls"></Folder>)"
      R"(<File key="1" title="One" file="One.qlf" thumbnail="t1.png" modified="2024-03-07 09:05"></File>)"
      R"(<File key="2" title="Two" file="Two.qlf" thumbnail="t2.png"></File>)"
      R"(<File key="3" title="Three" file="Three.qlf" thumbnail="t3.png"></File>)"
      R"(<File key="4" title="Four" file="Four.qlf" thumbnail="t4.png"></File>)"
      R"(<File key="5" title="Five" file="Five.qlf" thumbnail="t5.png"></File>)"
      R"(<File key="6" title="Six" file="Six.qlf" thumbnail="t6.png"></File>)"
      R"(<File key="7" title="Seven" file="Seven.qlf" thumbnail="t7.png"></File>)"
      R"(<File key="8" title="Eight" file="Eight.qlf" thumbnail="t8.png"></File>)"
      R"(<File key="9" title="Nine" file="Nine.qlf"></File>)"
      R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";

class LoadingTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(kLoadingCatalogue);
        for (const char* name : { "t1", "t3", "t4", "t5", "t6", "t7", "t8" })
            writePicture(userData() / "Thumbnails/Local" / (std::string(name) + "_2x.png"));
        writePicture(userData() / "Thumbnails/Local/kitchen_2x.png", kit::Color::rgb255(40, 160, 60));
    }

    std::shared_ptr<FMFileView> fileTile(int key)
    {
        for (const auto& item : screen->filesView().items())
            if (auto tile = std::dynamic_pointer_cast<FMFileView>(item); tile && tile->xmlKey() == key)
                return tile;
        return nullptr;
    }

    // Runs the background reads and their hops to the main thread.
    void finishBackgroundReads()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(test::kPatience);
        while (screen->pendingThumbnailReads() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
            host->runPostedWork();
        }
        ASSERT_EQ(screen->pendingThumbnailReads(), 0);
    }
};

TEST_F(LoadingTest, TheFirstRootOpensWithItsFoldersAndDocumentsInCatalogueOrder)
{
    open();
    ASSERT_TRUE(screen->folder());
    EXPECT_EQ(screen->folder()->xmlKey(), 1);
    ASSERT_EQ(screen->foldersView().items().size(), 2u);
    EXPECT_TRUE(screen->foldersView().items()[1]->isRoot());
    std::vector<std::string> titles;
    for (const auto& item : screen->filesView().items())
        titles.push_back(item->title());
    EXPECT_EQ(titles,
        (std::vector<std::string> {
            "Kitchen", "Walls", "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine" }));
    // The pane shows page 1; page 0 is the search page.
    EXPECT_DOUBLE_EQ(screen->filesView().contentOffset().x, FMSDCont::shared().screenWidth());
    EXPECT_TRUE(fs::is_directory(userData() / "Documents/Shared"));
    EXPECT_TRUE(fs::is_directory(userData() / "Thumbnails/Shared"));
}

TEST_F(LoadingTest, EarlyThumbnailsAreSetAtOnceLaterOnesArriveFromTheBackground)
{
    open();
    screen->loadFiles(1);
    const auto frame = FMSDCont::shared().getFrameFileImage(false, 1.0);
    // Children 0 to 6 (two folders, documents 1 to 5) are read before the pane is shown.
    EXPECT_NE(fileTile(1)->image(), frame);
    EXPECT_EQ(fileTile(2)->image(), frame);
    EXPECT_NE(fileTile(5)->image(), frame);
    finishBackgroundReads();
    for (int key : { 6, 7, 8 })
        EXPECT_NE(fileTile(key)->image(), frame) << key;
    // The thumbnail worker then takes the documents without a picture; with nothing rendered they
    // keep the placeholder.
    finishThumbnails();
    for (int key : { 2, 9 })
        EXPECT_EQ(fileTile(key)->image(), screen->getEmptyThumbanilImage()) << key;
}

TEST_F(LoadingTest, MissingPicturesAreAskedForOncePerLoadAndTheCatalogueWrittenOnce)
{
    open();
    finishBackgroundReads();
    finishThumbnails();
    // The file of document 2 and the name of document 9 are missing; "Walls" is empty. Each
    // missing picture was rendered once.
    EXPECT_EQ(delegate->rendered(), (std::vector<std::string> { "Two.qlf", "Nine.qlf" }));
    EXPECT_TRUE(fs::exists(userData() / "Files.xml"));
    const auto kitchen = std::dynamic_pointer_cast<FMFolderView>(screen->filesView().items()[0]);
    ASSERT_TRUE(kitchen);
    EXPECT_TRUE(kitchen->subFolderImage());
}

TEST_F(LoadingTest, UnknownKeyLeavesThePaneEmptyAndKeyZeroListsTheRoots)
{
    open();
    screen->loadFiles(77);
    EXPECT_TRUE(screen->filesView().items().empty());
    screen->loadFiles(0);
    ASSERT_EQ(screen->filesView().items().size(), 2u);
    EXPECT_EQ(screen->filesView().items()[0]->title(), "Local");
    EXPECT_EQ(screen->filesView().items()[1]->title(), "Shared");
}

TEST_F(LoadingTest, AFolderSwitchedDuringBackgroundReadsShowsNoForeignThumbnail)
{
    open();
    finishBackgroundReads();
    screen->loadFiles(1);
    const auto eighth = fileTile(6);
    const auto before = eighth->image();
    screen->loadFiles(3); // "Kitchen" before the reads of "Local" came back
    finishBackgroundReads();
    EXPECT_EQ(eighth->image(), before);
    EXPECT_EQ(screen->filesView().items().size(), 1u);
}

TEST_F(LoadingTest, LookupsPreferTilesOnScreenAndAnswerWorkersOnTheMainThread)
{
    open();
    struct Case {
        const char* name;
        int folderKey;
        int fileKey;
        bool folderFound;
        bool loadedFolder;
        bool fileFound;
        bool loadedFile;
    };
    const Case cases[] = {
        { "open folder and its document", 1, 3, true, true, true, true },
        { "bar tile", 2, 0, true, true, false, false },
        { "pane folder", 4, 0, true, true, false, false },
        { "detached folder and a document of another folder", 3, 1, true, true, true, false },
        { "none", 99, 5, false, false, false, false },
        { "key 0", 0, 0, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(screen->getFolderWithKey(c.folderKey).has_value(), c.folderFound);
        EXPECT_EQ(screen->getLoadedFolderWithKey(c.folderKey) != nullptr, c.loadedFolder);
        if (c.fileKey == 0)
            continue;
        EXPECT_EQ(screen->getFileWithKey(c.fileKey, c.folderKey).has_value(), c.fileFound);
        EXPECT_EQ(screen->getLoadedFileWithKey(c.fileKey, c.folderKey) != nullptr, c.loadedFile);
        // A worker gets no view; it posts its questions to the main thread, where the library
        // lives, and has the same records posted back.
        std::optional<FileItem> fromWorker;
        std::optional<FolderItem> folderFromWorker;
        bool loadedFromWorker = true;
        kit::Completion answered;
        kit::globalQueue().dispatch([&] {
            loadedFromWorker = screen->getLoadedFileWithKey(c.fileKey, c.folderKey) != nullptr;
            kit::dispatchMain([&] {
                kit::globalQueue().dispatch([&, file = screen->getFileWithKey(c.fileKey, c.folderKey),
                                                folder = screen->getFolderWithKey(c.folderKey)] {
                    fromWorker = file;
                    folderFromWorker = folder;
                    answered.signal();
                });
            });
        });
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return answered.isSignalled(); }, test::kPatience));
        EXPECT_EQ(fromWorker, screen->getFileWithKey(c.fileKey, c.folderKey));
        EXPECT_EQ(folderFromWorker.has_value(), c.folderFound);
        EXPECT_FALSE(loadedFromWorker);
    }
    // The on-screen record wins: a title changed on the tile shows in the lookup.
    fileTile(3)->setTitle("Renamed");
    EXPECT_EQ(screen->getFileWithKey(3, 1)->title, "Renamed");
    EXPECT_TRUE(screen->getThumbanilForFile(1, 1));
    EXPECT_FALSE(screen->getThumbanilForFile(2, 1));
    EXPECT_FALSE(screen->isBackground());
}

// The catalogue replaced by a newer one, step by step on one screen: each step compares with the
// catalogue before it.
TEST_F(LoadingTest, ANewerCatalogueRebuildsOnlyWhatChanged)
{
    open();
    auto& catalogue = screen->documentStore().getXMLTree();
    const auto tiles = [](const ZEBItemsView& view) { return view.items(); };
    const auto titles = [](const ZEBItemsView& view) {
        std::vector<std::string> shown;
        for (const auto& item : view.items())
            if (!item->isFixed())
                shown.push_back(item->title());
        return shown;
    };
    CatalogueFileFields added;
    added.title = "Ten";
    added.file = "Ten.qlf";

    // Nothing changed: nothing is rebuilt.
    auto previous = catalogue.snapshot();
    auto bar = tiles(screen->foldersView());
    auto pane = tiles(screen->filesView());
    screen->updateFolders(*previous);
    EXPECT_EQ(tiles(screen->foldersView()), bar);
    EXPECT_EQ(tiles(screen->filesView()), pane);

    // A document added to the open root: the pane is reloaded, the bar stays.
    previous = catalogue.snapshot();
    ASSERT_GT(catalogue.addFileToFolder(1, added), 0);
    screen->updateFolders(*previous);
    EXPECT_EQ(tiles(screen->foldersView()), bar);
    EXPECT_NE(tiles(screen->filesView()), pane);
    EXPECT_EQ(screen->filesView().items().size(), 12u);
    EXPECT_EQ(screen->filesView().items().back()->title(), "Ten");

    // A new root: the bar takes the roots in catalogue order, the open one stays open, and the
    // pane, whose content did not change, is kept.
    previous = catalogue.snapshot();
    pane = tiles(screen->filesView());
    ASSERT_GT(catalogue.addRoot("Archive"), 0);
    screen->updateFolders(*previous);
    EXPECT_EQ(titles(screen->foldersView()), (std::vector<std::string> { "Local", "Shared", "Archive" }));
    ASSERT_TRUE(screen->folder());
    EXPECT_EQ(screen->folder()->xmlKey(), 1);
    EXPECT_EQ(screen->folder(), screen->foldersView().items().front());
    EXPECT_EQ(tiles(screen->filesView()), pane);
    EXPECT_TRUE(fs::is_directory(userData() / "Documents/Archive"));
    EXPECT_TRUE(fs::is_directory(userData() / "Thumbnails/Archive"));

    // A sub-folder open: only the roots are compared, so a change inside it rebuilds nothing.
    const auto kitchen = screen->getLoadedFolderWithKey(3);
    ASSERT_TRUE(kitchen);
    screen->itemsViewOpenItem(screen->filesView(), *kitchen);
    host->advance(1);
    ASSERT_EQ(screen->folder()->xmlKey(), 3);
    previous = catalogue.snapshot();
    bar = tiles(screen->foldersView());
    pane = tiles(screen->filesView());
    ASSERT_GT(catalogue.addFileToFolder(3, added), 0);
    screen->updateFolders(*previous);
    EXPECT_EQ(tiles(screen->foldersView()), bar);
    EXPECT_EQ(tiles(screen->filesView()), pane);

    // Roots changed while the open folder is none of them: the first root opens.
    previous = catalogue.snapshot();
    ASSERT_TRUE(catalogue.removeFolderWithKey(1));
    screen->updateFolders(*previous);
    EXPECT_EQ(titles(screen->foldersView()), (std::vector<std::string> { "Shared", "Archive" }));
    ASSERT_TRUE(screen->folder());
    EXPECT_EQ(screen->folder()->xmlKey(), 2);
    EXPECT_EQ(screen->toolbar().title(), "Shared");
    EXPECT_TRUE(screen->filesView().items().empty());
}

TEST_F(LoadingTest, ScreensOfPhoneAndTabletAreKept)
{
    struct Case {
        const char* device;
        int theme;
        const char* artefact;
    };
    for (const Case c : { Case { "iphone-x", 3, "filemanager-phone-theme3.png" },
             Case { "iphone-x", 0, "filemanager-phone-theme0.png" },
             Case { "ipad", 3, "filemanager-tablet-theme3.png" } }) {
        SCOPED_TRACE(c.artefact);
        useDevice(c.device);
        open();
        // A stored 0 means the product theme, so theme 0 is set as the settings screen sets it.
        FMSDCont::shared().setGUITheme(c.theme);
        screen->updateTheme();
        screen->toolbar().setNeedsDisplay();
        finishBackgroundReads();
        host->advance(1);
        auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, c.artefact);
        auto decoded = kit::Image::decode(*png);
        ASSERT_TRUE(decoded);
    }
}

} // namespace

TEST_F(LoadingTest, AChangedChildCountReachesTheLoadedFolderItem)
{
    open();
    std::shared_ptr<FMFolderView> kitchen;
    for (const auto& item : screen->filesView().items())
        if (auto tile = std::dynamic_pointer_cast<FMFolderView>(item); tile && tile->xmlKey() == 3)
            kitchen = tile;
    ASSERT_TRUE(kitchen);
    ASSERT_EQ(kitchen->numSubItems(), 1);
    auto& library = screen->documentLibrary();
    // The tiles follow the library whoever changed it.
    struct Case {
        const char* name;
        ChangeOrigin origin;
    };
    const Case cases[] = {
        { "the user", ChangeOrigin::user },
        { "a computer", ChangeOrigin::network },
        { "the cloud", ChangeOrigin::cloud },
        { "the repair", ChangeOrigin::maintenance },
    };
    std::int64_t count = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.feed().changeAs(c.origin, [&] {
            ASSERT_TRUE(library.catalogue().insertFolderToFolder(3, { .title = std::string("Shelf ") + c.name }, 0));
        });
        EXPECT_EQ(kitchen->numSubItems(), ++count);
    }
}
