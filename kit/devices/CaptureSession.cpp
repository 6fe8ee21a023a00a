// The capture pipeline over the camera stand-in: camera settings, inputs, the session with its
// live frames, still photos and the preview view.
#include "kit/devices/Camera.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/Timer.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/ImageCodec.h"

#include <algorithm>
#include <cstdio>

namespace kit {

namespace {

    // The live frames are small: only the preview shows them.
    constexpr int kPreviewWidth = 360; // portrait, as seen
    // Together with the width this is 3:4, the same aspect as the default 2016 by 1512 sensor held
    // upright (1512 / 2016 = 360 / 480 = 0.75), so the preview and the stills cut the same middle
    // out of a scene picture.
    constexpr int kPreviewHeight = 480;
    constexpr double kStillQuality = 0.9;

    // Returned as it is, this converts to a failed Expected; the still completions take the bare
    // error, so they unwrap it with value().
    Unexpected cameraFailure(Camera::ErrorCode code, std::string message)
    {
        return fail(Camera::kErrorDomain, code, std::move(message));
    }

    // %g drops trailing zeros, so the point (0.5, 0.25) is recorded as "0.5 0.25". Two such
    // numbers fit the buffer easily.
    std::string pointText(Point point)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%g %g", point.x, point.y);
        return text;
    }

} // namespace

// The owner is kept by reference, so it has to outlive the device. A camera with a flash starts in
// auto mode; one without keeps the member's initial mode.
CameraDevice::CameraDevice(Camera& owner, CameraPosition position, Features supported)
    : camera(owner)
    , where(position)
    , features(supported)
{
    if (features.flash)
        flash = kCaptureFlashModeAuto;
}

// Reads the lock flag without taking the mutex, because each setter calls it with the mutex
// already held. The setters ask this before they test support, so a missing configuration lock is
// logged even when the value would be refused anyway.
bool CameraDevice::changeAllowed(const char* what) const
{
    if (locked)
        return true;
    logWarning(std::string("camera: ") + what + " changed without the configuration lock; ignored");
    return false;
}

// The range test relies on off being the lowest and auto the highest flash constant. Without a
// flash only off is accepted, so switching it off still works on such a camera.
bool CameraDevice::isFlashModeSupported(int mode) const
{
    return features.flash ? mode >= kCaptureFlashModeOff && mode <= kCaptureFlashModeAuto
                          : mode == kCaptureFlashModeOff;
}

int CameraDevice::flashMode() const
{
    std::lock_guard lock(mutex);
    return flash;
}

// An unsupported mode is dropped without a log line. The record is added after the mutex is
// released and only for a change that took effect; the other setters follow the same pattern.
void CameraDevice::setFlashMode(int mode)
{
    {
        std::lock_guard lock(mutex);
        if (!changeAllowed("flash mode") || !isFlashModeSupported(mode))
            return;
        flash = mode;
    }
    camera.records().add("flashMode " + std::to_string(mode));
}

bool CameraDevice::isFocusModeSupported(int mode) const
{
    return mode >= kCaptureFocusModeLocked && mode <= kCaptureFocusModeContinuousAutoFocus;
}

Point CameraDevice::focusPointOfInterest() const
{
    std::lock_guard lock(mutex);
    return focusPoint;
}

void CameraDevice::setFocusPointOfInterest(Point point)
{
    {
        std::lock_guard lock(mutex);
        if (!changeAllowed("focus point") || !features.focusPointOfInterest)
            return;
        focusPoint = point;
    }
    camera.records().add("focusPointOfInterest " + pointText(point));
}

int CameraDevice::focusMode() const
{
    std::lock_guard lock(mutex);
    return focus;
}

void CameraDevice::setFocusMode(int mode)
{
    {
        std::lock_guard lock(mutex);
        if (!changeAllowed("focus mode") || !isFocusModeSupported(mode))
            return;
        focus = mode;
    }
    camera.records().add("focusMode " + std::to_string(mode));
}

// Only the one-shot auto mode depends on a feature; locked and continuous exposure are there on
// every device.
bool CameraDevice::isExposureModeSupported(int mode) const
{
    if (mode == kCaptureExposureModeAutoExpose)
        return features.autoExpose;
    return mode == kCaptureExposureModeLocked || mode == kCaptureExposureModeContinuousAutoExposure;
}

Point CameraDevice::exposurePointOfInterest() const
{
    std::lock_guard lock(mutex);
    return exposurePoint;
}

// The autoExpose feature decides here too, not focusPointOfInterest, so a device can accept one
// point and ignore the other.
void CameraDevice::setExposurePointOfInterest(Point point)
{
    {
        std::lock_guard lock(mutex);
        if (!changeAllowed("exposure point") || !features.autoExpose)
            return;
        exposurePoint = point;
    }
    camera.records().add("exposurePointOfInterest " + pointText(point));
}

int CameraDevice::exposureMode() const
{
    std::lock_guard lock(mutex);
    return exposure;
}

void CameraDevice::setExposureMode(int mode)
{
    {
        std::lock_guard lock(mutex);
        if (!changeAllowed("exposure mode") || !isExposureModeSupported(mode))
            return;
        exposure = mode;
    }
    camera.records().add("exposureMode " + std::to_string(mode));
}

// The lock is a plain flag, not a count: after two successful calls a single unlock clears it. A
// refusal returns before the flag is touched, so an earlier lock stays in force.
Expected<void> CameraDevice::lockForConfiguration()
{
    if (camera.refusesConfigurationLock()) {
        camera.records().add("lockForConfiguration refused");
        return cameraFailure(Camera::lockRefused, "the camera is in use by another client");
    }
    std::lock_guard lock(mutex);
    locked = true;
    return {};
}

void CameraDevice::unlockForConfiguration()
{
    std::lock_guard lock(mutex);
    locked = false;
}

bool CameraDevice::isLockedForConfiguration() const
{
    std::lock_guard lock(mutex);
    return locked;
}

// Only denied and restricted fail. With access not yet determined the input is still created.
Expected<std::shared_ptr<CaptureDeviceInput>> CaptureDeviceInput::create(std::shared_ptr<CameraDevice> device)
{
    if (!device)
        return cameraFailure(Camera::noDevice, "no camera device");
    const auto status = Camera::shared().authorizationStatus();
    if (status == CameraAuthorizationStatus::denied || status == CameraAuthorizationStatus::restricted)
        return cameraFailure(Camera::accessDenied, "the application may not use the camera");
    return std::make_shared<CaptureDeviceInput>(std::move(device));
}

// False as well for an output that was never added to a session, or whose session is gone, since
// the weak owner then locks to null.
bool StillImageOutput::hasVideoConnection() const
{
    const auto session = owner.lock();
    return session && session->cameraDevice() != nullptr;
}

// The session's state and frame number are read here, at the time of the call, so stopping the
// session afterwards does not cancel a still already asked for. The completion runs on the capture
// queue, not on the caller's thread, and gets either the JPEG data or an error.
void StillImageOutput::captureStillImageAsynchronously(Completion completion)
{
    const auto session = owner.lock();
    const bool connected = session && session->cameraDevice();
    const bool running = session && session->isRunning();
    const std::int64_t frameNumber = session ? session->frameCount.load() : 0;
    Camera::shared().records().add("captureStillImage");
    Camera::shared().runOnCaptureThread([completion = std::move(completion), connected, running, frameNumber] {
        auto& camera = Camera::shared();
        if (!connected || !running) {
            // A missing camera outranks a stopped session: with neither, the error is noDevice.
            completion(std::nullopt,
                cameraFailure(connected ? Camera::notRunning : Camera::noDevice, "no running camera connection")
                    .value());
            return;
        }
        // Asked only after the connection test, because each call uses up one of the planned
        // failures; an unconnected request leaves their count alone.
        if (camera.takeStillFailure()) {
            completion(std::nullopt, cameraFailure(Camera::stillFailed, "the still brought no data").value());
            return;
        }
        const Size sensor = camera.sensorSize();
        // The sensor size is landscape while sensorFrame expects portrait measures, hence the
        // swap: a 2016 by 1512 sensor asks for 1512 by 2016 and gets back 2016 by 1512 pixels
        // tagged "right".
        const Image still
            = camera.sensorFrame(static_cast<int>(sensor.height), static_cast<int>(sensor.width), frameNumber);
        // Moves on only after this still has its picture, so the next still and the following
        // preview frames show the next one.
        camera.advanceScene();
        // The pixels go in as the sensor holds them, lying on their side; the orientation passed
        // along is what tells a reader to turn them upright.
        auto jpeg = image_codec::encodeJpeg(
            still.pixelWidth(), still.pixelHeight(), still.pixels(), kStillQuality, still.orientation());
        if (!jpeg) {
            completion(std::nullopt, jpeg.error());
            return;
        }
        completion(std::move(*jpeg), std::nullopt);
    });
}

std::shared_ptr<CaptureSession> CaptureSession::create()
{
    // The session has to be owned by a shared_ptr, because addOutput and the frame timer rely on
    // weak_from_this.
    return std::make_shared<CaptureSession>();
}

CaptureSession::~CaptureSession() = default;

std::string CaptureSession::sessionPreset() const
{
    std::lock_guard lock(mutex);
    return preset;
}

void CaptureSession::setSessionPreset(std::string value)
{
    {
        std::lock_guard lock(mutex);
        preset = value;
    }
    Camera::shared().records().add("sessionPreset " + value);
}

// A session takes a single input, and one without a device is refused. addInput drops a refused
// input silently.
bool CaptureSession::canAddInput(const CaptureDeviceInput& input) const
{
    std::lock_guard lock(mutex);
    return input.device() && deviceInputs.empty();
}

void CaptureSession::addInput(std::shared_ptr<CaptureDeviceInput> input)
{
    if (!input || !canAddInput(*input))
        return;
    std::lock_guard lock(mutex);
    deviceInputs.push_back(std::move(input));
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const
{
    std::lock_guard lock(mutex);
    return deviceInputs;
}

void CaptureSession::addOutput(std::shared_ptr<StillImageOutput> output)
{
    if (!output)
        return;
    std::lock_guard lock(mutex);
    // The session owns the output, so the link back is weak; a strong one would keep both alive
    // for good.
    output->owner = weak_from_this();
    outputs.push_back(std::move(output));
}

std::shared_ptr<CameraDevice> CaptureSession::cameraDevice() const
{
    std::lock_guard lock(mutex);
    return deviceInputs.empty() ? nullptr : deviceInputs.front()->device();
}

// A second start while running does nothing. The generation tells runs apart: if start, stop and
// start raise it to 1, 2 and 3 before the main thread gets to the first block, that block holds 1,
// finds 3 and leaves; only the last one schedules frames.
void CaptureSession::startRunning()
{
    if (running.exchange(true))
        return;
    const auto generation = ++runGeneration;
    Camera::shared().records().add("startRunning");
    dispatchMain([weak = weak_from_this(), generation] {
        const auto self = weak.lock();
        if (self && self->running && self->runGeneration == generation)
            self->scheduleFrames();
    });
}

// The timer is not touched here. It sees the cleared flag or the new generation on its next tick
// and ends itself.
void CaptureSession::stopRunning()
{
    if (!running.exchange(false))
        return;
    ++runGeneration;
    Camera::shared().records().add("stopRunning");
}

void CaptureSession::scheduleFrames()
{
    if (frameTimer)
        frameTimer->invalidate();
    // The first frame goes out at once, not one timer interval later.
    deliverFrame();
    const auto generation = runGeneration.load();
    // The session holds the timer, so the block holds the session weakly; once the session is
    // gone, the next tick ends the timer.
    frameTimer = Timer::scheduledTimer(1 / kFramesPerSecond, true, [weak = weak_from_this(), generation](Timer& timer) {
        const auto self = weak.lock();
        // A stopped (or restarted) session ends this timer; a restart made its own.
        if (!self || !self->running || self->runGeneration != generation) {
            timer.invalidate();
            return;
        }
        self->deliverFrame();
    });
}

void CaptureSession::deliverFrame()
{
    // Without a camera input the session has nothing to show.
    if (!cameraDevice())
        return;
    // The number is printed on the test card and also handed to stills, so a still of the card
    // carries the number of the latest preview frame.
    const auto number = ++frameCount;
    lastFrame = Camera::shared().sensorFrame(kPreviewWidth, kPreviewHeight, number);
    // An observer may remove itself while being told.
    const auto current = observers;
    for (const auto& [token, observer] : current)
        observer(*lastFrame);
}

// Takes no mutex: the observers are shared with deliverFrame, which startRunning brings to the
// main thread, so add and remove them there.
int CaptureSession::addFrameObserver(FrameObserver observer)
{
    const int token = nextToken++;
    observers.emplace(token, std::move(observer));
    return token;
}

void CaptureSession::removeFrameObserver(int token)
{
    observers.erase(token);
}

// Starts from the session's latest frame, so a view made between two ticks need not wait for a
// picture. Without a session it stays black.
CaptureVideoPreviewView::CaptureVideoPreviewView(std::shared_ptr<CaptureSession> session, Rect frame)
    : View(frame)
    , shownSession(std::move(session))
{
    setBackgroundColor(Color::black());
    setUserInteractionEnabled(false);
    if (!shownSession)
        return;
    this->frame = shownSession->latestFrame();
    // The view removes its observer before it goes, so the plain pointer never dangles.
    token = shownSession->addFrameObserver([this](const Image& image) {
        this->frame = image;
        setNeedsDisplay();
    });
}

CaptureVideoPreviewView::~CaptureVideoPreviewView()
{
    if (shownSession)
        shownSession->removeFrameObserver(token);
}

// Fits the whole frame inside the view and centres it, leaving black bands. A 360 by 480 frame in
// a 300 by 500 view gets the factor min(0.833, 1.042), is drawn 300 by 400 and leaves 50 above and
// below.
void CaptureVideoPreviewView::drawRect(Context& context, const Rect&)
{
    context.setFillColor(Color::black());
    context.fillRect(bounds());
    if (!frame)
        return;
    const Size size = frame->size();
    const Rect box = bounds();
    if (size.width <= 0 || size.height <= 0 || box.size.width <= 0 || box.size.height <= 0)
        return;
    const double fit = std::min(box.size.width / size.width, box.size.height / size.height);
    const Size shown { size.width * fit, size.height * fit };
    context.drawImage(*frame,
        Rect::make(box.origin.x + (box.size.width - shown.width) / 2,
            box.origin.y + (box.size.height - shown.height) / 2, shown.width, shown.height));
}

} // namespace kit
