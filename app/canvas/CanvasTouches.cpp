/*
 * Turns the fingers on the canvas into edits: dragging handles, making an object with two fingers,
 * panning, and unlocking a handle by holding it. `current` lists the fingers that are down, and a
 * grabbed handle remembers its touch, so a move finds the handle through that touch.
 * `touchesBegan` creates, grabs or starts a hold, `touchesMoved` drags or pans, and `endTouches`
 * lets go and clears the state once no finger is left. Handle movements are queued for the draw
 * thread. The padlock runs beside this on its own timer, steered by `lockerState`.
 */
#include "app/canvas/CanvasTouches.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/drawing/LoupeDrawObject.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Timer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Touch.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The share of the hold that one timer tick covers, so the padlock's progress goes from 0 to 1 in
// about `kHoldDelay`, when the hold is checked.
constexpr double kHoldStep = CanvasTouches::kLockerTick / CanvasTouches::kHoldDelay;
constexpr double kHoldMinimalStep = 0.05;
constexpr unsigned kEaseOut = kit::kViewAnimationOptionCurveEaseOut;

bool contains(const kit::TouchSet& touches, const std::shared_ptr<kit::Touch>& touch)
{
    return std::find(touches.begin(), touches.end(), touch) != touches.end();
}

// The tool the editor selects for a handle unlocked by a hold, and the element mode that follows;
// none for kinds that have no tool.
struct ForcedTool {
    std::int32_t drawObjectMode;
    std::int32_t elementMode;
};

std::optional<ForcedTool> toolFor(DrawObject* object)
{
    if (dynamic_cast<LineDrawObject*>(object))
        return ForcedTool { 1, 1 };
    if (dynamic_cast<ArcDrawObject*>(object))
        return ForcedTool { 2, 2 };
    if (dynamic_cast<LabelWithFrameDrawObject*>(object))
        return ForcedTool { 3, 3 };
    if (dynamic_cast<ImageDrawObject*>(object))
        return ForcedTool { 4, 1 };
    return std::nullopt;
}

} // namespace

CanvasTouches::CanvasTouches(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

CanvasTouches::~CanvasTouches()
{
    // The delayed calls and the timer carry a plain `this`, so none may outlive this object.
    gestureBlockCall.cancel();
    holdCall.cancel();
    stopLockerTimer();
}

// Helpers

Vector3f CanvasTouches::canvasPoint(const std::shared_ptr<kit::Touch>& touch) const
{
    return canvas.convertPointToGLCoordinates(viewPoint(touch));
}

kit::Point CanvasTouches::viewPoint(const std::shared_ptr<kit::Touch>& touch) const
{
    return touch->locationInView(&canvas);
}

kit::AffineTransform CanvasTouches::orientationTransform() const
{
    return EditingScreenServices::registered()->getCurrentOrientationTransform();
}

kit::DispatchToken CanvasTouches::later(double seconds, std::function<void(CanvasTouches&)> work)
{
    // The plain `this` is used only while the canvas can still be locked, and the lock keeps the
    // canvas alive until the work is done.
    return kit::dispatchAfter(seconds, [alive = canvas.weak_from_this(), this, work = std::move(work)] {
        if (const auto keepAlive = alive.lock())
            work(*this);
    });
}

bool CanvasTouches::loupesShown() const
{
    const auto& modes = canvas.modes();
    return !modes.viewModelTriggerEnabled(CanvasModes::crosses) && !modes.editMode() && !modes.measurementToolMode();
}

// Touches began

void CanvasTouches::touchesBegan(const kit::TouchSet& touches)
{
    // These steps come before the new touches join `current`: the first asks whether a sequence is
    // just starting, and the last looks for an object that an earlier finger holds.
    armGestureBlock();
    holdTouch.reset();
    const bool held = snapshotHeldObject();

    for (const auto& touch : touches)
        if (!contains(current, touch))
            current.push_back(touch);
    if (!canvas.modes().measurementToolMode())
        EditingScreenServices::registered()->closeAllTabs();
    if (current.size() == 1)
        lastPosition = canvasPoint(current.front());

    auto& loupes = canvas.loupePlacement();
    // With an object already held, another finger neither creates one nor adds loupes here, but it
    // can still grab a handle of its own below.
    if (!held) {
        if (creation.lock() && !touches.empty())
            continueCreation(touches);
        else if (current.size() >= 2)
            startCreation(touches);
        if (loupesShown())
            addLoupesForNewTouches(touches);
        loupes.refreshLoupePositionsTaken(current);
        loupes.positionLoupes();
    }
    // During a creation the fingers belong to the new object, so none of them grabs another handle
    // or starts a hold.
    if (creation.lock())
        return;

    const bool parentMode = kit::UserDefaults::standard()->boolForKey("parentMode");
    const bool readonly = EditingScreenServices::registered()->readonly();
    const bool locked = !canvas.modes().viewModelTriggerEnabled(CanvasModes::objectEditing) || parentMode || readonly;
    // `grabHandles` stands first because it must run for its binding even when the other
    // conditions rule out a hold.
    if (grabHandles(touches, locked) && !canvas.modes().measurementToolMode() && !parentMode && !readonly)
        startHold(touches);

    loupes.refreshLoupePositionsTaken(current);
    loupes.positionLoupes();
    // Once turned off here, panning stays off even after the extra finger lifts, until a touch
    // begins alone.
    draggingEnabled = current.size() == 1;
}

void CanvasTouches::armGestureBlock()
{
    // The first finger of a sequence arms the call, and `endTouches` disarms it when the last one
    // lifts.
    if (blockGestures || tryGestureBlock || !current.empty())
        return;
    tryGestureBlock = true;
    gestureBlockCall.cancel();
    gestureBlockCall = later(kGestureBlockDelay, [](CanvasTouches& touches) { touches.tryBlockingGestures(); });
}

bool CanvasTouches::snapshotHeldObject()
{
    // `creationBeforeRelease` lasts until no finger is down, so a finger left over from a finished
    // creation doesn't count as holding an object.
    if (creation.lock() || creationBeforeRelease)
        return false;
    for (const auto& touch : current) {
        if (const auto handle = canvas.handleSearch().controllPointForTouch(touch)) {
            if (const auto object = handle->bindedObject())
                canvas.pushObjectToUndoStack(object);
            return true;
        }
    }
    return false;
}

void CanvasTouches::continueCreation(const kit::TouchSet& touches)
{
    // The new touches are already in `current`, so its size gives the highest index: a third
    // finger joining two takes index 2.
    bindCreationHandles(touches, 0, std::int64_t(current.size()) - 1);
}

void CanvasTouches::startCreation(const kit::TouchSet& touches)
{
    // The mark is set before the mode is checked, so two fingers that make nothing also keep
    // `snapshotHeldObject` from reporting a held object until all are lifted.
    creationBeforeRelease = true;
    const std::int32_t mode = canvas.elementMode();
    if (mode < 1 || mode > 3)
        return;
    canvas.handleSearch().clearAssignedTouches();
    auto& make = canvas.objectCreation();
    const auto& a = current[0];
    const auto& b = current[1];
    if (mode == 1)
        creation = make.insertNewLineDrawObjectWithSourceTouch(a, b);
    else if (mode == 2)
        creation = make.insertNewArcDrawObjectWithSourceTouch(a, b);
    else
        creation = make.insertLabelObjectWithSourceTouch(a, b);
    if (current.size() >= 3 && touches.size() >= 3)
        bindCreationHandles(touches, 2, std::int64_t(current.size()) - 3);
}

void CanvasTouches::bindCreationHandles(const kit::TouchSet& touches, std::size_t firstTouch, std::int64_t firstIndex)
{
    const auto object = creation.lock();
    if (!object)
        return;
    // Indexes run down while touches run forward: two fingers joining two others ask for indexes 3
    // and 2. The first index without a handle ends the loop and leaves the remaining touches
    // unbound.
    std::int64_t index = firstIndex;
    for (std::size_t i = firstTouch; i < touches.size(); ++i, --index) {
        const auto handle = object->controlPointForIndex(index);
        if (!handle)
            return;
        handle->setTouchReference(touches[i]);
        // The target is worked out now, so a later finger movement can't alter what the queued
        // work does.
        if (handle->type() == HandleKind::vectorMove)
            canvas.queueOnDrawThread([handle, target = canvasPoint(touches[i])] { handle->moveTo(target); });
    }
}

void CanvasTouches::addLoupesForNewTouches(const kit::TouchSet& touches)
{
    auto& loupes = canvas.loupePlacement();
    for (const auto& touch : touches) {
        if (loupes.loupeObjects().size() >= 2)
            return;
        if (!loupes.loupeForTouch(touch))
            addLoupesFor(touch, canvas.handleSearch().controllPointForTouch(touch));
    }
}

void CanvasTouches::addLoupesFor(const std::shared_ptr<kit::Touch>& touch, const std::shared_ptr<ControllPoint>& handle)
{
    if (!handle)
        return;
    auto& loupes = canvas.loupePlacement();
    if (handle->type() == HandleKind::vectorMove) {
        loupes.addLoupe(touch, handle);
        return;
    }
    const auto line = std::dynamic_pointer_cast<LineDrawObject>(handle->bindedObject());
    // Dragging a whole line shows both its ends, which takes two loupes; requiring none on screen
    // keeps the total at two.
    if (handle->type() == HandleKind::move && line && loupes.loupeObjects().empty()) {
        loupes.addLoupe(touch, line->controlPointForIndex(0));
        loupes.addLoupe(touch, line->controlPointForIndex(1));
    }
}

bool CanvasTouches::grabHandles(const kit::TouchSet& touches, bool locked)
{
    const bool zoomAndMove = canvas.modes().viewModelTriggerEnabled(CanvasModes::zoomAndMove);
    bool holdCandidate = false;
    for (const auto& touch : touches) {
        // While locked, nothing is bound: the touch only marks where a pan may start and makes the
        // caller consider a hold.
        if (locked) {
            if (current.size() == 1 && zoomAndMove)
                dragPointSource = viewPoint(touch);
            holdCandidate = true;
            continue;
        }
        const Vector3f point = canvasPoint(touch);
        const auto handle = canvas.handleSearch().bestHandleForTouch(point, current.size());
        if (!handle) {
            if (current.size() == 1 && zoomAndMove)
                dragPointSource = viewPoint(touch);
            continue;
        }
        handle->setTouchReference(touch);
        const auto object = handle->bindedObject();
        if (object) {
            // The object goes on the undo stack before the first move, while it still has its old
            // state.
            canvas.pushObjectToUndoStack(object);
            if (!canvas.editMode())
                object->setControlPointDrawStrenght(2.0f);
        }
        // The first move is measured from here, so the object doesn't jump by the distance from an
        // older touch.
        lastPosition = point;
        auto& loupes = canvas.loupePlacement();
        if (loupesShown() && !loupes.loupeForTouch(touch) && loupes.loupeObjects().size() <= 1)
            addLoupesFor(touch, handle);
    }
    return holdCandidate;
}

// The hold and the padlock

void CanvasTouches::startHold(const kit::TouchSet& touches)
{
    std::shared_ptr<kit::Touch> touch;
    bool onHandle = false;
    for (const auto& candidate : touches) {
        touch = candidate;
        if (canvas.handleSearch().controlPointAtLocation(canvasPoint(candidate))) {
            onHandle = true;
            break;
        }
    }
    if (!touch)
        return;
    // While zooming and moving is on, a finger off the handles may be about to pan, so it gets no
    // hold check, and the padlock blinks only at zoom 1.
    if (canvas.modes().viewModelTriggerEnabled(CanvasModes::zoomAndMove)) {
        if (onHandle) {
            showPadlock(0.8, 0);
            scheduleHoldCheck(touch);
        } else if (canvas.camera().currentZoomScale() == 1.0f) {
            showPadlock(0, kBlink);
        }
        return;
    }
    showPadlock(onHandle ? 0.8 : 0, onHandle ? 0 : kBlink);
    scheduleHoldCheck(touch);
}

void CanvasTouches::showPadlock(double alpha, double state)
{
    auto& padlock = canvas.lockerView();
    padlock.setTransform(orientationTransform());
    padlock.setAlpha(alpha);
    padlock.setLockedPercentage(100);
    startLockerTimer();
    // The state picks what the next timer tick does: 0 starts the countdown, while `kBlink` plays
    // the blink, which sets its own opacity and so can start from an alpha of 0.
    lockerState = state;
}

void CanvasTouches::scheduleHoldCheck(const std::shared_ptr<kit::Touch>& touch)
{
    holdTouch = touch;
    holdPath = 0;
    lastSingleTouchPoint = viewPoint(touch);
    holdCall.cancel();
    holdCall = later(kHoldDelay, [weakTouch = std::weak_ptr(touch)](CanvasTouches& touches) {
        if (const auto held = weakTouch.lock())
            touches.checkHoldTouchHit(held);
    });
}

void CanvasTouches::checkHoldTouchHit(const std::shared_ptr<kit::Touch>& touch)
{
    // A hold that moved too far, ended or gave way to another touch has cleared or replaced
    // `holdTouch`, so a late check does nothing.
    if (!touch || holdTouch.lock() != touch)
        return;
    const auto handle = canvas.handleSearch().controlPointAtLocation(canvasPoint(touch));
    if (!handle) {
        lockerState = kHoldFailed;
        return;
    }
    // Success is noted before the tool is looked up, so the padlock opens even for a handle whose
    // kind has no tool.
    lockerState = kHoldSucceeded;
    const auto object = handle->bindedObject();
    const auto tool = toolFor(object.get());
    if (!tool)
        return;
    EditingScreenServices::registered()->forceDrawObjectMode(tool->drawObjectMode);
    canvas.setElementMode(tool->elementMode);
    // The finger is replayed as a fresh touch, which gives `grabHandles` the chance to bind the
    // handle without the finger being lifted. A touch already in `current` isn't added twice.
    touchesBegan({ touch });
    touchesMoved({ touch });
}

bool CanvasTouches::lockerTimerRunning() const
{
    return lockerTimer && lockerTimer->isValid();
}

void CanvasTouches::startLockerTimer()
{
    if (lockerTimerRunning())
        return;
    lockerTimer = kit::Timer::scheduledTimer(kLockerTick, true, [alive = canvas.weak_from_this(), this](kit::Timer&) {
        if (const auto keepAlive = alive.lock())
            updateLockerState();
    });
}

void CanvasTouches::stopLockerTimer()
{
    if (lockerTimer)
        lockerTimer->invalidate();
    lockerTimer.reset();
}

void CanvasTouches::updateLockerState()
{
    // The animations outlast this call, so the completion blocks share ownership of the padlock
    // and copy the transform.
    auto padlock = std::static_pointer_cast<LockerView>(canvas.lockerView().shared_from_this());
    const kit::AffineTransform upright = orientationTransform();
    if (lockerState == kHoldFailed) {
        kit::View::animate(0.3, 0, kEaseOut, [&] {
            padlock->setLockedPercentage(100);
            padlock->setAlpha(0);
            padlock->setTransform(padlock->transform().scaled(0.2, 0.2));
        });
        stopLockerTimer();
    } else if (lockerState == kBlink) {
        // One tick is enough to start the blink, and with the timer stopped no further tick can
        // start it over.
        stopLockerTimer();
        padlock->setLockedPercentage(100);
        padlock->setTransform(upright.scaled(0.65, 0.65));
        padlock->setAlpha(0.8);
        kit::View::animate(
            0.2, 0.1, kEaseOut, [&] { padlock->setTransform(upright.scaled(1.3, 1.3)); },
            [padlock, upright](bool) {
                kit::View::animate(
                    0.2, 0, kEaseOut,
                    [&] {
                        padlock->setTransform(upright);
                        padlock->setAlpha(0.8);
                    },
                    [padlock](bool) { kit::View::animate(0.2, 0.075, kEaseOut, [&] { padlock->setAlpha(0); }); });
            });
    } else if (lockerState == kHoldSucceeded) {
        kit::View::animate(0.15, 0, kEaseOut, [&] {
            padlock->setLockedPercentage(0);
            padlock->setAlpha(0);
        });
        stopLockerTimer();
    } else if (lockerState >= 0 && lockerState < 1) {
        lockerState += kHoldStep;
        // The exponent makes the padlock open slowly at first: at state 0.5 the power is about
        // 0.41, so it still shows 59 percent locked.
        padlock->setLockedPercentage((1 - std::pow(static_cast<float>(lockerState), 1.3f)) * 100);
    }
}

void CanvasTouches::performLockerBlink()
{
    auto& padlock = canvas.lockerView();
    padlock.setTransform(orientationTransform());
    padlock.setLockedPercentage(0);
    // Hidden here and shown by the blink branch on the next tick, which sets the closed padlock,
    // its size and its opacity.
    padlock.setAlpha(0);
    lockerState = kBlink;
    startLockerTimer();
}

void CanvasTouches::tryBlockingGestures()
{
    if (!tryGestureBlock || blockGestures)
        return;
    blockGestures = true;
    canvas.gestures().touchSequenceBlocked();
}

void CanvasTouches::animateRokaView()
{
    auto& statics = StaticDataContainer::shared();
    const double side = statics.iPad() ? 240 : 150;
    const kit::Size size = statics.glViewSize();
    auto view = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, side, side));
    view->setImage(statics.imageNamed("roka.png"));
    view->setCenter({ size.width / 2, size.height / 2 });
    const kit::AffineTransform upright = orientationTransform();
    view->setTransform(upright.scaled(0.65, 0.65));
    view->setAlpha(0.8);
    canvas.addSubview(view);
    // A weak reference, so this class doesn't keep the hint alive once its animation has removed
    // it.
    hint = view;
    // The hint is part of the canvas: if the canvas goes mid-animation, the hint goes with it.
    kit::View::animate(
        0.2, 0.1, kEaseOut, [&] { view->setTransform(upright.scaled(1.3, 1.3)); },
        [view, upright](bool) {
            kit::View::animate(
                0.2, 0, kEaseOut,
                [&] {
                    view->setTransform(upright);
                    view->setAlpha(0.8);
                },
                [view](bool) {
                    kit::View::animate(
                        0.2, 0.075, kEaseOut, [&] { view->setAlpha(0); },
                        [view](bool) { view->removeFromSuperview(); });
                });
        });
}

std::shared_ptr<kit::ImageView> CanvasTouches::rokaView() const
{
    auto view = hint.lock();
    return view && view->superview() ? view : nullptr;
}

// Touches moved

void CanvasTouches::touchesMoved(const kit::TouchSet& touches)
{
    for (const auto& touch : touches)
        if (!contains(current, touch))
            current.push_back(touch);
    trackHoldDistance(touches);

    const auto& modes = canvas.modes();
    for (const auto& touch : touches) {
        const Vector3f point = canvasPoint(touch);
        std::shared_ptr<ControllPoint> handle;
        if (modes.viewModelTriggerEnabled(CanvasModes::objectEditing)) {
            handle = canvas.handleSearch().controllPointForTouch(touch);
            // `lastPosition` is one point shared by all fingers, so the difference is a true
            // finger movement only with one finger down; `dragHandle` uses it in that case alone.
            if (handle)
                dragHandle(handle, point, point - lastPosition);
        }
        if (!handle && modes.viewModelTriggerEnabled(CanvasModes::zoomAndMove) && !modes.editMode()
            && current.size() == 1)
            pan(touch);
        if (handle)
            lastPosition = point;
    }
    canvas.loupePlacement().followTouches();
    if (!modes.viewModelTriggerEnabled(CanvasModes::crosses) && !modes.editMode()) {
        auto& loupes = canvas.loupePlacement();
        loupes.refreshLoupePositionsTaken(current);
        loupes.repositionLoupes();
    }
}

void CanvasTouches::trackHoldDistance(const kit::TouchSet& touches)
{
    const auto held = holdTouch.lock();
    if (!held || !contains(current, held) || touches.empty())
        return;
    const kit::Point at = viewPoint(touches.front());
    const double distance = std::hypot(at.x - lastSingleTouchPoint.x, at.y - lastSingleTouchPoint.y);
    lastSingleTouchPoint = at;
    // The length of the path counts, not the distance from the start, so wandering around one spot
    // ends the hold too. Steps up to 0.05 are left out as jitter: steps of 3, 0.04 and 4 add up to
    // 7.
    if (distance > kHoldMinimalStep)
        holdPath += distance;
    if (holdPath > kHoldPathLimit) {
        holdTouch.reset();
        holdCall.cancel();
        lockerState = kHoldFailed;
        StaticDataContainer::shared().debugLog("hold touch treshold reached!");
    }
}

void CanvasTouches::dragHandle(const std::shared_ptr<ControllPoint>& handle, Vector3f point, Vector3f delta)
{
    const bool single = current.size() <= 1;
    const auto object = handle->bindedObject();
    switch (handle->type()) {
    case HandleKind::vectorMove:
        if (std::dynamic_pointer_cast<VectorMoveControllPoint>(handle)) {
            // This kind goes to an absolute place, so several fingers may each drag a handle at
            // once; the kinds below need a single finger.
            const Vector3f target = canvas.modes().viewModelTriggerEnabled(CanvasModes::snap)
                ? canvas.handleSearch().snapTargetFor(point, object)
                : point;
            canvas.queueOnDrawThread([handle, target] { handle->moveTo(target); });
        }
        break;
    case HandleKind::move:
    case HandleKind::sideMove:
        if (single)
            canvas.queueOnDrawThread([handle, delta] { handle->moveFor(delta); });
        break;
    case HandleKind::rotate:
        if (single)
            canvas.queueOnDrawThread([handle, point] { handle->rotateTo(point); });
        break;
    case HandleKind::sizeChange:
        if (single)
            canvas.queueOnDrawThread([handle, point] { handle->moveTo(point); });
        break;
    default:
        break;
    }
    if (object)
        object->setControlPointDrawStrenght(2.0f);
}

void CanvasTouches::pan(const std::shared_ptr<kit::Touch>& touch)
{
    const kit::Point target = viewPoint(touch);
    // Source minus target moves the eye against the finger, so the picture follows it. Both points
    // are converted before the eye changes, with the same camera.
    const Vector3f shift
        = canvas.convertPointToGLCoordinates(dragPointSource) - canvas.convertPointToGLCoordinates(target);
    auto& camera = canvas.camera();
    if (draggingEnabled && camera.masterZoomFactor().load() > 1) {
        auto pair = camera.currentCameraPair();
        pair.eye = pair.eye + shift;
        camera.setCurrentCameraPair(pair);
    }
    // The start point follows the finger even when the camera stays put, so a pan that becomes
    // possible later doesn't begin with a jump.
    dragPointSource = target;
    camera.updateOriginalPair();
}

// Touches ended and cancelled

void CanvasTouches::touchesEnded(const kit::TouchSet& touches)
{
    endTouches(touches, Ending::ended);
}

void CanvasTouches::touchesCancelled(const kit::TouchSet& touches)
{
    endTouches(touches, Ending::cancelled);
}

void CanvasTouches::endTouches(const kit::TouchSet& touches, Ending ending)
{
    const auto& modes = canvas.modes();
    const bool zoomAndMove = modes.viewModelTriggerEnabled(CanvasModes::zoomAndMove);
    const std::int32_t element = canvas.elementMode();
    // The hint answers a single finger lifted from a canvas without objects, in an element mode
    // other than 0 and 5. The count must be read before the lifted touches leave `current`.
    if (ending == Ending::ended && current.size() == 1 && element != 0 && element != 5 && !zoomAndMove
        && canvas.drawObjects().empty())
        animateRokaView();

    holdTouch.reset();
    holdCall.cancel();
    // If the padlock's timer still runs, its next tick fades the padlock out; if it has stopped,
    // the value has no effect until a new state replaces it.
    lockerState = kHoldFailed;

    auto& make = canvas.objectCreation();
    // A nonzero threshold at a normal lift gives the creation up: the object is made invisible and
    // forgotten here, so later touches can't continue it. A cancelled touch skips this.
    if (const auto tentative = creation.lock(); ending == Ending::ended && tentative && make.creationTreshold() != 0) {
        canvas.removeTopStackForObject(tentative);
        tentative->setCreationAlphaStrenght(0);
        creation.reset();
        make.setCreationTreshold(0);
    }

    std::erase_if(current, [&](const auto& touch) { return contains(touches, touch); });
    std::shared_ptr<DrawObject> released;
    for (const auto& touch : touches) {
        canvas.loupePlacement().releaseLoupesOf(touch);
        // Reset for each touch, so after the loop it is the object of the last touch, or null when
        // that touch had no handle.
        released.reset();
        if (const auto handle = canvas.handleSearch().controllPointForTouch(touch)) {
            // Without this the handle would still be found for the lifted touch.
            handle->setTouchReference(nullptr);
            released = handle->bindedObject();
            if (released)
                canvas.checkUndoStackForDiscartsForObject(released);
        }
    }

    // The edited object's handle let go: its edit-mode view follows where the object now is.
    if (modes.editMode() && current.empty() && released && released == canvas.gestures().collectionObject())
        released->switchTransitionToEditMode();
    if (!modes.editMode()) {
        if (ending == Ending::ended)
            canvas.camera().checkBorderHitOnTranslation();
        canvas.camera().updateOriginalPair();
    }
    if (!zoomAndMove && current.empty())
        creation.reset();
    creationBeforeRelease = creationBeforeRelease && !current.empty();
    // The next sequence must arm the block afresh: a flag left set here would make
    // `armGestureBlock` return at once.
    if (current.empty()) {
        gestureBlockCall.cancel();
        tryGestureBlock = false;
        blockGestures = false;
    }
}
