#include "app/foundation/FMSDCont.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/ReviewPrompt.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "tests/app/filemanager/screen/ScreenTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

namespace {

// Seconds in a day, as the dates are kept in seconds since 1970.
constexpr double kDay = 86'400;

// The screen's root controller with what's-new pages to give.
class PagesDelegate final : public FileManagerViewControllerDelegate {
public:
    // Page counts, thumbnails and tile positions are passed on to the ordinary test delegate, so
    // the screen is laid out as in the other screen tests.
    std::int64_t getNumPagesFromFile(const std::string& path) override { return base.getNumPagesFromFile(path); }
    std::optional<kit::Image> getThumbnailImageFromFile(
        const std::string& path, kit::Size size, double scale, int page, bool overlay) override
    {
        return base.getThumbnailImageFromFile(path, size, scale, page, overlay);
    }
    bool OpenFile(const std::string&, const std::string&, const std::string&, bool) override { return false; }
    void viewDidLayoutSubviews() override { }
    bool canCreateThumbnail() override { return true; }
    std::optional<kit::Point> centerForFileAtIndex(
        std::int64_t index, kit::Rect pannel, int type, int rows, int columns) override
    {
        return base.centerForFileAtIndex(index, pannel, type, rows, columns);
    }
    std::optional<kit::Value::Array> whatsNew(bool all) override
    {
        // Keeps the argument of each request, so a test can check both how often the screen asked
        // and whether it wanted all the pages.
        asked.push_back(all);
        return pages;
    }

    TestScreenDelegate base;
    // Left empty, it means there is nothing new and no pager should open.
    std::optional<kit::Value::Array> pages;
    std::vector<bool> asked;
};

// Two pages are enough to need one step forward before the pager can be finished.
kit::Value::Array twoPages()
{
    return { kit::Value::Dictionary { { "title", "Measure distances with camera" },
                 { "image", "whatsnew_cameraMeasure.png" }, { "description", "" } },
        kit::Value::Dictionary { { "title", "Set default name for new projects" },
            { "image", "whatsnew_nameTemplate.png" }, { "description", "" } } };
}

// Fractions are allowed, which lets a case sit just beyond a limit: 2.1 days is 181,440 seconds
// before now.
kit::Value daysAgo(double days)
{
    return kit::Value(kit::Date { kit::Date::now().timeIntervalSince1970 - days * kDay });
}

// Joins category, action and label with slashes. An empty label leaves the last slash in place, as
// in "hint/renameHintShown/".
std::vector<std::string> events()
{
    std::vector<std::string> sent;
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event)
            sent.push_back(hit.category + "/" + hit.action + "/" + hit.label);
    return sent;
}

class EngagementTest : public ScreenTest {
protected:
    void TearDown() override
    {
        // The base class clears up first; after that the shared prompt is reset so its recorded
        // calls and availability do not reach the next test.
        ScreenTest::TearDown();
        kit::reviewPrompt().reset();
    }

    // Device, catalogue and pages must be ready before the screen is created, because it reads
    // them while it starts up. The second at the end lets the first layout and the pager's fade
    // finish.
    void openWith(const std::string& device, int documents, std::optional<kit::Value::Array> pages = {})
    {
        useDevice(device);
        kit::reviewPrompt().reset();
        kit::analytics().clearRecordedHits();
        kit::UserDefaults::standard()->setBool("preloadedFilesCopied", true);
        writeCatalogue(catalogueWithDocuments(documents));
        pagesDelegate->pages = std::move(pages);
        screen = FileManagerViewController::create(pagesDelegate, homeLibrary());
        host->show(std::make_shared<kit::View>());
        kit::ViewController::setRootViewController(host->window(), screen);
        host->advance(1);
    }

    // Looks in folder 1 alone, so it finds a document while that folder is loaded.
    std::shared_ptr<FMFileView> file(int key) { return screen->getLoadedFileWithKey(key, 1); }

    std::shared_ptr<PagesDelegate> pagesDelegate = std::make_shared<PagesDelegate>();
};

// Each round sets the stored count and dates, asks once and compares the stored values, the event
// and the system requests. It then waits for the app's own prompt, which opens about a second
// later.
TEST_F(EngagementTest, RatingScheduleAsksByCountAgeAndTheSystemDialog)
{
    struct Case {
        const char* name;
        bool systemDialog;
        int files;
        std::int64_t stop;
        std::int64_t asked;
        std::optional<double> firstRunDays; // none: missing
        std::optional<double> lastAskDays;
        bool ownPrompt;
        const char* event; // empty: none
        std::int64_t askedAfter;
        int systemRequests;
    };
    // The limits lie between neighbouring rows. The first ask needs 3 files and over 2 days since
    // the first run, and uses the app's own prompt even where the system dialog exists. After that
    // the system dialog waits 2 days, then 30. The own prompt waits 90 days for the second and
    // third ask, 180 for the fourth and 365 for the fifth and sixth. A missing date or a set stop
    // value means no ask.
    const Case cases[] = {
        { "first ask", true, 3, 0, 0, 2.1, std::nullopt, true, "firstTime", 1, 0 },
        { "first ask, too early", false, 3, 0, 0, 1.9, std::nullopt, false, "", 0, 0 },
        { "first ask, too few files", false, 2, 0, 0, 3, std::nullopt, false, "", 0, 0 },
        { "first ask, no first run date", false, 3, 0, 0, std::nullopt, std::nullopt, false, "", 0, 0 },
        { "never again", false, 3, 1, 0, 3, std::nullopt, false, "", 0, 0 },
        { "system, second ask", true, 3, 0, 1, 9, 2.1, false, "", 2, 1 },
        { "system, second ask too early", true, 3, 0, 1, 9, 1.9, false, "", 1, 0 },
        { "system, third ask", true, 3, 0, 2, 99, 30.1, false, "", 3, 1 },
        { "system, fifth ask too early", true, 3, 0, 4, 99, 29.9, false, "", 4, 0 },
        { "system, no last date", true, 3, 0, 1, 9, std::nullopt, false, "", 1, 0 },
        { "own, second ask", false, 3, 0, 1, 99, 90.1, true, "secondTime", 2, 0 },
        { "own, second ask too early", false, 3, 0, 1, 99, 89.9, false, "", 1, 0 },
        { "own, third ask", false, 3, 0, 2, 199, 90.1, true, "thirdTime", 3, 0 },
        { "own, fourth ask", false, 3, 0, 3, 399, 180.1, true, "4", 4, 0 },
        { "own, fourth ask too early", false, 3, 0, 3, 399, 179.9, false, "", 3, 0 },
        { "own, fifth ask", false, 3, 0, 4, 999, 365.1, true, "5", 5, 0 },
        { "own, fifth ask too early", false, 3, 0, 4, 999, 364.9, false, "", 4, 0 },
        { "own, sixth ask", false, 3, 0, 5, 999, 365.1, true, "6", 6, 0 },
        { "own, no last date", false, 3, 0, 1, 99, std::nullopt, false, "", 1, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("iphone-x", c.files);
        kit::reviewPrompt().setAvailable(c.systemDialog);
        auto defaults = kit::UserDefaults::standard();
        // Removed first, because a date left by the round before would hide the cases in which it
        // is missing. The second key is spelt as the screen stores it.
        defaults->removeObjectForKey("firstRunDate");
        defaults->removeObjectForKey("akedForReviewDate");
        defaults->setInteger("stopAskingForReview", c.stop);
        defaults->setInteger("askedForReviewCount", c.asked);
        if (c.firstRunDays)
            defaults->setObject("firstRunDate", daysAgo(*c.firstRunDays));
        if (c.lastAskDays)
            defaults->setObject("akedForReviewDate", daysAgo(*c.lastAskDays));
        const auto dateBefore = defaults->objectForKey("akedForReviewDate");

        EXPECT_EQ(screen->showAskForRatings(), c.ownPrompt);
        EXPECT_EQ(defaults->integerForKey("askedForReviewCount"), c.askedAfter);
        // Count and date change together or not at all. The whole stored value is compared, so a
        // missing date has to stay missing.
        if (c.askedAfter == c.asked) {
            EXPECT_EQ(defaults->objectForKey("akedForReviewDate"), dateBefore);
        } else {
            const auto age = kit::Date::now().timeIntervalSince1970
                - defaults->objectForKey("akedForReviewDate")->date()->timeIntervalSince1970;
            EXPECT_LT(age, 60);
        }
        EXPECT_EQ(events(),
            std::string(c.event).empty() ? std::vector<std::string> {}
                                         : std::vector<std::string> { std::string("askForRating/") + c.event + "/" });
        // The system dialog is requested within the call, without the delay of the own prompt.
        EXPECT_EQ(kit::reviewPrompt().recordedCalls().size(), static_cast<std::size_t>(c.systemRequests));

        // Nothing may show at 0.9 seconds and the prompt must be there at 1.1, which pins the
        // delay to about one second.
        host->advance(0.9);
        EXPECT_FALSE(screen->askForRating());
        host->advance(0.2);
        ASSERT_EQ(screen->askForRating() != nullptr, c.ownPrompt);
        if (!c.ownPrompt)
            continue;
        // The first ask shows the whole prompt, the later ones go straight to the rating.
        host->advance(1);
        auto prompt = screen->askForRating();
        EXPECT_EQ(prompt->superview(), screen->view().get());
        EXPECT_DOUBLE_EQ(prompt->alpha(), 1);
        EXPECT_EQ(prompt->usefullPannel().view->alpha(), c.asked == 0 ? 1 : 0);
        EXPECT_EQ(prompt->ratePannel().view->alpha(), c.asked == 0 ? 0 : 1);
        prompt->close();
        host->advance(1);
        EXPECT_FALSE(screen->askForRating());
        // The local pointer outlives the screen's own, so it can be checked that the closed prompt
        // has also left the view.
        EXPECT_EQ(prompt->superview(), nullptr);
    }
}

TEST_F(EngagementTest, ClosingThePagerAfterAnUpdateAsksForAReviewOnce)
{
    struct Case {
        const char* name;
        std::int64_t stop;
        std::optional<std::string> firstVersion;
        bool systemDialog;
        int systemRequests;
        bool ownPrompt;
    };
    // An ask needs a stop value of 0 and a first version other than the running one; the "6.08"
    // row stands for an app not updated since it was installed. A missing first version counts as
    // updated.
    const Case cases[] = {
        { "never again", 1, "6.00", true, 0, false },
        { "first version running", 0, "6.08", true, 0, false },
        { "updated, system dialog", 0, "6.00", true, 1, false },
        { "updated, own prompt", 0, "6.00", false, 0, true },
        { "no first version", 0, std::nullopt, false, 0, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto defaults = kit::UserDefaults::standard();
        openWith("iphone-x", 3, twoPages());
        kit::reviewPrompt().setAvailable(c.systemDialog);
        defaults->setInteger("stopAskingForReview", c.stop);
        if (c.firstVersion)
            defaults->setString("firstVersion", *c.firstVersion);
        // By the rating schedule a third ask only 5 days after the second would be too early, with
        // either dialog. So whatever comes up here is due to the closed pager, and at the end the
        // count and the date must be unchanged.
        defaults->setInteger("askedForReviewCount", 2);
        defaults->setObject("akedForReviewDate", daysAgo(5));
        const auto dateBefore = defaults->objectForKey("akedForReviewDate");
        auto pager = screen->whatsNew();
        ASSERT_TRUE(pager);
        // The finish button is tapped on the second and last page, so the pager is moved on once
        // and given time to turn.
        pager->nextButtonAction();
        host->advance(0.3);
        host->tap(pager->finishButton());
        host->advance(0.3);
        EXPECT_FALSE(screen->whatsNew());
        EXPECT_EQ(pager->superview(), nullptr);
        // The pager is gone 0.3 seconds after the tap but the review is not yet requested; it
        // follows within the next 0.4 seconds.
        EXPECT_TRUE(kit::reviewPrompt().recordedCalls().empty());
        host->advance(0.4);
        EXPECT_EQ(kit::reviewPrompt().recordedCalls().size(), static_cast<std::size_t>(c.systemRequests));
        ASSERT_EQ(screen->askForRating() != nullptr, c.ownPrompt);
        if (c.ownPrompt) {
            host->advance(1);
            EXPECT_EQ(screen->askForRating()->ratePannel().view->alpha(), 1); // review only
        }
        EXPECT_EQ(defaults->integerForKey("askedForReviewCount"), 2);
        EXPECT_EQ(defaults->objectForKey("akedForReviewDate"), dateBefore);
    }
}

TEST_F(EngagementTest, ThePagerFadesInOverEverythingButThePasswordWhenThereAreNewPages)
{
    openWith("iphone-x", 3);
    // Without pages the screen has still asked exactly once, and for the new pages rather than all
    // of them.
    EXPECT_EQ(pagesDelegate->asked, std::vector<bool> { false });
    EXPECT_FALSE(screen->whatsNew());

    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        // Stored before openWith, so the new screen starts in this theme.
        kit::UserDefaults::standard()->setInteger("gui_theme", theme);
        openWith("iphone-x", 3, twoPages());
        auto pager = screen->whatsNew();
        ASSERT_TRUE(pager);
        EXPECT_EQ(pager->frame(), FMSDCont::shared().screenRect());
        EXPECT_EQ(pager->superview(), screen->view().get());
        const auto& subviews = screen->view()->subviews();
        // The last subview is drawn on top, so the pager covers everything else in the screen's
        // view.
        EXPECT_EQ(subviews.back().get(), pager.get());
        EXPECT_DOUBLE_EQ(pager->alpha(), 1);
        const auto png = host->screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, ("screen-whatsnew-theme" + std::to_string(theme) + ".png").c_str());
        // The dimmed screen around the panel, the panel's own grey at its edge.
        const auto shot = kit::Image::decode(*png).value();
        // Pixels per point, needed because frames are in points and the picture is read by pixel.
        const double scale = shot.pixelWidth() / kit::Device::screenSize().width;
        const auto dimmed = test::pixelAt(shot, static_cast<int>(5 * scale), static_cast<int>(200 * scale));
        const auto panel = pager->pannel().frame();
        // Three points in from the panel's left edge and 45 down. The same grey, red near 115, is
        // expected in both themes, and so is a dimmed surround with red under 90.
        const auto edge = test::pixelAt(
            shot, static_cast<int>((panel.origin.x + 3) * scale), static_cast<int>((panel.origin.y + 45) * scale));
        EXPECT_LT(dimmed.red, 90);
        EXPECT_NEAR(edge.red, 115, 8);
        // A later view of the screen stays under the pager.
        auto later = std::make_shared<kit::View>();
        screen->addSubview(later);
        EXPECT_EQ(screen->view()->subviews().back().get(), pager.get());
    }
}

TEST_F(EngagementTest, RenameHintAfterTheEditorPointsAtTheItemWithinItsPageOnce)
{
    openWith("iphone-x", 15);
    auto& pane = screen->filesView();
    auto item = file(14); // key 13: the third grid page (6 a page)
    ASSERT_TRUE(item);
    // The lookup number is one above the tile's own key here: 14 finds the tile with key 13.
    ASSERT_EQ(item->key(), 13);
    const double width = pane.frame().size.width;
    // The tile lies more than three page widths in, so the pane is scrolled there and its page set
    // to match before the hint is asked for.
    ASSERT_GT(item->frame().origin.x, 3 * width);
    pane.setContentOffset({ 3 * width, 0 });
    pane.setPage(3);

    screen->afterHandBackEngagement(item);
    host->advance(0.9);
    EXPECT_FALSE(screen->renameHint());
    host->advance(0.2);
    auto hint = screen->renameHint();
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->superview(), screen->view().get());
    EXPECT_EQ(hint->object(), item);
    const kit::Rect picture = item->pictureView().frame();
    // Tiles are laid out along all the pages, so the position within the visible page is the
    // remainder by the page width. With a width of 375, for example, x 1145 leaves 20, and less 10
    // that is 10. Without the remainder the hint would point far off the screen.
    const double x0
        = static_cast<double>(static_cast<std::int64_t>(item->frame().origin.x) % static_cast<std::int64_t>(width))
        - 10;
    const double y0 = pane.frame().origin.y + item->frame().origin.y + picture.maxY() - 4;
    // The 10 points taken off x0 and the 20 added to the width cancel out, which puts the origin
    // at the tile's centre. The height is 46 points below the picture's bottom edge, from -4 and
    // +50.
    const kit::Point origin { x0 + (item->frame().size.width + 20) / 2, y0 + 50 };
    EXPECT_EQ(hint->origin(), origin);
    EXPECT_GT(origin.x, 0);
    EXPECT_LT(origin.x, width);
    EXPECT_EQ(events(), std::vector<std::string> { "hint/renameHintShown/" });
    // The stored flag is what makes the hint appear once; the second call further down must find
    // it and do nothing.
    EXPECT_TRUE(kit::UserDefaults::standard()->boolForKey("renameHintShown"));
    const auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "screen-rename-hint.png");

    // A tap closes it and the screen lets go; the next document back gets no second tip.
    host->advance(0.3); // the bubble takes taps once it has faded in
    host->tap(kit::Point { 10, 200 });
    host->advance(0.5);
    EXPECT_FALSE(screen->renameHint());
    screen->afterHandBackEngagement(item);
    host->advance(2);
    EXPECT_FALSE(screen->renameHint());
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(EngagementTest, NoRenameHintWhenThePaneMovedOnBeforeItsTurn)
{
    openWith("iphone-x", 3);
    const auto item = file(1);
    ASSERT_TRUE(item);
    screen->afterHandBackEngagement(item);
    // Half a second is before the hint is due, so the pane changes folder while the request is
    // still waiting.
    host->advance(0.5);
    screen->loadFiles(2);
    host->advance(2);
    EXPECT_FALSE(screen->renameHint());
    // A hint that was dropped must not be marked as shown, or the user would never get to see it.
    EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("renameHintShown"));

    // Back on the document's folder, the next document back gets its tip.
    screen->loadFiles(1);
    host->advance(0.5);
    // The document is looked up again after the reload, so the hint is asked for with the tile now
    // in the pane.
    ASSERT_TRUE(file(1));
    screen->afterHandBackEngagement(file(1));
    host->advance(2);
    ASSERT_TRUE(screen->renameHint());
    EXPECT_EQ(screen->renameHint()->object(), file(1));
}

TEST_F(EngagementTest, NoRenameHintInTheListOrWhenTheRatingPromptOpens)
{
    struct Case {
        const char* name;
        int display;
        bool newDocument;
        bool prompt;
    };
    // In the list display the hint is left out altogether. In the second case 3 files and a first
    // run 3 days ago satisfy the first rating ask, and the prompt takes the hint's place.
    const Case cases[] = {
        { "list display", 1, false, false },
        { "the rating prompt opens", 0, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openWith("iphone-x", 3);
        kit::UserDefaults::standard()->setObject("firstRunDate", daysAgo(3));
        screen->setDisplayType(c.display);
        screen->setCanAskForRating(c.newDocument);
        screen->afterHandBackEngagement(file(1));
        // Coming back from the editor uses up the permission at once, so the next return does not
        // ask again because of it.
        EXPECT_FALSE(screen->canAskForRating());
        host->advance(2);
        EXPECT_FALSE(screen->renameHint());
        EXPECT_EQ(screen->askForRating() != nullptr, c.prompt);
        // Neither case may use up the single showing of the hint.
        EXPECT_FALSE(kit::UserDefaults::standard()->boolForKey("renameHintShown"));
    }
}

TEST_F(EngagementTest, HintsFollowTheirItemsThroughATurn)
{
    openWith("ipad", 20);
    auto item = file(6);
    ASSERT_TRUE(item);
    // Both hints are opened directly, without the wait after the editor, and stay up side by side
    // during the turn.
    screen->showRenameHintForFile(item);
    screen->showShareHintForFile(file(2));
    ASSERT_TRUE(screen->renameHint());
    ASSERT_TRUE(screen->cloudShareHint());
    const kit::Point renameBefore = screen->renameHint()->origin();
    const kit::Point shareBefore = screen->cloudShareHint()->origin();
    const kit::Rect itemBefore = item->frame();

    kit::Device::setOrientation(kit::kDeviceOrientationLandscapeLeft);
    host->advance(1);
    // If the turn had not moved the tile, hints that stayed put would pass unnoticed.
    ASSERT_NE(item->frame(), itemBefore);
    const double width = screen->filesView().frame().size.width;
    const kit::Rect picture = item->pictureView().frame();
    // The same reckoning as in the upright test, now with the turned pane's width and the tile's
    // new frame, so the hint has to be placed afresh and not merely shifted.
    const double x0
        = static_cast<double>(static_cast<std::int64_t>(item->frame().origin.x) % static_cast<std::int64_t>(width))
        - 10;
    EXPECT_EQ(screen->renameHint()->origin(),
        (kit::Point { x0 + (item->frame().size.width + 20) / 2,
            screen->filesView().frame().origin.y + item->frame().origin.y + picture.maxY() - 4 + 50 }));
    EXPECT_NE(screen->renameHint()->origin(), renameBefore);
    EXPECT_NE(screen->cloudShareHint()->origin(), shareBefore);
    // The hint's view spans the whole screen, so it must take on the turned size too.
    EXPECT_EQ(screen->renameHint()->frame().size, kit::Device::screenSize());
    EXPECT_EQ(events(), (std::vector<std::string> { "hint/renameHintShown/", "hint/shareHintShown/" }));
    const auto png = host->screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "screen-hints-turned.png");
    // The orientation belongs to the shared device, so it is set back upright for whatever runs
    // next.
    kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
    host->advance(1);
}

} // namespace
