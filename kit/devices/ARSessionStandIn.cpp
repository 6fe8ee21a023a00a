// World tracking on a machine without a camera: a simulated room seen from a pose the tests or
// the keys set.
#include "kit/devices/ARSession.h"

#include "kit/devices/ARRenderer.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/gl/GLContext.h"

#include <cstdlib>
#include <numbers>
#include <string>

namespace kit {

namespace {

    // Compared with the time since run() in advanceFrame: a session run at 10.0 reports limited
    // tracking on frames before 10.5 and normal from then on, unless it is interrupted.
    constexpr double kLimitedSpell = 0.5; // seconds of limited tracking after a run
    constexpr float kNear = 0.01f;
    constexpr float kFar = 100;

    // Empty means no answer is forced, so isWorldTrackingSupported goes on to the environment and
    // then to the GL check.
    std::optional<bool>& supportOverride()
    {
        static std::optional<bool> value;
        return value;
    }

    double mainNow()
    {
        return RunLoop::main().clock()->now();
    }

    // The session the keys move: the last one run, until it pauses or goes. Main thread only.
    ARSession*& runningSession()
    {
        static ARSession* session = nullptr;
        return session;
    }

} // namespace

// The tangents are half the picture's width and height at distance 1 from the eye. Orientations 3
// and 4 swap the long and short sides; a value other than 2, 3 or 4 leaves the roll at zero.
ARViewport ARViewport::forView(const Transform3D& camera, Size size, int interfaceOrientation)
{
    const float quarter = std::numbers::pi_v<float> / 2;
    float roll = 0;
    if (interfaceOrientation == 2)
        roll = 2 * quarter;
    else if (interfaceOrientation == 3) // the device's right side up
        roll = -quarter;
    else if (interfaceOrientation == 4)
        roll = quarter;
    const bool landscape = interfaceOrientation == 3 || interfaceOrientation == 4;
    const float imageX = landscape ? kLongSideTangent : kShortSideTangent;
    const float imageY = landscape ? kShortSideTangent : kLongSideTangent;
    ARViewport viewport;
    // The leftmost transform acts first, so the roll turns the picture about the camera's own
    // viewing axis and leaves its position alone.
    viewport.eye = ar::inOrder({ ar::rotationZ(roll), camera });
    viewport.size = size;
    // Aspect fill: the picture covers the view, its overhang cut off on one axis.
    const auto aspect = static_cast<float>(size.height > 0 ? size.width / size.height : 1);
    // With tangents of, say, 0.5 across and 1 up, a view of aspect 0.4 keeps the full height and
    // narrows to 0.4 across. A square view keeps the full 0.5 across and cuts the height to 0.5.
    if (aspect < imageX / imageY) {
        viewport.tangentY = imageY;
        viewport.tangentX = imageY * aspect;
    } else {
        viewport.tangentX = imageX;
        viewport.tangentY = imageX / aspect;
    }
    return viewport;
}

// Uses the same roll and tangents as orientation 3 in forView, but crops nothing, because the size
// is the sensor's own.
ARViewport ARViewport::forSensor(const Transform3D& camera)
{
    ARViewport viewport;
    viewport.eye = ar::inOrder({ ar::rotationZ(-std::numbers::pi_v<float> / 2), camera });
    viewport.tangentX = kLongSideTangent;
    viewport.tangentY = kShortSideTangent;
    viewport.size = { static_cast<double>(kSensorWidth), static_cast<double>(kSensorHeight) };
    return viewport;
}

// Points count from the top left with y downwards, so y is flipped. In a 400 by 800 view, (200,
// 400) looks straight ahead and (400, 0) gives x = 1, y = 1, the top right corner. Both sides of
// the size must be nonzero.
Vec3 ARViewport::rayDirection(Point point) const
{
    const auto x = static_cast<float>(2 * point.x / size.width - 1);
    const auto y = static_cast<float>(1 - 2 * point.y / size.height);
    return ar::transformDirection(eye, { x * tangentX, y * tangentY, -1 }).normalized();
}

Transform3D ARViewport::viewProjection() const
{
    // The frustum's edges are given on the near plane, so the tangents are scaled by kNear; this
    // keeps drawing in line with rayDirection and project.
    return ar::inOrder({ ar::inverted(eye),
        ar::frustum(-tangentX * kNear, tangentX * kNear, -tangentY * kNear, tangentY * kNear, kNear, kFar) });
}

Vec3 ARViewport::project(Vec3 world) const
{
    const Vec3 local = ar::transformPoint(ar::inverted(eye), world);
    // A depth of 2 lies outside the 0 to 1 of visible points, so callers can tell this result from
    // a real position. The early return also keeps the divisions below from meeting a zero z.
    if (local.z >= 0) // behind the eye
        return { 0, 0, 2 };
    const float x = local.x / -local.z / tangentX;
    const float y = local.y / -local.z / tangentY;
    const float depth = (ar::transformPoint(viewProjection(), world).z + 1) / 2;
    return { static_cast<float>((x + 1) / 2 * size.width), static_cast<float>((1 - y) / 2 * size.height), depth };
}

// The forced answer wins over the environment, and both are looked at on each call.
bool ARSession::isWorldTrackingSupported()
{
    if (const auto& forced = supportOverride())
        return *forced;
    if (const char* value = std::getenv("QUILLON_AR"); value && std::string(value) == "0")
        return false;
    // Creating a context is tried once, on the first call that gets this far, and the answer is
    // kept for the rest of the process.
    static const bool glWorks = static_cast<bool>(gl::GLContext::create());
    return glWorks;
}

void ARSession::setWorldTrackingSupported(std::optional<bool> supported)
{
    supportOverride() = supported;
}

// Without this the keys would move a destroyed session. A session that has since been replaced
// leaves the newer one registered.
ARSession::~ARSession()
{
    if (runningSession() == this)
        runningSession() = nullptr;
}

void ARSession::stepRunningSession(Step step)
{
    if (auto* session = runningSession())
        session->step(step);
}

// Splits the pose into rotation and place, changes one of them and puts the pose together again.
// While a path is playing, the next advanceFrame overwrites the result.
void ARSession::step(Step step)
{
    const float angle = kTurnDegrees * std::numbers::pi_v<float> / 180;
    const Vec3 place = ar::translationPart(camera.transform);
    const Transform3D turn = ar::rotationPart(camera.transform);
    Vec3 ahead = ar::transformDirection(turn, { 0, 0, -1 });
    // Dropping the vertical part keeps walking level, however far the camera is tilted.
    ahead.y = 0;
    // Looking straight up or down leaves almost nothing to normalize, so the camera's own up axis,
    // which then lies level, gives the heading.
    ahead = ahead.length() > 1e-4f ? ahead.normalized() : ar::transformDirection(turn, { 0, 1, 0 }).normalized();
    switch (step) {
    case Step::forward:
        camera.transform = ar::inOrder({ turn, ar::translation(place + ahead * kWalk) });
        break;
    case Step::back:
        camera.transform = ar::inOrder({ turn, ar::translation(place - ahead * kWalk) });
        break;
    case Step::turnLeft:
        // The turn comes after the camera's rotation, so it goes about the room's vertical axis
        // and the horizon stays level. The place is applied last, so the camera turns on the spot.
        camera.transform = ar::inOrder({ turn, ar::rotationY(angle), ar::translation(place) });
        break;
    case Step::turnRight:
        camera.transform = ar::inOrder({ turn, ar::rotationY(-angle), ar::translation(place) });
        break;
    case Step::tiltUp:
        // The tilt comes before the camera's rotation, so it goes about the camera's own sideways
        // axis, whichever way it faces.
        camera.transform = ar::inOrder({ ar::rotationX(angle), turn, ar::translation(place) });
        break;
    case Step::tiltDown:
        camera.transform = ar::inOrder({ ar::rotationX(-angle), turn, ar::translation(place) });
        break;
    }
}

// Takes the keys over from a session run earlier. Running again also ends an interruption and
// starts a new limited spell.
void ARSession::run()
{
    runningSession() = this;
    running = true;
    interrupted = false;
    runStart = mainNow();
    setTrackingState(kARTrackingStateLimited);
}

void ARSession::pause()
{
    running = false;
    if (runningSession() == this)
        runningSession() = nullptr;
}

// Times in the path count from this call and must ascend, because advanceFrame stops searching at
// the first later point. An empty path ends the playing and leaves the camera where it is.
void ARSession::playPath(std::vector<PathPoint> path)
{
    playing = std::move(path);
    playStart = mainNow();
}

void ARSession::advanceFrame()
{
    if (!running)
        return;
    if (!playing.empty()) {
        const double t = mainNow() - playStart;
        std::size_t next = 0;
        // Afterwards `next` is the first point still to come, so from.at <= t < to.at holds below
        // and the division cannot be by zero, even where two points share a time.
        while (next < playing.size() && playing[next].at <= t)
            ++next;
        if (next == 0) {
            camera.transform = playing.front().pose;
        } else if (next == playing.size()) {
            camera.transform = playing.back().pose;
        } else {
            const auto& from = playing[next - 1];
            const auto& to = playing[next];
            // With points at 1 and 3 seconds and t = 1.5, the share is 0.25: a quarter of the way
            // along. Only the place is blended; the rotation stays that of `from` until the next
            // point is reached.
            const auto share = static_cast<float>((t - from.at) / (to.at - from.at));
            const Vec3 place = ar::translationPart(from.pose) * (1 - share) + ar::translationPart(to.pose) * share;
            camera.transform = ar::inOrder({ ar::rotationPart(from.pose), ar::translation(place) });
        }
    }
    if (interrupted || mainNow() - runStart < kLimitedSpell)
        setTrackingState(kARTrackingStateLimited);
    else
        setTrackingState(kARTrackingStateNormal);
}

// Reports changes only, so advanceFrame can call it on every frame. The new state is stored before
// the observer hears of it.
void ARSession::setTrackingState(int state)
{
    if (camera.trackingState == state)
        return;
    camera.trackingState = state;
    if (auto listener = observer.lock())
        listener->sessionCameraDidChangeTrackingState(camera);
}

// The tracking state does not change here; the next advanceFrame of a running session lowers it to
// limited.
void ARSession::interrupt()
{
    interrupted = true;
    if (auto listener = observer.lock())
        listener->sessionWasInterrupted();
}

void ARSession::endInterruption()
{
    interrupted = false;
    if (auto listener = observer.lock())
        listener->sessionInterruptionEnded();
}

void ARSession::fail(const Error& error)
{
    // Cleared before the observer is told, so a listener that calls run() from its callback is not
    // stopped again afterwards.
    running = false;
    if (auto listener = observer.lock())
        listener->sessionDidFailWithError(error);
}

std::optional<ARHitTestResult> ARSession::hitTestFeaturePoints(Vec3 origin, Vec3 direction) const
{
    // With unit length, t is the distance along the ray and can be compared with maxDistance.
    const Vec3 d = direction.normalized();
    const ARRoom& r = simulatedRoom;
    std::optional<float> nearest;
    if (d.y < 0 && origin.y > r.floorY) {
        // From 1.5 above the floor with d.y = -0.5, t is -1.5 / -0.5 = 3. The check on d.y rules
        // out dividing by zero.
        const float t = (r.floorY - origin.y) / d.y;
        // Floor behind the wall does not count.
        if ((origin + d * t).z >= r.wallZ)
            nearest = t;
    }
    if (d.z < 0 && origin.z > r.wallZ) {
        const float t = (r.wallZ - origin.z) / d.z;
        const float y = (origin + d * t).y;
        // The wall is bounded in height but not sideways, and it replaces a floor hit only when it
        // is nearer.
        if (y >= r.floorY && y <= r.floorY + r.wallHeight && (!nearest || t < *nearest))
            nearest = t;
    }
    if (!nearest || *nearest > r.maxDistance)
        return std::nullopt;
    return ARHitTestResult { ar::translation(origin + d * *nearest), *nearest };
}

// Renders the room anew on each call from the current pose, in the sensor's layout whatever the
// interface orientation.
Image ARSession::capturedImage() const
{
    return renderARFrameOffscreen(simulatedRoom, ARViewport::forSensor(camera.transform), {}, ARViewport::kSensorWidth,
        ARViewport::kSensorHeight);
}

} // namespace kit
