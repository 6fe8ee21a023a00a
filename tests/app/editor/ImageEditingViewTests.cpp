/*
 * Drives the picture editing panel through the real editor: fixtures open a project, put a picture
 * on its canvas and bring up the panel, then tests press its buttons and compare the picture, the
 * panel and the canvas order. Edits flow from a control into the ImageDrawObject, and Done also
 * stores the style as the default for new pictures. Canvas changes land on a draw thread, so tests
 * wait with beatUntil or onDrawThread before looking at drawObjects. The interface orientation
 * lives in the shared data behind sd(), must be set before a panel is made or opened, and is put
 * back to 1 by the tests that change it. The last test runs from photo library import to reopening
 * the saved project.
 */
#include "app/canvas/CanvasModes.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/editor/ImageEditingView.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/ImagePicker.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/ControlEvents.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <numbers>

namespace fs = std::filesystem;

namespace {

using test::sd;

// Sends the button's action directly, so neither the button's place on screen nor what covers it
// matters. Tests that need a real hit on the window use host.tap instead.
void press(kit::Button& button)
{
    button.sendActionsForControlEvents(kit::kControlEventTouchUpInside);
}

// Paints a blue ground, then a yellow rectangle over the middle half in each direction. At 200 by
// 150 the rectangle starts at 50, 37.5 and measures 100 by 75.
kit::Image testPicture(int width, int height)
{
    kit::BitmapContext bitmap({ static_cast<double>(width), static_cast<double>(height) }, true, 1);
    bitmap.context().setFillColor(kit::Color::rgb(0.1, 0.5, 0.9));
    bitmap.context().fillRect(kit::Rect::make(0, 0, width, height));
    bitmap.context().setFillColor(kit::Color::rgb(1, 0.9, 0.2));
    bitmap.context().fillRect(kit::Rect::make(width / 4.0, height / 4.0, width / 2.0, height / 2.0));
    return bitmap.finishImage();
}

// Starts each test with a canvas of two objects, the line from the written project and the picture
// added after it. The editor itself, its host and the waiting helpers come from EditorFixture; the
// device name is passed through so that a derived fixture can run the same setup on another
// screen.
class PicturePanelTest : public testing::Test, public test::EditorFixture {
protected:
    explicit PicturePanelTest(const std::string& device = kit::Device::kDefaultProfile)
        : EditorFixture(device)
    {
    }

    void SetUp() override
    {
        test::writeProject(path);
        open(path);
        // The project's own object must have arrived before the picture is added, because
        // addPicture counts on from the number it finds. If this wait fails, googletest skips the
        // test body, so no test runs with a null picture.
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
        picture = addPicture();
    }

    // Adds a picture whose corners lie 0.3 either side of the canvas centre, and returns once the
    // canvas lists one object more than before. The wait uses EXPECT because ASSERT cannot be used
    // in a function that returns a value.
    std::shared_ptr<ImageDrawObject> addPicture()
    {
        auto made = ImageDrawObject::create({ -0.3f, 0.3f, 0 }, { 0.3f, -0.3f, 0 });
        made->insertImage(testPicture(200, 150));
        const auto before = canvas().drawObjects().size();
        canvas().addDrawObject(made);
        EXPECT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == before + 1; }));
        return made;
    }

    // Opens the panel by putting the target in edit mode. View and shared data are both given the
    // orientation first, so they agree when the panel is built. The result is null if no editing
    // view is current or it is of another type, so callers assert it before use.
    std::shared_ptr<ImageEditingView> openPanel(ImageDrawObject& target, int orientation = 1)
    {
        view().forceGUIOrientation(orientation);
        sd().setCurentInterfaceOrientation(orientation);
        target.goToEditMode();
        // The panel settles into place within its page animation.
        host.advance(0.1);
        return std::dynamic_pointer_cast<ImageEditingView>(sd().currentEditingView());
    }

    // Gives the object's place in the drawing order, where a higher index lies above a lower one.
    // An object that is not on the canvas gets the size of the list, which would compare as above
    // everything.
    std::size_t indexOf(const std::shared_ptr<DrawObject>& object)
    {
        const auto objects = canvas().drawObjects();
        return static_cast<std::size_t>(std::find(objects.begin(), objects.end(), object) - objects.begin());
    }

    // Lets half a second of host time pass in 30 frames, giving the main run loop a short turn
    // after each, so that animations and queued work are finished in the picture. Nothing compares
    // the image; it is only kept for viewing. A failed ASSERT in here leaves this helper but not
    // the calling test.
    void keepScreen(const char* name)
    {
        for (int i = 0; i < 30; ++i) {
            host.advance(1.0 / 60);
            kit::RunLoop::main().runUntil([] { return false; }, 0.01);
        }
        auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    std::shared_ptr<ImageDrawObject> picture;
};

class PicturePanelPadTest : public PicturePanelTest {
protected:
    PicturePanelPadTest()
        : PicturePanelTest("ipad")
    {
    }
};

TEST_F(PicturePanelTest, OpensOnTheContentPageWithTheSliderAtTheOpacity)
{
    // The picture stores transparency while the slider shows opacity, so 0.25 here must appear as
    // 0.75 on the slider, and 0.4 on the slider later comes back as 0.6.
    picture->setTransparency(0.25F);
    picture->setContentType(0);
    picture->setCanBeInFront(true);
    const auto panel = openPanel(*picture);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->owner(), picture);
    EXPECT_EQ(panel->superview(), &view());
    EXPECT_TRUE(view().toolBarHidden());
    EXPECT_EQ(panel->currentDisplayedView(), panel->getContentTypeView());
    EXPECT_TRUE(panel->tab(ImageEditingView::contentTab).isSelected());
    EXPECT_NEAR(panel->transperencySlider().value(), 0.75, 1e-6);
    EXPECT_DOUBLE_EQ(panel->frameHeight(), 3 * panel->btnHeight());
    // Content type 0 selects the second content button, the front flag the second front button.
    EXPECT_FALSE(panel->contentButton(0).selected());
    EXPECT_TRUE(panel->contentButton(1).selected());
    EXPECT_FALSE(panel->positionButton(0).selected());
    EXPECT_TRUE(panel->positionButton(1).selected());
    keepScreen("picture-panel-content-phone.png");

    panel->transperencySlider().setValue(0.4);
    // Setting the value from code is followed by an explicit call of the handler, which carries
    // the slider's value over to the picture.
    panel->transparencySliderValueChanged();
    EXPECT_NEAR(picture->transparency(), 0.6, 1e-6);
    panel->doneButtonPressed();
}

TEST_F(PicturePanelTest, OpacityButtonsStepBetweenSevenPositions)
{
    struct Case {
        double from;
        int button; // 1 maximum, 0 minimum
        double to;
    };
    // The positions lie 0.15 apart from 0.1 to 1.0: 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 1.0. A value
    // between two positions moves to the next one in the pressed direction, so 0.5 goes up to 0.55
    // and not to 0.65. At either end a further press changes nothing.
    const Case cases[] = { { 0.5, 1, 0.55 }, { 1.0, 1, 1.0 }, { 0.1, 0, 0.1 }, { 0.55, 0, 0.4 }, { 0.85, 1, 1.0 } };
    // This panel is never put on screen. It needs only an owner to write to and its content page,
    // which is requested before the slider and buttons are used.
    const auto panel = ImageEditingView::make(false);
    panel->setOwner(picture);
    panel->getContentTypeView();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " " << c.button);
        panel->transperencySlider().setValue(c.from);
        press(panel->opacityButton(c.button));
        EXPECT_NEAR(panel->transperencySlider().value(), c.to, 1e-6);
        EXPECT_NEAR(picture->transparency(), 1 - c.to, 1e-6);
    }
}

TEST_F(PicturePanelTest, ContentAndFrontChoicesRaiseThePictureByItsRule)
{
    const auto panel = openPanel(*picture);
    ASSERT_TRUE(panel);
    // Held by pointer, since the presses below change the order and with it the line's index.
    const auto line = canvas().drawObjects().front();
    struct Case {
        bool content; // the content buttons, else the front buttons
        int tag;
        std::int32_t contentType;
        bool inFront;
        bool aboveTheLine;
    };
    // The rows build on each other and must keep their order: the first sets the front flag that
    // the next two expect to find, and the last clears it. Content buttons run opposite to the
    // stored value, so tag 1 gives type 0 and tag 0 gives type 1, while a front button's tag
    // equals the flag. Changing the content type leaves the picture above the line.
    const Case cases[] = {
        { false, 1, 1, true, true },
        { true, 1, 0, true, true },
        { true, 0, 1, true, true },
        { false, 0, 1, false, false },
    };
    picture->setContentType(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << c.tag);
        press(c.content ? panel->contentButton(static_cast<std::size_t>(c.tag))
                        : panel->positionButton(static_cast<std::size_t>(c.tag)));
        // The raise is queued behind one more round of the draw thread.
        ASSERT_TRUE(onDrawThread([] {}) && onDrawThread([] {}));
        EXPECT_EQ(picture->contentType(), c.contentType);
        EXPECT_EQ(picture->canBeInFront(), c.inFront);
        // Only the group just pressed is checked; exactly one of its two buttons must be selected,
        // the one whose tag was pressed.
        auto& pair = c.content ? panel->contentButton(0) : panel->positionButton(0);
        auto& other = c.content ? panel->contentButton(1) : panel->positionButton(1);
        EXPECT_EQ(pair.selected(), c.tag == 0);
        EXPECT_EQ(other.selected(), c.tag != 0);
        EXPECT_EQ(indexOf(picture) > indexOf(line), c.aboveTheLine);
    }
    panel->doneButtonPressed();
}

TEST_F(PicturePanelTest, BorderAndShapePagesApplyTheirChoices)
{
    picture->setShapeColor(1);
    picture->setFrameType(0);
    const auto panel = openPanel(*picture);
    ASSERT_TRUE(panel);
    host.tap(panel->tab(ImageEditingView::colorTab));
    EXPECT_EQ(panel->currentDisplayedView(), panel->getColorView());
    const auto& colours = panel->colorSelectionButtonSet();
    std::vector<std::int64_t> tags;
    for (const auto& button : colours)
        tags.push_back(button->tag());
    // A button's position in the set is not its colour number: position 0 carries 9 and position 3
    // carries 0. Positions 1 and 5 happen to carry 1 and 5, which is why the checks here can use
    // the same number for both.
    EXPECT_EQ(tags, (std::vector<std::int64_t> { 9, 1, 2, 0, 4, 5, 3, 7 }));
    // Full strength marks the colour the picture had when the page opened, here 1; the others
    // stand at 0.7.
    EXPECT_NEAR(colours[1]->alpha(), 1.0, 1e-6);
    EXPECT_NEAR(colours[5]->alpha(), 0.7, 1e-6);
    keepScreen("picture-panel-border-phone.png");

    // Blue: the tab at once, the button's strength at the next opening.
    press(*colours[5]);
    EXPECT_EQ(picture->shapeColor(), 5);
    EXPECT_EQ(panel->tab(ImageEditingView::colorTab).addonImageName, "colorTabBlue");
    EXPECT_NEAR(colours[5]->alpha(), 0.7, 1e-6);

    // Border again while its page shows opens the shape page.
    host.tap(panel->tab(ImageEditingView::colorTab));
    EXPECT_EQ(panel->currentDisplayedView(), panel->getShapeView());
    EXPECT_TRUE(panel->tab(ImageEditingView::shapeTab).isSelected());
    EXPECT_FALSE(panel->tab(ImageEditingView::colorTab).isSelected());
    keepScreen("picture-panel-shape-phone.png");
    // The button at position 2 stores frame type 2, while the tab image counts from one and so
    // ends in 3. Unlike the colour buttons, the shape buttons change strength at once.
    press(*panel->shapeSelectionButtonSet()[2]);
    EXPECT_EQ(picture->frameType(), 2);
    EXPECT_EQ(panel->tab(ImageEditingView::shapeTab).addonImageName, "labelTabShape3");
    EXPECT_NEAR(panel->shapeSelectionButtonSet()[2]->alpha(), 1.0, 1e-6);
    EXPECT_NEAR(panel->shapeSelectionButtonSet()[0]->alpha(), 0.7, 1e-6);

    // Coming from the shape page, one tap leads to the colour page again, and opening it brings
    // the button strengths up to date with colour 5.
    host.tap(panel->tab(ImageEditingView::colorTab));
    EXPECT_NEAR(colours[5]->alpha(), 1.0, 1e-6);
    EXPECT_NEAR(colours[1]->alpha(), 0.7, 1e-6);
    host.tap(panel->tab(ImageEditingView::contentTab));
    EXPECT_EQ(panel->currentDisplayedView(), panel->getContentTypeView());
    panel->doneButtonPressed();
}

TEST_F(PicturePanelTest, DoneMakesThePictureStyleTheDefaultAlsoAfterARestart)
{
    picture->setShapeColor(5);
    picture->setFrameType(2);
    picture->setContentType(0);
    picture->setCanBeInFront(true);
    const auto panel = openPanel(*picture);
    ASSERT_TRUE(panel);
    // Leaving through the tab must undo everything opening did: no current editing view, no panel
    // in the view, canvas out of edit mode, toolbar back and no page shown.
    host.tap(panel->tab(ImageEditingView::doneTab));
    EXPECT_EQ(sd().currentEditingView(), nullptr);
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_FALSE(canvas().editMode());
    EXPECT_FALSE(view().toolBarHidden());
    EXPECT_EQ(panel->currentDisplayedView(), nullptr);

    // New pictures take colour and border shape; content type and front flag are kept with the
    // defaults, which a new picture does not take.
    const auto made = ImageDrawObject::create({ 0, 0, 0 }, { 0.1f, 0.1f, 0 });
    EXPECT_EQ(made->shapeColor(), 5);
    EXPECT_EQ(made->frameType(), 2);
    EXPECT_EQ(sd().defaultImageDrawObject().contentType(), 0);
    EXPECT_TRUE(sd().defaultImageDrawObject().canBeInFront());
    // A restart reads the stored defaults.
    const DefaultImageDrawObject restarted;
    EXPECT_EQ(restarted.shapeColor(), 5);
    EXPECT_EQ(restarted.frameType(), 2);
    EXPECT_EQ(restarted.contentType(), 0);
    EXPECT_TRUE(restarted.canBeInFront());
}

TEST_F(PicturePanelTest, PhonePanelSitsAtTheScreensEdge)
{
    const double inset = sd().homeButtonBarHeight();
    struct Case {
        int orientation;
        bool landscape;
        kit::Rect frame;
        double turn;
    };
    // The landscape layout on this 812-point phone is 667 wide, 150 high with its pages.
    const Case cases[] = {
        { 1, false, { 0, 812 - 180 - inset, 375, 180 }, 0 },
        { 2, false, { 0, inset, 375, 180 }, std::numbers::pi },
        { 3, true, { 0, (812 - 667) / 2.0, 150, 667 }, std::numbers::pi / 2 },
        { 4, true, { 375 - 150, (812 - 667) / 2.0, 150, 667 }, -std::numbers::pi / 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        const auto panel = ImageEditingView::make(c.landscape);
        panel->setOwner(picture);
        panel->goToContentTypeView();
        const kit::Rect frame = panel->frame();
        EXPECT_NEAR(frame.origin.x, c.frame.origin.x, 1e-6);
        EXPECT_NEAR(frame.origin.y, c.frame.origin.y, 1e-6);
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-6);
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-6);
        // Reads the rotation angle back from the transform. For the half turn atan2 gives pi and
        // not -pi only while b is not negative, so the sign of that tiny term matters here.
        EXPECT_NEAR(std::atan2(panel->transform().b, panel->transform().a), c.turn, 1e-6);
    }
    sd().setCurentInterfaceOrientation(1);
}

TEST_F(PicturePanelTest, LandscapePanelShowsEveryPage)
{
    // Orientation 3 makes the phone use its landscape layout. The pages are then switched by
    // direct calls, and their looks are only kept as images.
    const auto panel = openPanel(*picture, 3);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isIphoneLandscape());
    keepScreen("picture-panel-content-phone-landscape.png");
    panel->goToColorView();
    keepScreen("picture-panel-border-phone-landscape.png");
    panel->goToShapeView();
    keepScreen("picture-panel-shape-phone-landscape.png");
    panel->doneButtonPressed();
    sd().setCurentInterfaceOrientation(1);
    view().forceGUIOrientation(1);
}

TEST_F(PicturePanelPadTest, PadPanelStandsAtTheCanvasCentreForEachOrientation)
{
    const auto canvasSize = canvas().bounds().size;
    const double cx = canvasSize.width / 2;
    const double cy = canvasSize.height / 2;
    const double w = 398;
    const double h = 180;
    struct Case {
        int orientation;
        kit::Rect frame;
    };
    // One long edge of the panel always runs through the canvas centre, and the panel extends to
    // the side that is down for the reader: below for 1, above for 2, left for 3, right for 4. For
    // 3 and 4 width and height trade places, so orientation 3 spans cx - 180 to cx.
    const Case cases[] = {
        { 1, { cx - w / 2, cy, w, h } },
        { 2, { cx - w / 2, cy - h, w, h } },
        { 3, { cx - h, cy - w / 2, h, w } },
        { 4, { cx, cy - w / 2, h, w } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        sd().setCurentInterfaceOrientation(c.orientation);
        // The landscape argument stays false even for orientations 3 and 4, unlike on the phone;
        // the turned frame comes from the shared orientation alone.
        const auto panel = ImageEditingView::make(false);
        panel->setOwner(picture);
        panel->goToContentTypeView();
        const kit::Rect frame = panel->frame();
        EXPECT_NEAR(frame.origin.x, c.frame.origin.x, 1e-6);
        EXPECT_NEAR(frame.origin.y, c.frame.origin.y, 1e-6);
        EXPECT_NEAR(frame.size.width, c.frame.size.width, 1e-6);
        EXPECT_NEAR(frame.size.height, c.frame.size.height, 1e-6);
    }
    sd().setCurentInterfaceOrientation(1);

    // Wherever the tablet panel stands, the picture keeps the share of the view it takes on
    // entering edit mode.
    for (const int orientation : { 2, 3, 4, 1 }) {
        SCOPED_TRACE(orientation);
        const auto shown = openPanel(*picture, orientation);
        ASSERT_TRUE(shown);
        EXPECT_NEAR(picture->editingTransitionPercentage(), 0.3, 1e-6);
        // Orientation 1 comes last and its panel stays open for the screenshots below. It is
        // fetched again from the shared data because shown ends with the loop.
        if (orientation != 1)
            shown->doneButtonPressed();
    }
    const auto panel = std::dynamic_pointer_cast<ImageEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    keepScreen("picture-panel-content-tablet.png");
    panel->goToColorView();
    keepScreen("picture-panel-border-tablet.png");
    panel->goToShapeView();
    keepScreen("picture-panel-shape-tablet.png");
    panel->doneButtonPressed();
}

// Insert, Image, Import from Library, pick; tap the picture, ellipse border in blue, Done; the
// editor's Done; the reopened file holds the picture in that style.
class PictureEndToEndTest : public PicturePanelTest {
protected:
    // The base class is built first, so home already exists when the library path is taken from
    // it. The environment is set here, before SetUp opens the editor.
    PictureEndToEndTest()
        : library("QUILLON_PHOTO_LIBRARY", (home.path() / "Pictures").c_str())
        , access("QUILLON_PHOTO_AUTHORIZATION", "3")
    {
    }
    // Replaces the base setup instead of extending it: no picture is added and the inherited
    // picture pointer stays null. The canvas therefore starts with one object, and the import
    // makes it two.
    void SetUp() override
    {
        fs::create_directories(home.path() / "Pictures");
        const auto png = testPicture(2048, 1024).pngData();
        ASSERT_TRUE(png);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the library is reset and could look at it.
        std::ofstream(home.path() / "Pictures" / "wide.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        kit::PhotoLibrary::shared().reset();
        test::writeProject(path);
        open(path);
        ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 1; }));
    }
    // Runs before the fixture's members are destroyed, so the reset happens while both environment
    // settings are still in place.
    void TearDown() override { kit::PhotoLibrary::shared().reset(); }

    test::ScopedEnvironment library;
    test::ScopedEnvironment access;
};

TEST_F(PictureEndToEndTest, PickedPictureKeepsItsBorderAfterReopening)
{
    view().setImageMode(view().imageButton().get());
    host.advance(0.3);
    ASSERT_TRUE(view().imagePopup());
    view().imagePopup()->loadFromLibraryButtonAction();
    host.advance(0.5);
    const auto picker
        = std::dynamic_pointer_cast<kit::ImagePicker>(sd().projectEditingViewController()->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->assets().size(), 1u);
    host.tap(*picker->assetButton(0));
    // Waits for both results of the pick, the new object on the canvas and the picker gone, since
    // later taps must reach the canvas and not a presented controller.
    ASSERT_TRUE(beatUntil([&] {
        return canvas().drawObjects().size() == 2 && !sd().projectEditingViewController()->presentedViewController();
    }));
    ASSERT_TRUE(onDrawThread([] {}) && onDrawThread([] {}));
    // A picture that may not come in front lies beneath the line.
    const auto inserted = std::dynamic_pointer_cast<ImageDrawObject>(canvas().drawObjects().front());
    ASSERT_TRUE(inserted);
    EXPECT_NEAR(inserted->positionVector().x, 0, 1e-4);
    EXPECT_NEAR(inserted->positionVector().y, 0, 1e-4);
    keepScreen("picture-inserted-canvas-phone.png");

    // A finger on the picture, below the line that lies over it, opens its panel.
    host.advance(0.5);
    const double height = inserted->getGLFrameSize().height;
    // The tap lands a quarter of the height below the centre, inside the picture because its lower
    // edge is half the height away. Canvas y grows upwards, so the offset is subtracted. A tap at
    // the centre would meet the line.
    host.tap(windowPointOf(inserted->positionVector() - Vector3f { 0, static_cast<float>(height / 4), 0 }));
    ASSERT_TRUE(beatUntil([&] { return canvas().editMode(); }));
    const auto panel = std::dynamic_pointer_cast<ImageEditingView>(sd().currentEditingView());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->owner(), inserted);
    host.advance(0.2);
    host.tap(panel->tab(ImageEditingView::shapeTab));
    ASSERT_EQ(panel->currentDisplayedView(), panel->getShapeView());
    press(*panel->shapeSelectionButtonSet()[2]);
    host.tap(panel->tab(ImageEditingView::colorTab));
    press(*panel->colorSelectionButtonSet()[5]);
    host.tap(panel->tab(ImageEditingView::doneTab));
    ASSERT_EQ(sd().currentEditingView(), nullptr);
    view().doneButton()->sendActionsForControlEvents(kit::kControlEventTouchUpInside);
    // The first editing session must have exited and released its controller before the same path
    // is opened again.
    ASSERT_TRUE(beatUntil([&] { return !shell->exits.empty() && !controller; }));

    open(path);
    ASSERT_TRUE(beatUntil([&] { return canvas().drawObjects().size() == 2; }));
    std::shared_ptr<ImageDrawObject> reopened;
    // Finds the picture by type, so the check does not depend on the order in which the objects
    // are loaded.
    for (const auto& object : canvas().drawObjects())
        if (auto found = std::dynamic_pointer_cast<ImageDrawObject>(object))
            reopened = found;
    ASSERT_TRUE(reopened);
    // The 2048 by 1024 file comes back at a quarter of its size in each direction, with the 2 to 1
    // shape kept.
    EXPECT_EQ(reopened->imageSize(), (kit::Size { 512, 256 }));
    EXPECT_EQ(reopened->frameType(), 2);
    EXPECT_EQ(reopened->shapeColor(), 5);
    keepScreen("picture-reopened-canvas-phone.png");
}

} // namespace
