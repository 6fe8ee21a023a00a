/*
 * Shows a restyled alert on a simulated phone and checks its drawing, its labels, its click report
 * and the limits of its restyling. The fixture supplies a light root view, a delegate that logs
 * clicks, and a helper that shows the alert and moves the clock on before anything is examined.
 * Restyling happens during layout and goes by the exact class of direct subviews, so derived and
 * nested views serve as counterexamples.
 */
#include "app/foundation/NewAlertView.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "tests/kit/ui/Pixels.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

namespace {

class TagLog final : public kit::AlertViewDelegate {
public:
    void alertViewClickedButtonAtIndex(kit::AlertView& alert, int index) override
    {
        // The tag is kept beside the index, so that a click can be matched to the alert that sent
        // it.
        clicks.push_back({ alert.tag(), index });
    }
    std::vector<std::pair<int, int>> clicks;
};

class NewAlertViewTest : public testing::Test {
protected:
    NewAlertViewTest()
    {
        root->setBackgroundColor(kit::Color::white(0.85));
        host.show(root);
    }

    std::shared_ptr<NewAlertView> showAlert()
    {
        auto alert = std::make_shared<NewAlertView>("Delete Project?", "The project and its photo will be removed.",
            log, "Cancel", std::vector<std::string> { "Delete" });
        alert->setTag(12);
        alert->show();
        host.advance(0.3);
        return alert;
    }

    kit::TestHost host { "iphone-8" };
    std::shared_ptr<kit::View> root = std::make_shared<kit::View>();
    std::shared_ptr<TagLog> log = std::make_shared<TagLog>();
};

// These add nothing to their base classes, but a test for the exact type tells them apart.
class PlainLabel final : public kit::Label { };
class PlainImageView final : public kit::ImageView { };

} // namespace

TEST_F(NewAlertViewTest, TwoButtonAlertShowsDarkHatchedPanelWithWhiteText)
{
    auto alert = showAlert();
    ASSERT_TRUE(alert->isVisible());
    const auto screen = host.screenshot();
    ASSERT_TRUE(screen);
    test::keepArtefact(*screen, "new-alert-two-buttons.png");

    const auto image = test::snapshot(*alert);
    const int w = image.pixelWidth();
    const int h = image.pixelHeight();
    // The button's top in points is used directly as a pixel row below, which relies on the
    // snapshot having one pixel per point.
    const int buttonsTop = static_cast<int>(alert->buttonAtIndex(0)->frame().minY());
    // Inside the panel: dark grey with the hatching's faint diagonals; the top lighter than the bottom.
    const auto top = test::pixelAt(image, w / 2, 8);
    const auto bottom = test::pixelAt(image, w - 12, h - 8);
    EXPECT_EQ(top.alpha, 255);
    // The shading and the hatching vary from pixel to pixel, so limits and comparisons are used
    // here and not exact colours.
    EXPECT_LT(top.red, 80);
    EXPECT_GT(top.red, bottom.red);
    // The groove above the buttons: a dark line over a light one.
    EXPECT_LT(test::pixelAt(image, w / 4, buttonsTop - 2).red, test::pixelAt(image, w / 4, buttonsTop - 1).red);
    // The light rim.
    EXPECT_GT(test::pixelAt(image, 2, h / 2).red, 150);

    for (const auto& view : alert->subviews()) {
        // typeid compares the exact class, so labels of derived classes are passed over. The cast
        // below is then sure to fit.
        if (typeid(*view) != typeid(kit::Label))
            continue;
        const auto& label = static_cast<const kit::Label&>(*view);
        EXPECT_EQ(label.textColor(), kit::Color::white(1));
        EXPECT_EQ(label.shadowColor(), kit::Color::black());
        EXPECT_EQ(label.shadowOffset(), (kit::Size { 0, 1 }));
    }

    host.tap(*alert->buttonAtIndex(1));
    // The alert needs time to go away after the tap, so its visibility is checked only once the
    // clock has moved.
    host.advance(0.3);
    EXPECT_EQ(log->clicks, (std::vector<std::pair<int, int>> { { 12, 1 } }));
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(NewAlertViewTest, RestylesOnlyDirectSubviewsOfExactlyLabelOrImageView)
{
    auto alert = showAlert();
    auto image = std::make_shared<kit::ImageView>();
    auto derivedImage = std::make_shared<PlainImageView>();
    auto derivedLabel = std::make_shared<PlainLabel>();
    auto holder = std::make_shared<kit::View>();
    auto nestedLabel = std::make_shared<kit::Label>();
    holder->addSubview(nestedLabel);
    for (const auto& view : std::vector<std::shared_ptr<kit::View>> { image, derivedImage, derivedLabel, holder })
        alert->addSubview(view);
    // The new views are restyled during layout, so a pass is requested and run at once before they
    // are checked.
    alert->setNeedsLayout();
    alert->layoutIfNeeded();

    // A plain image view is hidden, while one of a derived class stays. The label inside the
    // holder keeps its colour because the restyling does not descend into subviews.
    EXPECT_TRUE(image->hidden());
    EXPECT_FALSE(derivedImage->hidden());
    const kit::Color kitTextColor = kit::Label().textColor();
    // If the kit's own colour were white, an untouched label could not be told from a restyled
    // one.
    ASSERT_NE(kitTextColor, kit::Color::white(1));
    EXPECT_EQ(derivedLabel->textColor(), kitTextColor);
    EXPECT_EQ(nestedLabel->textColor(), kitTextColor);
    EXPECT_FALSE(holder->hidden());
}
