/*
 * Checks what becomes of documents, shortcuts, URL actions and search results that reach the root
 * controller before its file manager screen is there. One test calls the root controller directly
 * and then puts it into a window; the other goes through the launch options of the application.
 * Both compare the list of parked entries at once and again after the one-second delay.
 */
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainViewController.h"
#include "kit/ui/NavigationController.h"
#include "tests/app/shell/LaunchedApplication.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Entries = std::vector<std::string>;

// Entries that arrive before the file manager screen exists wait for it; the screen is shown at
// launch, so these cases hand them over through the launch options and a root controller made
// before the window shows it.
TEST(Parking, EntriesBeforeTheScreenReachItAsParked)
{
    // `atOnce` must hold from the moment the screen exists until shortly before the second is
    // over; `afterOneSecond` is the whole list after that, not just what was added.
    struct Case {
        const char* name;
        std::function<void(MainViewController&)> before;
        Entries atOnce;
        Entries afterOneSecond;
    };
    const Case cases[] = {
        { "document and shortcut: the document is imported 1 s later, the shortcut stays parked",
            [](MainViewController& root) {
                root.importFromUrl("file:///in/a.qlf");
                root.openFromShortcut("Camera");
            },
            {}, { "importFromUrl file:///in/a.qlf" } },
        { "a shortcut alone runs at once", [](MainViewController& root) { root.openFromShortcut("Scan"); },
            { "openFromShortcut Scan" }, { "openFromShortcut Scan" } },
        { "two URL actions: only the later one runs",
            [](MainViewController& root) {
                root.performUrlSchemeAction("quillon://migrate");
                root.performUrlSchemeAction("quillon://rebuildlocalstructure");
            },
            {}, { "performUrlSchemeAction quillon://rebuildlocalstructure" } },
        { "a search result before the screen is dropped",
            [](MainViewController& root) { root.openFromSpotlight("3_7"); }, {}, {} },
        { "a second document is queued behind the first, the same one again is not",
            [](MainViewController& root) {
                root.importFromUrl("file:///in/a.qlf");
                root.importFromUrl("file:///in/b.png");
                root.importFromUrl("file:///in/a.qlf");
            },
            {}, { "importFromUrl file:///in/a.qlf", "importFromUrl file:///in/b.png" } },
    };
    // A fresh application for each case keeps the entries of one case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LaunchedApplication app;
        auto root = std::make_shared<MainViewController>();
        // The entries come in before the controller is put into the window, which is what makes
        // them wait.
        c.before(*root);
        auto navigation = std::make_shared<kit::NavigationController>(root);
        app.host().show(std::make_shared<kit::View>());
        kit::ViewController::setRootViewController(app.host().window(), navigation);
        ASSERT_TRUE(root->fileManagerController());
        EXPECT_EQ(app.parkedEntries(), c.atOnce);
        // The two steps stand on either side of the delay: at 0.9 s nothing may have changed, and
        // at 0.9 + 0.2 = 1.1 s the waiting import or action must have run.
        app.host().advance(0.9);
        EXPECT_EQ(app.parkedEntries(), c.atOnce);
        app.host().advance(0.2);
        EXPECT_EQ(app.parkedEntries(), c.afterOneSecond);
    }
}

TEST(Parking, LaunchOptionsHandTheDocumentAndTheShortcutToTheRootController)
{
    struct Case {
        const char* name;
        const char* device;
        kit::Value::Dictionary options;
        Entries atOnce;
        Entries afterOneSecond;
    };
    // The document's address is expected exactly as it was given, with "%20" still in it. With a
    // document and a shortcut together, the document alone shows up in the list.
    const Case cases[] = {
        { "document and shortcut", "iphone-x",
            { { kit::kLaunchOptionsURLKey, "file:///tmp/Room%20plan.qlf" },
                { kit::kLaunchOptionsShortcutItemKey, "Camera" } },
            {}, { "importFromUrl file:///tmp/Room%20plan.qlf" } },
        { "shortcut", "iphone-x", { { kit::kLaunchOptionsShortcutItemKey, "Camera" } }, { "openFromShortcut Camera" },
            { "openFromShortcut Camera" } },
        // A system before home-screen shortcuts cannot have been started from one.
        { "shortcut on an old system", "iphone-3gs", { { kit::kLaunchOptionsShortcutItemKey, "Camera" } }, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LaunchedApplication app(c.device);
        app.launch(c.options);
        EXPECT_EQ(app.parkedEntries(), c.atOnce);
        // 1.1 s is just past the one-second delay, so a document is listed by now and a shortcut
        // that ran at once must not be listed twice.
        app.host().advance(1.1);
        EXPECT_EQ(app.parkedEntries(), c.afterOneSecond);
    }
}

} // namespace
