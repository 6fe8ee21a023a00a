#pragma once

#include "app/model/Vector3f.h"
#include "kit/foundation/Dispatch.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Responder.h"

#include <functional>
#include <memory>

namespace kit {
class ImageView;
class Timer;
class Touch;
}
class ControllPoint;
class DrawObject;
class MainDrawCanvas;

// The canvas's raw touches, turned into four kinds of work: two fingers create an object of the
// element mode; a finger grabs the best handle under it and drags it (end points snap to other
// objects with snapping on); one finger pans the zoomed photo while zoom and move are on; and, while
// object editing is off, a finger held still for 0.65 s over a handle unlocks it (the hold), with
// the padlock closing as it waits. Loupes follow dragged end points.
//
// Touches, the hold, the gesture block and the padlock live on the main thread. Handle moves are
// queued to the draw thread with their target computed when the touch moved, in the order of the
// moves; the pan writes the camera through its guard. The delayed calls (the 0.5 s gesture block,
// the 0.65 s hold test) and the 0.03 s padlock ticker are cancelled when the unit goes, and each also
// checks that the canvas still lives, so nothing reaches a destroyed canvas. No animation completion
// is relied on to clean up: the padlock ticker stops when it starts its last animation.
//
// A creation made while zoom and move are on is tentative (its handles stay unbound and the creation
// threshold is 100); lifting its fingers takes it out of the undo stack and fades it, and the
// threshold returns to 0, so a later creation keeps its undo entry.
// Thread: main.
class CanvasTouches final {
public:
    static constexpr double kGestureBlockDelay = 0.5;
    static constexpr double kHoldDelay = 0.65;
    static constexpr double kLockerTick = 0.03;
    static constexpr double kHoldPathLimit = 50;

    // Padlock states besides the hold's progress from 0 to 1.
    static constexpr double kHoldFailed = -100;
    static constexpr double kBlink = -200;
    static constexpr double kHoldSucceeded = 100;

    explicit CanvasTouches(MainDrawCanvas& canvas);
    ~CanvasTouches();
    CanvasTouches(const CanvasTouches&) = delete;
    CanvasTouches& operator=(const CanvasTouches&) = delete;

    void touchesBegan(const kit::TouchSet& touches);
    void touchesMoved(const kit::TouchSet& touches);
    void touchesEnded(const kit::TouchSet& touches);
    void touchesCancelled(const kit::TouchSet& touches);

    // The hold test, 0.65 s after a hold started.
    void checkHoldTouchHit(const std::shared_ptr<kit::Touch>& touch);
    // 0.5 s into a touch sequence: the gesture recognisers get no more of its touches, and a
    // two-finger tap still waiting on them gives up.
    void tryBlockingGestures();
    // The padlock ticker's step.
    void updateLockerState();
    // The padlock blinks once to say the canvas is locked.
    void performLockerBlink();
    // The two-finger hint over the middle of the canvas.
    void animateRokaView();

    const kit::TouchSet& currentTouches() const { return current; }
    std::shared_ptr<DrawObject> creationObject() const { return creation.lock(); }
    // A two-finger tap or a pinch took the creation over.
    void clearCreationObject() { creation.reset(); }
    bool creationObjectBeforeRelease() const { return creationBeforeRelease; }
    bool touchBlockGestures() const { return blockGestures; }
    std::shared_ptr<kit::Touch> singleHoldTouch() const { return holdTouch.lock(); }
    double singleHoldTouchPath() const { return holdPath; }
    double lockerTimerState() const { return lockerState; }
    bool lockerTimerRunning() const;
    // The hint while it shows, else null.
    std::shared_ptr<kit::ImageView> rokaView() const;

private:
    enum class Ending { ended, cancelled };

    void endTouches(const kit::TouchSet& touches, Ending ending);
    void armGestureBlock();
    bool snapshotHeldObject();
    void continueCreation(const kit::TouchSet& touches);
    void startCreation(const kit::TouchSet& touches);
    // Binds the creation's handles, from `firstIndex` down, to the touches from `firstTouch` on.
    void bindCreationHandles(const kit::TouchSet& touches, std::size_t firstTouch, std::int64_t firstIndex);
    void addLoupesForNewTouches(const kit::TouchSet& touches);
    void addLoupesFor(const std::shared_ptr<kit::Touch>& touch, const std::shared_ptr<ControllPoint>& handle);
    bool loupesShown() const;
    // Finds and binds each touch's handle; answers whether some touch is a hold candidate.
    bool grabHandles(const kit::TouchSet& touches, bool locked);
    void startHold(const kit::TouchSet& touches);
    void scheduleHoldCheck(const std::shared_ptr<kit::Touch>& touch);
    void showPadlock(double alpha, double state);
    void startLockerTimer();
    void stopLockerTimer();
    void trackHoldDistance(const kit::TouchSet& touches);
    void dragHandle(const std::shared_ptr<ControllPoint>& handle, Vector3f point, Vector3f delta);
    void pan(const std::shared_ptr<kit::Touch>& touch);
    void playHint();

    Vector3f canvasPoint(const std::shared_ptr<kit::Touch>& touch) const;
    kit::Point viewPoint(const std::shared_ptr<kit::Touch>& touch) const;
    kit::AffineTransform orientationTransform() const;
    // Calls `work` on this unit later, unless the canvas or the unit has gone by then.
    kit::DispatchToken later(double seconds, std::function<void(CanvasTouches&)> work);

    MainDrawCanvas& canvas;
    kit::TouchSet current;
    std::weak_ptr<DrawObject> creation;
    bool creationBeforeRelease = false;
    Vector3f lastPosition;
    kit::Point dragPointSource;
    bool draggingEnabled = false;
    std::weak_ptr<kit::Touch> holdTouch;
    double holdPath = 0;
    kit::Point lastSingleTouchPoint;
    bool tryGestureBlock = false;
    bool blockGestures = false;
    kit::DispatchToken gestureBlockCall;
    kit::DispatchToken holdCall;
    std::shared_ptr<kit::Timer> lockerTimer;
    double lockerState = 0;
    std::weak_ptr<kit::ImageView> hint;
};
