/*
 * Puts a progress ring and an alert through the popup fixture's host, then checks their state and
 * their drawn pixels. The ring tests set a target, advance the host's clock and compare the
 * displayed value, the step time and the main run loop's next timer. The alert tests show a
 * NewAlertView, pick out its labels by exact type and measure colours in a snapshot. A walk moves
 * on as the clock advances, so set-up, advance and check have to keep that order.
 */
#include "app/foundation/CircleProgressView.h"
#include "app/foundation/NewAlertView.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "tests/app/foundation/PopupFixture.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

using kit::Rect;

namespace {

using AlertAndRing = PopupTest;

// A label of its own kind, which the alert must leave alone.
class FancyLabel final : public kit::Label {
public:
    using Label::Label;
};

// Overrides nothing, so the alerts get a delegate object without any test code reacting to them.
class NoAlertDelegate final : public kit::AlertViewDelegate { };

} // namespace

TEST_F(AlertAndRing, RingWalksToItsTargetAndRests)
{
    struct Step {
        const char* name;
        double target;
        double after; // seconds on the clock after setting the target
        double displayed;
        double stepDuration;
    };
    // The rows share one ring and build on each other, so their order matters. The step time is
    // 0.2 s divided by the distance to cover, except that half a percent gives 0.05 s: from 50.5
    // to 60 is 9.5, hence 0.2 / 9.5. A lower target counts from empty, so 30 after 60 gives 0.2 /
    // 30. Going from 30 to 150 gives 0.2 / 120, although the walk ends at 100.
    const Step steps[] = {
        { "fresh ring to 50: the first step at once", 50, 0, 1, 0.004 },
        { "halfway", 50, 0.098, 25, 0.004 }, // the target set again changes nothing
        { "at 50 after 49 more steps", 50, 0.102, 50, 0.004 },
        { "50.5: one step of 0.05 s", 50.5, 0.05, 50.5, 0.05 },
        { "60 after 50.5", 60, 0.5, 60, 0.2 / 9.5 },
        { "30 after 60 restarts from empty", 30, 0, 1, 0.2 / 30 },
        { "...and walks to 30", 30, 0.2, 30, 0.2 / 30 },
        { "150 stops at 100", 150, 0.5, 100, 0.2 / 120 },
    };
    auto ring = show(std::make_shared<CircleProgressView>(
        Rect::make(10, 10, 40, 40), kit::Color::white(0.8), kit::Color::rgb255(0, 122, 255)));
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Rows that repeat the target skip the call and only let more time pass on the walk under
        // way. With 4 ms a step, 0.098 s holds 24 steps after the immediate first one, which makes
        // 25.
        if (step.target != ring->progress())
            ring->setProgress(step.target);
        host->advance(step.after);
        EXPECT_NEAR(ring->displayedProgress(), step.displayed, 1e-9);
        EXPECT_NEAR(ring->stepDuration(), step.stepDuration, 1e-12);
        EXPECT_EQ(ring->progress(), step.target);
    }
    EXPECT_FALSE(ring->isDrawing());
    // This looks at the whole main run loop, so a leftover timer from anything else would fail it
    // too.
    EXPECT_FALSE(kit::RunLoop::main().nextFireTime());
}

TEST_F(AlertAndRing, RingLeavesNoTimerOnceSettledOrRemoved)
{
    auto ring = show(std::make_shared<CircleProgressView>(
        Rect::make(10, 10, 40, 40), kit::Color::white(0.8), kit::Color::rgb255(0, 122, 255)));
    ring->setProgress(40);
    // Forty steps of 5 ms end well within 0.25 s, so the ring has settled by the next line.
    host->advance(0.25);
    EXPECT_EQ(ring->displayedProgress(), 40);
    EXPECT_FALSE(ring->isDrawing());
    EXPECT_FALSE(kit::RunLoop::main().nextFireTime());

    ring->setProgress(80); // resumes
    host->advance(0.1);
    // The 40 percent still to go make the step 5 ms again, so after 0.1 s the ring stands near 60.
    EXPECT_GT(ring->displayedProgress(), 40);
    EXPECT_LT(ring->displayedProgress(), 80);
    // The weak pointer tells whether something, such as a pending timer, still keeps the ring
    // alive after the view tree and this test let go of it.
    std::weak_ptr<CircleProgressView> gone = ring;
    ring->removeFromSuperview();
    ring.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(kit::RunLoop::main().nextFireTime());
}

TEST_F(AlertAndRing, RingDrawsTheTrackAndTheArcFromTwelveOClock)
{
    auto ring = std::make_shared<CircleProgressView>(
        Rect::make(0, 0, 40, 40), kit::Color::rgb(1, 0, 0), kit::Color::rgb(0, 0, 1));
    root->addSubview(ring);
    ring->setProgress(25);
    host->advance(1);
    const auto image = test::snapshot(*ring);
    // Probes are given in points, and this factor turns them into pixels at whatever density the
    // snapshot has.
    const double scale = image.pixelWidth() / 40.0;
    const auto at = [&](double x, double y) {
        return test::pixelAt(image, static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    // Radius 18 around (20, 20): the quarter from twelve to three o'clock is blue, the rest red.
    EXPECT_GT(at(20 + 18 * 0.7071, 20 - 18 * 0.7071).blue, 200);
    // 0.7071 is the sine and cosine of 45 degrees, so the two probes lie on the stroke at about
    // (32.7, 7.3) and (7.3, 32.7): the middle of the blue quarter and the point opposite.
    EXPECT_GT(at(20 - 18 * 0.7071, 20 + 18 * 0.7071).red, 200);
    // The ring is stroked and not filled, so its centre stays transparent.
    EXPECT_LT(at(20, 20).alpha, 10);
}

TEST_F(AlertAndRing, AlertRestylesOnlyThePlatformsOwnParts)
{
    auto delegate = std::make_shared<NoAlertDelegate>();
    auto alert = std::make_shared<NewAlertView>("Delete the document?", "It cannot be brought back.", delegate,
        std::string("Cancel"), std::vector<std::string> { "Delete" });
    // These views mark the limits of the restyling: a direct image view gets hidden, while a Label
    // subclass and a plain Label one level further down both keep their black text.
    auto background = std::make_shared<kit::ImageView>(Rect::make(0, 0, 10, 10));
    auto fancy = std::make_shared<FancyLabel>(Rect::make(0, 0, 10, 10));
    auto deeper = std::make_shared<kit::Label>(Rect::make(0, 0, 10, 10));
    fancy->addSubview(deeper);
    for (const auto& view : std::vector<std::shared_ptr<kit::View>> { background, fancy })
        alert->addSubview(view);
    alert->show();
    host->advance(0.5);
    alert->layoutSubviews();
    EXPECT_TRUE(background->hidden());
    EXPECT_EQ(fancy->textColor(), kit::Color::black());
    EXPECT_EQ(deeper->textColor(), kit::Color::black());
    // The count keeps the loop from passing when it finds no plain label.
    int restyled = 0;
    for (const auto& view : alert->subviews()) {
        // typeid matches the exact class, where a dynamic_cast would accept FancyLabel as well.
        // The static_cast below relies on this match.
        if (typeid(*view) == typeid(kit::Label)) {
            const auto& label = static_cast<const kit::Label&>(*view);
            EXPECT_EQ(label.textColor(), kit::Color::white(1));
            EXPECT_EQ(label.shadowColor(), kit::Color::black());
            EXPECT_EQ(label.shadowOffset(), (kit::Size { 0, 1 }));
            ++restyled;
        }
    }
    EXPECT_EQ(restyled, 2); // the title and the message

    auto png = host->screenshot();
    // Ends the test on failure, because the next line dereferences png.
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "new-alert.png");
    const auto panel = test::snapshot(*alert);
    const auto middle = test::pixelAt(panel, panel.pixelWidth() / 2, panel.pixelHeight() / 3);
    EXPECT_LT(middle.red, 90); // the dark gradient, not the platform's light panel
    EXPECT_EQ(middle.red, middle.blue);
}

TEST_F(AlertAndRing, AlertGrooveSitsJustAboveTheButtonsClearOfTheText)
{
    auto delegate = std::make_shared<NoAlertDelegate>();
    struct Case {
        const char* name;
        std::optional<std::string> cancel;
        std::vector<std::string> others;
    };
    const Case cases[] = {
        { "two side by side", std::string("Cancel"), { "Delete" } },
        { "three stacked", std::string("Cancel"), { "Move", "Copy" } },
        { "none", std::nullopt, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = std::make_shared<NewAlertView>(
            "Delete the document?", "It cannot be brought back.", delegate, c.cancel, c.others);
        alert->show();
        host->advance(0.5);
        const auto panel = test::snapshot(*alert);
        const double scale = panel.pixelWidth() / alert->bounds().width();
        // Mean red of a pixel row across the panel's middle, clear of the rim and the titles.
        const auto rowRed = [&](double y) {
            int sum = 0;
            const int from = static_cast<int>(20 * scale);
            const int to = static_cast<int>((alert->bounds().width() - 20) * scale);
            for (int x = from; x < to; ++x)
                sum += test::pixelAt(panel, x, static_cast<int>(y * scale)).red;
            return static_cast<double>(sum) / (to - from);
        };
        double textBottom = 0;
        for (const auto& view : alert->subviews()) {
            if (typeid(*view) == typeid(kit::Label))
                textBottom = std::max(textBottom, view->frame().maxY());
        }
        // The darkest row between the text and the bottom: the groove, if there is one.
        double darkest = textBottom + 1;
        // Moves down one pixel row at a time, as 1 / scale points make one pixel, and stops 4
        // points short of the bottom edge. The strict comparison keeps the topmost of equally dark
        // rows.
        for (double y = textBottom + 1; y < alert->bounds().height() - 4; y += 1 / scale) {
            if (rowRed(y) < rowRed(darkest))
                darkest = y;
        }
        if (alert->numberOfButtons() == 0) {
            // With no buttons there must be no groove, so even the darkest row has to stay above
            // this level.
            EXPECT_GT(rowRed(darkest), 20);
        } else {
            // Starts at the panel's full height and takes the smallest top edge, which is that of
            // the uppermost button when they are stacked.
            double buttonsTop = alert->bounds().height();
            for (int i = 0; i < alert->numberOfButtons(); ++i)
                buttonsTop = std::min(buttonsTop, alert->buttonAtIndex(i)->frame().minY());
            EXPECT_LT(rowRed(darkest), 25);
            // The groove has to lie in the 2 points above the buttons: with buttons starting at
            // 100, a row from 98 up to but not including 100 passes.
            EXPECT_GE(darkest, buttonsTop - 2);
            EXPECT_LT(darkest, buttonsTop);
        }
        // Takes this alert down before the next case shows its own.
        alert->dismissWithClickedButtonIndex(0, false);
    }
}
