/*
 * Turns recognised taps and pinches on the canvas into creating, opening, erasing or selecting
 * drawing objects and into camera moves. A one-finger tap begins on the main thread, is searched
 * on the draw thread, and posts its visible effects back through `onMain`. The two-finger tap and
 * the pinch do their work directly, sharing the touch handling's creation object, which they clear
 * once it is settled. Erasing by tap and by the trash popup meets in `eraseElement`, which either
 * deletes or leaves the deletion to the sheet's answer. `attach` needs a unit already owned by a
 * shared pointer.
 */
#include "app/canvas/CanvasGestures.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/ControllPoint.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/DismissableView.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/Device.h"
#include "kit/ui/PinchGestureRecognizer.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "kit/ui/Window.h"

#include <cstdio>

namespace {

using popup_resources::productText;

// Each `%g` takes at most 13 characters, so four numbers and the punctuation stay well inside the
// buffer. A rectangle at the origin reads like {{0, 0}, {320, 480}}.
std::string describe(const kit::Rect& rect)
{
    char text[96];
    std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", rect.minX(), rect.minY(), rect.width(), rect.height());
    return text;
}

// Every value other than the two landscape ones counts as upright.
bool landscape(int orientation)
{
    return orientation == kit::kDeviceOrientationLandscapeLeft || orientation == kit::kDeviceOrientationLandscapeRight;
}

} // namespace

CanvasGestures::CanvasGestures(MainDrawCanvas& canvas)
    : canvas(canvas)
{
}

CanvasGestures::~CanvasGestures()
{
    // The holder lies in the window, not in the canvas: it must not outlive the question.
    if (sheetHolder)
        sheetHolder->removeFromSuperview();
}

void CanvasGestures::attach()
{
    // Empty until a shared pointer owns this unit; called from the constructor, `attach` would
    // wire handlers that never run.
    const std::weak_ptr<CanvasGestures> weak = weak_from_this();
    // The parameter type picks the overload: `singleTapGesture`, `doubleTapGesture` and
    // `zoomGesture` are also names of getters without arguments.
    auto action = [weak](void (CanvasGestures::*handler)(kit::GestureRecognizer&)) {
        return [weak, handler](kit::GestureRecognizer& recognizer) {
            if (const auto self = weak.lock())
                ((*self).*handler)(recognizer);
        };
    };
    doubleTap = std::make_shared<kit::TapGestureRecognizer>(action(&CanvasGestures::doubleTapGesture));
    doubleTap->setNumberOfTouchesRequired(2);
    singleTap = std::make_shared<kit::TapGestureRecognizer>(action(&CanvasGestures::singleTapGesture));
    pinch = std::make_shared<kit::PinchGestureRecognizer>(action(&CanvasGestures::zoomGesture));
    // A finger of a tap must not reach the touch handling as lifted before the tap is decided: the
    // end of a two-finger creation would drop the object the tap then keeps.
    for (const auto& tap : { doubleTap, singleTap })
        tap->setDelaysTouchesEnded(true);
    const std::shared_ptr<kit::GestureRecognizer> recognizers[] = { doubleTap, singleTap, pinch };
    for (const auto& recognizer : recognizers) {
        recognizer->setDelegate(weak);
        canvas.addGestureRecognizer(recognizer);
    }
    canvas.trashButton().addTarget(
        [weak](kit::Control&) {
            if (const auto self = weak.lock())
                self->trashButtonAction();
        },
        kit::kControlEventTouchUpInside);
}

void CanvasGestures::onMain(std::function<void(CanvasGestures&)> work)
{
    // Both weak pointers are taken now and locked only on the main thread. The canvas is held for
    // the whole of `work` because this unit keeps just a plain reference to it; `self` is released
    // first, so the canvas outlasts it.
    kit::dispatchMain([alive = canvas.weak_from_this(), weak = weak_from_this(), work = std::move(work)] {
        const auto keepAlive = alive.lock();
        if (const auto self = weak.lock(); self && keepAlive)
            work(*self);
    });
}

void CanvasGestures::touchSequenceBlocked()
{
    // Only the two-finger tap can hold an end back while other fingers stay down; a one-finger tap
    // decides when its finger lifts.
    if (!doubleTap || !doubleTap->isUndecided())
        return;
    // Switching off makes the recogniser give up its present touches; switching on at once readies
    // it for the next tap.
    doubleTap->setEnabled(false);
    doubleTap->setEnabled(true);
}

// The filter

bool CanvasGestures::gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& recognizer, const kit::Touch&)
{
    auto& touches = canvas.touches();
    const auto& modes = canvas.modes();
    const std::size_t down = touches.currentTouches().size();
    if (touches.touchBlockGestures())
        return false;
    // This stands before the edit-mode test on purpose of order: one-finger taps still arrive
    // while an object is edited, so `checkTapGesture` can move the panel to another object. The
    // two-finger tap and the pinch are refused then.
    if (&recognizer == singleTap.get() && down < 2)
        return modes.viewModelTriggerEnabled(CanvasModes::objectEditing) || modes.measurementToolMode();
    if (modes.editMode())
        return false;
    if (&recognizer == doubleTap.get() && down <= 2) {
        // Modes 1 to 3 are the ones `makeTappedObject` can build; in the others the two-finger tap
        // gets no touches at all.
        const std::int32_t element = modes.elementMode();
        return element >= 1 && element <= 3;
    }
    if (&recognizer == pinch.get() && down <= 2)
        return modes.viewModelTriggerEnabled(CanvasModes::zoomAndMove);
    return false;
}

// Taps

void CanvasGestures::singleTapGesture(kit::GestureRecognizer& recognizer)
{
    if (recognizer.state() != kit::GestureRecognizerState::ended)
        return;
    auto& touches = canvas.touches();
    const auto& modes = canvas.modes();
    const std::size_t down = touches.currentTouches().size();
    const std::int32_t element = modes.elementMode();
    // Runs ahead of the checks below, so the animation plays even when the tap then goes no
    // further. It needs an element mode other than none and erase, and an empty drawing.
    if (down == 1 && element != 0 && element != 5 && canvas.drawObjects().empty())
        canvas.animateRokaView();
    if (down > 1)
        return;
    // A creation still pending uses up the tap: it is closed and no object is searched for.
    if (touches.creationObject()) {
        touches.clearCreationObject();
        return;
    }
    if (!modes.viewModelTriggerEnabled(CanvasModes::objectEditing) && !modes.measurementToolMode())
        return;
    // Read here on the main thread, while the recogniser still has the tap; the draw thread gets
    // only the copied point.
    const kit::Point at = recognizer.locationInView(&canvas);
    char text[64];
    std::snprintf(text, sizeof text, "%p {%g, %g}", static_cast<void*>(&recognizer), at.x, at.y);
    StaticDataContainer::shared().debugLog(text);
    canvas.queueOnDrawThread([this, at] { checkTapGesture(at); });
}

void CanvasGestures::checkTapGesture(kit::Point viewPoint)
{
    const Vector3f point = canvas.convertPointToGLCoordinates(viewPoint);
    auto& search = canvas.handleSearch();
    const auto tapped = search.bestTapHandle(point);
    // Used only for erasing, where a handle near enough to drag will do when no tap handle is
    // found.
    const auto dragged = search.bestHandleForTouch(point, 1);
    const auto tappedObject = tapped ? tapped->bindedObject() : nullptr;
    const auto& modes = canvas.modes();

    if (modes.measurementToolMode()) {
        if (const auto line = std::dynamic_pointer_cast<LineDrawObject>(tappedObject)) {
            // With an element mode chosen the line is offered to the open tool, after its state
            // went onto the undo stack. In mode 0 the padlock blinks instead and the selection
            // stays as it is.
            if (modes.elementMode() != 0) {
                canvas.pushObjectToUndoStack(line);
                onMain([line](CanvasGestures& self) { self.autoMeasureAnswered(line); });
                return;
            }
            onMain([](CanvasGestures& self) { self.canvas.performLockerBlink(); });
        }
        updateToolSelection();
        return;
    }
    // A tap on empty space during editing leaves `collection` alone, since a later turn of the
    // interface reopens the panel from it. Outside edit mode such a tap sets it to null.
    if (!tapped && modes.editMode())
        return;
    setCollectionObject(tappedObject);
    const auto draggedObject = dragged ? dragged->bindedObject() : nullptr;
    if (modes.elementMode() == 5 && (tapped || dragged)) {
        // The tapped object wins over the dragged one. The lambda holds a shared pointer, so the
        // object lives until the main thread gets to it.
        onMain([erased = tapped ? tappedObject : draggedObject](CanvasGestures& self) { self.eraseElement(erased); });
        return;
    }
    // A tap on the object whose panel is already open changes nothing; a tap on another object
    // goes on and opens that one.
    if (modes.editMode()) {
        const auto open = StaticDataContainer::shared().currentEditingView();
        if (open && open->owner() == tappedObject)
            return;
    }
    if (!tappedObject)
        return;
    // Only posts work to the main thread, while the reordering below happens here on the draw
    // thread.
    goToEditMode(tappedObject);
    canvas.bringDrawObjectToFront(tappedObject);
}

void CanvasGestures::autoMeasureAnswered(const std::shared_ptr<LineDrawObject>& line)
{
    // True means that the tool took the line, so only its text needs refreshing.
    if (EditingScreenServices::registered()->autoMeasure(line)) {
        EditingScreenServices::registered()->updateToolViewText();
        return;
    }
    // A line the open tool did not take joins or leaves the selection, which the draw thread keeps.
    canvas.queueOnDrawThread([this, line] {
        // The toggle comes first: the text refresh is posted after it and therefore finds the new
        // selection.
        toggleToolSelection(line);
        updateToolSelection();
    });
}

void CanvasGestures::setCollectionObject(const std::shared_ptr<DrawObject>& object)
{
    std::lock_guard lock(collectionMutex);
    collection = object;
}

std::shared_ptr<DrawObject> CanvasGestures::collectionObject() const
{
    // The pointer is copied under the lock, so the caller's object stays alive even if the draw
    // thread replaces `collection` right after.
    std::lock_guard lock(collectionMutex);
    return collection;
}

void CanvasGestures::doubleTapGesture(kit::GestureRecognizer& recognizer)
{
    if (recognizer.state() != kit::GestureRecognizerState::ended)
        return;
    auto& touches = canvas.touches();
    if (touches.currentTouches().size() > 2)
        return;
    if (touches.creationObject()) {
        // The two fingers made the object already: it stays, and its creation is over.
        touches.clearCreationObject();
        canvas.objectCreation().setCreationTreshold(0);
        return;
    }
    // Both locations are needed below, and asking for touch 1 takes at least two touches.
    if (recognizer.numberOfTouches() < 2)
        return;
    const Vector3f a = canvas.convertPointToGLCoordinates(recognizer.locationOfTouch(0, &canvas));
    const Vector3f b = canvas.convertPointToGLCoordinates(recognizer.locationOfTouch(1, &canvas));
    const auto object = makeTappedObject(a, b);
    if (!object)
        return;
    // The limit is the reciprocal of the present scale power and is set before the object joins
    // the scene.
    object->setMaxScale(1 / canvas.findScalePower());
    canvas.pushObjectToUndoStackThatWasJustCreated(object);
    canvas.addDrawObject(object);
}

std::shared_ptr<DrawObject> CanvasGestures::makeTappedObject(Vector3f a, Vector3f b) const
{
    // Modes without a two-finger object, such as 0 and 5, give null, on which `doubleTapGesture`
    // leaves the drawing and the undo stack untouched.
    switch (canvas.elementMode()) {
    case 3:
        return canvas.objectCreation().newLabelBetween(a, b);
    case 2: {
        const auto arc = ObjectCreation::arcPointsFrom(a, b);
        return ArcDrawObject::makeWithOrigin(arc.origin, arc.end, arc.center);
    }
    case 1:
        return LineDrawObject::makeWithSourcePoint(a, b);
    default:
        return nullptr;
    }
}

// Edit mode

void CanvasGestures::goToEditMode(const std::shared_ptr<DrawObject>& object)
{
    // Up to three jobs are posted, in the order in which they must run: the button, the upright
    // turn for a label, then the panel, which so opens in the final orientation. A null object
    // posts none of them, as the cast of null is null too.
    if (object)
        onMain([](CanvasGestures& self) { self.canvas.trashButton().setAlpha(1); });
    if (std::dynamic_pointer_cast<LabelWithFrameDrawObject>(object)) {
        // A label's text is typed upright.
        onMain([](CanvasGestures&) {
            kit::Device::setOrientation(kit::kDeviceOrientationPortrait);
            StaticDataContainer::shared().setCurentInterfaceOrientation(kit::kDeviceOrientationPortrait);
        });
    }
    if (object)
        onMain([object](CanvasGestures&) { object->goToEditMode(); });
}

void CanvasGestures::returnFromEditMode()
{
    canvas.trashButton().setAlpha(0);
    canvas.setEditMode(false);
    canvas.returnFromCustomTransition();
    EditingScreenServices::registered()->repositionGUIToOrientation();
}

void CanvasGestures::interfaceOrientationDidChange(int)
{
    // The new orientation is not passed on. The object comes from the last tap search, and if
    // there is none `goToEditMode` does nothing.
    if (canvas.editMode())
        goToEditMode(collectionObject());
}

// The pinch

void CanvasGestures::zoomGesture(kit::GestureRecognizer& recognizer)
{
    // The cast holds because `attach` gives this handler to the pinch recogniser alone.
    auto& zoom = static_cast<kit::PinchGestureRecognizer&>(recognizer);
    // Every state but the first goes to `pinchChanged`, the end included, so the last scale is
    // still applied before the pinch is closed.
    if (zoom.state() == kit::GestureRecognizerState::began)
        pinchBegan(zoom);
    else
        pinchChanged(zoom);
}

void CanvasGestures::pinchBegan(kit::PinchGestureRecognizer& recognizer)
{
    // The recogniser's scale counts from the start of the pinch, so `pinchChanged` multiplies this
    // starting zoom rather than the latest one.
    lastPinchPosition = canvas.camera().masterZoomFactor().load();
    const Vector3f a = canvas.convertPointToGLCoordinates(recognizer.locationOfTouch(0, &canvas));
    const Vector3f b = canvas.convertPointToGLCoordinates(recognizer.locationOfTouch(1, &canvas));
    // Fixed for the whole pinch: the midpoint of the two fingers in drawing coordinates, about
    // which the eye is moved.
    pinchCentre = (a + b) * 0.5f;
}

void CanvasGestures::pinchChanged(kit::PinchGestureRecognizer& recognizer)
{
    const auto scale = static_cast<float>(recognizer.scale());
    // Turned round when below 1, so that the factor is at least 1. From a starting zoom of 1,
    // scales of 0.5 and 2 both give 2, and pinching in or out uses up a tentative creation alike.
    const float ratio = lastPinchPosition / scale;
    const float factor = ratio >= 1 ? ratio : 1 / ratio;

    auto& camera = canvas.camera();
    // Must be read before the new zoom is stored, as the eye moves by their quotient. With an old
    // zoom of 1, a new one of 2, the centre at x 4 and the eye at 0, the eye goes to 4 + (0 - 4) *
    // 0.5 = 2: half as far from the centre at twice the size.
    const float old = camera.masterZoomFactor().load();
    const float zoom = scale * lastPinchPosition;
    camera.masterZoomFactor().store(zoom);
    camera.editingZoomFactor().store(zoom);
    auto pair = camera.currentCameraPair();
    // The vector's length carries the zoom as its reciprocal: zoom 2 gives 0.5.
    pair.left = { 1 / zoom, 0, 0 };
    // The point under the pinch centre stays where it is on the screen.
    pair.eye = pinchCentre + (pair.eye - pinchCentre) * (old / zoom);
    camera.setCurrentCameraPair(pair);
    camera.updateOriginalPair();

    // Comes before the test for the end, so the last step counts too and may already remove the
    // creation that is looked up below.
    fadeTentativeCreation(factor);
    if (recognizer.state() != kit::GestureRecognizerState::ended)
        return;
    auto& touches = canvas.touches();
    const auto creation = touches.creationObject();
    if (creation)
        canvas.removeTopStackForObject(creation);
    checkBorderHitOnTranslation();
    // Strength 0 is what a full threshold of 100 gives in `fadeTentativeCreation`, so a creation
    // that outlasts the pinch loses its fade. The local pointer keeps it alive until after the
    // touches let go of it.
    if (creation)
        creation->setCreationAlphaStrenght(0);
    touches.clearCreationObject();
    canvas.objectCreation().setCreationTreshold(0);
}

void CanvasGestures::fadeTentativeCreation(double factor)
{
    auto& make = canvas.objectCreation();
    auto& touches = canvas.touches();
    // Each pinch step costs at least 5. From 100, a factor of 1 leaves 95 and a strength of 0.05;
    // at that rate 20 steps reach 0 and strength 1, with a factor of 2 only 10. The threshold is
    // used up even while there is no creation.
    const double treshold = make.creationTreshold() - 5 * factor;
    make.setCreationTreshold(treshold);
    const auto creation = touches.creationObject();
    if (!creation)
        return;
    creation->setCreationAlphaStrenght(1 - treshold / 100);
    if (treshold > 0)
        return;
    // The undo entry goes together with the object, or undo would refer to something no longer
    // drawn. Clearing the creation makes later steps return early.
    canvas.removeTopStackForObject(creation);
    canvas.removeDrawObject(creation);
    touches.clearCreationObject();
}

void CanvasGestures::checkBorderHitOnTranslation()
{
    if (!canvas.editMode())
        canvas.camera().checkBorderHitOnTranslation();
}

// Erase

void CanvasGestures::eraseElement(const std::shared_ptr<DrawObject>& object)
{
    if (!object)
        return;
    // True until the sheet has been confirmed once; from then on every erase goes straight
    // through.
    if (!EditingScreenServices::registered()->eraseModeIsVirgin()) {
        deleteNow(object);
        return;
    }
    askBeforeErasing(object);
}

void CanvasGestures::deleteNow(const std::shared_ptr<DrawObject>& object)
{
    MainDrawView::removeControllPoints(object->controllPoints());
    canvas.pushObjectToUndoStack(object);
    canvas.pushObjectToDeletionStack(object);
    StaticDataContainer::shared().tEvent("documentEditor", "objectDeleted", "");
}

void CanvasGestures::askBeforeErasing(const std::shared_ptr<DrawObject>& object)
{
    auto& statics = StaticDataContainer::shared();
    const kit::Rect screen = kit::Device::screenBounds();
    // A holder left from an earlier question leaves the window before its pointer is replaced, so
    // two never lie there together.
    if (sheetHolder)
        sheetHolder->removeFromSuperview();
    sheetHolder = std::make_shared<kit::View>(screen);
    sheetHolder->setTag(kConfirmationHolderTag);
    // The sides are swapped about an unchanged centre, so that the quarter turn below lays the
    // holder over the screen again: 320 by 480 becomes 480 by 320, both centred on (160, 240).
    if (landscape(statics.curentInterfaceOrientation())) {
        sheetHolder->setFrame(kit::Rect::make(0, 0, screen.height(), screen.width()));
        sheetHolder->setCenter({ screen.midX(), screen.midY() });
        statics.debugLog("landscape: " + describe(sheetHolder->frame()));
    } else {
        statics.debugLog("portrait: " + describe(sheetHolder->frame()));
    }
    const auto& windows = kit::Application::shared().windows();
    if (!windows.empty())
        windows.front()->addSubview(sheetHolder);
    // Applied after the frame and centre, because a view's frame no longer describes its
    // untransformed sides once it is turned.
    sheetHolder->setTransform(EditingScreenServices::registered()->getCurrentOrientationTransform());

    // A tablet gets no cancel button and shows the sheet in the canvas; elsewhere the sheet goes
    // into the holder and so turns with it.
    const bool tablet = statics.iPad();
    sheet = std::make_shared<kit::ActionSheet>(productText("Delete Object?"), weak_from_this(),
        tablet ? std::nullopt : std::optional(productText("Cancel")), productText("Delete"),
        std::vector<std::string> {});
    if (tablet)
        sheet->showInView(canvas);
    else
        sheet->showInView(*sheetHolder);
    // Held weakly: if the object goes away while the question is open, the answer deletes nothing.
    deletionObject = object;
}

void CanvasGestures::actionSheetDidDismissWithButtonIndex(kit::ActionSheet& answered, int buttonIndex)
{
    // Keeps this unit alive to the end of the method, whatever the deletion and the resets below
    // release.
    auto keepAlive = shared_from_this();
    if (sheetHolder && sheetHolder->tag() == kConfirmationHolderTag && buttonIndex != answered.cancelButtonIndex()) {
        // Set on any button but cancel, even when the object has gone meanwhile, so the question
        // does not return.
        EditingScreenServices::registered()->set_eraseModeIsVirgin(false);
        if (const auto object = deletionObject.lock())
            deleteNow(object);
    }
    if (sheetHolder)
        sheetHolder->removeFromSuperview();
    sheetHolder.reset();
    // `answered` may be this very sheet, so it must not be used from here on.
    sheet.reset();
    deletionObject.reset();
}

// The trash button

void CanvasGestures::trashButtonAction()
{
    const auto open = StaticDataContainer::shared().currentEditingView();
    if (!open || !open->owner())
        return;
    const int orientation = StaticDataContainer::shared().curentInterfaceOrientation();
    const bool downwards = orientation == kit::kDeviceOrientationPortraitUpsideDown
        || orientation == kit::kDeviceOrientationLandscapeLeft;
    const kit::Point centre = canvas.trashButton().center();
    // The anchor lies 20 points off the button's centre, on the side the interface orientation
    // asks for: a centre at y 400 gives 380 when `downwards` is set, else 420.
    const kit::Point anchor { centre.x, downwards ? centre.y - 20 : centre.y + 20 };
    auto popup = QLPopup::create(anchor, !downwards, kDeletePopupType, {}, weak_from_this());
    // Goes into the canvas's parent rather than the canvas; without a parent the popup is not
    // shown.
    if (auto* parent = canvas.superview())
        parent->addSubview(popup);
    popup->setContetntOrientation(orientation);
}

void CanvasGestures::deleteObject()
{
    const auto open = StaticDataContainer::shared().currentEditingView();
    // Taken before the panel is dismissed, since `eraseElement` still needs the object afterwards.
    // That call may yet ask for confirmation.
    const auto owner = open ? open->owner() : nullptr;
    if (!owner)
        return;
    open->dismiss(nullptr);
    eraseElement(owner);
}

// The measuring tools' selection

void CanvasGestures::toggleToolSelection(const std::shared_ptr<DrawObject>& object)
{
    // The object's own flag and the canvas's selection must agree, so the second call passes on
    // the flag just changed.
    object->setSelected(!object->selected());
    canvas.setToolSelection(object, object->selected());
}

void CanvasGestures::updateToolSelection()
{
    onMain([](CanvasGestures&) { EditingScreenServices::registered()->updateToolViewText(); });
}

void CanvasGestures::clearToolSelection()
{
    // Each object carries its own selected flag, so it is reset here besides taking the selection
    // from the canvas.
    for (const auto& object : canvas.takeToolSelection())
        object->setSelected(false);
}

CanvasGestures::DrawObjects CanvasGestures::selectedArrowStack() const
{
    return canvas.selectedArrowStack();
}
