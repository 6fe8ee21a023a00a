/*
 * Takes each road by which a picture can enter the canvas, namely library, camera and last photo,
 * and checks the inserted object, its usage event and the state the editor is left in. The fixture
 * points the photo library at a folder in the test's home, resets the shared library and camera,
 * and opens a project. A test then chooses an entry of the picture menu, finds the picker in its
 * popover or full screen, and picks or cancels. Insertion is finished on the draw thread, so tests
 * wait for the road to end and then for that thread before they look at the pictures.
 */
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/Camera.h"
#include "kit/devices/ImagePicker.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "tests/app/editor/EditorTestOwner.h"
#include "tests/support/Artefacts.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using test::sd;

// Sends the button's action without a touch, so it also works for a button that lies outside the
// window, where a tap could not land.
void press(kit::Button& button)
{
    button.sendActionsForControlEvents(kit::kControlEventTouchUpInside);
}

// The label names the road a picture came by. The labels keep the order of recording, so tests can
// compare the whole list.
std::vector<std::string> imageEvents()
{
    std::vector<std::string> labels;
    for (const auto& hit : kit::analytics().recordedHits())
        if (hit.kind == kit::AnalyticsHit::Kind::event && hit.action == "imageObjectCreated")
            labels.push_back(hit.label);
    return labels;
}

// The base is built first because library needs home. Both environment values are set by the
// member initialisers, before the constructor's body resets the photo library and opens the
// project.
class PictureInsertionTest : public testing::Test, public test::EditorFixture {
protected:
    explicit PictureInsertionTest(const std::string& device = kit::Device::kDefaultProfile)
        : test::EditorFixture(device)
        , library("QUILLON_PHOTO_LIBRARY", (home.path() / "Pictures").c_str())
        , access("QUILLON_PHOTO_AUTHORIZATION", "3")
    {
        fs::create_directories(home.path() / "Pictures");
        kit::PhotoLibrary::shared().reset();
        kit::Camera::shared().reset();
        kit::analytics().clearRecordedHits();
        test::writeProject(path);
        open(path);
    }

    // The library, the camera and the device's orientation are shared beyond this fixture, so they
    // are put back here. Members are destroyed after this body, so the resets still run with the
    // two environment objects alive.
    ~PictureInsertionTest() override
    {
        kit::PhotoLibrary::shared().reset();
        kit::Camera::shared().reset();
        kit::Device::setOrientation(1);
    }

    // A picture file in the library, its age in seconds before now deciding its place.
    void addLibraryPicture(int width, int height, int age, kit::Color color = kit::Color::rgb(0, 0.6, 0.2))
    {
        kit::BitmapContext bitmap({ static_cast<double>(width), static_cast<double>(height) }, true, 1);
        bitmap.context().setFillColor(color);
        bitmap.context().fillRect(kit::Rect::make(0, 0, width, height));
        bitmap.context().setFillColor(kit::Color::white());
        bitmap.context().fillRect(kit::Rect::make(width / 4.0, height / 4.0, width / 2.0, height / 2.0));
        const auto png = bitmap.finishImage().pngData();
        ASSERT_TRUE(png);
        // The age is also the file's name: two pictures of the same age in one test would
        // overwrite each other.
        const fs::path file = home.path() / "Pictures" / ("picture" + std::to_string(age) + ".png");
        // The stream is a temporary and closes at the end of this statement. That has to happen
        // before the time is set below, or writing out the data would renew it.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(age));
    }

    std::vector<std::shared_ptr<ImageDrawObject>> pictures()
    {
        std::vector<std::shared_ptr<ImageDrawObject>> found;
        for (const auto& object : canvas().drawObjects())
            if (auto picture = std::dynamic_pointer_cast<ImageDrawObject>(object))
                found.push_back(picture);
        return found;
    }

    QLPopup& openPictureMenu()
    {
        view().setImageMode(view().imageButton().get());
        host.advance(0.3);
        EXPECT_TRUE(view().imagePopup());
        return *view().imagePopup();
    }

    // 9 takes a photo and 11 opens the library; any other code, 12 in these tests, asks for the
    // last photo.
    void choose(int code)
    {
        auto& menu = openPictureMenu();
        switch (code) {
        case 9:
            menu.takePhotoButtonAction();
            break;
        case 11:
            menu.loadFromLibraryButtonAction();
            break;
        default:
            menu.lastPhotoButtonAction();
            break;
        }
        host.advance(0.5);
    }

    // A library on the tablet sits in a popover, while other pickers are presented by the editor's
    // controller. Null when nothing is shown or when what is shown is not a picker.
    std::shared_ptr<kit::ImagePicker> presentedPicker()
    {
        if (const auto popover = view().imagePickerPopover())
            return std::dynamic_pointer_cast<kit::ImagePicker>(popover->contentViewController());
        return std::dynamic_pointer_cast<kit::ImagePicker>(
            sd().projectEditingViewController()->presentedViewController());
    }

    // The Insert tab shows its normal background again.
    bool insertReleased()
    {
        const auto& item = *view().insertObjectButton();
        const auto normal
            = item.normalBackgroundImageName ? sd().imageNamed(*item.normalBackgroundImageName) : std::nullopt;
        const auto shown = item.backgroundImageForState(kit::kControlStateNormal);
        // An item without a normal image counts as released only if it shows no background at all.
        if (!normal)
            return !shown;
        // The image is compared in its stretchable form, with the same caps of 4, because the
        // plain image would not be equal to it.
        return shown && *shown == normal->stretchable(4, 4);
    }

    // Every road ends with drawing resumed, the line tool chosen and nothing presented.
    [[nodiscard]] bool roadEnded()
    {
        // All the conditions must hold in the same beat: a picker that has gone while drawing is
        // still paused is not yet the end.
        return beatUntil([&] {
            return view().glAnimationPauseCount() == 0
                && !sd().projectEditingViewController()->presentedViewController() && !view().imagePickerPopover()
                && canvas().modes().elementMode() == 1;
        });
    }

    // The picture's placement and raise reach it on the draw thread, the raise a round later.
    [[nodiscard]] bool drawThreadDone()
    {
        // The first empty task comes back after the placement and the second after the raise. With
        // a single one the picture could still be waiting to be raised.
        return onDrawThread([] {}) && onDrawThread([] {});
    }

    void screenshot(const char* name)
    {
        // Gives running animations time to end, so that the picture shows the resting state.
        host.advance(0.5);
        const auto png = host.screenshot();
        ASSERT_TRUE(png);
        test::keepArtefact(*png, name);
    }

    test::ScopedEnvironment library;
    test::ScopedEnvironment access;
};

// The same roads on a tablet, where the library opens in a popover and the camera still fills the
// screen.
class PictureInsertionPadTest : public PictureInsertionTest {
protected:
    PictureInsertionPadTest()
        : PictureInsertionTest("ipad")
    {
    }
};

TEST(ImagePickerSources, FollowTheStandInCameras)
{
    struct Case {
        bool back;
        bool front;
    };
    for (const Case c : { Case { false, false }, Case { true, false }, Case { true, true } }) {
        SCOPED_TRACE(testing::Message() << c.back << c.front);
        kit::Camera::shared().setCameras(c.back, c.front);
        EXPECT_TRUE(kit::ImagePicker::isSourceTypeAvailable(kit::ImagePickerSourceType::photoLibrary));
        EXPECT_EQ(kit::ImagePicker::isSourceTypeAvailable(kit::ImagePickerSourceType::camera), c.back || c.front);
        EXPECT_EQ(kit::ImagePicker::isCameraDeviceAvailable(kit::CameraPosition::back), c.back);
        EXPECT_EQ(kit::ImagePicker::isCameraDeviceAvailable(kit::CameraPosition::front), c.front);
        kit::ImagePicker picker(kit::ImagePickerSourceType::camera);
        // Asking for the front camera where there is none leaves the picker on the back one, even
        // when the device has no camera at all.
        picker.setCameraDevice(kit::CameraPosition::front);
        EXPECT_EQ(picker.cameraDevice(), c.front ? kit::CameraPosition::front : kit::CameraPosition::back);
    }
    kit::Camera::shared().reset();
}

TEST_F(PictureInsertionTest, LibraryPictureLandsCentredAtMost512Long)
{
    struct Case {
        int width;
        int height;
        kit::Size inserted;
    };
    // The longer side is brought down to 512 and the shape is kept: 2048 by 1024 shrinks by 4 to
    // 512 by 256. A picture of 400 by 300 is within the limit and keeps its size.
    const Case cases[] = { { 2048, 1024, { 512, 256 } }, { 400, 300, { 400, 300 } } };
    int age = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // Each picture is a second younger than the one before, 100 and then 99, so the one just
        // added is the first asset in the picker.
        addLibraryPicture(c.width, c.height, age--);
        const auto before = pictures().size();
        choose(11);
        EXPECT_FALSE(view().imagePopup());
        const auto picker = presentedPicker();
        ASSERT_TRUE(picker);
        // One pause for the one open picker; it must be gone again when the road ends.
        EXPECT_EQ(view().glAnimationPauseCount(), 1);
        EXPECT_FALSE(insertReleased());
        ASSERT_FALSE(picker->assets().empty());
        if (c.width == 2048)
            screenshot("picture-library-picker-phone.png");
        // Newest first.
        host.tap(*picker->assetButton(0));
        ASSERT_TRUE(roadEnded());
        ASSERT_TRUE(drawThreadDone());
        ASSERT_EQ(pictures().size(), before + 1);
        const auto picture = pictures().back();
        EXPECT_EQ(picture->imageSize(), c.inserted);
        const Vector3f position = picture->positionVector();
        EXPECT_NEAR(position.x, 0, 1e-4);
        EXPECT_NEAR(position.y, 0, 1e-4);
        EXPECT_TRUE(insertReleased());
    }
    EXPECT_EQ(imageEvents(), (std::vector<std::string> { "PhotoLibrary", "PhotoLibrary" }));
    screenshot("picture-on-canvas-phone.png");
}

TEST_F(PictureInsertionTest, OneUndoRemovesThePictureTheNextTheEditBefore)
{
    addLibraryPicture(600, 300, 10);
    // The colour of the first line on the canvas, or -1 if there is none.
    const auto lineColor = [&] {
        for (const auto& object : canvas().drawObjects())
            if (std::dynamic_pointer_cast<LineDrawObject>(object))
                return object->shapeColor();
        return -1;
    };
    const auto line = canvas().drawObjects().front();
    const auto original = lineColor();
    // The object goes onto the undo stack before its colour changes, so that undo has the old
    // colour to return to. Both steps run on the draw thread.
    ASSERT_TRUE(onDrawThread([&] {
        canvas().pushObjectToUndoStack(line);
        // Chooses a colour that surely differs: 4 if the line has 3, otherwise 3.
        line->setShapeColor(original == 3 ? 4 : 3);
    }));
    choose(11);
    const auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    picker->pickAsset(0);
    ASSERT_TRUE(roadEnded());
    ASSERT_TRUE(drawThreadDone());
    ASSERT_EQ(pictures().size(), 1u);

    // The first undo may take only the picture; the line must still have its changed colour.
    view().undoPressed(nullptr);
    ASSERT_TRUE(drawThreadDone());
    EXPECT_TRUE(pictures().empty());
    EXPECT_NE(lineColor(), original);
    view().undoPressed(nullptr);
    ASSERT_TRUE(drawThreadDone());
    EXPECT_EQ(lineColor(), original);
}

TEST_F(PictureInsertionTest, PhoneRoadsEndWithDrawingResumedAndTheLineToolChosen)
{
    addLibraryPicture(300, 200, 10);
    // The orientation the editor is expected to return to after the picker, checked at the end of
    // each case.
    FMSDCont::shared().setLastOrientation(1);
    struct Case {
        const char* name;
        int code;
        bool pick;
        const char* event; // empty: nothing inserted
    };
    const Case cases[] = {
        { "library cancelled", 11, false, "" },
        { "library picked", 11, true, "PhotoLibrary" },
        { "camera cancelled", 9, false, "" },
        { "camera picked", 9, true, "TakePhoto" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the list of events compared below belongs to this road alone.
        kit::analytics().clearRecordedHits();
        const auto before = pictures().size();
        choose(c.code);
        const auto picker = presentedPicker();
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType(),
            c.code == 9 ? kit::ImagePickerSourceType::camera : kit::ImagePickerSourceType::photoLibrary);
        EXPECT_EQ(view().glAnimationPauseCount(), 1);
        if (c.code == 9) {
            // The camera delivers its frames over time, so the case waits for the first one before
            // it uses the picker or takes its picture.
            ASSERT_TRUE(beatUntil([&] { return picker->previewView()->shownFrame().has_value(); }));
            if (c.pick)
                screenshot("picture-camera-picker-phone.png");
        }
        // The full-screen picker turned the phone.
        kit::Device::setOrientation(3);
        // The turned screen shows the picker's lower part off the window: the buttons are pressed.
        if (!c.pick)
            press(*picker->cancelButton());
        else if (c.code == 9)
            press(*picker->shutterButton());
        else
            picker->pickAsset(0);
        ASSERT_TRUE(roadEnded());
        ASSERT_TRUE(drawThreadDone());
        EXPECT_EQ(kit::Device::orientation(), 1);
        EXPECT_TRUE(insertReleased());
        EXPECT_EQ(pictures().size(), before + (*c.event ? 1 : 0));
        EXPECT_EQ(imageEvents(), *c.event ? std::vector<std::string> { c.event } : std::vector<std::string> {});
    }
}

TEST_F(PictureInsertionTest, DeniedCameraShowsTheAccessAlert)
{
    kit::Camera::shared().setAuthorizationStatus(kit::CameraAuthorizationStatus::denied);
    struct Case {
        int button;
        bool opensSettings;
    };
    // Button 1 leads to the settings and button 0 only closes the alert.
    for (const Case c : { Case { 1, true }, Case { 0, false } }) {
        SCOPED_TRACE(c.button);
        // The list of opened addresses keeps growing, so each case compares with its length
        // beforehand.
        const auto opened = kit::Application::shared().openedURLs().size();
        choose(9);
        const auto alert = test::shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), 106);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "Cancel");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "Settings");
        EXPECT_FALSE(presentedPicker());
        // With access denied no picker comes up, and drawing must not have been paused for one.
        EXPECT_EQ(view().glAnimationPauseCount(), 0);
        if (c.button == 1)
            screenshot("picture-camera-denied-phone.png");
        alert->dismissWithClickedButtonIndex(c.button, false);
        host.advance(0.5);
        EXPECT_EQ(kit::Application::shared().openedURLs().size(), opened + (c.opensSettings ? 1 : 0));
        EXPECT_TRUE(roadEnded());
        EXPECT_TRUE(insertReleased());
    }
}

TEST_F(PictureInsertionTest, LastPhotoComesScaledOntoTheCameraCentre)
{
    // The older red square is there to be passed over. Had it been taken, the size would be 300 by
    // 300.
    addLibraryPicture(300, 300, 50, kit::Color::rgb(1, 0, 0));
    addLibraryPicture(4000, 3000, 5);
    const Vector3f eye { 0.2f, -0.1f, 0 };
    // The two vectors of the pair have different x and y, so the checks below show that the
    // picture lands at the first and not at the second.
    ASSERT_TRUE(onDrawThread([&] { canvas().camera().setCurrentCameraPair({ eye, { 0.5f, 0, 0 } }); }));
    choose(12);
    ASSERT_TRUE(roadEnded());
    ASSERT_TRUE(drawThreadDone());
    ASSERT_EQ(pictures().size(), 1u);
    const auto picture = pictures().front();
    // 4000 to 512 is a factor of 0.128, and 3000 * 0.128 = 384.
    EXPECT_EQ(picture->imageSize(), (kit::Size { 512, 384 }));
    EXPECT_NEAR(picture->positionVector().x, eye.x, 1e-4);
    EXPECT_NEAR(picture->positionVector().y, eye.y, 1e-4);
    EXPECT_EQ(imageEvents(), (std::vector<std::string> { "LastPhoto" }));
    EXPECT_TRUE(insertReleased());
}

TEST_F(PictureInsertionTest, LastPhotoOfAnEmptyOrClosedLibraryInsertsNothing)
{
    struct Case {
        const char* name;
        kit::PhotoAuthorizationStatus access;
        bool alert;
    };
    // An open library without photos is explained by an alert. Without access there is none, but
    // both cases must leave the editor as it was.
    const Case cases[] = {
        { "empty", kit::PhotoAuthorizationStatus::authorized, true },
        { "closed", kit::PhotoAuthorizationStatus::denied, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kit::PhotoLibrary::shared().setAuthorizationStatus(c.access);
        choose(12);
        const auto alert = test::shownAlert();
        EXPECT_EQ(alert != nullptr, c.alert);
        if (alert) {
            EXPECT_EQ(alert->message(), "The photo library holds no photos yet.");
            screenshot("picture-no-photos-phone.png");
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        }
        EXPECT_TRUE(roadEnded());
        // The activity indicator has to be released even though no photo came back.
        EXPECT_EQ(view().activityIndicatorRetainCount(), 0);
        EXPECT_TRUE(pictures().empty());
        EXPECT_TRUE(imageEvents().empty());
    }
}

TEST_F(PictureInsertionPadTest, LibraryPopoverClosedOutsideInsertsNothing)
{
    addLibraryPicture(2048, 1024, 10);
    choose(11);
    ASSERT_TRUE(view().imagePickerPopover());
    EXPECT_TRUE(view().imagePickerPopover()->isPopoverVisible());
    EXPECT_EQ(view().glAnimationPauseCount(), 1);
    EXPECT_FALSE(insertReleased());
    screenshot("picture-library-popover-tablet.png");
    // A point near the screen's corner, outside the popover, which closes it as a cancel would.
    host.tap(kit::Point { 20, 20 });
    ASSERT_TRUE(roadEnded());
    EXPECT_TRUE(pictures().empty());
    EXPECT_TRUE(insertReleased());

    // Picked from the popover, the picture is inserted and the popover closes.
    choose(11);
    const auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    // The second visit also shows that closing the popover outside leaves the road usable.
    host.tap(*picker->assetButton(0));
    ASSERT_TRUE(roadEnded());
    ASSERT_TRUE(drawThreadDone());
    ASSERT_EQ(pictures().size(), 1u);
    EXPECT_EQ(pictures().front()->imageSize(), (kit::Size { 512, 256 }));
}

TEST_F(PictureInsertionPadTest, CameraCancelledClosesTheFullScreenCamera)
{
    choose(9);
    const auto picker = presentedPicker();
    ASSERT_TRUE(picker);
    // Even on the tablet the camera does not use the popover.
    EXPECT_FALSE(view().imagePickerPopover());
    ASSERT_TRUE(beatUntil([&] { return picker->previewView()->shownFrame().has_value(); }));
    screenshot("picture-camera-picker-tablet.png");
    host.tap(*picker->cancelButton());
    ASSERT_TRUE(roadEnded());
    // Checked on the kept picker: its view must really have left the window, beyond the controller
    // having let go of it.
    EXPECT_FALSE(picker->view()->window());
    EXPECT_TRUE(pictures().empty());
}

// Keeps a picture of the menu for people to look at. Beyond the helpers' own checks nothing is
// asserted, and the popup is closed so that the test does not end with it open.
TEST_F(PictureInsertionTest, PopupKeptAsScreenshot)
{
    openPictureMenu();
    screenshot("picture-popup-phone.png");
    view().imagePopup()->close();
    host.advance(0.5);
}

} // namespace
