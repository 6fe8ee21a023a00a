#pragma once

#include "app/capture/ARMeasureView.h"
#include "app/capture/CustomScrollView.h"
#include "app/filemanager/onboarding/HintView.h"
#include "kit/devices/Camera.h"
#include "kit/devices/MotionManager.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLCameraView;

namespace kit {
class Button;
class ImageView;
class Slider;
}

// What the camera view tells its owner.
class QLCameraViewDelegate {
public:
    virtual ~QLCameraViewDelegate() = default;
    // "Use Photo": the photo (none when nothing was taken) and the camera result of an AR photo
    // ("image", "previewImage" and the lines), none for a photo-mode shot.
    virtual void qlCameraViewPhotoTaken(
        QLCameraView& view, const std::optional<kit::Image>& photo, const std::optional<ARMeasureResult>& objects)
        = 0;
    // The camera closes without a photo: the close button, refused access or repeated failure.
    virtual void qlCameraViewClose() = 0;
};

// The full-screen camera through which a new project gets its photo: the live picture with a
// close button, a flash switch, tap-to-focus and a spirit level on page 1 of a two-page scroll
// view; the taken photo with "Retake" and "Use Photo" on page 2. It starts the camera session on
// the global queue when made and stops it, and the level's accelerometer, when it closes, hands a
// photo over or goes.
//
// Where AR measuring is available, the AR button switches to AR mode: the camera session stops,
// the AR measuring view takes the picture's place with a tool panel ("Reset", "Delete", "Edit",
// "Measure") sliding up over the bottom bar, and the shutter takes the AR view's camera result
// (the frame, a preview with the lines and the lines themselves). Two instruction panels guide the
// first measurement; one-time hints point at the AR button and, after the first line, the shutter.
//
// A shot counts the completions of its own capture: a still without data is taken again until the
// third completion, which brings "Image capture failed.\nPlease try again." and the close. A still
// that arrives after the view went is dropped. Without camera access (system 7 on) the shutter
// shows the camera-access alert, which answers its "Settings" itself, and the camera closes.
// Thread: main; stills complete on the camera's capture thread and hop here.
class QLCameraView final : public kit::View,
                           public CustomScrollViewViewDelegate,
                           public ARMeasureViewDelegate,
                           public HintViewDelegate {
public:
    static constexpr int kCameraAccessAlertTag = 1000;
    static constexpr int kMaxCaptureAttempts = 3;
    static constexpr double kLevelUpdateInterval = 0.03;
    static constexpr double kARPannelHeight = 54;
    static constexpr double kBottomBarHeight = 78;
    static constexpr const char* kNumPhotosTaken = "numPhotosTaken";
    // The quarter turns of the layout tables, exact so frames stay whole.
    static constexpr kit::AffineTransform kTurnLeft { 0, -1, 1, 0, 0, 0 }; // −90°
    static constexpr kit::AffineTransform kTurnRight { 0, 1, -1, 0, 0, 0 }; // +90°
    static constexpr kit::AffineTransform kTurnOver { -1, 0, 0, -1, 0, 0 }; // 180°
    static constexpr int kShutterSound = 1108;

    static std::shared_ptr<QLCameraView> create(kit::Rect frame, std::weak_ptr<QLCameraViewDelegate> delegate);
    ~QLCameraView() override;

    void layoutSubviews() override;

    // Button actions.
    void closeButtonAction();
    void flashButtonAction();
    void takePhoto();
    void retakeButtonAction();
    void usePhotoButtonAction();
    void arButtonAction();
    void pointButtonAction();
    void measureCameraButtonAction();
    void editButtonAction();
    void deleteButtonAction();
    void resetButtonAction();

    // AR mode's instruction panels and the hints (QLCameraViewAR.cpp).
    void showDetectingInfo();
    void hideDetectingInfo();
    void showMeasureInfo();
    void hideMeasureInfo();
    void showARHint();
    void showTakeARPhotoHint();

    // A tool button: the icon, dimmed icon and title for the normal and disabled states, wired to
    // `action`; its image is stacked above its title at each layout.
    std::shared_ptr<kit::Button> createButtonWithIcon(
        const char* icon, const char* disabledIcon, const std::string& title, void (QLCameraView::*action)());
    // An instruction panel: white wrapped text on dimmed black with rounded corners.
    static std::shared_ptr<kit::View> createInfoLabelWithText(const std::string& text);
    // Stacks the button's image above its title, both centred.
    static void adjustImageAndTitleOffsetsForButton(kit::Button& button);

    // Answers to the AR measuring view.
    void trackingStateDidChange(unsigned) override { }
    void canMeasureDidChange(bool canMeasure) override;
    void trackingWasInterrupted() override { }
    void trackingInterruptionEnded() override { }
    void didSelectArrow() override;
    void didDeselectArrow() override;
    std::string getStringForLength(double length) override;

    // Answer to the hints: a tap on the AR hint's focus rectangle switches to AR mode.
    void hintViewWillCloseOnFocus(HintView& hint, bool onFocus) override;

    // Tap-to-focus and the level (QLCameraViewLevel.cpp).
    void scroolViewTouchesBegan(CustomScrollView& scrollView, const kit::TouchSet& touches, const kit::Event& event) override;
    void focus(kit::Point point);
    void alternateFocusRects(bool restart);
    void accelerometerReading(const kit::Acceleration& reading);
    void layoutWasserwaage();

    // The parts, for the owner and tests.
    CustomScrollView& scrollView() { return *scroll; }
    kit::View& cameraPannel() { return *cameraPage; }
    kit::View& previewPannel() { return *previewPage; }
    kit::ImageView& imageView() { return *picture; }
    kit::ImageView& topBarBackground() { return *topBar; }
    kit::ImageView& bottomBarBackground() { return *bottomBar; }
    kit::ImageView& previewImageView() { return *previewPicture; }
    kit::ImageView& previewBottomBarBackground() { return *previewBottomBar; }
    kit::Button& closeButton() { return *closeControl; }
    // None on a camera without a flash.
    const std::shared_ptr<kit::Button>& flashButton() const { return flashControl; }
    kit::Button& captureButton() { return *captureControl; }
    kit::Button& retakeButton() { return *retakeControl; }
    kit::Button& usePhotoButton() { return *usePhotoControl; }
    // The level; none before the first accelerometer reading.
    const std::shared_ptr<kit::Slider>& wasserVaga() const { return bubble; }
    const std::shared_ptr<kit::ImageView>& wasserVagaBg() const { return tube; }
    kit::ImageView& focusRectBright() { return *focusBright; }
    kit::ImageView& focusRectDark() { return *focusDark; }
    std::int64_t levelOrientation() const { return orientation; }
    int focusAnimationCount() const { return focusCycles; }
    bool focusInProgress() const { return focusRunning; }
    int captureAttempts() const { return attempts.load(); }
    const std::optional<kit::Image>& imageToUse() const { return photo; }
    const std::shared_ptr<kit::CaptureSession>& session() const { return captureSession; }
    const std::shared_ptr<kit::CameraDevice>& device() const { return camera; }
    const std::shared_ptr<kit::MotionManager>& motionManager() const { return motion; }
    // None where AR measuring is not available.
    const std::shared_ptr<kit::Button>& arButton() const { return arSwitch; }
    kit::View& arButtonsPannel() { return *arPannel; }
    kit::Button& pointButton() { return *pointControl; }
    kit::Button& editButton() { return *editControl; }
    kit::Button& deleteButton() { return *deleteControl; }
    kit::Button& resetButton() { return *resetControl; }
    kit::View& hSeparator() { return *horizontalSeparator; }
    kit::View& vSeparator(int index) { return *verticalSeparators.at(static_cast<std::size_t>(index)); }
    kit::View& detectingInfo() { return *detectingPannel; }
    kit::View& measureInfo() { return *measurePannel; }
    // None before AR mode was first entered.
    const std::shared_ptr<ARMeasureView>& arMeasureView() const { return arView; }
    const std::shared_ptr<kit::Button>& measureCameraButton() const { return pictureMeasureControl; }
    const std::shared_ptr<HintView>& arHint() const { return arTip; }
    const std::shared_ptr<HintView>& takeARPhotoHint() const { return photoTip; }
    const std::optional<ARMeasureResult>& objects() const { return arResult; }
    bool arMode() const { return inARMode; }
    bool isEditing() const { return editing; }
    bool canMeasure() const { return measurable; }
    bool measuring() const { return lineStarted; }
    bool measureInfoShown() const { return measureInfoWasShown; }

    QLCameraView(kit::Rect frame, std::weak_ptr<QLCameraViewDelegate> delegate); // through `create`

private:
    void build();
    void buildPreviewPage();
    void buildCapture();
    void startCaptureSession();
    void flashShutter();
    void captureImage();
    void captureCompleted(std::optional<kit::Image> image);
    void photoTaken(const kit::Image& image);
    void showCaptureFailure();
    void stopLevel();
    void setLevelAlpha(double alpha);
    std::shared_ptr<kit::Button> makeButton(const char* icon, void (QLCameraView::*action)());
    void buildARControls();
    void layoutARControls(double width);
    void layoutHints();
    void stopCaptureSession();
    void enterARMode();
    void leaveARMode();
    void takeARPhoto();
    void setMeasureEnabled(bool enabled);
    // Runs `work` on the view after `delay` seconds, unless the view went meanwhile.
    void afterDelay(double delay, void (QLCameraView::*work)());

    std::weak_ptr<QLCameraViewDelegate> delegate;
    std::shared_ptr<CustomScrollView> scroll;
    std::shared_ptr<kit::View> cameraPage;
    std::shared_ptr<kit::ImageView> topBar;
    std::shared_ptr<kit::ImageView> bottomBar;
    std::shared_ptr<kit::ImageView> picture;
    std::shared_ptr<kit::CaptureSession> captureSession;
    std::shared_ptr<kit::StillImageOutput> stillImageOutput;
    std::shared_ptr<kit::CameraDevice> camera;
    std::shared_ptr<kit::CaptureVideoPreviewView> previewLayer;
    std::shared_ptr<kit::Button> closeControl;
    std::shared_ptr<kit::Button> flashControl;
    std::shared_ptr<kit::Button> captureControl;
    std::shared_ptr<kit::Button> arSwitch;
    std::shared_ptr<kit::View> arPannel;
    std::shared_ptr<kit::Button> editControl;
    std::shared_ptr<kit::Button> deleteControl;
    std::shared_ptr<kit::Button> resetControl;
    std::shared_ptr<kit::Button> pointControl;
    std::shared_ptr<kit::View> horizontalSeparator;
    std::vector<std::shared_ptr<kit::View>> verticalSeparators;
    std::shared_ptr<ARMeasureView> arView;
    std::shared_ptr<kit::Button> pictureMeasureControl;
    std::shared_ptr<kit::View> detectingPannel;
    std::shared_ptr<kit::View> measurePannel;
    std::atomic<int> attempts = 0; // completions of the current shot
    bool inARMode = false;
    bool editing = false;
    std::optional<ARMeasureResult> arResult; // the camera result of the last AR photo; none in photo mode
    std::shared_ptr<kit::View> previewPage;
    std::shared_ptr<kit::ImageView> previewPicture;
    std::shared_ptr<kit::ImageView> previewBottomBar;
    std::shared_ptr<kit::Button> retakeControl;
    std::shared_ptr<kit::Button> usePhotoControl;
    std::optional<kit::Image> photo;
    std::shared_ptr<kit::Slider> bubble;
    std::shared_ptr<kit::ImageView> tube;
    std::int64_t orientation = 0;
    std::shared_ptr<kit::MotionManager> motion;
    std::shared_ptr<kit::ImageView> focusBright;
    std::shared_ptr<kit::ImageView> focusDark;
    int focusCycles = 0;
    bool focusRunning = false;
    std::shared_ptr<HintView> arTip;
    std::shared_ptr<HintView> photoTip;
    bool measureInfoWasShown = false;
    bool measurable = false;
    bool lineStarted = false;
};
