// The camera view's AR mode through the AR stand-in: where its controls sit, switching in and out,
// the instruction panels, the tools and the AR photo.
#include "tests/app/capture/CameraViewARFixture.h"

#include "tests/support/RectExpectations.h"

#include <algorithm>

namespace {

using kit::Rect;

class CameraViewARToolsTest : public CameraViewARTest {
protected:
    // The camera on a phone in AR mode, its panel slid in; the take-photo tip was seen before, so
    // it takes no tap of the tools.
    void startInARMode()
    {
        // The flag has to be stored before a line is finished. The 0.3 s after the tap outlast the
        // panel's slide, which is over after about 0.2 s.
        kit::UserDefaults::standard()->setBool("cameraTakePhotoARHintShown", true);
        start("iphone-8");
        host->tap(*view->arButton());
        host->advance(0.3);
    }
};

TEST_F(CameraViewARTest, ARControlsSitWhereEachDevicePutsThem)
{
    struct Case {
        const char* profile;
        int orientation;
        Rect arButton;
        Rect pannel;
        double tools[4]; // x of "Reset", "Delete", "Edit", "Measure"
        double toolWidth;
        double separators[3];
        Rect info;
        Rect arView;
    };
    // The AR button is 100 wide at the right edge, and the panel's 54 points end where the button
    // begins: 436 + 54 = 490. On the 375 wide phone the last tool is set from the right, 375 - 93
    // = 282, not at 3 × 93 = 279, while the separators stay at multiples of 93 less 0.5. The
    // instructions begin 20 below the top of the AR view and leave 10 on either side.
    const Case cases[] = {
        // Screen type 3: 320 × 568, no home indicator; the picture at (0, 84, 320, 426).
        { "iphone-se", 1, Rect::make(220, 490, 100, 72), Rect::make(0, 436, 320, 54), { 0, 80, 160, 240 }, 80,
            { 79.5, 159.5, 239.5 }, Rect::make(10, 104, 300, 80), Rect::make(0, 84, 320, 426) },
        // Screen type 6: 375 × 812 with the home indicator; a quarter of 375 is cut to 93.
        { "iphone-x", 1, Rect::make(275, 700, 100, 72), Rect::make(0, 646, 375, 54), { 0, 93, 186, 282 }, 93,
            { 92.5, 185.5, 278.5 }, Rect::make(10, 128, 355, 80), Rect::make(0, 108, 375, 499.21875) },
        // The tablet: the AR view lies on the picture as turned.
        { "ipad", 1, Rect::make(668, 946, 100, 72), Rect::make(0, 892, 768, 54), { 0, 192, 384, 576 }, 192,
            { 191.5, 383.5, 575.5 }, Rect::make(10, 20, 748, 80), Rect::make(0, 0, 768, 1024) },
        { "ipad", 3, Rect::make(924, 690, 100, 72), Rect::make(0, 636, 1024, 54), { 0, 256, 512, 768 }, 256,
            { 255.5, 511.5, 767.5 }, Rect::make(10, 20, 1004, 80), Rect::make(0, 0, 1024, 768) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.orientation));
        start(c.profile, c.orientation);
        ASSERT_TRUE(view->arButton());
        host->tap(*view->arButton());
        host->advance(0.3);
        // A further layout pass must leave the controls where entering AR mode put them, so it is
        // forced before the frames are read.
        view->setNeedsLayout();
        view->layoutIfNeeded();

        const auto& button = *view->arButton();
        test::expectRectNear(button.frame(), c.arButton);
        test::expectRectNear(view->arButtonsPannel().frame(), c.pannel);
        kit::Button* tools[] = { &view->resetButton(), &view->deleteButton(), &view->editButton(), &view->pointButton() };
        for (int i = 0; i < 4; ++i)
            test::expectRectNear(tools[i]->frame(), Rect::make(c.tools[i], 0, c.toolWidth, 54));
        // The horizontal line takes the last point of the panel's height of 54; the vertical ones
        // leave 3 free above and below, 3 + 48 + 3.
        test::expectRectNear(view->hSeparator().frame(), Rect::make(0, 53, c.pannel.width(), 1));
        for (int i = 0; i < 3; ++i)
            test::expectRectNear(view->vSeparator(i).frame(), Rect::make(c.separators[i], 3, 1, 48));
        test::expectRectNear(view->detectingInfo().frame(), c.info);
        test::expectRectNear(view->measureInfo().frame(), c.info);
        ASSERT_TRUE(view->arMeasureView());
        test::expectRectNear(view->arMeasureView()->frame(), c.arView);
        // This frame starts at zero even where the AR view itself starts at y = 84 or 108, so it
        // is measured from the AR view's corner and covers that view fully.
        test::expectRectNear(view->measureCameraButton()->frame(), Rect::make(0, 0, c.arView.width(), c.arView.height()));

        // Every button of the mode shows its picture centred above its title.
        for (kit::Button* stacked : { &view->pointButton(), &view->resetButton(), view->arButton().get() }) {
            // The picture and title frames are read only after the button's own layout has run.
            stacked->layoutIfNeeded();
            const Rect image = stacked->imageView().frame();
            const Rect title = stacked->titleLabel().frame();
            EXPECT_NEAR(image.midX(), stacked->bounds().midX(), 0.5);
            EXPECT_NEAR(title.midX(), stacked->bounds().midX(), 0.5);
            // Half a point of slack allows for rounding when the picture and title are centred and
            // stacked.
            EXPECT_LE(image.maxY(), title.minY() + 0.5);
            EXPECT_GE(image.minY(), -0.5);
            EXPECT_LE(title.maxY(), stacked->bounds().maxY() + 0.5);
        }
    }
}

TEST_F(CameraViewARTest, EnteringAndLeavingSwitchTheControlsTheSessionAndThePanel)
{
    start("iphone-8");
    const double barTop = view->bottomBarBackground().frame().minY();
    const double width = view->bounds().width();
    auto& defaults = *kit::UserDefaults::standard();
    auto& sd = SDCont::shared();
    const auto switchImage = sd.imageNamedCached("qlCamera_NormalSwitchAR.png", 1);
    const auto photoImage = sd.imageNamedCached("qlCamera_NormalSwitchPhoto.png", 1);

    struct Row {
        const char* step;
        bool arMode;
        double pannelY; // as shown at the step and 0.2 s later
        double pannelYLater;
        double pannelAlphaLater;
        double levelAndFlash;
        bool shutterEnabled;
        bool cameraRunning;
        bool arRunning;
        const char* title;
        bool photoImageShown;
    };
    // Each row calls the same toggle, so it depends on the row before. The panel starts level with
    // the top of the bottom bar, hidden behind it, and rises by its own height of 54; leaving
    // takes the same way back and ends with alpha 0.
    const Row rows[] = {
        { "first entry", true, barTop, barTop - 54, 1, 0, false, false, true, "Camera", true },
        { "leaving", false, barTop - 54, barTop, 0, 1, true, true, false, "AR Measure", false },
        { "a later entry", true, barTop, barTop - 54, 1, 0, true, false, true, "Camera", true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        view->arButtonAction();
        EXPECT_EQ(view->arMode(), row.arMode);
        // The shown frame is read before the clock moves, so it still has the slide's starting
        // place even though the mode has already changed.
        EXPECT_NEAR(shownFrame(view->arButtonsPannel()).minY(), row.pannelY, 1e-6);
        host->advance(0.21);
        EXPECT_EQ(shownFrame(view->arButtonsPannel()), Rect::make(0, row.pannelYLater, width, 54));
        EXPECT_EQ(view->arButtonsPannel().alpha(), row.pannelAlphaLater);
        EXPECT_EQ(view->wasserVaga()->alpha(), row.levelAndFlash);
        EXPECT_EQ(view->wasserVagaBg()->alpha(), row.levelAndFlash);
        EXPECT_EQ(view->flashButton()->alpha(), row.levelAndFlash);
        EXPECT_EQ(view->captureButton().enabled(), row.shutterEnabled);
        // The capture session may start or stop a little after the switch, so its state is waited
        // for instead of read once.
        EXPECT_TRUE(beatUntil([&] { return view->session()->isRunning() == row.cameraRunning; }));
        // Leaving takes the AR view out of the panel and pauses it but keeps the object, which is
        // why it can still be asked here and used by the later entry.
        EXPECT_EQ(view->arMeasureView()->superview() == &view->cameraPannel(), row.arRunning);
        EXPECT_EQ(view->arMeasureView()->isPaused(), !row.arRunning);
        EXPECT_EQ(view->arButton()->titleForState(kit::kControlStateNormal), row.title);
        EXPECT_TRUE(sameLook(view->arButton()->imageForState(kit::kControlStateNormal),
            row.photoImageShown ? photoImage : switchImage));
        EXPECT_FALSE(view->isEditing());
    }
    EXPECT_EQ(view->session()->sessionPreset(), kit::CaptureSession::kPresetPhoto);
    EXPECT_TRUE(defaults.boolForKey("cameraARHintShown"));
    // The three rows hold two entries, and leaving sends no event of its own, so exactly two are
    // expected.
    EXPECT_EQ(events("AR"), (std::vector<std::string> { "AR ARModeStart", "AR ARModeStart" }));
    // The tools and the instructions lie over the picture, the bar and the shutter over the tools.
    const auto& order = view->cameraPannel().subviews();
    // A later place among the subviews means drawn on top. The last row leaves AR mode on, so the
    // AR view is still among them when the order is checked.
    const auto place = [&](const kit::View& child) {
        return std::ranges::find_if(order, [&](const auto& v) { return v.get() == &child; }) - order.begin();
    };
    EXPECT_LT(place(*view->arMeasureView()), place(view->arButtonsPannel()));
    EXPECT_LT(place(view->arButtonsPannel()), place(view->bottomBarBackground()));
    EXPECT_LT(place(view->bottomBarBackground()), place(view->captureButton()));
    EXPECT_LT(place(*view->arButton()), place(view->detectingInfo()));
    EXPECT_LT(place(view->detectingInfo()), place(view->measureInfo()));
}

TEST_F(CameraViewARTest, TheInstructionsFollowDetectionOncePerEntry)
{
    start("iphone-8");
    view->arButtonAction();
    // Looking away at once keeps a surface from being found, so the detecting instruction falls
    // due 0.5 s after entry: hidden at 0.45 s, shown at 0.55 s.
    lookAway();
    host->advance(0.45);
    EXPECT_EQ(view->detectingInfo().alpha(), 0);
    host->advance(0.1);
    EXPECT_EQ(view->detectingInfo().alpha(), 1);
    EXPECT_FALSE(view->pointButton().enabled());
    EXPECT_FALSE(view->measureCameraButton()->enabled());
    host->advance(0.3);
    screenshot("camera-ar-1-detecting.png");

    look(above(room().rulerStart));
    ASSERT_TRUE(beatUntil([&] { return view->canMeasure(); })); // the frames take time of their own
    // The flag turns true as soon as the surface is found, while the panel itself appears about 1
    // s later, so the flag and the alpha are checked apart.
    EXPECT_TRUE(view->measureInfoShown());
    EXPECT_EQ(view->detectingInfo().alpha(), 0);
    EXPECT_TRUE(view->pointButton().enabled());
    EXPECT_TRUE(view->measureCameraButton()->enabled());
    host->advance(0.9);
    EXPECT_EQ(view->measureInfo().alpha(), 0);
    host->advance(0.2);
    EXPECT_EQ(view->measureInfo().alpha(), 1);

    // Losing and finding the surface again switches "Measure" only.
    lookAway();
    ASSERT_TRUE(beatUntil([&] { return !view->canMeasure(); }));
    EXPECT_FALSE(view->pointButton().enabled());
    // The button is disabled without a surface, so this tap must not start a line.
    host->tap(view->pointButton());
    EXPECT_FALSE(view->measuring());
    look(above(room().rulerStart));
    ASSERT_TRUE(surfaceFound());
    host->tap(view->pointButton()); // the instruction goes with the first "Measure"
    host->advance(1.5);
    EXPECT_EQ(view->measureInfo().alpha(), 0);
    EXPECT_EQ(view->detectingInfo().alpha(), 0);

    // A new entry shows them again; a surface found at once keeps the detecting one away.
    view->arButtonAction();
    host->advance(0.3);
    // The camera still points at the floor, so a surface is found before the detecting
    // instruction's 0.5 s are over. The flag is false again, which lets the measuring instruction
    // come a second time.
    view->arButtonAction();
    EXPECT_FALSE(view->measureInfoShown());
    ASSERT_TRUE(surfaceFound());
    host->advance(1.2);
    EXPECT_EQ(view->detectingInfo().alpha(), 0);
    EXPECT_EQ(view->measureInfo().alpha(), 1);
}

TEST_F(CameraViewARTest, LeavingBeforeTheInstructionsAreDueShowsNoneOverThePhotoMode)
{
    start("iphone-8");
    view->arButtonAction();
    ASSERT_TRUE(frames()); // a surface at once: the measuring instruction is due in 1 s
    view->arButtonAction();
    // 1.5 s is longer than both delays, 0.5 s and 1 s, so an instruction still pending from the AR
    // mode would have appeared by now.
    host->advance(1.5);
    EXPECT_EQ(view->detectingInfo().alpha(), 0);
    EXPECT_EQ(view->measureInfo().alpha(), 0);
}

TEST_F(CameraViewARTest, ATapOnThePictureMeasuresAndFocusesNothing)
{
    start("iphone-8");
    host->tap(*view->arButton());
    host->advance(0.3);
    ASSERT_TRUE(frames());
    const kit::Point middle { view->imageView().frame().midX(), view->imageView().frame().midY() };
    // The tap meets the button that covers the AR view, so it starts a line just as "Measure"
    // does. The checks below make sure that it does not also reach the focus handling of the photo
    // mode.
    host->tap(middle);
    EXPECT_TRUE(view->measuring());
    EXPECT_EQ(view->arMeasureView()->arrowNodes().size(), 1u);
    EXPECT_EQ(view->focusRectBright().alpha(), 0);
    EXPECT_FALSE(view->focusInProgress());
    const auto calls = kit::Camera::shared().records().list();
    EXPECT_TRUE(std::ranges::none_of(calls, [](const std::string& call) { return call.starts_with("focus"); }));
    EXPECT_EQ(events("AR").back(), "AR MeasureStart");
}

TEST_F(CameraViewARToolsTest, ToolsActOnTheLinesAndTellTheirUse)
{
    startInARMode();
    const auto& r = room();
    // A line counts from its first point on, so the number is already 1 while it is still being
    // drawn.
    const auto lines = [&] { return view->arMeasureView()->arrowNodes().size(); };
    struct Step {
        const char* name;
        std::function<void()> act;
        std::size_t lines;
        bool measuring;
        bool shutter;
        std::optional<bool> edit;
        bool reset;
        bool editing;
        std::vector<std::string> events; // sent by the step
    };
    const kit::Vec3 middle = (r.rulerStart + r.rulerEnd) * 0.5f;
    // The quarter points are off the middle, so the nearer end is clear: the first lies nearer the
    // start, the other nearer the end.
    const kit::Vec3 quarter = r.rulerStart + (r.rulerEnd - r.rulerStart) * 0.25f;
    const kit::Vec3 threeQuarters = r.rulerStart + (r.rulerEnd - r.rulerStart) * 0.75f;
    const auto aim = [&](kit::Vec3 at) {
        look(above(at));
        ASSERT_TRUE(frames());
    };
    // "Edit" and "Delete" follow the aimed-at line; nothing unaims a deleted one.
    const std::optional<bool> unchecked;
    // The steps run in order on one view, each from the state the last one left. The shutter is
    // disabled only while a line is open. "Reset" stays enabled after the deletion although no
    // line remains, and only resetting disables it. Starting an edit sends an event, ending it
    // sends none.
    const Step steps[] = {
        { "start a line", [&] { aim(r.rulerStart); host->tap(view->pointButton()); }, 1, true, false, false, true,
            false, { "AR MeasureStart" } },
        { "end it", [&] { aim(r.rulerEnd); host->tap(view->pointButton()); }, 1, false, true, false, true, false,
            { "AR MeasureEnd" } },
        { "aim at it", [&] { aim(threeQuarters); }, 1, false, true, true, true, false, {} },
        { "edit moves the nearer end", [&] { host->tap(view->editButton()); }, 1, false, true, true, true, true,
            { "AR Edit" } },
        { "edit again ends editing", [&] { host->tap(view->editButton()); }, 1, false, true, true, true, false, {} },
        { "aim beside it", [&] { aim(r.rulerStart + kit::Vec3 { 0, 0, 0.3f }); }, 1, false, true, false, true, false,
            {} },
        { "delete the aimed line",
            [&] {
                aim(quarter);
                host->tap(view->deleteButton());
                ASSERT_TRUE(frames());
            },
            0, false, true, unchecked, true, false, { "AR Delete" } },
        { "two more lines",
            [&] {
                // The ruler is measured in two halves that meet at its middle. The camera then
                // aims 0.3 m beside it, so the step does not end on a line.
                ASSERT_TRUE(measure(r.rulerStart, middle));
                ASSERT_TRUE(measure(middle, r.rulerEnd));
                aim(r.rulerStart + kit::Vec3 { 0, 0, 0.3f });
            },
            2, false, true, unchecked, true, false,
            { "AR MeasureStart", "AR MeasureEnd", "AR MeasureStart", "AR MeasureEnd" } },
        { "aim and reset", [&] { aim(quarter); host->tap(view->resetButton()); }, 0, false, true, unchecked, false,
            false, { "AR Reset" } },
    };
    std::size_t seen = events("AR").size();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(lines(), step.lines);
        EXPECT_EQ(view->measuring(), step.measuring);
        EXPECT_EQ(view->captureButton().enabled(), step.shutter);
        if (step.edit) {
            EXPECT_EQ(view->editButton().enabled(), *step.edit);
            EXPECT_EQ(view->deleteButton().enabled(), *step.edit);
        }
        EXPECT_EQ(view->resetButton().enabled(), step.reset);
        EXPECT_EQ(view->isEditing(), step.editing);
        EXPECT_EQ(view->arMeasureView()->isEditing(), step.editing);
        const auto sent = events("AR");
        // Only events added since the last step are compared. The smaller of the two counts keeps
        // the start of the range inside the list should it ever be shorter than before.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(std::min(seen, sent.size())), sent.end()),
            step.events);
        seen = sent.size();
    }
}

TEST_F(CameraViewARToolsTest, LeavingEndsEditing)
{
    startInARMode();
    const auto& r = room();
    ASSERT_TRUE(measure(r.rulerStart, r.rulerEnd));
    // The camera must aim at the finished line before "Edit" is tapped, so that there is a line to
    // edit. Leaving then has to clear the editing state in both views and let go of that line.
    look(above(r.rulerEnd));
    ASSERT_TRUE(frames());
    host->tap(view->editButton());
    ASSERT_TRUE(view->arMeasureView()->isEditing());
    ASSERT_TRUE(view->arMeasureView()->currentArrowNode());
    host->tap(*view->arButton());
    EXPECT_FALSE(view->isEditing());
    EXPECT_FALSE(view->arMeasureView()->isEditing());
    EXPECT_FALSE(view->arMeasureView()->currentArrowNode());
}

TEST_F(CameraViewARToolsTest, TheARPhotoIsTaggedByTheDeviceOrientation)
{
    struct Case {
        int orientation;
        kit::ImageOrientation tag;
    };
    // The sensor's frame is landscape, so landscape left needs no turn and portrait is tagged
    // right. Face up says nothing about how the device is turned and gets the portrait tag.
    const Case cases[] = {
        { kit::kDeviceOrientationLandscapeLeft, kit::ImageOrientation::up },
        { kit::kDeviceOrientationLandscapeRight, kit::ImageOrientation::down },
        { kit::kDeviceOrientationPortraitUpsideDown, kit::ImageOrientation::left },
        { kit::kDeviceOrientationPortrait, kit::ImageOrientation::right },
        { kit::kDeviceOrientationFaceUp, kit::ImageOrientation::right },
    };
    startInARMode();
    ASSERT_TRUE(measure(room().rulerStart, room().rulerEnd));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        kit::Device::setOrientation(c.orientation);
        view->takePhoto();
        ASSERT_TRUE(view->imageToUse());
        EXPECT_EQ(view->imageToUse()->orientation(), c.tag);
        // The pixel height stays the same in every case: the turn is recorded in the tag and the
        // pixels are left as they are.
        EXPECT_EQ(view->imageToUse()->pixelHeight(), kit::ARViewport::kSensorHeight); // the sensor's landscape frame
        view->retakeButtonAction();
        // Retaking has to bring the AR view back to life, so new frames must arrive before the
        // next orientation is tried.
        ASSERT_TRUE(frames());
    }
}

TEST_F(CameraViewARToolsTest, AnARPhotoIsPreviewedAndHandedOverWithItsLines)
{
    startInARMode();
    auto& defaults = *kit::UserDefaults::standard();
    const auto photosBefore = defaults.integerForKey("numPhotosTaken");
    const auto& r = room();
    ASSERT_TRUE(measure(r.rulerStart, r.rulerEnd));
    // From the origin the camera looks at the ruler's middle, which brings the measured line into
    // the picture before the shot.
    look(lookingAt({}, (r.rulerStart + r.rulerEnd) * 0.5f));
    ASSERT_TRUE(frames());
    host->advance(0.5);
    screenshot("camera-ar-2-line-measured.png");

    EXPECT_TRUE(view->captureButton().enabled());
    host->tap(view->captureButton());
    EXPECT_EQ(kit::systemSound().recordedCalls(), (std::vector<std::string> { "play 1108" }));
    EXPECT_EQ(events("AR").back(), "AR Photo");
    EXPECT_TRUE(view->arMeasureView()->isPaused());
    ASSERT_TRUE(view->objects());
    ASSERT_TRUE(view->objects()->previewImage);
    EXPECT_TRUE(sameLook(view->previewImageView().image(), view->objects()->previewImage));
    const double width = view->bounds().width();
    // The preview waits 0.6 s before it slides in: at 0.5 s the scroll view has not moved, at 0.85
    // s it has arrived.
    host->advance(0.5);
    EXPECT_EQ(view->scrollView().layer().presentation().bounds.minX(), 0); // still on the camera at 0.5 s
    host->advance(0.35);
    EXPECT_EQ(view->scrollView().layer().presentation().bounds.minX(), width); // on the preview by 0.8 s
    screenshot("camera-ar-3-preview.png");
    // Neither the AR shot nor its preview raises the photo count; it is read here before the photo
    // is handed over.
    EXPECT_EQ(defaults.integerForKey("numPhotosTaken"), photosBefore);

    // Retake: AR again, the line still there, and in the next result with a second one.
    host->tap(view->retakeButton());
    host->advance(0.5);
    EXPECT_FALSE(view->objects());
    EXPECT_EQ(view->scrollView().contentOffset().x, 0);
    EXPECT_FALSE(view->arMeasureView()->isPaused());
    // Retaking goes back to AR mode, so the AR view runs again while the ordinary camera session
    // stays stopped.
    EXPECT_FALSE(view->session()->isRunning());
    ASSERT_TRUE(measure(r.rulerStart, r.rulerStart + kit::Vec3 { 0, 0, 0.5f }));
    look(lookingAt({}, (r.rulerStart + r.rulerEnd) * 0.5f));
    ASSERT_TRUE(frames());
    host->tap(view->captureButton());
    host->advance(1); // the preview slides in after 0.6 s
    host->tap(view->usePhotoButton());
    ASSERT_EQ(owner->events, (std::vector<std::string> { "photo" }));
    ASSERT_TRUE(owner->objects);
    EXPECT_TRUE(owner->objects->image);
    EXPECT_TRUE(owner->objects->previewImage);
    EXPECT_TRUE(sameLook(owner->photo, view->imageToUse()));
    const auto* lines = owner->objects->dictionary.find("objects");
    ASSERT_TRUE(lines && lines->array());
    ASSERT_EQ(lines->array()->size(), 2u);
    // The lengths are in millimetres and in the order the lines were drawn: the ruler of 1 m
    // first, then the 0.5 m line added after the retake. Each may be off by 5 mm.
    const double lengths[] = { 1000, 500 };
    for (std::size_t i = 0; i < 2; ++i) {
        const auto* length = (*lines->array())[i].find("length");
        ASSERT_TRUE(length && length->real());
        EXPECT_NEAR(*length->real(), lengths[i], 5) << i;
    }
}

} // namespace
