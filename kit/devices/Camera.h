#pragma once

#include "kit/devices/RecordedCalls.h"
#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {

// Whether the user lets the application use the camera, numbered as the platform does.
enum class CameraAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

enum class CameraPosition { back, front };

// Modes of a camera, with the platform's numbers.
enum CaptureFlashMode : int { kCaptureFlashModeOff = 0, kCaptureFlashModeOn = 1, kCaptureFlashModeAuto = 2 };
enum CaptureFocusMode : int {
    kCaptureFocusModeLocked = 0,
    kCaptureFocusModeAutoFocus = 1,
    kCaptureFocusModeContinuousAutoFocus = 2,
};
enum CaptureExposureMode : int {
    kCaptureExposureModeLocked = 0,
    kCaptureExposureModeAutoExpose = 1,
    kCaptureExposureModeContinuousAutoExposure = 2,
};

class Camera;
class Timer;

// The camera's generated test card as a portrait picture of `width` × `height` pixels: colour bars
// over the top half, a grid with an upward arrow over the bottom half, and the frame number, so a
// test can tell up from down and one frame from the next. The AR room hangs it on its wall.
Image cameraTestCard(int width, int height, std::int64_t frameNumber);

// One camera of the device. Its settings change only between `lockForConfiguration` and
// `unlockForConfiguration`; a change without the lock, or one the camera does not support, is
// ignored and logged, as the platform would refuse it. Every change made is recorded in the
// camera service's records ("flashMode 2", "focusPointOfInterest 0.5 0.25", ...).
// Thread: any; locked inside.
class CameraDevice final {
public:
    struct Features {
        bool flash = true;
        bool focusPointOfInterest = true;
        bool autoExpose = true; // the auto-expose mode and an exposure point
    };

    CameraDevice(Camera& camera, CameraPosition position, Features features);
    CameraDevice(const CameraDevice&) = delete;
    CameraDevice& operator=(const CameraDevice&) = delete;

    CameraPosition position() const { return where; }

    bool hasFlash() const { return features.flash; }
    bool isFlashModeSupported(int mode) const;
    int flashMode() const;
    void setFlashMode(int mode);

    bool isFocusPointOfInterestSupported() const { return features.focusPointOfInterest; }
    bool isFocusModeSupported(int mode) const;
    Point focusPointOfInterest() const;
    void setFocusPointOfInterest(Point point);
    int focusMode() const;
    void setFocusMode(int mode);

    bool isExposurePointOfInterestSupported() const { return features.autoExpose; }
    bool isExposureModeSupported(int mode) const;
    Point exposurePointOfInterest() const;
    void setExposurePointOfInterest(Point point);
    int exposureMode() const;
    void setExposureMode(int mode);

    // Fails (domain "kit.camera") while the camera service refuses locks.
    [[nodiscard]] Expected<void> lockForConfiguration();
    void unlockForConfiguration();
    bool isLockedForConfiguration() const;

private:
    bool changeAllowed(const char* what) const; // mutex held

    Camera& camera;
    const CameraPosition where;
    const Features features;
    mutable std::mutex mutex; // guards everything below
    bool locked = false;
    int flash = kCaptureFlashModeOff;
    Point focusPoint { 0.5, 0.5 };
    int focus = kCaptureFocusModeContinuousAutoFocus;
    Point exposurePoint { 0.5, 0.5 };
    int exposure = kCaptureExposureModeContinuousAutoExposure;
};

// A camera as a source of a capture session; making one fails without camera access.
class CaptureDeviceInput final {
public:
    // Fails with an error text when the device is missing or camera access is denied or restricted.
    [[nodiscard]] static Expected<std::shared_ptr<CaptureDeviceInput>> create(std::shared_ptr<CameraDevice> device);

    explicit CaptureDeviceInput(std::shared_ptr<CameraDevice> device)
        : camera(std::move(device))
    {
    }
    const std::shared_ptr<CameraDevice>& device() const { return camera; }

private:
    std::shared_ptr<CameraDevice> camera;
};

class CaptureSession;

// Takes still photos from the session it was added to. A still holds the frame the camera sees
// at that moment at the sensor's full size, in the sensor's landscape pixels, as JPEG bytes whose
// EXIF orientation is that of a portrait shot ("right"). The completion runs on the capture thread
// with the bytes, or with none and an error when the still failed.
// Thread: any.
class StillImageOutput final : public std::enable_shared_from_this<StillImageOutput> {
public:
    using Completion = std::function<void(std::optional<std::vector<std::uint8_t>> jpeg, std::optional<Error> error)>;

    // Whether a connection with a video input port exists: the output sits in a session with a
    // camera input.
    bool hasVideoConnection() const;
    // Without a video connection, or with the session stopped, the still fails.
    void captureStillImageAsynchronously(Completion completion);

private:
    friend class CaptureSession;
    std::weak_ptr<CaptureSession> owner; // set when added; guarded by the session's mutex
};

// The camera session: inputs, outputs and running. While running it delivers live frames to its
// frame observers (its preview views) on the main thread, 30 a second on the main run loop's
// clock; each frame is an image in the sensor's landscape pixels tagged "right", so it shows as
// seen in portrait.
// Thread: any for configuration and start/stop; frames on the main thread.
class CaptureSession final : public std::enable_shared_from_this<CaptureSession> {
public:
    static constexpr const char* kPresetPhoto = "photo";
    static constexpr double kFramesPerSecond = 30;

    static std::shared_ptr<CaptureSession> create();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    std::string sessionPreset() const;
    void setSessionPreset(std::string preset);
    bool canAddInput(const CaptureDeviceInput& input) const;
    void addInput(std::shared_ptr<CaptureDeviceInput> input);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    void addOutput(std::shared_ptr<StillImageOutput> output);

    // Starting and stopping again are no-ops; the first frame comes at once after a start.
    void startRunning();
    void stopRunning();
    bool isRunning() const { return running.load(); }

    using FrameObserver = std::function<void(const Image& frame)>;
    // Thread: main. Returns a token for `removeFrameObserver`.
    int addFrameObserver(FrameObserver observer);
    void removeFrameObserver(int token);
    // Thread: main. The last live frame; none before the first.
    const std::optional<Image>& latestFrame() const { return lastFrame; }
    std::int64_t framesDelivered() const { return frameCount.load(); }

    CaptureSession() = default; // through `create`

private:
    friend class StillImageOutput;
    void scheduleFrames(); // main thread
    void deliverFrame(); // main thread
    std::shared_ptr<CameraDevice> cameraDevice() const;

    mutable std::mutex mutex; // guards preset, inputs and outputs
    std::string preset = "high";
    std::vector<std::shared_ptr<CaptureDeviceInput>> deviceInputs;
    std::vector<std::shared_ptr<StillImageOutput>> outputs;
    std::atomic<bool> running = false;
    std::atomic<std::uint64_t> runGeneration = 0; // each start and stop moves it on

    // Main thread only.
    std::map<int, FrameObserver> observers;
    int nextToken = 1;
    std::optional<Image> lastFrame;
    std::shared_ptr<Timer> frameTimer;
    std::atomic<std::int64_t> frameCount = 0; // read by stills on any thread
};

// Shows the live frames of a session, upright and aspect-fitted in its bounds; black before the
// first frame.
// Thread: main.
class CaptureVideoPreviewView final : public View {
public:
    explicit CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session, Rect frame = {});
    ~CaptureVideoPreviewView() override;

    const std::shared_ptr<CaptureSession>& session() const { return shownSession; }
    // The frame shown now; none before the first.
    const std::optional<Image>& shownFrame() const { return frame; }

    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    std::shared_ptr<CaptureSession> shownSession;
    int token = 0;
    std::optional<Image> frame;
};

// The device's cameras and the user's permission. This machine has no camera: the stand-in is a
// device whose back camera (the default video device) and front camera see the pictures of the
// folder `$QUILLON_CAMERA_FOLDER` in file-name order (the next one after each still), else a
// generated test card (colour bars, a grid, an upward arrow and a frame counter). Each scene is
// framed as a portrait shot: cut to 3:4 around its middle.
//
// Tests and the environment set up the device: QUILLON_CAMERA_AUTHORIZATION (0 to 3),
// QUILLON_CAMERAS ("back,front", "back", "front" or "none"), QUILLON_CAMERA_FLASH (0 or 1),
// QUILLON_CAMERA_FOCUS_POINT (0 or 1, with auto exposure), QUILLON_CAMERA_SENSOR ("4032x3024", the still's landscape
// pixels); the setters below change the same and more. What the application set on the cameras is
// in `records()`.
// Thread: any; locked inside.
class Camera final {
public:
    static constexpr const char* kErrorDomain = "kit.camera";
    enum ErrorCode : int { accessDenied = 1, noDevice = 2, lockRefused = 3, stillFailed = 4, notRunning = 5 };

    static Camera& shared();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    CameraAuthorizationStatus authorizationStatus() const;
    // Asks the user when not yet determined (the stand-in's user grants), then answers on the main
    // thread, later.
    void requestAccess(std::function<void(bool granted)> handler);

    // The back camera, else the front one; none on a device without cameras.
    std::shared_ptr<CameraDevice> defaultVideoDevice();
    std::vector<std::shared_ptr<CameraDevice>> devices();

    // The folder of scene pictures: $QUILLON_CAMERA_FOLDER, read on every call; empty for the test
    // card.
    std::string folder() const;

    // The scene now as the sensor gives it: a portrait picture of `width` × `height` pixels (3:4)
    // stored in the sensor's landscape pixels, tagged "right" so that it shows upright. A folder
    // picture's frames are kept for each size asked (the live preview's and the still's), so
    // neither evicts the other.
    Image sensorFrame(int width, int height, std::int64_t frameNumber);
    // Moves the folder on to its next picture: a still was taken.
    void advanceScene();
    // The still's size in the sensor's landscape pixels.
    Size sensorSize() const;

    // Settings a test or the environment changes.
    void setAuthorizationStatus(CameraAuthorizationStatus status);
    void setCameras(bool back, bool front);
    void setFeatures(CameraDevice::Features features);
    void setRefusesConfigurationLock(bool refuses);
    bool refusesConfigurationLock() const;
    // The next `count` stills come without data.
    void setFailingStills(int count);
    // Takes one failure off the count; true when this still fails.
    bool takeStillFailure();
    void setSensorSize(int width, int height);

    RecordedCalls& records() { return calls; }
    // The thread stills complete on.
    void runOnCaptureThread(std::function<void()> work);
    // Forgets the settings, records and made devices and reads the environment again: for tests.
    void reset();

private:
    Camera();
    void readEnvironment(); // mutex held
    std::vector<std::string> scenePictures() const;

    RecordedCalls calls { "camera" };
    mutable std::mutex mutex; // guards everything below
    CameraAuthorizationStatus status = CameraAuthorizationStatus::authorized;
    bool backCamera = true;
    bool frontCamera = true;
    CameraDevice::Features features;
    bool refusesLock = false;
    int failingStills = 0;
    Size sensor { 2016, 1512 };
    std::size_t sceneIndex = 0;
    std::string cachedScenePath;
    std::optional<Image> cachedScene; // the folder picture now shown, decoded and upright
    std::map<std::pair<int, int>, Image> cachedFrames; // its sensor frames by portrait width and height
    std::shared_ptr<CameraDevice> back;
    std::shared_ptr<CameraDevice> front;
};

} // namespace kit
