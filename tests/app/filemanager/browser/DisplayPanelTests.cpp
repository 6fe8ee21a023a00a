/*
 * Checks the panel that switches between grid and list and picks the sort order, by tapping its
 * buttons and reading back what it reports, draws and tracks. make() builds a shown panel on the
 * fixture's root, and the manual clock is advanced after a tap so that the next one meets a
 * settled strip. On a phone the active sort button fills the strip, so a first tap opens it and a
 * second one chooses; on a tablet a single tap chooses. Reports gather in a delegate that lives as
 * long as the fixture.
 */
#include "app/filemanager/browser/FMDisplayView.h"
#include "kit/devices/Analytics.h"
#include "tests/app/filemanager/browser/BrowserTestSupport.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <numbers>

namespace {

class RecordingDisplayDelegate final : public FMDisplayViewDelegate {
public:
    // A report reads "type order direction", with " animated" added when asked for. The cases
    // below use type 0 for grid and 1 for list, order 0 for custom, 1 for name and 2 for date, and
    // direction 1 for descending.
    void changeDisplayTo(std::int32_t type, std::int32_t order, std::int32_t direction, bool animated) override
    {
        reports.push_back(std::to_string(type) + " " + std::to_string(order) + " " + std::to_string(direction)
            + (animated ? " animated" : ""));
    }
    std::vector<std::string> reports;
};

class DisplayPanel : public BrowserTest {
protected:
    // Needs a started fixture, since it adds the panel to the current root. The 0.3 s after show()
    // let the panel settle before the test touches it.
    std::shared_ptr<FMDisplayView> make(int type, int order, int direction)
    {
        const double height = FMSDCont::shared().iPad() ? 51 : 44;
        panel = FMDisplayView::create(
            kit::Rect::make(0, 64, FMSDCont::shared().screenWidth(), height), type, order, direction, delegate);
        root->addSubview(panel);
        panel->show();
        host->advance(0.3);
        return panel;
    }
    // A letter other than C or N gives the date button.
    FMDisplayViewOrderButton& button(char name)
    {
        return name == 'C' ? panel->customOrderButton()
            : name == 'N'  ? panel->nameOrderButton()
                           : panel->dateOrderButton();
    }

    std::shared_ptr<RecordingDisplayDelegate> delegate = std::make_shared<RecordingDisplayDelegate>();
    std::shared_ptr<FMDisplayView> panel;
};

TEST_F(DisplayPanel, TapSequencesReportTheChosenOrder)
{
    struct Case {
        std::string device;
        int order;
        int direction;
        std::string taps; // C, N, D sort buttons; G grid, L list
        std::vector<std::string> reports;
        char active;
    };
    // In "DCCC" D opens the strip silently, C is chosen and closes it, the next C opens it again
    // and the last one chooses custom once more. That makes two equal reports, as custom order has
    // no direction to reverse. In "GLL" the second L finds the list already in force and stays
    // silent, and the one report keeps order 2 and direction 1.
    const Case cases[] = {
        // A phone: the filling Name opens the strip, Name again reverses it, reported once.
        { "iphone-se", 1, 0, "NN", { "0 1 1" }, 'N' },
        // Date chosen after Name ascending starts ascending, whatever it showed before.
        { "iphone-se", 1, 1, "ND", { "0 2 0" }, 'D' },
        { "iphone-se", 2, 1, "DCCC", { "0 0 0", "0 0 0" }, 'C' },
        // A tablet: every tap reports; the active Name reverses.
        { "ipad", 0, 0, "NNCC", { "0 1 0", "0 1 1", "0 0 0", "0 0 0" }, 'C' },
        // The grid button in force sends nothing; the list button switches, animated.
        { "iphone-se", 2, 1, "GLL", { "1 2 1 animated" }, 'D' },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device + " " + c.taps);
        start(c.device);
        // start() does not replace the delegate, so the previous case's reports have to be dropped
        // here.
        delegate->reports.clear();
        make(0, c.order, c.direction);
        for (const char tap : c.taps) {
            if (tap == 'G')
                panel->gridButtonAction();
            else if (tap == 'L')
                panel->listButtonAction();
            else
                host->tap(button(tap));
            // What a phone tap means depends on whether the strip is open, so each transition has
            // to end before the next tap.
            host->advance(0.3);
        }
        EXPECT_EQ(delegate->reports, c.reports);
        EXPECT_TRUE(button(c.active).active());
        for (const char other : std::string("CND"))
            EXPECT_EQ(button(other).active(), other == c.active) << other;
        // The phone sequences all finish with the strip closed, so the active button must fill it
        // from the left edge.
        if (c.device == "iphone-se") {
            EXPECT_TRUE(button(c.active).fullSize());
            EXPECT_DOUBLE_EQ(button(c.active).frame().origin.x, 0);
        }
    }
}

// The strip takes 221 of the 320 points and leaves 99 for the display buttons. Opened, it gives
// each segment 221 / 3 cut down to 73, which puts the third at 2 * 73 = 146. Opening alone reports
// nothing.
TEST_F(DisplayPanel, ThreeSegmentsShareThePhonesStripLessTheDisplayButtons)
{
    make(0, 0, 0);
    ASSERT_DOUBLE_EQ(panel->bounds().size.width, 320);
    EXPECT_DOUBLE_EQ(button('C').frame().size.width, 221);
    host->tap(button('C'));
    host->advance(0.3);
    for (const char name : std::string("CND"))
        EXPECT_DOUBLE_EQ(button(name).frame().size.width, 73) << name;
    EXPECT_DOUBLE_EQ(button('D').frame().origin.x, 146);
    EXPECT_TRUE(delegate->reports.empty());
}

TEST_F(DisplayPanel, BuiltOnDateDescendingTheDateButtonFillsTheStripWithItsArrowDown)
{
    make(0, 2, 1);
    auto& date = button('D');
    EXPECT_TRUE(date.fullSize());
    EXPECT_TRUE(date.active());
    EXPECT_FALSE(date.ascending());
    EXPECT_EQ(date.frame(), kit::Rect::make(0, 0, 221, 44));
    EXPECT_DOUBLE_EQ(date.orderIcon().alpha(), 1);
    EXPECT_EQ(date.orderIcon().transform(), kit::AffineTransform::identity()); // the picture points down
    EXPECT_DOUBLE_EQ(button('N').orderIcon().alpha(), 0);
    // With the strip closed, the inactive custom button is squeezed to the left edge and takes up
    // less than a point.
    EXPECT_LT(button('C').frame().maxX(), 1);
    EXPECT_TRUE(panel->gridButton().selected());
    EXPECT_FALSE(panel->listButton().selected());
    // Ascending turns the arrow up.
    host->tap(date);
    host->advance(0.3);
    // The first tap only opened the strip; this one hits the active button and reverses the
    // direction.
    host->tap(date);
    host->advance(0.3);
    EXPECT_TRUE(date.ascending());
    EXPECT_EQ(date.orderIcon().transform(), kit::AffineTransform::makeRotation(std::numbers::pi));
}

TEST_F(DisplayPanel, TheArrowKeepsClearOfItsTitlesLastLetter)
{
    make(0, 2, 1);
    for (const char name : { 'D', 'N' }) {
        SCOPED_TRACE(name);
        host->tap(button(name)); // Date opens the strip; Name is then chosen
        host->advance(0.3);
        auto& chosen = button(name);
        // Frames are read below, so pending layout has to be done first.
        chosen.layoutIfNeeded();
        ASSERT_DOUBLE_EQ(chosen.orderIcon().alpha(), 1);
        const auto png = host->screenshot(chosen);
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name == 'D' ? "sort-button-date.png" : "sort-button-name.png");
        // The first column of the arrow's picture with ink, against the title's right edge.
        const kit::Image arrow = kit::Compositor::snapshot(chosen.orderIcon(), 2);
        // The full width stands for "no ink yet"; the outer loop's condition ends the search after
        // the first column that has some. Alpha up to 32 counts as empty, so a faint edge does not
        // pass for the arrow.
        int firstInked = arrow.pixelWidth();
        for (int x = 0; x < arrow.pixelWidth() && firstInked == arrow.pixelWidth(); ++x)
            for (int y = 0; y < arrow.pixelHeight(); ++y)
                if (test::pixelAt(arrow, x, y).alpha > 32) {
                    firstInked = x;
                    break;
                }
        // The snapshot has two pixels to a point: ink first found in column 5 lies 2.5 points
        // inside the icon's frame.
        const double inkLeft = chosen.orderIcon().frame().minX() + firstInked / 2.0;
        EXPECT_GE(inkLeft - chosen.title().frame().maxX(), 3);
    }
}

// Four actions give three events, because the tap on the already active custom button merely opens
// the strip.
TEST_F(DisplayPanel, ChangesAreSentAsUsageEvents)
{
    auto& tracker = kit::analytics();
    make(0, 0, 0);
    // Hits recorded while the panel was built and shown must not count.
    tracker.clearRecordedHits();
    panel->listButtonAction();
    host->tap(button('C'));
    host->advance(0.3);
    host->tap(button('N'));
    host->advance(0.3);
    panel->gridButtonAction();
    std::vector<std::string> events;
    for (const auto& hit : tracker.recordedHits())
        events.push_back(hit.category + " " + hit.action + " " + hit.label);
    const std::vector<std::string> expected = {
        "fileManager displayTypeChanged List",
        "fileManager sortOrderChanged Name",
        "fileManager displayTypeChanged Grid",
    };
    EXPECT_EQ(events, expected);
}

// The content moves up by its own height, 44 points on a phone, while the panel around it fades to
// alpha 0.
TEST_F(DisplayPanel, HidingSlidesTheContentUpAndFadesThePanel)
{
    make(0, 0, 0);
    EXPECT_TRUE(panel->isShown());
    EXPECT_DOUBLE_EQ(panel->pannel().frame().origin.y, 0);
    panel->hide();
    host->advance(0.3);
    EXPECT_FALSE(panel->isShown());
    EXPECT_DOUBLE_EQ(panel->pannel().frame().origin.y, -44);
    EXPECT_DOUBLE_EQ(panel->alpha(), 0);
}

} // namespace
