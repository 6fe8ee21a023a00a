// The camera of a machine without one: a device whose cameras see the pictures of a folder or a
// generated test card.
#include "kit/devices/Camera.h"

#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"
#include "kit/graphics/Path.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace kit {

namespace {

    namespace fs = std::filesystem;

    std::string environment(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? value : "";
    }

    // The middle of `picture` (upright) at the portrait aspect of `width` × `height`, scaled to it.
    Image framed(const Image& picture, int width, int height)
    {
        const double pw = picture.pixelWidth();
        const double ph = picture.pixelHeight();
        const double aspect = static_cast<double>(width) / height;
        Rect crop = Rect::make(0, 0, pw, ph);
        if (pw / ph > aspect)
            crop = Rect::make((pw - ph * aspect) / 2, 0, ph * aspect, ph);
        else
            crop = Rect::make(0, (ph - pw / aspect) / 2, pw, pw / aspect);
        // A picture of the frame's aspect already is its own middle: copying it would cost a full
        // pass over a photo's pixels.
        const bool whole = crop.size.width == pw && crop.size.height == ph;
        const auto part = whole ? std::nullopt : picture.cropped(crop);
        const Image cut = part ? *part : picture;
        if (cut.pixelWidth() == width && cut.pixelHeight() == height)
            return cut;
        return cut.scaled(width, height);
    }

    // A portrait picture in the sensor's landscape pixels, tagged so that it shows upright.
    Image sensorPixels(const Image& portrait)
    {
        // Tagged "left", the upright pixels are the scene turned a quarter counter-clockwise: the
        // landscape pixels that the "right" tag shows as the scene again.
        return portrait.withScaleAndOrientation(1, ImageOrientation::left)
            .upright()
            .withScaleAndOrientation(1, ImageOrientation::right);
    }

    // Frames of a few sizes only are asked for; a size past these (a changed sensor) starts afresh.
    constexpr std::size_t kMaxCachedFrames = 4;

    SerialQueue& captureQueue()
    {
        static SerialQueue queue("camera.capture");
        return queue;
    }

} // namespace

// The test card as a portrait picture: colour bars over the top half, a grid with an upward
// arrow over the bottom half, and the frame number in its bottom left corner, so a test can tell
// up from down and one frame from the next. The corner keeps the number clear of the camera's
// spirit level, which lies across the middle of the picture's lower part.
Image cameraTestCard(int width, int height, std::int64_t frameNumber)
{
    BitmapContext bitmap(Size { static_cast<double>(width), static_cast<double>(height) }, true, 1);
    Context& context = bitmap.context();
    const double w = width;
    const double h = height;
    static const Color kBars[] = { Color::rgb255(255, 255, 255), Color::rgb255(255, 255, 0), Color::rgb255(0, 255, 255),
        Color::rgb255(0, 255, 0), Color::rgb255(255, 0, 255), Color::rgb255(255, 0, 0), Color::rgb255(0, 0, 255) };
    const double barWidth = w / std::size(kBars);
    for (std::size_t i = 0; i < std::size(kBars); ++i) {
        context.setFillColor(kBars[i]);
        context.fillRect(Rect::make(i * barWidth, 0, barWidth + 1, h / 2));
    }
    context.setFillColor(Color::rgb255(40, 40, 48));
    context.fillRect(Rect::make(0, h / 2, w, h / 2));
    context.setStrokeColor(Color::rgb255(150, 150, 160));
    context.setLineWidth(std::max(1.0, w / 360));
    const double cell = w / 8;
    for (double x = cell; x < w; x += cell)
        context.strokeLine(Point { x, h / 2 }, Point { x, h });
    for (double y = h / 2 + cell; y < h; y += cell)
        context.strokeLine(Point { 0, y }, Point { w, y });
    // The arrow points to the top of the scene.
    Path arrow;
    const double cx = w / 2;
    const double top = h * 0.55;
    const double unit = w / 10;
    arrow.moveTo(Point { cx, top });
    arrow.lineTo(Point { cx + 1.5 * unit, top + 1.5 * unit });
    arrow.lineTo(Point { cx + 0.5 * unit, top + 1.5 * unit });
    arrow.lineTo(Point { cx + 0.5 * unit, top + 3.5 * unit });
    arrow.lineTo(Point { cx - 0.5 * unit, top + 3.5 * unit });
    arrow.lineTo(Point { cx - 0.5 * unit, top + 1.5 * unit });
    arrow.lineTo(Point { cx - 1.5 * unit, top + 1.5 * unit });
    arrow.close();
    context.setFillColor(Color::rgb255(255, 140, 0));
    context.fillPath(arrow);
    TextStyle style;
    style.font = Font::boldSystemFont(std::max(8.0, w / 14));
    style.color = Color::white();
    style.alignment = TextAlignment::left;
    context.drawText(std::to_string(frameNumber), Rect::make(w * 0.04, h * 0.88, w * 0.3, h * 0.1), style);
    return bitmap.finishImage();
}

Camera& Camera::shared()
{
    static Camera camera;
    return camera;
}

Camera::Camera()
{
    std::lock_guard lock(mutex);
    readEnvironment();
}

void Camera::readEnvironment()
{
    status = CameraAuthorizationStatus::authorized;
    if (const auto value = environment("QUILLON_CAMERA_AUTHORIZATION"); !value.empty()) {
        const int code = std::atoi(value.c_str());
        if (code >= 0 && code <= 3)
            status = static_cast<CameraAuthorizationStatus>(code);
    }
    backCamera = true;
    frontCamera = true;
    if (const auto value = environment("QUILLON_CAMERAS"); !value.empty()) {
        backCamera = value.find("back") != std::string::npos;
        frontCamera = value.find("front") != std::string::npos;
    }
    features = {};
    if (const auto value = environment("QUILLON_CAMERA_FLASH"); !value.empty())
        features.flash = value != "0";
    if (const auto value = environment("QUILLON_CAMERA_FOCUS_POINT"); !value.empty())
        features.focusPointOfInterest = features.autoExpose = value != "0";
    sensor = Size { 2016, 1512 };
    if (const auto value = environment("QUILLON_CAMERA_SENSOR"); !value.empty()) {
        const auto x = value.find('x');
        const int width = std::atoi(value.c_str());
        const int height = x == std::string::npos ? 0 : std::atoi(value.c_str() + x + 1);
        if (width >= 16 && height >= 16 && width <= 16384 && height <= 16384)
            sensor
                = Size { static_cast<double>(std::max(width, height)), static_cast<double>(std::min(width, height)) };
    }
    refusesLock = false;
    failingStills = 0;
    sceneIndex = 0;
    cachedScenePath.clear();
    cachedScene.reset();
    cachedFrames.clear();
    back.reset();
    front.reset();
}

CameraAuthorizationStatus Camera::authorizationStatus() const
{
    std::lock_guard lock(mutex);
    return status;
}

void Camera::requestAccess(std::function<void(bool granted)> handler)
{
    bool granted = false;
    {
        std::lock_guard lock(mutex);
        if (status == CameraAuthorizationStatus::notDetermined)
            status = CameraAuthorizationStatus::authorized;
        granted = status == CameraAuthorizationStatus::authorized;
    }
    calls.add("requestAccess");
    dispatchMain([handler = std::move(handler), granted] { handler(granted); });
}

std::shared_ptr<CameraDevice> Camera::defaultVideoDevice()
{
    const auto all = devices();
    return all.empty() ? nullptr : all.front();
}

std::vector<std::shared_ptr<CameraDevice>> Camera::devices()
{
    std::lock_guard lock(mutex);
    if (backCamera && !back)
        back = std::make_shared<CameraDevice>(*this, CameraPosition::back, features);
    if (frontCamera && !front) {
        auto frontFeatures = features;
        frontFeatures.flash = false; // the screen side has no flash
        front = std::make_shared<CameraDevice>(*this, CameraPosition::front, frontFeatures);
    }
    std::vector<std::shared_ptr<CameraDevice>> all;
    if (backCamera)
        all.push_back(back);
    if (frontCamera)
        all.push_back(front);
    return all;
}

std::string Camera::folder() const
{
    return environment("QUILLON_CAMERA_FOLDER");
}

std::vector<std::string> Camera::scenePictures() const
{
    std::vector<std::string> pictures;
    const auto root = folder();
    if (root.empty())
        return pictures;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root, error)) {
        if (entry.is_regular_file(error) && entry.path().filename().string().front() != '.')
            pictures.push_back(entry.path().string());
    }
    std::ranges::sort(pictures);
    return pictures;
}

Image Camera::sensorFrame(int width, int height, std::int64_t frameNumber)
{
    const auto pictures = scenePictures();
    std::optional<Image> picture;
    const std::pair size { width, height };
    if (!pictures.empty()) {
        std::unique_lock lock(mutex);
        const auto path = pictures[sceneIndex % pictures.size()];
        if (path != cachedScenePath) {
            lock.unlock();
            auto decoded = Image::decodeFile(path);
            lock.lock();
            cachedScenePath = path;
            cachedScene.reset();
            cachedFrames.clear();
            if (decoded)
                cachedScene = decoded->upright();
            else
                logWarning("camera: a scene picture is unreadable: " + decoded.error().message);
        }
        if (const auto found = cachedFrames.find(size); cachedScene && found != cachedFrames.end())
            return found->second;
        picture = cachedScene;
    }
    if (!picture) // none, or unreadable: the test card rather than nothing
        return sensorPixels(cameraTestCard(width, height, frameNumber));
    const Image result = sensorPixels(framed(*picture, width, height));
    std::lock_guard lock(mutex);
    if (cachedFrames.size() >= kMaxCachedFrames)
        cachedFrames.clear();
    cachedFrames.insert_or_assign(size, result);
    return result;
}

void Camera::advanceScene()
{
    std::lock_guard lock(mutex);
    ++sceneIndex;
}

Size Camera::sensorSize() const
{
    std::lock_guard lock(mutex);
    return sensor;
}

void Camera::setAuthorizationStatus(CameraAuthorizationStatus value)
{
    std::lock_guard lock(mutex);
    status = value;
}

void Camera::setCameras(bool hasBack, bool hasFront)
{
    std::lock_guard lock(mutex);
    backCamera = hasBack;
    frontCamera = hasFront;
}

void Camera::setFeatures(CameraDevice::Features value)
{
    std::lock_guard lock(mutex);
    features = value;
    back.reset();
    front.reset();
}

void Camera::setRefusesConfigurationLock(bool refuses)
{
    std::lock_guard lock(mutex);
    refusesLock = refuses;
}

bool Camera::refusesConfigurationLock() const
{
    std::lock_guard lock(mutex);
    return refusesLock;
}

void Camera::setFailingStills(int count)
{
    std::lock_guard lock(mutex);
    failingStills = std::max(0, count);
}

bool Camera::takeStillFailure()
{
    std::lock_guard lock(mutex);
    if (failingStills == 0)
        return false;
    --failingStills;
    return true;
}

void Camera::setSensorSize(int width, int height)
{
    std::lock_guard lock(mutex);
    sensor = Size { static_cast<double>(std::max(width, height)), static_cast<double>(std::min(width, height)) };
}

void Camera::runOnCaptureThread(std::function<void()> work)
{
    captureQueue().dispatch(std::move(work));
}

void Camera::reset()
{
    {
        std::lock_guard lock(mutex);
        readEnvironment();
    }
    calls.clear();
}

} // namespace kit
