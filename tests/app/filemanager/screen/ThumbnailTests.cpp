#include "app/filemanager/screen/FolderThumbnail.h"
#include "app/library/StoreOperations.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"
#include "tests/support/DestructionWitness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Patience.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

namespace {

namespace fs = std::filesystem;

// "Local" (1, a root) holds the folder "Kitchen" (3) with four documents, and the documents 1
// and 2; no document has a thumbnail, every one has its file.
class ThumbnailTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        std::string xml = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                          R"(<Folder key="3" title="Kitchen">)";
        for (int key = 1; key <= 4; ++key)
            xml += kit::format(R"(<File key="%d" title="K%d" file="K%d.qlf"></File>)", key, key, key);
        xml += R"(</Folder><File key="1" title="One" file="One.qlf"></File>)"
               R"(<File key="2" title="Two" file="Two.qlf"></File></Folder></XML>)";
        writeCatalogue(xml);
        const auto documents = userData() / "Documents/Local";
        fs::create_directories(documents / "Kitchen");
        fs::create_directories(userData() / "Thumbnails/Local/Kitchen");
        for (const char* name : { "Kitchen/K1", "Kitchen/K2", "Kitchen/K3", "Kitchen/K4", "One", "Two" })
            std::ofstream(documents / (std::string(name) + ".qlf")) << name;
        delegate->renderColour = kit::Color::rgb255(30, 90, 200);
    }

    // Runs `work` on a background thread while the main thread keeps serving its hops.
    template <typename Work> auto onWorker(Work work)
    {
        decltype(work()) result;
        kit::Completion done;
        kit::globalQueue().dispatch([&] {
            result = work();
            done.signal();
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return done.isSignalled(); }, test::kPatience));
        return result;
    }

    // What the log says of renders and compositions, in order.
    static std::vector<std::string> events(const test::LogCapture& log)
    {
        std::vector<std::string> found;
        for (const auto& line : log.lines()) {
            if (line.find("no file thumbnail") != std::string::npos)
                found.push_back("no file thumbnail");
            else if (const auto at = line.find("Thumbnails: folder "); at != std::string::npos)
                found.push_back(line.substr(at + 12));
        }
        return found;
    }

    // The retina file of an element's thumbnail.
    static std::string thumbnailFile(const CatalogueElement& element)
    {
        const auto name = element.attribute("thumbnail");
        return name.substr(0, name.size() - 4) + "_2x.png";
    }

    const CatalogueElement* file(int key, int folderKey) { return screen->getXMLTree().getFileByKey(key, folderKey); }
};

TEST_F(ThumbnailTest, ASubFolderIsComposedAfterEachOfItsDocumentsGotItsPicture)
{
    test::LogCapture log;
    open();
    finishThumbnails();
    // Loading asked for "Kitchen" (no picture yet), then for the two documents of the root.
    // Kitchen's first composition meets documents without thumbnails and asks for them, first in
    // first out; each rendered document asks for Kitchen again, which is then composed from all
    // four. The root never gets a picture.
    EXPECT_EQ(delegate->rendered(),
        (std::vector<std::string> { "K1.qlf", "K2.qlf", "K3.qlf", "K4.qlf", "One.qlf", "Two.qlf" }));
    EXPECT_EQ(events(log),
        (std::vector<std::string> {
            "no file thumbnail", "folder 3 composed", "folder 3 composed", "folder 3 composed", "folder 3 composed" }));
    EXPECT_EQ(delegate->mostAtOnce, 1);

    // Stored: "_2x" files on this retina profile, named in the catalogue and on disk as written.
    ASSERT_TRUE(fs::exists(userData() / "Files.xml"));
    std::ifstream stored(userData() / "Files.xml");
    const std::string xml((std::istreambuf_iterator<char>(stored)), {});
    for (const auto& [key, folderKey, directory] : { std::tuple { 1, 1, "Local" }, { 4, 3, "Local/Kitchen" } }) {
        SCOPED_TRACE(key);
        const auto* element = file(key, folderKey);
        ASSERT_NE(element, nullptr);
        const auto name = element->attribute("thumbnail");
        ASSERT_FALSE(name.empty());
        EXPECT_NE(xml.find(name), std::string::npos);
        EXPECT_NE(element->intAttribute("curlAngle"), 0);
        const auto path = userData() / "Thumbnails" / directory / thumbnailFile(*element);
        const auto picture = kit::Image::decodeFile(path.string());
        ASSERT_TRUE(picture) << path;
        EXPECT_EQ(picture->pixelWidth(), 240);
        EXPECT_EQ(picture->pixelHeight(), 200);
    }
    const auto* kitchen = screen->getXMLTree().getFolderByKey(3);
    ASSERT_NE(kitchen, nullptr);
    ASSERT_FALSE(kitchen->attribute("thumbnail").empty());
    const auto kitchenPicture = userData() / "Thumbnails/Local" / thumbnailFile(*kitchen);
    EXPECT_TRUE(fs::exists(kitchenPicture));
    EXPECT_TRUE(screen->getXMLTree().getFolderByKey(1)->attribute("thumbnail").empty());
    // The tiles show what was made.
    for (const auto& item : screen->filesView().items()) {
        SCOPED_TRACE(item->title());
        if (auto folder = std::dynamic_pointer_cast<FMFolderView>(item))
            EXPECT_TRUE(folder->subFolderImage());
        else
            EXPECT_NE(item->image(), screen->getEmptyThumbanilImage());
    }
    for (const auto& [picture, name] : { std::pair { kitchenPicture, "folder-thumbnail.png" },
             { userData() / "Thumbnails/Local/Kitchen" / thumbnailFile(*file(1, 3)), "document-thumbnail.png" } })
        if (auto image = kit::Image::decodeFile(picture.string()); image && image->pngData())
            test::keepArtefact(*image->pngData(), name);
}

TEST_F(ThumbnailTest, WaitingRequestsAreServedInOrderAndAnEqualOneIsDropped)
{
    delegate->holdRenders = std::make_shared<kit::Completion>();
    screen = FileManagerViewController::create(delegate, homeLibrary());
    // Kitchen's documents are asked for by the worker itself; the first one is held in its render.
    screen->createThumbnailForFolderWithKey(3, 4, 0, false);
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return delegate->rendered().size() == 1; }, test::kPatience));
    EXPECT_EQ(screen->thumbnailRequests(),
        (std::vector<std::string> { "file2,folder3", "file3,folder3", "file4,folder3", "file-1,folder1" }));
    // Asked from the main thread: it returns at once; document 3 already waits, so this is dropped.
    EXPECT_FALSE(screen->createThumbnailForFileWithKey(3, 3));
    delegate->holdRenders->signal();
    finishThumbnails();
    EXPECT_EQ(delegate->rendered(), (std::vector<std::string> { "K1.qlf", "K2.qlf", "K3.qlf", "K4.qlf" }));
    EXPECT_EQ(delegate->mostAtOnce, 1);
}

TEST_F(ThumbnailTest, AskedFromAWorkerThreadThePassWaitsAndAnswersThePicture)
{
    screen = FileManagerViewController::create(delegate, homeLibrary());
    const auto picture = onWorker([&] { return screen->createThumbnailForFileWithKey(2, 1); });
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 240);
    // The catalogue names the picture on the main thread, once the worker has posted it.
    finishThumbnails();
    EXPECT_FALSE(file(2, 1)->attribute("thumbnail").empty());
}

// The rename panel's previews are drawn and dropped on a worker. A screen let go meanwhile has the
// preview as its last owner, and must still end on the main thread with the file servers it holds.
TEST_F(ThumbnailTest, AScreenLetGoWhileAPreviewRendersIsDestroyedOnTheMainThread)
{
    using Prepare = std::function<FileManagerViewController::ThumbnailRender(FileManagerViewController&)>;
    struct Case {
        const char* name;
        Prepare prepare;
    };
    const Case cases[] = {
        { "document",
            [](FileManagerViewController& shown) {
                return shown.createThumbnailFromFile(*shown.getFileWithKey(1, 1), 1, 2, true);
            } },
        { "folder",
            [](FileManagerViewController& shown) {
                return shown.createThumbnailForFolder_(*shown.getFolderWithKey(3), 2, true);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<std::thread::id> destroyedOn;
        auto destroyed = destroyedOn.get_future();
        // The screen holds the library last, so the library's end is the screen's.
        auto library = homeLibrary();
        library->setNoteReader([witness = std::make_shared<test::DestructionWitness>(destroyedOn)](
                                   const std::string&) { return std::optional<std::string>(); });
        screen = FileManagerViewController::create(delegate, std::move(library));
        auto render = c.prepare(*screen);
        screen.reset();
        kit::Completion drawn;
        kit::globalQueue().dispatch([&drawn, render = std::move(render)]() mutable {
            static_cast<void>(render());
            render = nullptr; // the screen's last reference, dropped on the worker
            drawn.signal();
        });
        ASSERT_TRUE(drawn.waitFor(60));
        ASSERT_TRUE(kit::RunLoop::main().runUntil(
            [&] { return destroyed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
        EXPECT_EQ(destroyed.get(), std::this_thread::get_id());
    }
}

TEST_F(ThumbnailTest, APassAskedForWhileTheProcessExitsEndsWithoutAPicture)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The shared pool runs its waiting work when it is joined at exit; by then the main
            // loop has ended, and the pass's questions to the main thread are never answered.
            static std::atomic<bool> exiting = false;
            screen = FileManagerViewController::create(delegate, homeLibrary());
            kit::globalQueue().dispatch([screen = screen] {
                exiting.wait(false);
                std::_Exit(screen->createThumbnailForFileWithKey(2, 1) ? 3 : 0);
            });
            std::atexit([] {
                exiting = true;
                exiting.notify_all();
            });
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ThumbnailTest, NothingIsRenderedInTheBackgroundOrWhileTheEditorIsOpen)
{
    host->launch(std::make_shared<kit::ApplicationDelegate>());
    screen = FileManagerViewController::create(delegate, homeLibrary());
    delegate->editorOpen = true;
    EXPECT_FALSE(onWorker([&] { return screen->createThumbnailForFileWithKey(1, 1); }));
    kit::Application::shared().enterBackground();
    delegate->editorOpen = false;
    EXPECT_FALSE(onWorker([&] { return screen->createThumbnailForFileWithKey(1, 1); }));
    EXPECT_TRUE(delegate->rendered().empty());
    EXPECT_TRUE(file(1, 1)->attribute("thumbnail").empty());
    // Once the editor is gone and the application back, the hand-back's request renders it.
    kit::Application::shared().enterForeground();
    EXPECT_TRUE(onWorker([&] { return screen->createThumbnailForFileWithKey(1, 1); }));
    EXPECT_EQ(delegate->rendered(), std::vector<std::string> { "One.qlf" });
}

TEST_F(ThumbnailTest, ARequestForADeletedDocumentOrFolderWritesNothing)
{
    screen = FileManagerViewController::create(delegate, homeLibrary());
    const auto one = screen->getFileWithKey(1, 1);
    const auto kitchen = screen->getFolderWithKey(3);
    ASSERT_TRUE(one && kitchen);
    ASSERT_TRUE(screen->getXMLTree().removeFileWithKey(1, 1));
    ASSERT_TRUE(screen->getXMLTree().removeFolderWithKey(3));
    fs::remove_all(userData() / "Thumbnails");
    EXPECT_FALSE(onWorker([&] { return screen->createThumbnailForFile(*one, 1); }));
    EXPECT_FALSE(onWorker([&] { return screen->createThumbnailForFolder(*kitchen, 1, false, true); }));
    EXPECT_TRUE(delegate->rendered().empty());
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Local/Kitchen"));
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Local"));
}

TEST_F(ThumbnailTest, AFolderTileInViewShowsWhatAFreshLoadShowsOnceADocumentWasCutOutOfIt)
{
    open();
    finishThumbnails();
    const auto kitchen = [&] { return screen->getLoadedFolderWithKey(3)->subFolderImage(); };
    const auto before = kitchen();
    ASSERT_TRUE(before);
    screen->clipboard() = { StoreOperations::fileRecord(1, 3) };
    screen->setClipboardState(kClipboardCut);

    screen->pasteFromClipboardToFolder(1);
    finishThumbnails();
    const auto shown = kitchen();
    screen->loadFiles(1);
    finishThumbnails();
    const auto fresh = kitchen();

    ASSERT_TRUE(shown && fresh);
    ASSERT_EQ(shown->pixelWidth(), fresh->pixelWidth());
    ASSERT_EQ(shown->pixelHeight(), fresh->pixelHeight());
    // Three documents left where four were: the picture read from disk differs from the first.
    EXPECT_GT(test::meanDifference(*before, *fresh), 1.0);
    EXPECT_LT(test::meanDifference(*shown, *fresh), 0.5);
}

TEST_F(ThumbnailTest, AFolderPictureComposedAgainUnderItsNameIsNamedOnItsTileAgain)
{
    open();
    finishThumbnails();
    const auto stored = screen->getXMLTree().getFolderByKey(3)->attribute("thumbnail");
    ASSERT_FALSE(stored.empty());
    screen->clipboard() = { StoreOperations::fileRecord(1, 3) };
    screen->setClipboardState(kClipboardCut);

    screen->pasteFromClipboardToFolder(1);
    finishThumbnails();

    // The catalogue kept the name and the picture went back under it. Without the name on its tile
    // a reorder in the folder would leave the stale picture stored, and a drag move the folder
    // without it.
    EXPECT_EQ(screen->getXMLTree().getFolderByKey(3)->attribute("thumbnail"), stored);
    EXPECT_EQ(screen->getLoadedFolderWithKey(3)->thumbnailPath(), stored);
}

TEST_F(ThumbnailTest, TheDressedThumbnailIsCurledOffTheMainThreadWithoutWaitingForIt)
{
    screen = FileManagerViewController::create(delegate, homeLibrary());
    const auto page = kit::Image::fromPixels(240, 200, std::vector<std::uint8_t>(240 * 200 * 4, 0xff));
    // The main thread is held from before a worker starts dressing the page: the dressing asks it nothing.
    std::optional<bool> dressedWhileHeld;
    std::future<std::optional<kit::Image>> dressing;
    kit::dispatchMain([&] {
        dressing = std::async(std::launch::async, [&] {
            return screen->postProcessThumbnailFromImages(page, std::nullopt, 1, 20, { 240, 200 }, 1);
        });
        dressedWhileHeld = dressing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return dressedWhileHeld.has_value(); }, test::kPatience));
    // A dressing that waited for the main thread goes on now, so the worker is never left hanging.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return dressing.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    EXPECT_TRUE(*dressedWhileHeld);
    const auto dressed = dressing.get();
    ASSERT_TRUE(dressed);
    EXPECT_EQ(dressed->pixelWidth(), 240);
    EXPECT_EQ(dressed->pixelHeight(), 200);
    if (const auto png = dressed->pngData())
        test::keepArtefact(*png, "dressed-thumbnail.png");
}

// "Local" (1) holds "Shelf" (5): the sub-folder "Drawers" (6, with its own picture), then five
// documents with thumbnails in five colours; then the package "Deck.pages" (7), without a picture.
class CompositionTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        std::string xml
            = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES"><Folder key="5" title="Shelf">)"
              R"(<Folder key="6" title="Drawers" thumbnail="drawers.png"></Folder>)";
        for (int key = 1; key <= 5; ++key)
            xml += kit::format(
                R"(<File key="%d" title="S%d" file="S%d.qlf" thumbnail="s%d.png"></File>)", key, key, key, key);
        writeCatalogue(xml + R"(</Folder><Folder key="7" title="Deck.pages"></Folder></Folder></XML>)");
        writePicture(userData() / "Thumbnails/Local/Shelf/drawers_2x.png", kit::Color::rgb255(250, 200, 0));
        for (int key = 1; key <= 5; ++key)
            writePicture(userData() / kit::format("Thumbnails/Local/Shelf/s%d_2x.png", key), colours[key - 1]);
        screen = FileManagerViewController::create(delegate, homeLibrary());
    }

    std::optional<kit::Image> compose(int key, double scale)
    {
        const auto folder = screen->getFolderWithKey(key);
        if (!folder)
            return std::nullopt;
        // Prepared on the main thread, drawn on a worker.
        const auto render = screen->createThumbnailForFolder_(*folder, scale, false);
        std::optional<kit::Image> picture;
        kit::Completion done;
        kit::globalQueue().dispatch([&] {
            picture = render();
            done.signal();
        });
        EXPECT_TRUE(kit::RunLoop::main().runUntil([&] { return done.isSignalled(); }, test::kPatience));
        return picture;
    }

    const kit::Color colours[5] = { kit::Color::rgb255(200, 0, 0), kit::Color::rgb255(0, 200, 0),
        kit::Color::rgb255(0, 0, 200), kit::Color::rgb255(200, 0, 200), kit::Color::rgb255(0, 200, 200) };
};

bool near(test::Pixel pixel, int red, int green, int blue)
{
    return std::abs(pixel.red - red) < 30 && std::abs(pixel.green - green) < 30 && std::abs(pixel.blue - blue) < 30
        && pixel.alpha == 255;
}

TEST_F(CompositionTest, TheFirstFourChildrenInCatalogueOrderWithTheSubFoldersOwnPictureOnTop)
{
    const auto picture = compose(5, 1);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixelWidth(), 240);
    const FolderThumbnailLayout layout(2);
    struct Probe {
        int child;
        int red, green, blue;
    };
    // Drawers' own picture over its frame, then the documents S1 to S3; S4 and S5 are left out.
    const Probe probes[] = { { 0, 250, 200, 0 }, { 1, 200, 0, 0 }, { 2, 0, 200, 0 }, { 3, 0, 0, 200 } };
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.child);
        const auto frame = layout.pictureFrame(probe.child);
        const auto pixel = test::pixelAt(
            *picture, int(frame.origin.x + frame.size.width / 2), int(frame.origin.y + frame.size.height / 2));
        EXPECT_TRUE(near(pixel, probe.red, probe.green, probe.blue))
            << pixel.red << "," << pixel.green << "," << pixel.blue;
    }
    // Stored at scale 1, and named in the catalogue once the render's result is taken in.
    const auto named = [&] { return screen->getXMLTree().getFolderByKey(5)->attribute("thumbnail"); };
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !named().empty(); }, test::kPatience));
    const auto name = named();
    EXPECT_TRUE(fs::exists(userData() / "Thumbnails/Local" / (name.substr(0, name.size() - 4) + "_2x.png")));
    if (const auto png = picture->pngData())
        test::keepArtefact(*png, "folder-thumbnail-with-subfolder.png");
}

TEST_F(CompositionTest, LargerPreviewsAreNotStoredAndRootsGetNoPicture)
{
    const auto preview = compose(5, 2);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->pixelWidth(), 480);
    EXPECT_TRUE(screen->getXMLTree().getFolderByKey(5)->attribute("thumbnail").empty());
    EXPECT_FALSE(fs::exists(userData() / "Thumbnails/Local/Shelf.png"));
    EXPECT_FALSE(compose(1, 1));
    EXPECT_TRUE(screen->getXMLTree().getFolderByKey(1)->attribute("thumbnail").empty());
}

TEST_F(CompositionTest, AFolderPassFinishesWhileTheMainThreadIsHeldAndIsTakenInAfter)
{
    delegate->renderColour = kit::Color::rgb255(30, 90, 200);
    delegate->holdRenders = std::make_shared<kit::Completion>();
    const auto named = [&] { return screen->getXMLTree().getFolderByKey(7)->attribute("thumbnail"); };
    // A caller on another thread asks for the package's picture; its request reaches the main
    // thread, whose pass is then held in its render.
    std::promise<std::optional<kit::Image>> answered;
    auto answer = answered.get_future();
    std::jthread caller([&] { answered.set_value(screen->createThumbnailForFolderWithKey(7, 0, 0, true)); });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return !delegate->rendered().empty(); }, test::kPatience));
    // The main thread is held in a block of its own, which lets the render go on: the pass draws,
    // stores and answers its picture without the main thread, which takes it in only afterwards.
    std::optional<bool> finishedWhileHeld;
    std::string nameWhileHeld;
    kit::dispatchMain([&] {
        delegate->holdRenders->signal();
        finishedWhileHeld = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        nameWhileHeld = named();
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return finishedWhileHeld.has_value(); }, test::kPatience));
    EXPECT_TRUE(*finishedWhileHeld);
    EXPECT_TRUE(nameWhileHeld.empty());
    // A pass that waited for the main thread goes on now, so the caller is never left hanging.
    ASSERT_TRUE(kit::RunLoop::main().runUntil(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, test::kPatience));
    EXPECT_TRUE(answer.get());
    finishThumbnails();
    const auto name = named();
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(fs::exists(userData() / "Thumbnails/Local" / (name.substr(0, name.size() - 4) + "_2x.png")));
}

TEST_F(CompositionTest, AFolderPassStartsAndRendersWhileTheMainThreadIsHeld)
{
    delegate->renderColour = kit::Color::rgb255(30, 90, 200);
    auto rendering = std::make_shared<std::promise<void>>();
    auto rendered = rendering->get_future();
    delegate->onRender = [rendering, seen = std::make_shared<std::atomic<bool>>(false)] {
        if (!seen->exchange(true))
            rendering->set_value();
    };
    // The main thread is held from the moment it asks for the package's picture.
    std::optional<bool> renderedWhileHeld;
    kit::dispatchMain([&] {
        screen->createThumbnailForFolderWithKey(7, 0, 0, true);
        renderedWhileHeld = rendered.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return renderedWhileHeld.has_value(); }, test::kPatience));
    EXPECT_TRUE(*renderedWhileHeld);
    finishThumbnails();
    EXPECT_FALSE(screen->getXMLTree().getFolderByKey(7)->attribute("thumbnail").empty());
}

TEST(FolderThumbnailLayout, ChildFramesInWholeUnits)
{
    struct Case {
        double unit;
        kit::Size canvas;
        std::array<int, 6> lengths; // M, u, c, d, e, g
        kit::Rect first;
        kit::Rect fourth;
        kit::Rect firstLabel;
    };
    const Case cases[] = {
        { 2, { 240, 200 }, { 26, 4, 120, 85, 112, 69 }, kit::Rect::make(18, 26, 84, 69),
            kit::Rect::make(138, 111, 84, 69), kit::Rect::make(18, 97, 84, 10) },
        { 1, { 120, 100 }, { 13, 2, 60, 42, 56, 34 }, kit::Rect::make(9, 13, 42, 34), kit::Rect::make(69, 55, 42, 34),
            kit::Rect::make(9, 48, 42, 5) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const FolderThumbnailLayout layout(c.unit);
        EXPECT_EQ(layout.canvas, c.canvas);
        EXPECT_EQ((std::array { layout.band, layout.gap, layout.cellWidth, layout.cellHeight, layout.pictureWidth,
                      layout.pictureHeight }),
            c.lengths);
        EXPECT_EQ(layout.pictureFrame(0), c.first);
        EXPECT_EQ(layout.pictureFrame(3), c.fourth);
        EXPECT_EQ(layout.labelFrame(0), c.firstLabel);
    }
}

} // namespace
