/*
 * Follows the foldable tutorials section of the popup from its stored state through taps to the
 * codes its owner receives. Whether the section is open, which tutorials were chosen and whether
 * the arrow was seen are kept in user defaults, so building a second popup shows what is
 * remembered. Tests therefore set these keys before they build the popup. Time moves only through
 * the host's clock, which lets fades and the arrow's bounce be checked at exact moments.
 */
#include "app/foundation/FMPopup.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Label.h"
#include "tests/app/foundation/PopupFixture.h"

using kit::Rect;

namespace {

class TutorialsSection : public PopupTest {
protected:
    std::shared_ptr<FMPopup> addPopup()
    {
        // The option is what makes the popup build the tutorials section.
        return fmPopup(0, kit::Value::Dictionary { { "showTutorialButtons", true } });
    }
    bool stored(const char* key) const { return kit::UserDefaults::standard()->boolForKey(key); }
};

} // namespace

TEST_F(TutorialsSection, OpensAndClosesAtTheSameOriginAndRemembersIt)
{
    auto popup = addPopup();
    struct Step {
        const char* name;
        double popover;
        double panel;
        double section;
        bool open;
    };
    // Opening adds 147 to each of the three heights: 170 to 317, 150 to 297 and 35 to 182. Closing
    // has to bring back exactly the first values.
    const Step steps[] = {
        { "built closed", 170, 150, 35, false },
        { "opened", 317, 297, 182, true },
        { "closed again", 170, 150, 35, false },
    };
    // Taken before any tap. The origin must stay equal to this, so the panel grows and shrinks at
    // its far edge and does not move.
    const Rect panelBefore = popup->customPopup().backgroundPannel().frame();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Taps only when the state has to change, so the first step checks the popup as it was
        // built.
        if (step.open != popup->tutorialsButton()->selected()) {
            host->tap(*popup->tutorialsButton());
            host->advance(0.2);
        }
        EXPECT_EQ(popup->customPopup().getPannelSize(), (kit::Size { 320, step.popover }));
        EXPECT_EQ(popup->customPopup().backgroundPannel().frame().origin, panelBefore.origin);
        EXPECT_EQ(popup->pannel().frame(), Rect::make(0, 0, 310, step.panel));
        EXPECT_EQ(popup->tutorialsPannel()->frame(), Rect::make(-3, 117, 316, step.section));
        EXPECT_EQ(stored("connectionTutorialsExpanded"), step.open);
        // The d entry is the vertical scale, so -1 turns the icon upside down while the section is
        // open.
        EXPECT_EQ(popup->expandIcon()->transform().d, step.open ? -1 : 1);
    }
    // The last step left the section closed and stored that, so the key is set again to have the
    // next popup built open.
    kit::UserDefaults::standard()->setBool("connectionTutorialsExpanded", true);
    auto next = addPopup();
    EXPECT_TRUE(next->tutorialsButton()->selected());
    EXPECT_EQ(next->tutorialsPannel()->frame(), Rect::make(-3, 117, 316, 182));
}

TEST_F(TutorialsSection, RowsReportTheirTutorialThenRememberIt)
{
    struct Case {
        int row;
        int code;
        const char* key;
    };
    // Rows 1 and 2 send different codes but share one key.
    const Case cases[] = {
        { 0, 33, "explainerTutorialsShown" },
        { 1, 31, "connectionTutorialsShown" },
        { 2, 32, "connectionTutorialsShown" },
    };
    // The section is built open so its rows are there to tap, and the arrow is marked as seen to
    // keep it out of the way.
    kit::UserDefaults::standard()->setBool("connectionTutorialsExpanded", true);
    kit::UserDefaults::standard()->setBool("introductionIndicatorShown", true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        owner->events.clear();
        // Both keys are cleared for each case; otherwise row 2 would find its key already set by
        // row 1.
        for (const char* key : { "explainerTutorialsShown", "connectionTutorialsShown" })
            kit::UserDefaults::standard()->setBool(key, false);
        auto popup = addPopup();
        std::optional<bool> storedAtReport;
        // Reads the key at the moment the owner is told. The optional stays empty if no report
        // comes, and empty does not equal false, so the check below also fails when the callback
        // is never called.
        owner->onCode = [&](int) { storedAtReport = stored(c.key); };
        instantTap(*popup->tutorialRows()[c.row]);
        EXPECT_EQ(owner->events, (std::vector<std::string> { "code " + std::to_string(c.code) }));
        EXPECT_EQ(storedAtReport, false);
        EXPECT_TRUE(stored(c.key));
        // The callback refers to locals of this loop pass, so it is removed before they go away.
        owner->onCode = {};
        host->advance(0.26);
        EXPECT_FALSE(shown(*popup));
    }
}

TEST_F(TutorialsSection, RowsStandOutUntilATutorialWasChosen)
{
    struct Case {
        const char* name;
        const char* chosenKey;
        const char* font;
        kit::Color color;
    };
    const Case cases[] = {
        { "none chosen", nullptr, "HelveticaNeue", FMSDCont::shared().defaultThemeColor() },
        { "the Mac tutorial chosen", "connectionTutorialsShown", "HelveticaNeue-Light", kit::Color::white(95.0 / 255) },
        { "the introduction chosen", "explainerTutorialsShown", "HelveticaNeue-Light", kit::Color::white(95.0 / 255) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The null test comes first because a string must not be compared with a null pointer;
        // with no chosen key both values become false.
        for (const char* key : { "explainerTutorialsShown", "connectionTutorialsShown" })
            kit::UserDefaults::standard()->setBool(key, c.chosenKey && std::string(key) == c.chosenKey);
        auto popup = addPopup();
        // True once a tutorial was chosen, which is when the rows use the light font in grey.
        EXPECT_EQ(popup->isTutorialButtonsBold(), c.chosenKey != nullptr);
        for (auto* row : popup->tutorialRows()) {
            const auto& content = *row->subviews().front();
            // The cast is unchecked and relies on the label being the last view inside the row's
            // content.
            const auto& label = static_cast<const kit::Label&>(*content.subviews().back());
            EXPECT_EQ(label.font().fontName(), c.font);
            EXPECT_EQ(label.font().pointSize(), 14);
            EXPECT_EQ(label.textColor(), c.color);
        }
        popup->removeFromSuperview();
    }
}

TEST_F(TutorialsSection, IntroductionArrowShowsOnlyTheFirstTimeItIsSeenOpen)
{
    // Opening this popup stores the section as open, which is what lets the next one be built open
    // and show the arrow.
    auto closed = addPopup();
    host->tap(*closed->tutorialsButton());
    host->advance(0.2);
    EXPECT_EQ(closed->animatedArrow(), nullptr); // built closed: no arrow even when opened
    closed->removeFromSuperview();

    auto first = addPopup(); // now stored open
    ASSERT_NE(first->animatedArrow(), nullptr);
    // Holds the arrow so that it can still be examined after the popup has let go of it.
    const auto arrow = first->animatedArrow()->shared_from_this();
    EXPECT_EQ(arrow->superview(), first.get());
    EXPECT_TRUE(stored("introductionIndicatorShown"));
    EXPECT_EQ(arrow->alpha(), 1); // the model; the fade shows after 0.5 s
    host->advance(0.45);
    EXPECT_LT(arrow->layer().presentation().opacity, 0.01);
    struct Probe {
        double at; // seconds into the bounce
        double x;
    };
    host->advance(0.55); // the bounce started 1 s ago
    // The clock has moved 0.45 + 0.55 = 1 s since the popup was built, so this is the moment the
    // bounce began.
    const double start = kit::RunLoop::main().now() - 1.0;
    // One swing lasts 1.2 s: x is 300 at the ends and 280 in the middle.
    for (const Probe& probe : { Probe { 1.2, 300 }, Probe { 1.8, 280 }, Probe { 2.4, 300 } }) {
        // Advances by what is left until the probe's time, first 0.2 s and then 0.6 s twice, so
        // errors do not add up.
        host->advance(start + probe.at - kit::RunLoop::main().now());
        EXPECT_NEAR(arrow->layer().presentation().position.x, probe.x, 0.5);
    }
    EXPECT_NEAR(arrow->layer().presentation().opacity, 1, 1e-9);

    host->tap(*first->tutorialsButton()); // closing fades the arrow out and removes it
    host->advance(0.3);
    EXPECT_EQ(first->animatedArrow(), nullptr);
    EXPECT_EQ(arrow->superview(), nullptr);
    host->tap(*first->tutorialsButton()); // opening again brings no arrow
    host->advance(1);
    EXPECT_EQ(first->animatedArrow(), nullptr);
    first->removeFromSuperview();

    auto later = addPopup();
    EXPECT_TRUE(later->tutorialsButton()->selected());
    EXPECT_EQ(later->animatedArrow(), nullptr);
}

TEST_F(TutorialsSection, LockedAddTilesLeaveTheSectionWorking)
{
    // Set before building, as the popup then disables its add tile. The section must still open
    // and its rows must still report.
    kit::UserDefaults::standard()->setBool("parentMode", true);
    auto popup = addPopup();
    EXPECT_FALSE(popup->tile("takePhotoButton")->enabled());
    host->tap(*popup->tutorialsButton());
    host->advance(0.2);
    EXPECT_TRUE(popup->tutorialsButton()->selected());
    instantTap(*popup->tutorialRows()[2]);
    EXPECT_EQ(owner->events, (std::vector<std::string> { "code 32" }));
}
