#include "tests/app/filemanager/screen/ScreenTestSupport.h"

#include "app/cloud/RefreshTokenStore.h"
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

// Page 0 of the pane belongs to the search page, so grid pages start one pane width to the right.
// With 4 rows of 3 columns in a 300 by 400 pane, index 13 falls on grid page 1, row 0, column 1,
// and its centre is (300 * 2 + 100 * 1.5, 100 * 0.5) = (750, 50).
std::optional<kit::Point> TestScreenDelegate::centerForFileAtIndex(
    std::int64_t index, kit::Rect pannel, int, int numRows, int numCols)
{
    const std::int64_t perPage = static_cast<std::int64_t>(numRows) * numCols;
    const double cellWidth = pannel.size.width / numCols;
    const double cellHeight = pannel.size.height / numRows;
    const auto page = index / perPage;
    const auto row = index % perPage / numCols;
    // No remainder by perPage is needed here: perPage is a multiple of numCols, so the column
    // comes out the same.
    const auto column = index % numCols;
    return kit::Point { pannel.size.width * static_cast<double>(page + 1)
            + cellWidth * (static_cast<double>(column) + 0.5),
        cellHeight * (static_cast<double>(row) + 0.5) };
}

std::optional<kit::Image> TestScreenDelegate::getThumbnailImageFromFile(
    const std::string& path, kit::Size size, double, int, bool)
{
    {
        // The lock covers the push alone, so a test can call rendered() while this render is held
        // or its hook is running.
        std::lock_guard lock(mutex);
        renders.push_back(std::filesystem::path(path).filename().string());
    }
    kit::RunLoop::main().wakeUp(); // a test may be waiting for this render to start
    if (onRender)
        onRender();
    const int now = ++running;
    int most = mostAtOnce;
    // Raises the recorded peak without a lock. A failed exchange reloads `most`, so the loop ends
    // as soon as another thread has stored a peak at least as high as `now`.
    while (now > most && !mostAtOnce.compare_exchange_weak(most, now)) { }
    // The wait comes after the render has been counted, so renders held together show up in
    // mostAtOnce. Its result is dropped: running into the deadline lets the render go on just as a
    // release does.
    if (holdRenders)
        static_cast<void>(holdRenders->waitFor(30));
    --running;
    if (!renderColour)
        return std::nullopt;
    kit::BitmapContext bitmap(size, true, 1);
    bitmap.context().setFillColor(*renderColour);
    bitmap.context().fillRect(kit::Rect::make(0, 0, size.width, size.height));
    return bitmap.finishImage();
}

std::vector<std::string> TestScreenDelegate::rendered() const
{
    // The copy is made under the lock, so the caller gets a snapshot that later renders do not
    // change.
    std::lock_guard lock(mutex);
    return renders;
}

void ScreenTest::finishThumbnails()
{
    // A screen the test already let go may still be rendering, and its worker holds it: left
    // running, it would write its catalogue into the next test's time, after its home is gone.
    std::erase_if(openedScreens, [](const auto& opened) { return opened.expired(); });
    // Strong references keep each screen alive while the main loop runs, even if work run there
    // drops the last other owner.
    std::vector<std::shared_ptr<FileManagerViewController>> shown;
    for (const auto& opened : openedScreens)
        if (auto alive = opened.lock())
            shown.push_back(std::move(alive));
    // A screen made by open() is then listed twice, which costs nothing: by the second wait its
    // worker is already idle.
    if (screen)
        shown.push_back(screen); // also one a test made itself
    // A timeout records a fatal failure and leaves this function only; the caller carries on.
    for (const auto& each : shown)
        ASSERT_TRUE(kit::RunLoop::main().runUntil([&] { return each->thumbnailWorkerIdle(); }, 120));
}

void ScreenTest::useDevice(const std::string& profile)
{
    // Order matters: the workers finish while the old host still exists, then the screen goes
    // before the host whose window showed it, and the old host is gone before the new one is
    // built.
    finishThumbnails();
    screen.reset();
    host.reset();
    host = std::make_unique<kit::TestHost>(profile);
    ASSERT_TRUE(kit::createHomeFolders());
    // The shared settings object belongs to the process, so values taken from the previous device
    // must be dropped before anything reads them for the new one.
    FMSDCont::resetProcessValuesForTesting();
    // userData() and writeCatalogue use this stored path, so files for a test are written after
    // useDevice.
    supportFolder = kit::applicationSupportFolder();
    // No promotion server unless a test starts one: a configuration that names no host, which also
    // drops the loopback server an earlier test of this program named and has since stopped.
    ::setenv("QUILLON_PROMOTION_CONFIG", (kit::temporaryFolder() + "/no-promotion-server.plist").c_str(), 1);
}

std::shared_ptr<DocumentLibrary> ScreenTest::homeLibrary()
{
    return DocumentLibrary::openInHome(FMSDCont::shared().retinaDisplay());
}

// The library is opened here, so the catalogue and its files must be in place before the call.
std::shared_ptr<FileManagerViewController> ScreenTest::open()
{
    screen = FileManagerViewController::create(delegate, homeLibrary());
    // Kept weakly, so finishThumbnails can still find a screen that a later open() replaced,
    // without prolonging its life.
    openedScreens.push_back(screen);
    host->show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(host->window(), screen);
    host->advance(1);
    return screen;
}

void ScreenTest::writeCatalogue(const std::string& xml)
{
    std::filesystem::create_directories(supportFolder);
    std::ofstream(supportFolder / "Files.xml") << xml;
}

void ScreenTest::writePicture(const std::filesystem::path& path, kit::Color color)
{
    std::filesystem::create_directories(path.parent_path());
    kit::BitmapContext bitmap(kit::Size { 24, 20 }, true, 1);
    bitmap.context().setFillColor(color);
    bitmap.context().fillRect(kit::Rect::make(0, 0, 24, 20));
    // The bytes are PNG whatever extension the path carries.
    const auto png = bitmap.makeImage().pngData();
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}

void BrowsingTest::openLibrary(const std::string& device, int documents)
{
    useDevice(device);
    kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
    std::string xml = R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
                      R"(<Folder key="3" title="Kitchen"><Folder key="5" title="Drawers"></Folder>)"
                      R"(<File key="1" title="Sink" file="Sink.qlf"></File></Folder>)"
                      R"(<Folder key="4" title="Walls"></Folder><Folder key="6" title="Deck.pages"></Folder>)";
    // Document keys are unique within a folder only: "Sink" in "Kitchen" and "Plan 1" in "Local"
    // both have key 1. Zero documents leaves just the three folders in "Local".
    for (int key = 1; key <= documents; ++key)
        xml += kit::format(R"(<File key="%d" title="Plan %d" file="Plan %d.qlf"></File>)", key, key, key);
    xml += R"(</Folder><Folder key="2" title="Shared" isRoot="YES"><Folder key="7" title="Team">)"
           R"(<Folder key="8" title="Docs" permissions="1"><Folder key="9" title="Old"></Folder></Folder>)"
           R"(</Folder></Folder></XML>)";
    writeCatalogue(xml);
    const auto folder = userData() / "Documents";
    // Creating the deepest folder also makes "Local" and "Kitchen", which the files below are
    // written into.
    std::filesystem::create_directories(folder / "Local/Kitchen/Drawers");
    std::ofstream(folder / "Local/Kitchen/Sink.qlf") << "sink";
    for (int key = 1; key <= documents; ++key)
        std::ofstream(folder / kit::format("Local/Plan %d.qlf", key)) << key;
    storeCloudSignIn();
    open();
}

void BrowsingTest::storeCloudSignIn()
{
    ASSERT_TRUE(RefreshTokenStore::write("stored"));
}

namespace {

// Folders and documents are numbered separately, so the key alone is ambiguous: folder 1 is
// "Local" while document 1 is a plan. Fixed tiles are passed over, and the result is null when
// nothing matches.
std::shared_ptr<ZEBItemView> tileIn(const ItemViews& items, std::int64_t key, bool folder)
{
    for (const auto& item : items)
        if ((std::dynamic_pointer_cast<FMFolderView>(item) != nullptr) == folder && item->xmlKey() == key
            && !item->isFixed())
            return item;
    return nullptr;
}

} // namespace

std::shared_ptr<ZEBItemView> BrowsingTest::paneFolder(std::int64_t key)
{
    return tileIn(screen->filesView().items(), key, true);
}

std::shared_ptr<ZEBItemView> BrowsingTest::paneDocument(std::int64_t key)
{
    return tileIn(screen->filesView().items(), key, false);
}

std::shared_ptr<ZEBItemView> BrowsingTest::barTile(std::int64_t key)
{
    return tileIn(screen->foldersView().items(), key, true);
}

// Looks in the bar before the pane, so a folder shown in both is opened from the bar.
void BrowsingTest::openFolderByKey(std::int64_t key)
{
    if (auto tile = barTile(key))
        screen->itemsViewOpenItem(screen->foldersView(), *tile);
    else if (auto subFolder = paneFolder(key))
        screen->itemsViewOpenItem(screen->filesView(), *subFolder);
    else
        screen->openSearchItem(-1, key);
    host->advance(1);
}

// The scale comes from the picture itself: a 1125 pixel wide shot of a 375 point window gives 3,
// so point (10, 20) is read at byte (60 * 1125 + 30) * 4 = 270120. The point must lie inside the
// window. A picture that cannot be decoded yields four zeros, which isLight rejects.
std::array<int, 4> colorAt(const std::vector<std::uint8_t>& png, kit::Size window, kit::Point point)
{
    auto image = kit::Image::decode(png);
    if (!image)
        return {};
    std::vector<std::uint8_t> rgba;
    image->copyPremultipliedRGBA(rgba);
    const double scale = image->pixelWidth() / window.width;
    const auto at = static_cast<std::size_t>(
        (static_cast<int>(point.y * scale) * image->pixelWidth() + static_cast<int>(point.x * scale)) * 4);
    return { rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3] };
}

// `extraFolders` goes in as it stands and must be well-formed. Only text is built; no document
// files are made.
std::string catalogueWithDocuments(int count, const std::string& extraFolders)
{
    std::ostringstream xml;
    xml << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)" << extraFolders;
    for (int key = 1; key <= count; ++key)
        xml << "<File key=\"" << key << "\" title=\"Plan " << key << "\" file=\"Plan " << key << ".qlf\"></File>";
    xml << R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";
    return xml.str();
}

void expectPaneInItsOrder(FileManagerViewController& screen)
{
    auto& pane = screen.filesView();
    std::vector<std::string> shown;
    for (std::size_t n = 0; n < pane.items().size(); ++n) {
        auto& item = *pane.items()[n];
        shown.push_back(item.title());
        EXPECT_EQ(item.key(), static_cast<std::int64_t>(n)) << item.title();
        EXPECT_EQ(item.center(), screen.itemsViewCenterForKey(pane, item.key())) << item.title();
    }
    // Sorting again by the current order and direction rearranges the pane itself, so the shown
    // titles have to be collected before this call.
    screen.orderBy(screen.getOrderBy(), screen.getOrderDirection());
    std::vector<std::string> sorted;
    for (const auto& item : pane.items())
        sorted.push_back(item->title());
    EXPECT_EQ(shown, sorted);
}

bool isLight(const std::array<int, 4>& color)
{
    // Each channel must be above 200, so (201, 201, 201) passes and (255, 255, 200) does not;
    // alpha is ignored.
    return color[0] > 200 && color[1] > 200 && color[2] > 200;
}

SharingSettings loopbackSettings(std::uint16_t smbPort)
{
    SharingSettings settings;
    settings.smbPort = smbPort;
    // The NetBIOS ports stay 0, letting the system choose, even when the caller fixes the SMB
    // port.
    settings.netbiosNamePort = 0;
    settings.netbiosDatagramPort = 0;
    settings.bindAddress = "127.0.0.1";
    return settings;
}
