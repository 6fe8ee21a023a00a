/*
 * Checks what the root controller answers for the file manager: grid positions, What's New pages,
 * the help page and the list of sample projects. The first four tests build a bare
 * MainViewController and call it directly, while the last one launches the whole application on a
 * phone and on a tablet and looks at the screen, the stored catalogue and two screenshots. The
 * What's New test changes the device profile and the world tracking answer, which outlive its
 * loop, so it puts both back at its end.
 */
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/model/RawDataSegment.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/ARSession.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(FileManagerAnswers, GridCentresFollowTheScreenTypesMargins)
{
    // The expected points follow whole-number arithmetic. Pages lie side by side and the first one
    // starts a full panel width to the right: with a 320-point panel and two columns a cell is 160
    // wide, so item 0 has its centre at 320 + 80 = 400, and item 6, the first past 3 x 2 cells, at
    // 720. Fractions are dropped: a 375-point panel gives cells of 187 and half cells of 93, so
    // item 1 lies at 375 + 187 + 93 = 655.
    struct Case {
        const char* name;
        std::int64_t index;
        kit::Rect pannel;
        int screenType;
        int rows;
        int columns;
        kit::Point center;
    };
    const Case cases[] = {
        { "568-point phone, first item", 0, kit::Rect::make(0, 0, 320, 400), 3, 3, 2, { 400, 71 } },
        { "568-point phone, first item of page 2", 6, kit::Rect::make(0, 0, 320, 400), 3, 3, 2, { 720, 71 } },
        { "the panel's origin is not used", 3, kit::Rect::make(50, 70, 320, 400), 3, 3, 2, { 560, 194 } },
        { "tablet, second row", 5, kit::Rect::make(0, 0, 768, 800), 1, 4, 4, { 1056, 300 } },
        { "screen type 6 has no margins", 1, kit::Rect::make(0, 0, 375, 600), 6, 3, 2, { 655, 100 } },
        { "no rows: quotients 0, the index as remainder", 1, kit::Rect::make(0, 0, 320, 400), 3, 0, 2, { 560, 10 } },
    };
    MainViewController root;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(root.centerForFileAtIndex(c.index, c.pannel, c.screenType, c.rows, c.columns), c.center);
    }
}

TEST(FileManagerAnswers, WhatsNewShowsTheCameraMeasuringPagesOnlyWithAR)
{
    // `stored` is the version stamp before the call and `storedAfter` the one expected after it;
    // nullopt means that the key is absent. In these rows the stamp moves to 6.08 only when pages
    // are shown, so a device that cannot show them keeps its old stamp.
    struct Case {
        const char* name;
        const char* profile;
        bool worldTracking;
        std::optional<std::string> stored;
        bool all;
        std::size_t pages;
        std::optional<std::string> storedAfter;
    };
    // This build is 6.08, whose pages show the camera measuring.
    const Case cases[] = {
        { "update from 6.00 with AR", "iphone-8", true, "6.00", false, 2, "6.08" },
        { "asked from the settings with AR", "iphone-8", true, "6.08", true, 2, "6.08" },
        { "already seen", "iphone-8", true, "6.08", false, 0, "6.08" },
        { "update from 6.00 without world tracking asks again at every start", "iphone-8", false, "6.00", false, 0,
            "6.00" },
        { "no stamp counts as 6.00", "iphone-8", false, std::nullopt, false, 0, std::nullopt },
        { "asked from the settings without world tracking", "iphone-8", false, "6.08", true, 0, "6.08" },
        { "system below 11", "iphone-4s", true, "6.00", false, 0, "6.00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each row, made before the defaults are fetched: the row without a stamp
        // expects none afterwards, so a stamp left by an earlier row must not reach it.
        test::TempHome home;
        ASSERT_TRUE(kit::Device::select(c.profile));
        kit::ARSession::setWorldTrackingSupported(c.worldTracking);
        auto defaults = kit::UserDefaults::standard();
        if (c.stored)
            defaults->setString("whatsNewVersion", *c.stored);
        MainViewController root;
        const auto pages = root.whatsNew(c.all);
        // A missing page list and an empty one both count as 0 pages here.
        EXPECT_EQ(pages ? pages->size() : 0u, c.pages);
        EXPECT_EQ(defaults->stringForKey("whatsNewVersion"), c.storedAfter);
    }
    // Both settings belong to the process and not to this test's objects, so a later test in the
    // same process would otherwise start with the last row's phone and world tracking answer.
    kit::ARSession::setWorldTrackingSupported(std::nullopt);
    ASSERT_TRUE(kit::Device::select(kit::Device::kDefaultProfile));
}

TEST(FileManagerAnswers, TheHelpDocumentIsAWebPage)
{
    MainViewController root;
    const auto url = root.getHelpURL(768, 1024);
    ASSERT_TRUE(url);
    const auto path = kit::filePathFromUrl(*url);
    ASSERT_TRUE(path);
    EXPECT_EQ(fs::path(*path).filename(), "QL_Help.html");
    // The parser's output is discarded, so only the exit status tells the result. A machine
    // without xmllint fails here too, because the shell then returns a status other than 0.
    const std::string command = "xmllint --html --noout '" + *path + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST(FileManagerAnswers, SamplesAreProjectFilesWithAPhotoAndMeasurements)
{
    MainViewController root;
    const auto samples = root.getPreloadedFilesList();
    ASSERT_EQ(samples.size(), 3u);
    // The `file` entry is a name relative to the application's resources, and `at` throws if a
    // sample lacks the key, which also fails the test.
    for (const auto& sample : samples) {
        const auto& fields = *sample.dictionary();
        SCOPED_TRACE(*fields.at("file").string());
        std::ifstream file(FMSDCont::shared().resourcePath(*fields.at("file").string()), std::ios::binary);
        ASSERT_TRUE(file);
        std::vector<int> types;
        // A project file is read as a run of segments closed by one of the empty type. That
        // closing segment ends the loop and is not counted, and a segment that fails to load
        // before it ends the test.
        for (;;) {
            RawDataSegment segment;
            ASSERT_TRUE(segment.loadFromFile(file));
            if (segment.type() == RawDataSegment::kEmptyType)
                break;
            types.push_back(segment.type());
        }
        // Four is the least that can hold the photo and the three kinds of annotation looked for
        // below. Stopping here also keeps `front()` from being called on an empty vector.
        ASSERT_GE(types.size(), 4u);
        EXPECT_EQ(types.front(), segment_type::image);
        EXPECT_NE(std::find(types.begin(), types.end(), segment_type::dimensionLine), types.end());
        EXPECT_NE(std::find(types.begin(), types.end(), segment_type::angleArc), types.end());
        EXPECT_NE(std::find(types.begin(), types.end(), segment_type::framedLabel), types.end());
        // The application draws the sample's tile from the file; none comes ready made.
        EXPECT_EQ(*fields.at("thumbnail").string(), "");
    }
}

TEST(FileManagerAnswers, AFreshStartShowsTheThreeSamples)
{
    struct Case {
        const char* device;
        const char* name;
    };
    for (const Case c : { Case { "iphone-x", "phone" }, Case { "ipad", "tablet" } }) {
        SCOPED_TRACE(c.device);
        test::LaunchedApplication app(c.device);
        app.launch();
        // Gives the first start a second of host time to bring up the file manager and its samples
        // before the screen is asked for.
        app.host().advance(1);
        auto screen = app.fileManager();
        ASSERT_TRUE(screen);
        std::vector<std::string> titles;
        for (const auto& item : screen->filesView().items())
            titles.push_back(item->title());
        // Comparing whole vectors checks the order as well as the names, and fails on an extra
        // item too.
        EXPECT_EQ(titles, (std::vector<std::string> { "Window-example", "Room-example", "Box-example" }));
        std::ifstream catalogue(app.home() / "Library/Application Support/Files.xml");
        // The inner parentheses keep this from being parsed as a function declaration. If the
        // catalogue cannot be opened the string stays empty, and the three searches below fail.
        const std::string stored((std::istreambuf_iterator<char>(catalogue)), {});
        for (const char* file : { "Window-example.qlf", "Room-example.qlf", "Box-example.qlf" })
            EXPECT_NE(stored.find(file), std::string::npos) << file;
        auto grid = app.host().screenshot();
        ASSERT_TRUE(grid);
        test::keepArtefact(*grid, (std::string("filemanager-fresh-start-") + c.name + "-grid.png").c_str());

        // The list as the display switch will show it.
        screen->setDisplayType(1);
        // The screen and its items view are told the display type separately. The items are laid
        // out next, and the content size is updated last so that it follows the list's layout and
        // not the grid's.
        screen->filesView().setDistplayType(1);
        screen->filesView().layoutItemsIfNeeded(false);
        screen->updateContentSizeOfItemsView(screen->filesView());
        app.host().advance(1);
        auto list = app.host().screenshot();
        ASSERT_TRUE(list);
        test::keepArtefact(*list, (std::string("filemanager-fresh-start-") + c.name + "-list.png").c_str());
    }
}

} // namespace
