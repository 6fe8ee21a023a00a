/*
 * Drives alerts and action sheets on a simulated phone: a test shows one, moves the host's time
 * on, taps a button or a point, and moves time on again so that the dismissal can finish. The
 * shared log, passed as delegate, turns reports into short strings whose content and order are
 * then compared. Geometry, text input and rendered pixels are checked while the alert or sheet is
 * up.
 */
#include "Pixels.h"
#include "kit/host/TestHost.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/PopoverArrow.h"
#include "kit/ui/TextField.h"

#include <gtest/gtest.h>

using kit::AlertView;

namespace {

// Notes each report with the alert's tag, as owners tell their alerts apart.
class AlertLog final : public kit::AlertViewDelegate, public kit::ActionSheetDelegate {
public:
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override { note("clicked", alert.tag(), index); }
    void alertViewWillDismissWithButtonIndex(AlertView& alert, int index) override
    {
        note("willDismiss", alert.tag(), index);
    }
    void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) override
    {
        note("didDismiss", alert.tag(), index);
    }
    bool alertViewShouldEnableFirstOtherButton(AlertView& alert) override
    {
        // Needs an alert with a text field, since the lookup gives null for an index that has
        // none.
        return !alert.textFieldAtIndex(0)->text().empty();
    }
    void actionSheetClickedButtonAtIndex(kit::ActionSheet&, int index) override { note("sheetClicked", 0, index); }
    void actionSheetDidDismissWithButtonIndex(kit::ActionSheet&, int index) override
    {
        note("sheetDidDismiss", 0, index);
    }

    std::vector<std::string> calls;

private:
    void note(const char* what, int tag, int index)
    {
        // Joins report, tag and index, so button 2 of an alert tagged 7 gives "clicked 7 2".
        // Sheets pass 0 as their tag.
        calls.push_back(std::string(what) + " " + std::to_string(tag) + " " + std::to_string(index));
    }
};

class AlertViewTest : public testing::Test {
protected:
    AlertViewTest() { host.show(root); }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>();
    std::shared_ptr<AlertLog> log = std::make_shared<AlertLog>();
};

} // namespace

TEST_F(AlertViewTest, TappedButtonReachesTheDelegateWithItsIndex)
{
    // Cancel takes index 0 and the others follow in the order given: Delete is 1, Keep is 2.
    auto alert = std::make_shared<AlertView>(
        "Delete Object?", "It cannot be undone.", log, "Cancel", std::vector<std::string> { "Delete", "Keep" });
    alert->setTag(7);
    EXPECT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(2), "Keep");
    alert->show();
    host.advance(0.3);
    ASSERT_TRUE(alert->isVisible());
    EXPECT_TRUE(alert->window() != nullptr);

    // Three buttons stack with cancel at the bottom.
    EXPECT_GT(alert->buttonAtIndex(0)->frame().minY(), alert->buttonAtIndex(2)->frame().minY());
    host.tap(*alert->buttonAtIndex(2));
    host.advance(0.3);
    // The order matters as much as the content: the click comes first, then the two dismissal
    // reports with the same index.
    EXPECT_EQ(log->calls, (std::vector<std::string> { "clicked 7 2", "willDismiss 7 2", "didDismiss 7 2" }));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->window(), nullptr);
}

TEST_F(AlertViewTest, TwoButtonsStandSideBySideAndTextInputGatesTheOtherButton)
{
    auto alert = std::make_shared<AlertView>("New Folder", "", log, "Cancel", std::vector<std::string> { "Create" });
    alert->setAlertViewStyle(kit::AlertViewStyle::plainTextInput);
    alert->show();
    host.advance(0.3);
    const auto cancel = alert->buttonAtIndex(0)->frame();
    const auto create = alert->buttonAtIndex(1)->frame();
    EXPECT_DOUBLE_EQ(cancel.minY(), create.minY());
    EXPECT_LT(cancel.minX(), create.minX());

    ASSERT_NE(alert->textFieldAtIndex(0), nullptr);
    EXPECT_EQ(alert->textFieldAtIndex(1), nullptr);
    EXPECT_TRUE(alert->textFieldAtIndex(0)->isEditing());
    // The field is still empty, so the delegate's answer keeps Create disabled until text is
    // typed.
    EXPECT_FALSE(alert->buttonAtIndex(1)->enabled());
    host.type("Plans");
    EXPECT_TRUE(alert->buttonAtIndex(1)->enabled());
    host.tap(*alert->buttonAtIndex(1));
    host.advance(0.3);
    // No tag was set here, so it reads 0; index 1 is Create.
    EXPECT_EQ(log->calls.front(), "clicked 0 1");
    EXPECT_EQ(alert->textFieldAtIndex(0)->text(), "Plans");
    EXPECT_FALSE(alert->textFieldAtIndex(0)->isEditing());
}

TEST_F(AlertViewTest, ActionSheetNumbersDestructiveFirstAndCancelLast)
{
    auto sheet = std::make_shared<kit::ActionSheet>(
        "Share", log, "Cancel", "Delete", std::vector<std::string> { "Mail", "Print" });
    // Delete is 0, Mail 1, Print 2 and Cancel 3, unlike an alert, where cancel comes first.
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Mail");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(*root);
    host.advance(0.4);
    host.tap(*sheet->buttonAtIndex(2));
    host.advance(0.4);
    EXPECT_EQ(log->calls, (std::vector<std::string> { "sheetClicked 0 2", "sheetDidDismiss 0 2" }));

    // A tap on the dimmed backdrop cancels.
    log->calls.clear();
    sheet->showInView(*root);
    host.advance(0.4);
    host.tap({ 100, 50 });
    host.advance(0.4);
    // Dismissal carries the cancel index although no button was tapped, and no click is reported.
    EXPECT_EQ(log->calls, std::vector<std::string> { "sheetDidDismiss 0 3" });
}

TEST_F(AlertViewTest, ActionSheetPopoverHangsUnderItsRectWithoutCancelAndATapBesideCancels)
{
    // A black background makes the light arrow stand out in the pixel checks below.
    root->setBackgroundColor(kit::Color::black());
    auto sheet = std::make_shared<kit::ActionSheet>("Delete?", log, "Cancel", "Delete", std::vector<std::string> {});
    // The rectangle spans x 100 to 120 and y 40 to 60, so its middle is at x 110 and its lower
    // edge at y 60.
    sheet->showFromRect(kit::Rect::make(100, 40, 20, 20), *root, true);
    host.advance(0.4);
    EXPECT_TRUE(sheet->isPopover());
    // The sheet starts 13 points below the rectangle's lower edge; the arrow fills that gap.
    EXPECT_DOUBLE_EQ(sheet->frame().minY(), 60 + 13);
    // The arrow in the gap points up at the rectangle's middle, in the sheet's colour.
    const kit::PopoverArrow* arrow = kit::PopoverArrow::in(*sheet);
    ASSERT_NE(arrow, nullptr);
    EXPECT_FALSE(arrow->hidden());
    EXPECT_TRUE(arrow->pointsUp());
    const kit::Rect shown = arrow->convertRectToView(arrow->bounds(), &host.window());
    EXPECT_DOUBLE_EQ(shown.midX(), 110);
    EXPECT_DOUBLE_EQ(shown.minY(), 60);
    const kit::Image screen = kit::Compositor::snapshot(host.window(), 1);
    // Both samples lie 8 points below the tip: x 110 is on the arrow's axis, x 96 is 14 points to
    // its left, where the black root shows.
    EXPECT_GT(test::pixelAt(screen, 110, 68).red, 200) << "the arrow";
    EXPECT_LT(test::pixelAt(screen, 96, 68).red, 50) << "beside the arrow";
    // The cancel button still exists and keeps its index, but it is in no view, so a tap beside
    // the sheet has to stand in for it.
    EXPECT_EQ(sheet->buttonAtIndex(sheet->cancelButtonIndex())->superview(), nullptr) << "no cancel choice";
    host.tap(kit::Point { 5, 500 });
    host.advance(0.4);
    // With no other titles Delete is 0 and Cancel is 1.
    EXPECT_EQ(log->calls, (std::vector<std::string> { "sheetDidDismiss 0 1" }));
    EXPECT_FALSE(sheet->isVisible());
}
