/*
 * Checks what a start leaves behind: the defaults and version stamps in the file, the analytics
 * hits, and the view controllers on screen. The first start must write everything and report
 * itself once as a first launch, while a second start must leave the user's changes alone.
 * Defaults are read back through a store of their own, so a value that stayed in memory does not
 * count. The remaining tests cover the name given to nameless documents and the controller stack
 * with its file manager on top.
 */
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/library/DocumentLibrary.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/Analytics.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"
#include "tests/app/shell/LaunchedApplication.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using kit::Value;

struct ExpectedDefault {
    const char* key;
    Value value;
};

// These hold after a fresh install and after an update without stamps alike. Values that differ
// from run to run, such as the first run date, cannot stand in the table and are checked apart.
const ExpectedDefault kFirstRunDefaults[] = {
    { "gui_theme", Value(3) },
    { "showPathExtensions", Value(false) },
    { "parentMode", Value(false) },
    { "emailSignature", Value(true) },
    { "wifiDriveEnabled", Value(true) },
    { "windowsWorkgroup", Value("WORKGROUP") },
    { "ql_export_quality", Value(2) },
    { "toolbarTriggerLoupes", Value(true) },
    { "toolbarTriggerSnap", Value(true) },
    { "connectionTutorialsExpanded", Value(true) },
    { "fileNameTemplate", Value(Value::Array { "", 40, "" }) },
    { "defaultSettingsSet", Value(true) },
    { "firstVersion", Value("6.08") },
    { "whatsNewVersion", Value("6.08") },
};

// What the store's file holds, read by a store of its own.
using test::storedDefaults;

TEST(Startup, FirstStartWritesEveryDefaultAndStampToTheFile)
{
    struct Case {
        const char* name;
        bool catalogueExists;
    };
    for (const Case c : { Case { "fresh install", false }, Case { "update of a version without stamps", true } }) {
        SCOPED_TRACE(c.name);
        test::LaunchedApplication app(kit::Device::kDefaultProfile, false);
        // The catalogue has to be on disk before the launch, as its presence is the only
        // difference between the two cases. The temporary stream closes at the end of its
        // statement, so the file is complete by then.
        if (c.catalogueExists) {
            std::filesystem::create_directories(app.home() / "Library/Application Support");
            std::ofstream(app.home() / "Library/Application Support/Files.xml") << "<XML version=\"2.00\"/>";
        }
        app.launch();

        const auto stored = storedDefaults();
        for (const auto& expected : kFirstRunDefaults) {
            SCOPED_TRACE(expected.key);
            EXPECT_EQ(stored->objectForKey(expected.key), expected.value);
        }
        // Without a catalogue nothing needs migrating; with one the migration ran and stamped its end.
        EXPECT_EQ(stored->stringForKey("currentVersion"), "6.08");
        // Asserted first, because the next line dereferences the value. The date itself changes
        // with each run, so only its kind is checked.
        ASSERT_TRUE(stored->objectForKey("firstRunDate"));
        EXPECT_TRUE(stored->objectForKey("firstRunDate")->date());
        // The setup assistant is on screen and already marked as seen.
        EXPECT_EQ(stored->objectForKey("showSetupAsistant"), Value(false));

        // Kept in a local, because the iterator found below points into it and is used after the
        // search.
        const auto hits = kit::analytics().recordedHits();
        const auto launchEvent = std::find_if(
            hits.begin(), hits.end(), [](const kit::AnalyticsHit& hit) { return hit.category == "firstAppLaunch"; });
        ASSERT_NE(launchEvent, hits.end());
        EXPECT_EQ(launchEvent->label, "6.08");
        EXPECT_FALSE(launchEvent->action.empty());
        const auto properties = kit::analytics().userProperties();
        // The version without its point: "6.08" becomes "608".
        EXPECT_EQ(properties.at("installVersion"), "608");
        // Only the length is fixed, as the text depends on the day of the run.
        EXPECT_EQ(properties.at("installDate").size(), 8u);
    }
}

TEST(Startup, SecondStartRewritesNothing)
{
    test::LaunchedApplication app;
    app.launch();
    const auto firstRunDate = storedDefaults()->objectForKey("firstRunDate");
    auto defaults = kit::UserDefaults::standard();
    // Each change differs from what a first run writes, so any rewrite would show: 1 against 3,
    // off against on, a missing key against "WORKGROUP", and "6.00" against "6.08".
    defaults->setInteger("gui_theme", 1);
    defaults->setBool("wifiDriveEnabled", false);
    defaults->removeObjectForKey("windowsWorkgroup");
    defaults->setString("firstVersion", "6.00");
    // Puts the changes in the file before quitting, since the second start and the store below
    // read them from there.
    ASSERT_TRUE(defaults->synchronize());
    app.quit();
    // Without this the first launch's own "firstAppLaunch" hit would still be in the list and fail
    // the loop at the end.
    kit::analytics().clearRecordedHits();

    app.launch();
    const auto stored = storedDefaults();
    EXPECT_EQ(stored->integerForKey("gui_theme"), 1);
    EXPECT_FALSE(stored->boolForKey("wifiDriveEnabled"));
    // A default the user's store has lost must stay missing; the second start does not fill gaps.
    EXPECT_FALSE(stored->hasKey("windowsWorkgroup"));
    EXPECT_EQ(stored->stringForKey("firstVersion"), "6.00");
    EXPECT_EQ(stored->objectForKey("firstRunDate"), firstRunDate);
    for (const auto& hit : kit::analytics().recordedHits())
        EXPECT_NE(hit.category, "firstAppLaunch");
}

// The name does not follow the folder the screen happens to show, and the template holds from the
// start, also while the setup assistant keeps the file manager away.
TEST(Startup, TheCatalogueNamesANamelessDocumentFromTheTemplateAlone)
{
    struct Case {
        const char* name;
        bool setupAssistantSeen;
    };
    for (const Case c : { Case { "before the file manager starts", false }, Case { "in a sub-folder", true } }) {
        SCOPED_TRACE(c.name);
        test::LaunchedApplication app(kit::Device::kDefaultProfile, c.setupAssistantSeen);
        app.launch();
        kit::UserDefaults::standard()->setObject("fileNameTemplate", Value(Value::Array { "Survey", 40, "" }));
        // The new template is written to the defaults first and then reloaded, so that the
        // catalogue is asked with "Survey" in force.
        FMSDCont::shared().reloadFileNameTemplate();
        auto& library = *app.rootController().documentLibrary();
        // The top folder, used as it is while the assistant keeps the file manager away. With a
        // file manager on screen the key of a new sub-folder takes its place.
        int folderKey = 1;
        if (const auto screen = app.fileManager()) {
            const auto made = library.enterNewFolder(folderKey, false);
            ASSERT_TRUE(made);
            folderKey = *made;
            screen->openSearchItem(-1, folderKey);
            app.host().advance(1);
            // Makes sure the screen really shows the sub-folder and that it has a title. Otherwise
            // the result below would not prove that the title is left out.
            ASSERT_EQ(screen->folder()->xmlKey(), folderKey);
            ASSERT_FALSE(screen->folder()->title().empty());
        }
        // An empty name asks the catalogue to make one up. It must be "Survey" in both cases,
        // whichever folder is shown.
        EXPECT_EQ(library.catalogue().getAvailableFileNameInsideFolder(folderKey, ""), "Survey");
    }
}

TEST(Startup, ShowsTheFileManagerOverTheRootControllerWithoutANavigationBar)
{
    test::LaunchedApplication app;
    app.launch();

    auto root = kit::ViewController::rootViewController(app.host().window());
    // A plain pointer into the object that root holds, so it is valid only while root is in scope.
    auto* navigation = dynamic_cast<kit::NavigationController*>(root.get());
    ASSERT_NE(navigation, nullptr);
    EXPECT_TRUE(navigation->navigationBarHidden());
    // The root controller lies at the bottom and the file manager on top. Only the top one's view
    // is in the window, which is why the root's view has none further down.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().front().get(), &app.rootController());
    EXPECT_EQ(navigation->topViewController(), app.rootController().fileManagerController());
    ASSERT_TRUE(app.fileManager());
    EXPECT_EQ(app.fileManager()->view()->window(), &app.host().window());
    EXPECT_EQ(app.fileManager()->view()->frame(), app.host().window().bounds());
    EXPECT_EQ(app.rootController().view()->window(), nullptr);
    EXPECT_EQ(StaticDataContainer::shared().mainViewController().get(), &app.rootController());
    EXPECT_EQ(StaticDataContainer::shared().guiTheme(), 3);

    const auto hits = kit::analytics().recordedHits();
    // Other hits may be recorded around it, so the test looks for one match and not for a
    // position.
    EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const kit::AnalyticsHit& hit) {
        return hit.kind == kit::AnalyticsHit::Kind::screenView && hit.screenName == "fileManager";
    }));

    auto png = app.host().screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "shell-root-screen.png");
}

} // namespace
