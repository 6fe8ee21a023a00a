#pragma once

#include "app/capture/CustomScrollView.h"
#include "kit/devices/Camera.h"
#include "kit/devices/MotionManager.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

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
    // "Use Photo": the photo (none when nothing was taken) and the measured lines' result
    // dictionary, none for a photo-mode shot.
    virtual void qlCameraViewPhotoTaken(
        QLCameraView& view, const std::optional<kit::Image>& photo, const std::optional<kit::Value>& objects)
        = 0;
    // The camera closes without a photo: the close button, refused access or repeated failure.
    virtual void qlCameraViewClose() = 0;
};

// The full-screen camera through which a new project gets its photo: the live picture with a
// close button, a flash switch, tap-to-focus and a spirit level on page 1 of a two-page scroll
// view; the taken photo with "Retake" and "Use Photo" on page 2. It starts the camera session on
// the global queue when made and stops it, and the level's accelerometer, when it closes, hands a
// photo over or goes. This build has no AR mode: it is the camera of a device without world
// tracking.
//
// A shot counts the completions of its own capture: a still without data is taken again until the
// third completion, which brings "Image capture failed.\nPlease try again." and the close. A still
// that arrives after the view went is dropped. Without camera access (system 7 on) the shutter
// shows the camera-access alert, which answers its "Settings" itself, and the camera closes.
// Thread: main; stills complete on the camera's capture thread and hop here.
class QLCameraView final : public kit::View, public CustomScrollViewViewDelegate {
public:
    static constexpr int kCameraAccessAlertTag = 1000;
    static constexpr int kMaxCaptureAttempts = 3;
    static constexpr double kLevelUpdateInterval = 0.03;

    static std::shared_ptr<QLCameraView> create(kit::Rect frame, std::weak_ptr<QLCameraViewDelegate> delegate);
    ~QLCameraView() override;

    void layoutSubviews() override;

    // Button actions.
    void closeButtonAction();
    void flashButtonAction();
    void takePhoto();
    void retakeButtonAction();
    void usePhotoButtonAction();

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
    bool arMode() const { return false; }

    QLCameraView(kit::Rect frame, std::weak_ptr<QLCameraViewDelegate> delegate); // through `create`

private:
    void build();
    void buildPreviewPage();
    void buildCapture();
    void startCaptureSession();
    void captureImage();
    void captureCompleted(std::optional<kit::Image> image);
    void photoTaken(const kit::Image& image);
    void showCaptureFailure();
    void stopLevel();
    std::shared_ptr<kit::Button> makeButton(const char* icon, void (QLCameraView::*action)());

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
    std::atomic<int> attempts = 0; // completions of the current shot
    std::optional<kit::Value> objects; // the AR result of the last AR photo; none in photo mode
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
};
