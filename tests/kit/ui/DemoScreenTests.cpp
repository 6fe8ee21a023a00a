/*
 * Builds one screen holding most of the toolkit's controls, lets the test host run it and keeps
 * screenshots to be looked at by eye. Two images drawn at run time and a small table data source
 * supply the content. The single test goes through three stages in order: the plain screen, the
 * screen with the keyboard up, and the screen under an alert. A few pixel checks on the plain
 * screen catch a control that drew nothing or the wrong colour.
 */
#include "Pixels.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/host/TestHost.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/ProgressView.h"
#include "kit/ui/SegmentedControl.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "tests/support/Artefacts.h"

#include <gtest/gtest.h>

using kit::Rect;

namespace {

// A rounded blue button face drawn at run time, stretchable around its corners.
kit::Image buttonFace()
{
    kit::BitmapContext bitmap({ 21, 21 }, false, 2);
    bitmap.context().setFillColor(kit::Color::rgb255(0, 122, 255));
    bitmap.context().fillPath(kit::Path::roundedRect(Rect::make(0, 0, 21, 21), 8));
    // The caps of 10 points at each end leave 21 - 20 = 1 point in the middle to stretch. The
    // corners have radius 8 and fit inside the caps, so they keep their shape at any button size.
    return bitmap.finishImage().stretchable(10, 10);
}

// An orange disc with a white hole painted over it. Both ellipses are centred on (20, 20), as 2 +
// 18 and 14 + 6 show, and the white one must come second or the orange would cover it.
kit::Image badge()
{
    kit::BitmapContext bitmap({ 40, 40 }, false, 2);
    bitmap.context().setFillColor(kit::Color::rgb255(255, 149, 0));
    bitmap.context().fillPath(kit::Path::ellipse(Rect::make(2, 2, 36, 36)));
    bitmap.context().setFillColor(kit::Color::white());
    bitmap.context().fillPath(kit::Path::ellipse(Rect::make(14, 14, 12, 12)));
    return bitmap.finishImage();
}

// Supplies one section of four fixed rows. It holds no state, so the table may ask for the same
// row repeatedly and get the same content.
class Fruits final : public kit::TableViewDataSource {
public:
    int tableViewNumberOfRowsInSection(kit::TableView&, int) override { return 4; }
    std::shared_ptr<kit::TableViewCell> tableViewCellForRowAtIndexPath(
        kit::TableView& table, kit::IndexPath path) override
    {
        // A reused cell still carries the text and accessory of its earlier row, so both are set
        // on every call and not only when a cell is made.
        auto cell = table.dequeueReusableCell("Fruit");
        if (!cell)
            cell = std::make_shared<kit::TableViewCell>("Fruit");
        static const char* names[] = { "Apples", "Pears", "Plums", "Quinces" };
        // The remainder keeps the index within the four names whatever row is asked for.
        cell->textLabel().setText(names[path.row % 4]);
        cell->setAccessoryType(path.row == 1 ? kit::TableViewCellAccessoryType::checkmark
                                             : kit::TableViewCellAccessoryType::disclosureIndicator);
        return cell;
    }
    std::string tableViewTitleForHeaderInSection(kit::TableView&, int) override { return "Fruit"; }
};

} // namespace

// The order matters: the plain screen is captured and probed first, because the keyboard and the
// alert both change what is on show. Each stage advances the host by half a second before its
// screenshot, which gives animations time to run.
TEST(DemoScreen, EveryControlLooksFinished)
{
    kit::TestHost host("iphone-8");
    auto screen = std::make_shared<kit::View>();
    screen->setBackgroundColor(kit::Color::rgb255(239, 239, 244));
    host.show(screen);

    auto title = std::make_shared<kit::Label>(Rect::make(16, 28, 343, 30));
    title->setText("Controls");
    title->setFont(kit::Font::boldSystemFont(24));
    screen->addSubview(title);

    auto shrinking = std::make_shared<kit::Label>(Rect::make(16, 60, 200, 20));
    shrinking->setText("A label that shrinks to fit its width");
    shrinking->setAdjustsFontSizeToFitWidth(true);
    shrinking->setMinimumScaleFactor(0.5);
    screen->addSubview(shrinking);

    auto picture = kit::ImageView::withImage(badge());
    picture->setFrame(Rect::make(319, 40, 40, 40));
    picture->setContentMode(kit::ContentMode::scaleAspectFit);
    screen->addSubview(picture);

    auto button = std::make_shared<kit::Button>(Rect::make(16, 90, 160, 44));
    button->setBackgroundImage(buttonFace(), kit::kControlStateNormal);
    button->setTitle("Continue", kit::kControlStateNormal);
    button->titleLabel().setFont(kit::Font::boldSystemFont(17));
    screen->addSubview(button);

    auto field = std::make_shared<kit::TextField>(Rect::make(192, 96, 167, 32));
    field->setBorderStyle(kit::TextBorderStyle::roundedRect);
    field->setPlaceholder("Search");
    screen->addSubview(field);

    // The frame has no size, so the switch has to bring its own; the probe at (24, 165) further
    // down reads a point 8 across and 15 down from this origin.
    auto toggle = std::make_shared<kit::Switch>(Rect::make(16, 150, 0, 0));
    toggle->setOn(true);
    screen->addSubview(toggle);

    auto slider = std::make_shared<kit::Slider>(Rect::make(84, 150, 275, 31));
    slider->setValue(0.4);
    screen->addSubview(slider);

    auto segments = std::make_shared<kit::SegmentedControl>(
        std::vector<std::string> { "Grid", "List", "Date" }, Rect::make(16, 196, 343, 29));
    segments->setSelectedSegmentIndex(1);
    screen->addSubview(segments);

    auto progress = std::make_shared<kit::ProgressView>(Rect::make(16, 240, 280, 2));
    progress->setProgress(0.65);
    screen->addSubview(progress);

    auto spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::gray);
    spinner->setCenter({ 330, 241 });
    screen->addSubview(spinner);
    spinner->startAnimating();

    auto dotsBackdrop = std::make_shared<kit::View>(Rect::make(16, 256, 343, 37));
    dotsBackdrop->setBackgroundColor(kit::Color::white(0.2));
    dotsBackdrop->layer().setCornerRadius(8);
    screen->addSubview(dotsBackdrop);
    // The dots are placed in the backdrop's coordinates, so origin 0, 0 covers it exactly.
    auto dots = std::make_shared<kit::PageControl>(Rect::make(0, 0, 343, 37));
    dots->setNumberOfPages(5);
    dots->setCurrentPage(2);
    dotsBackdrop->addSubview(dots);

    // This local keeps the data source alive to the end of the test, whether or not the table
    // holds on to it.
    auto fruits = std::make_shared<Fruits>();
    auto table = std::make_shared<kit::TableView>(Rect::make(0, 305, 375, 220));
    table->setDataSource(fruits);
    screen->addSubview(table);
    table->reloadData();

    auto note = std::make_shared<kit::TextView>(Rect::make(16, 535, 343, 110));
    note->setEditable(false);
    note->setFont(kit::Font::systemFont(14));
    note->layer().setCornerRadius(8);
    note->setText("A text view wraps its text over as many lines as it needs, and scrolls when the text is "
                  "taller than the view.");
    screen->addSubview(note);

    host.advance(0.5);
    const auto png = host.screenshot();
    ASSERT_TRUE(png);
    test::keepArtefact(*png, "controls-demo.png");

    // Scale 1 makes pixel and point coordinates the same, so the probes can be read straight off
    // the frames above.
    const auto image = kit::Compositor::snapshot(*screen, 1);
    EXPECT_GT(test::pixelAt(image, 24, 165).green, 150); // the switch's on tint
    // The bar starts at x 16 and 65 percent of its 280 points are filled, up to x 198, so x 30
    // lies in the fill. The screen behind has blue at 244, which an exact 255 tells apart.
    EXPECT_EQ(test::pixelAt(image, 30, 241).blue, 255); // the progress fill
    EXPECT_EQ(test::pixelAt(image, 20, 112).blue, 255); // the stretched button face
    // The button spans x 16 to 176, so 20 and 174 fall in its left and right caps at half height,
    // clear of the rounded corners. Together they show that the face reaches both ends.
    EXPECT_EQ(test::pixelAt(image, 174, 112).blue, 255);
    // The screen's own background has red at 239, so 255 can't come from a table that failed to
    // draw.
    EXPECT_EQ(test::pixelAt(image, 200, 390).red, 255); // a white table row

    // The field has to take the focus before anything is typed, or the text would have nowhere to
    // go.
    ASSERT_TRUE(field->becomeFirstResponder());
    host.type("Plan");
    host.advance(0.5);
    const auto withKeyboard = host.screenshot();
    ASSERT_TRUE(withKeyboard);
    test::keepArtefact(*withKeyboard, "controls-demo-keyboard.png");
    // Ends the editing and lets the keyboard go before the alert comes up, so that the last
    // picture shows the alert over the plain screen.
    EXPECT_TRUE(kit::endEditing(*screen, false));
    host.advance(0.5);

    // The empty weak pointer means that no delegate hears which button is chosen; the test only
    // wants the look of the alert and never answers it.
    auto alert = std::make_shared<kit::AlertView>("Delete Project?", "The drawing and its photo will be removed.",
        std::weak_ptr<kit::AlertViewDelegate> {}, "Cancel", std::vector<std::string> { "Delete" });
    alert->show();
    host.advance(0.5);
    const auto withAlert = host.screenshot();
    ASSERT_TRUE(withAlert);
    test::keepArtefact(*withAlert, "controls-demo-alert.png");
}
