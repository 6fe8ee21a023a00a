/*
 * Checks what the file manager screen does while it is being created: choosing a theme, copying
 * the sample documents, reading or setting aside the catalogue, and placing its views. Each test
 * prepares the stored settings, files or samples first and then calls open(), because these
 * decisions are made during the start. Results are read from the screen, the user defaults and the
 * disk, and some tests start a second screen to see what the first one left behind.
 */
#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/support/Artefacts.h"

#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using kit::Value;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

// Builds one entry of the sample list the delegate hands out. File and thumbnail name pictures in
// the bundle, and the title supplies the name under which the copy is stored.
Value sample(const char* file, const char* title, const char* thumbnail)
{
    return Value(Value::Dictionary { { "file", file }, { "title", title }, { "thumbnail", thumbnail } });
}

// Titles of the direct children of the root folder "Local", key 1, in catalogue order. Without
// that folder the loop condition is false at once and the list stays empty.
std::vector<std::string> documentTitles(FMXml& catalogue)
{
    std::vector<std::string> titles;
    const auto* local = catalogue.getFolderByKey(1);
    for (std::size_t i = 0; local && i < local->childCount(); ++i)
        titles.push_back(local->child(i).attribute("title"));
    return titles;
}

// A stored 0 is replaced by theme 3, whereas another stored value such as 1 is used as it is.
TEST_F(ScreenTest, StoredThemeZeroStartsInTheProductTheme)
{
    defaults()->setInteger("gui_theme", 0);
    open();
    EXPECT_EQ(FMSDCont::shared().guiTheme(), 3);
    defaults()->setInteger("gui_theme", 1);
    useDevice("iphone-x");
    open();
    EXPECT_EQ(FMSDCont::shared().guiTheme(), 1);
}

// The three samples take three paths: one has its file and picture, one lacks the file and is
// passed over without stopping the rest, and one lacks just the picture, so it is copied and its
// picture rendered. "Window-example.png" is the name on disk, and "Window-example" the title.
TEST_F(ScreenTest, SamplesAreCopiedOnceTitledWithoutExtensionAndAFailingOneIsSkipped)
{
    // Bundle pictures stand in for sample projects: the copy does not look inside the files.
    delegate->samples = { sample("fm_frameFileQL3x.png", "Window-example.png", "fm_frameFileQL.png"),
        sample("no-such-sample.qlf", "Missing-example.qlf", "no-such-thumbnail.png"),
        sample("fm_frameFileQL.png", "Room-example.png", "no-such-thumbnail.png") };
    open();
    EXPECT_TRUE(defaults()->boolForKey("preloadedFilesCopied"));
    auto& catalogue = screen->getXMLTree();
    EXPECT_EQ(documentTitles(catalogue), (std::vector<std::string> { "Window-example", "Room-example" }));
    EXPECT_TRUE(fs::exists(userData() / "Documents/Local/Window-example.png"));
    EXPECT_FALSE(fs::exists(userData() / "Documents/Local/Missing-example.qlf"));
    // The first argument is the folder's key and the second the document's; the first sample
    // copied into "Local" gets key 1.
    const auto* window = catalogue.getFileByKey(1, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->attribute("file"), "Window-example.png");
    EXPECT_EQ(window->uint64Attribute("fileSize"), fs::file_size(userData() / "Documents/Local/Window-example.png"));
    const std::string thumbnail = window->attribute("thumbnail");
    ASSERT_FALSE(thumbnail.empty());
    // iPhone X is a retina screen: the stored picture carries "_2x", the catalogue the plain name.
    const auto stem = thumbnail.substr(0, thumbnail.size() - 4);
    // The stem is the catalogue's name without the four characters of ".png", so "x.png" is looked
    // for on disk as "x_2x.png".
    EXPECT_TRUE(fs::exists(userData() / ("Thumbnails/Local/" + stem + "_2x.png")));
    // The sample without a picture asks the thumbnail worker for one.
    finishThumbnails();
    // (Copying and loading the folder each ask; nothing was rendered, so both are served.)
    const auto rendered = delegate->rendered();
    // Comparing sets lets the same document be served twice, but still fails if the sample that
    // brought its own picture is rendered.
    EXPECT_EQ(std::set<std::string>(rendered.begin(), rendered.end()), std::set<std::string> { "Room-example.png" });
    // The catalogue on disk holds them.
    std::ifstream file(userData() / "Files.xml");
    const std::string stored((std::istreambuf_iterator<char>(file)), {});
    EXPECT_NE(stored.find("Room-example.png"), std::string::npos);

    // A second start copies nothing again, even after the user removed a sample.
    ASSERT_TRUE(catalogue.removeFileWithKey(1, 1));
    ASSERT_TRUE(screen->documentLibrary().writeCatalogue());
    useDevice("iphone-x");
    open();
    EXPECT_EQ(delegate->samplesAsked, 1);
    EXPECT_EQ(documentTitles(screen->getXMLTree()), std::vector<std::string> { "Room-example" });
}

// The flag means that the samples have been dealt with, not that there were some, so an empty list
// sets it too. With nothing added there is no reason to create a catalogue file.
TEST_F(ScreenTest, AnEmptySampleListSetsTheFlagWithoutWritingTheCatalogue)
{
    open();
    EXPECT_TRUE(defaults()->boolForKey("preloadedFilesCopied"));
    EXPECT_EQ(delegate->samplesAsked, 1);
    EXPECT_FALSE(fs::exists(userData() / "Files.xml"));
}

// Both settings are switched back, so the next start does not try the container again, and the
// document folders point to local user data.
TEST_F(ScreenTest, ContainerModeWithoutAContainerFallsBackToTheLocalCatalogue)
{
    defaults()->setBool("current_iCloud_preference", true);
    defaults()->setBool("iCloud_preference", true);
    open();
    EXPECT_FALSE(defaults()->boolForKey("current_iCloud_preference"));
    EXPECT_FALSE(defaults()->boolForKey("iCloud_preference"));
    EXPECT_FALSE(screen->documentStore().folders().iCloud());
    EXPECT_EQ(screen->documentStore().folders().userDataFolder(), userData().string());
}

// The text breaks off inside the first folder's tag, so it can't be parsed. The copy must hold the
// same bytes, since it is all that remains of the user's list.
TEST_F(ScreenTest, ADamagedCatalogueIsKeptAsideAndTheUserTold)
{
    writeCatalogue("<XML version=\"2.00\"><Folder key=\"1\" title=\"Local\"");
    open();
    const auto& copy = screen->documentStore().damagedCatalogueCopy();
    ASSERT_TRUE(copy);
    std::ifstream kept(*copy);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}),
        "<XML version=\"2.00\"><Folder key=\"1\" title=\"Local\"");
    auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "filemanager-damaged-catalogue.png");
    // The alert over the window names the kept file.
    bool told = false;
    for (const auto& shade : host->window().subviews())
        for (const auto& view : shade->subviews())
            if (auto* alert = dynamic_cast<kit::AlertView*>(view.get()))
                told = told || alert->message().find(fs::path(*copy).filename().string()) != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(ScreenTest, TheStoreFollowsTheScreensDisplay)
{
    open();
    EXPECT_TRUE(screen->documentStore().folders().retinaDisplay());
}

// The band is 69 high on a phone, with 34 more on the iPhone X, and 100 on the tablet. Its bottom
// edge always meets that of the screen, so extra height makes it reach further up. The second
// piece starts where the first ends, which leaves no gap between them.
TEST_F(ScreenTest, TheBandFitsPhoneAndTablet)
{
    struct Case {
        const char* device;
        double height;
        double pieceWidth;
    };
    for (const Case c :
        { Case { "iphone-se", 69, 480 }, Case { "iphone-x", 69 + 34, 480 }, Case { "ipad", 100, 1024 } }) {
        SCOPED_TRACE(c.device);
        useDevice(c.device);
        open();
        const auto& band = screen->foldersBackgroundView();
        EXPECT_DOUBLE_EQ(band.frame().size.height, c.height);
        ASSERT_EQ(band.subviews().size(), 3u);
        EXPECT_DOUBLE_EQ(band.subviews()[0]->frame().size.width, c.pieceWidth);
        EXPECT_DOUBLE_EQ(band.subviews()[1]->frame().origin.x, c.pieceWidth);
        EXPECT_DOUBLE_EQ(band.frame().maxY(), FMSDCont::shared().screenHeight());
    }
}

// The last subview is drawn on top. A view added later goes in just below the arrow, so it ends up
// second to last and can't cover it.
TEST_F(ScreenTest, OverlaysStayOnTopWhateverIsAddedLater)
{
    open();
    auto late = std::make_shared<kit::View>();
    screen->addSubview(late);
    const auto& views = screen->view()->subviews();
    ASSERT_FALSE(views.empty());
    EXPECT_EQ(views.back().get(), &screen->animatedArrow());
    EXPECT_EQ(views[views.size() - 2], late);
}

} // namespace
