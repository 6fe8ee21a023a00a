#pragma once

#include "kit/devices/ARMath.h"
#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <memory>
#include <optional>
#include <vector>

namespace kit {

// Tracking states with the platform's numbers.
enum ARTrackingState : int {
    kARTrackingStateNotAvailable = 0,
    kARTrackingStateLimited = 1,
    kARTrackingStateNormal = 2
};

// The session's camera in one frame: its pose in world space (−z looks out of the back camera, +y
// is the top of the device held upright) and how well it is tracked.
struct ARCamera {
    Transform3D transform;
    int trackingState = kARTrackingStateNotAvailable;
};

// A hit of a ray on a surface of the room: where, and how far along the ray.
struct ARHitTestResult {
    Transform3D worldTransform;
    float distance = 0;
};

// The simulated room of the stand-in (metres, in the world space of the starting camera, which
// stands at the origin looking along −z): a floor below, a wall ahead with the camera's test card,
// and on the floor a 10 cm checker and a 1.000 m ruler whose ends are marked with red discs.
struct ARRoom {
    float floorY = -1.40f;
    float wallZ = -2.50f;
    float wallHeight = 2.60f; // from the floor up; above it a ray finds nothing
    Vec3 rulerStart { -0.5f, -1.40f, -1.0f };
    Vec3 rulerEnd { 0.5f, -1.40f, -1.0f };
    float maxDistance = 8; // hits farther along a ray are not found
};

// How the camera's picture is seen through a viewport: the eye's world transform (−z forward,
// +y the top of the picture) and the tangents of its half angles, and the size of the picture in
// points (origin top-left, y downwards).
struct ARViewport {
    // The back camera's field of view: tangents of the half angles along the sensor's long and
    // short sides (a 60° by 47° lens).
    static constexpr float kLongSideTangent = 0.57735f;
    static constexpr float kShortSideTangent = kLongSideTangent * 0.75f;
    // The sensor's picture, in its landscape pixels.
    static constexpr int kSensorWidth = 1920;
    static constexpr int kSensorHeight = 1440;

    // The camera seen turned for the interface orientation (1 to 4) and aspect-filled in `size`, as
    // a phone shows its camera.
    static ARViewport forView(const Transform3D& camera, Size size, int interfaceOrientation);
    // The sensor's own picture: landscape, its top towards the device's right side.
    static ARViewport forSensor(const Transform3D& camera);

    Transform3D eye;
    float tangentX = kShortSideTangent;
    float tangentY = kLongSideTangent;
    Size size;

    // The world direction through a point of the picture.
    Vec3 rayDirection(Point point) const;
    // A world point's place in the picture (x, y in points) and its depth (z, 0 near … 1 far);
    // points behind the eye get a depth above 1.
    Vec3 project(Vec3 world) const;
    Transform3D viewProjection() const;
};

// What a session tells its observer, on the main thread.
class ARSessionObserver {
public:
    virtual ~ARSessionObserver() = default;
    virtual void sessionDidFailWithError(const Error&) { }
    virtual void sessionWasInterrupted() { }
    virtual void sessionInterruptionEnded() { }
    virtual void sessionCameraDidChangeTrackingState(const ARCamera&) { }
};

// World tracking in the simulated room. The camera's pose is whatever the test or the window
// host's keys set; after `run` tracking is limited for 0.5 s of the main clock, then normal;
// interruptions and failures come when a test brings them. Feature points lie on the floor and the
// wall: a hit test answers the nearest hit along a ray, none above the wall or past 8 m. Anchors
// added are recorded. The captured image is the room rendered with GL from the pose at the
// sensor's 1920 × 1440.
// Thread: main.
class ARSession final {
public:
    // Whether world tracking works here: unless switched off by a test or QUILLON_AR=0, and only
    // where a GL context can be made.
    static bool isWorldTrackingSupported();
    // A test's say; none gives the answer back to the machine.
    static void setWorldTrackingSupported(std::optional<bool> supported);

    // One step of the window host's keys: the arrows walk 10 cm and turn 5°, the page keys tilt
    // the camera 5° up or down.
    enum class Step { forward, back, turnLeft, turnRight, tiltUp, tiltDown };
    static constexpr float kWalk = 0.1f;
    static constexpr float kTurnDegrees = 5;

    // Moves the camera of the session that runs now (the last one run), if any.
    static void stepRunningSession(Step step);

    ARSession() = default;
    ~ARSession();
    ARSession(const ARSession&) = delete;
    ARSession& operator=(const ARSession&) = delete;

    // Runs world tracking (horizontal plane detection is all the room offers) from the main clock's
    // now; running again restarts the limited spell.
    void run();
    void pause();
    bool isRunning() const { return running; }

    const ARRoom& room() const { return simulatedRoom; }
    void setRoom(const ARRoom& room) { simulatedRoom = room; }
    void setCameraTransform(const Transform3D& transform) { camera.transform = transform; }
    // Plays the camera along poses reached at the given seconds of the main clock from now, one
    // frame at a time: the place moves in a straight line from pose to pose, the turn is the last
    // pose's reached; after the last the camera stays there. An empty path stops playing.
    struct PathPoint {
        double at = 0;
        Transform3D pose;
    };
    void playPath(std::vector<PathPoint> path);
    // Walks or turns the camera as a person holding the device would: walking keeps to the
    // horizontal, turning is about the vertical, tilting about the camera's own sideways axis.
    void step(Step step);
    // The camera of the current frame.
    const ARCamera& currentCamera() const { return camera; }

    // Moves the session on to the frame of the main clock's now: the tracking state follows and
    // the observer hears of a change.
    void advanceFrame();
    // Test hooks: the platform's interruptions and failure.
    void interrupt();
    void endInterruption();
    void fail(const Error& error);

    std::optional<ARHitTestResult> hitTestFeaturePoints(Vec3 origin, Vec3 direction) const;
    void addAnchor(const Transform3D& transform) { anchorList.push_back(transform); }
    const std::vector<Transform3D>& anchors() const { return anchorList; }

    // The room as the sensor sees it from the current pose (landscape, scale 1); a black picture
    // when GL cannot draw.
    Image capturedImage() const;

    std::weak_ptr<ARSessionObserver> observer;

private:
    void setTrackingState(int state);

    ARRoom simulatedRoom;
    ARCamera camera;
    bool running = false;
    bool interrupted = false;
    double runStart = 0;
    std::vector<Transform3D> anchorList;
    std::vector<PathPoint> playing;
    double playStart = 0;
};

} // namespace kit
