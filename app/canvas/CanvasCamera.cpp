/*
 * Holds the camera, fits the photo into the view, maps view points to the canvas and moves the
 * camera in steps. Starting a transition stores its two ends and asks the owner for a step;
 * polarTransitionFragment then moves the camera and asks again until it lands. Point conversion
 * uses the inverse stored by updateInvertedMatrix, so that has to run after the camera moves and
 * before points are mapped. The mutex is not recursive: code holding it calls neither the locking
 * getters nor the owner, whose answer may lead back into the camera.
 */
#include "app/canvas/CanvasCamera.h"

#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Log.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kTransitionStep = 0.16f;
constexpr Vector3f kViewAxis { 0, 0, 1 };

bool isFinite(Vector3f vector)
{
    return std::isfinite(vector.x) && std::isfinite(vector.y) && std::isfinite(vector.z);
}

bool isFinite(const Matrix4& matrix)
{
    return std::all_of(matrix.m.begin(), matrix.m.end(), [](float value) { return std::isfinite(value); });
}

bool hasArea(kit::Size size)
{
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

// A zero left vector has neither a direction nor a finite zoom.
bool usable(const CanvasCamera::CameraPair& pair)
{
    return isFinite(pair.eye) && isFinite(pair.left) && lengthSquared(pair.left) > 0;
}

// The left vector a fraction `p` of the way from `from` to `to`: turned the shorter way about the view
// axis, its length (1 / zoom) changed linearly.
Vector3f interpolatedLeft(Vector3f from, Vector3f to, float p)
{
    const Vector3f a = normalized(from);
    const Vector3f b = normalized(to);
    // For unit vectors in the canvas plane this is the sine of the turn, positive when it goes
    // counterclockwise.
    const float turn = cross(a, b).z;
    // Rounding can push the sine slightly above 1, where asin would give NaN.
    float angle = std::asin(std::min(std::fabs(turn), 1.0f));
    // asin reaches only a quarter turn. A sine of 0.5 with a negative dot product means 150
    // degrees, not 30.
    if (dot(a, b) < 0)
        angle = std::numbers::pi_v<float> - angle;
    // The cross product with the view axis is a turned a quarter clockwise, so a counterclockwise
    // turn needs the minus sign. From (1, 0, 0) to (0, 1, 0) at p 0.5 this gives about (0.71,
    // 0.71, 0). An exact half turn has sine 0 and goes counterclockwise.
    const float side = turn < 0 ? 1.0f : -1.0f;
    const Vector3f turned = a * std::cos(p * angle) + cross(a, kViewAxis) * (side * std::sin(p * angle));
    // Halfway from length 1 to 0.5 the length is 0.75, so the zoom there is 1.33 and not 1.5.
    const float fromLength = length(from);
    return normalizedToLength(turned, fromLength + (length(to) - fromLength) * p);
}

} // namespace

CanvasCamera::CanvasCamera(CanvasCameraOwner& owner)
    : owner(owner)
{
}

kit::Rect CanvasCamera::desktopOrthoRectForSize(kit::Size viewSize)
{
    // A 400 x 800 view gives x = 2 and the rectangle (-1, -2, 2, 4); an 800 x 400 view gives x =
    // 0.5 and (-2, -1, 4, 2).
    const float x = static_cast<float>(viewSize.height) / static_cast<float>(viewSize.width);
    if (x > 1)
        return kit::Rect::make(-1, -x, 2, 2 * x);
    return kit::Rect::make(-1 / x, -1, 2 / x, 2);
}

// Stores the size only: bgScale keeps the fit to the old size until setFrameToImageSize runs
// again.
void CanvasCamera::setViewSize(kit::Size size)
{
    std::lock_guard lock(mutex);
    frameSize = size;
}

kit::Size CanvasCamera::viewSize() const
{
    std::lock_guard lock(mutex);
    return frameSize;
}

kit::Rect CanvasCamera::desktopOrthoRect() const
{
    return desktopOrthoRectForSize(viewSize());
}

double CanvasCamera::viewLengthBase() const
{
    // The size is read once, so the rectangle and the returned side belong to the same view. A
    // square view also has origin x -1, and there both sides are equal.
    const kit::Size size = viewSize();
    return desktopOrthoRectForSize(size).origin.x == -1 ? size.width : size.height;
}

void CanvasCamera::loadProjection(GLKMatrixSystem& projection) const
{
    const kit::Rect rect = desktopOrthoRect();
    matrixSystemLoadOrtho(projection, static_cast<float>(rect.origin.x),
        static_cast<float>(rect.origin.x + rect.size.width), static_cast<float>(rect.origin.y),
        static_cast<float>(rect.origin.y + rect.size.height), -1, 1);
}

void CanvasCamera::setLastImageSize(kit::Size size)
{
    std::lock_guard lock(mutex);
    imageSize = size;
}

kit::Size CanvasCamera::lastImageSize() const
{
    std::lock_guard lock(mutex);
    return imageSize;
}

void CanvasCamera::setFrameToImageSize()
{
    std::lock_guard lock(mutex);
    // Without a photo or with a zero view side the quotients below are 0/0 or x/0, and every object
    // stored afterwards would carry the result; the last good fit stays.
    if (!(hasArea(imageSize) && hasArea(frameSize))) {
        kit::logWarning("photo fit refused: photo " + std::to_string(imageSize.width) + " x "
            + std::to_string(imageSize.height) + " in view " + std::to_string(frameSize.width) + " x "
            + std::to_string(frameSize.height));
        return;
    }
    const kit::Rect rect = desktopOrthoRectForSize(frameSize);
    scale = { static_cast<float>(-rect.origin.x), static_cast<float>(-rect.origin.y), 1 };
    // The photo side that is larger relative to the view fills it and the other follows the
    // photo's proportions. A 4000 x 3000 photo in a 400 x 800 view starts from (1, 2); 10 is more
    // than 3.75, so y becomes 0.75 and the photo spans the full width.
    if (imageSize.width / frameSize.width > imageSize.height / frameSize.height)
        scale.y = static_cast<float>(scale.x * imageSize.height / imageSize.width);
    else
        scale.x = static_cast<float>(scale.y * imageSize.width / imageSize.height);
}

Vector3f CanvasCamera::bgScale() const
{
    std::lock_guard lock(mutex);
    return scale;
}

kit::Size CanvasCamera::normalizationSize() const
{
    const Vector3f fitted = bgScale();
    return { 1.0 / fitted.x, 1.0 / fitted.y };
}

void CanvasCamera::scaleCurrentMatrix(GLKMatrixSystem& model) const
{
    const Vector3f fitted = bgScale();
    matrixSystemScale(model, fitted.x, fitted.y, 1);
}

void CanvasCamera::multiplyCamera(GLKMatrixSystem& model) const
{
    const CameraPair pair = currentCameraPair();
    matrixSystemMultiplyCamera(model, pair.eye.x, pair.eye.y, pair.eye.z, pair.left.x, pair.left.y, pair.left.z);
}

CanvasCamera::CameraPair CanvasCamera::currentCameraPair() const
{
    std::lock_guard lock(mutex);
    return current;
}

void CanvasCamera::setCurrentCameraPair(const CameraPair& pair)
{
    std::lock_guard lock(mutex);
    current = pair;
}

CanvasCamera::CameraPair CanvasCamera::originalCameraPair() const
{
    std::lock_guard lock(mutex);
    return original;
}

// Called during a transition, this records the position reached so far, not the target.
void CanvasCamera::updateOriginalPair()
{
    std::lock_guard lock(mutex);
    original = current;
}

// Setting or moving the camera does not refresh the stored zoom by itself. findScalePower and
// checkBorderHitOnTranslation read the stored value, so this has to be called before them.
float CanvasCamera::currentZoomScale()
{
    const float zoom = 1.0f / length(currentCameraPair().left);
    masterZoom.store(zoom);
    return zoom;
}

float CanvasCamera::findScalePower() const
{
    return masterZoom.load() > 3 ? 2.0f : 1.0f;
}

bool CanvasCamera::updateInvertedMatrix()
{
    const CameraPair pair = currentCameraPair();
    bool inverted = false;
    Matrix4 inverse;
    if (usable(pair)) {
        GLKMatrixSystem camera;
        matrixSystemMultiplyCamera(camera, pair.eye.x, pair.eye.y, pair.eye.z, pair.left.x, pair.left.y, pair.left.z);
        // A nearly singular matrix can pass the inversion and still yield infinite entries, hence
        // the second test. The result stays in a local until both hold.
        inverted = invertMatrix4(camera.top(), inverse) && isFinite(inverse);
    }
    if (!inverted) {
        kit::logDebug("inversion not successfull!");
        returnFromCustomTransition();
        owner.cameraInversionFailed();
        return false;
    }
    std::lock_guard lock(mutex);
    this->inverted = inverse;
    return true;
}

Matrix4 CanvasCamera::currentInvertedMatrix() const
{
    std::lock_guard lock(mutex);
    return inverted;
}

Vector3f CanvasCamera::convertPointToGLCoordinates(kit::Point point) const
{
    // One lock covers the size and the inverse, so both come from the same moment; the static
    // rectangle function is used because desktopOrthoRect would lock again.
    std::lock_guard lock(mutex);
    const kit::Rect rect = desktopOrthoRectForSize(frameSize);
    // In a 400 x 800 view the point (400, 0) becomes X = 1, Y = 2, the top right corner; the y
    // term is flipped because view points grow downwards.
    const auto X = static_cast<float>(-rect.origin.x * (2 * point.x / frameSize.width - 1));
    const auto Y = static_cast<float>(-rect.origin.y * (1 - 2 * point.y / frameSize.height));
    const Matrix4& m = inverted;
    // The matrix is stored by columns: 12 and 13 hold the translation, and dividing by element 15
    // undoes the homogeneous scale. The z column is left out because the input z is 0.
    return { (m[12] + m[0] * X + m[4] * Y) / m[15], (m[13] + m[1] * X + m[5] * Y) / m[15], 0 };
}

double CanvasCamera::GLLenghtToView(float length) const
{
    // The base side spans 2 units, hence the half: in a 400 x 800 view a length of 1 is 200 points
    // at a label scale factor of 1.
    return length * 0.5 * viewLengthBase() / StaticDataContainer::shared().labelScaleFactor();
}

void CanvasCamera::polarTransitionToPosition(Vector3f position, Vector3f leftVector)
{
    {
        std::lock_guard lock(mutex);
        target = { position, leftVector };
        // A camera that cannot be inverted gives no direction to turn from: the move starts at its end.
        origin = usable(current) ? current : target;
        percentage = 0;
        running = true;
    }
    owner.setCameraInteractionEnabled(false);
    owner.pushPolarTransitionFragment();
}

void CanvasCamera::polarTransitionWithOrientationToPosition(Vector3f position, Vector3f leftVector)
{
    // A left vector (1, 0, 0) becomes (0, -1, 0) for code 4, (0, 1, 0) for 3 and (-1, 0, 0) for 2.
    // A vector in the canvas plane keeps its length, so the zoom does not change.
    switch (StaticDataContainer::shared().curentInterfaceOrientation()) {
    case 4:
        leftVector = cross(leftVector, kViewAxis);
        break;
    case 3:
        leftVector = cross(kViewAxis, leftVector);
        break;
    case 2:
        leftVector = leftVector * -1.0f;
        break;
    default:
        break;
    }
    polarTransitionToPosition(position, leftVector);
}

void CanvasCamera::returnFromCustomTransition()
{
    const CameraPair back = originalCameraPair();
    polarTransitionToPosition(back.eye, back.left);
}

void CanvasCamera::polarTransitionFragment()
{
    bool landed = false;
    {
        std::lock_guard lock(mutex);
        // A step still queued after the landing must not move the camera or enable touches again.
        if (!running)
            return;
        const float p = percentage + kTransitionStep;
        // Six steps reach 0.96 and the next would be 1.12, so the target itself is assigned, free
        // of rounding from the interpolation.
        if (p > 1) {
            percentage = 1;
            current = target;
            running = false;
            landed = true;
        } else {
            // Each step is computed from the fixed origin, not from the previous step, so rounding
            // errors do not add up.
            percentage = p;
            current.eye = origin.eye + (target.eye - origin.eye) * p;
            current.left = interpolatedLeft(origin.left, target.left, p);
        }
    }
    if (landed)
        owner.setCameraInteractionEnabled(true);
    else
        owner.pushPolarTransitionFragment();
}

bool CanvasCamera::transitionRunning() const
{
    std::lock_guard lock(mutex);
    return running;
}

float CanvasCamera::polarTransitionPercentage() const
{
    std::lock_guard lock(mutex);
    return percentage;
}

void CanvasCamera::checkBorderHitOnTranslation()
{
    constexpr float kMinimalZoom = 0.95f;
    constexpr float kMaximalZoom = 4.5f;
    const float zoom = masterZoom.load();
    const CameraPair pair = currentCameraPair();
    if (zoom < kMinimalZoom) {
        polarTransitionToPosition({ 0, 0, 0 }, { 1, 0, 0 });
        // The editing zoom takes the value the move will end at right away, while currentZoomScale
        // stores the zoom of the camera where it stands now.
        editingZoom.store(1);
        currentZoomScale();
        return;
    }
    if (zoom > kMaximalZoom) {
        // The eye stays, but the new left vector lies along the x axis, so a turned view is
        // straightened as well.
        polarTransitionToPosition(pair.eye, { 1 / kMaximalZoom, 0, 0 });
        editingZoom.store(kMaximalZoom);
        currentZoomScale();
        return;
    }
    const kit::Point origin = desktopOrthoRect().origin; // the negative half extents
    const double x = pair.eye.x;
    const double y = pair.eye.y;
    const double w = std::abs(pair.left.x);
    // The y of (0, 0, 1) × left is the left vector's x.
    const double h = std::abs(pair.left.x) * (origin.y / origin.x);
    // A positive right or top and a negative left or bottom is the distance by which the view
    // sticks out. In a 400 x 800 view with left vector (0.5, 0, 0) and eye x 0.7, w is 0.5 and
    // right is 0.7 + 0.5 - 1 = 0.2, so dx is -0.2 and the eye moves back to 0.5.
    const double right = x + w + origin.x;
    const double left = x - w - origin.x;
    const double top = y + h + origin.y;
    const double bottom = y - h - origin.y;
    if (left >= 0 && right <= 0 && top <= 0 && bottom >= 0)
        return;
    double dx = right > 0 ? -right : 0;
    if (left < 0)
        dx -= left;
    double dy = top > 0 ? -top : 0;
    if (bottom < 0)
        dy -= bottom;
    polarTransitionToPosition({ static_cast<float>(x + dx), static_cast<float>(y + dy), pair.eye.z }, pair.left);
    // The left vector is kept, so this move changes the position and not the zoom.
    editingZoom.store(1 / length(pair.left));
    currentZoomScale();
}
