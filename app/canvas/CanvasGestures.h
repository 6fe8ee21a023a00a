#pragma once

#include "app/foundation/QLPopup.h"
#include "app/model/Vector3f.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/GestureRecognizer.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kit {
class PinchGestureRecognizer;
class TapGestureRecognizer;
class View;
}
class DrawObject;
class LineDrawObject;
class MainDrawCanvas;

// The canvas's gestures next to its raw touches: a one-finger tap opens the object under it in its
// panel, erases it in erase mode, or picks dimension lines for the measuring tools; a two-finger tap
// creates an object of the element mode; a pinch zooms the photo about the pinch centre and, once it
// ends, the zoom is held between 0.95 and 4.5 and the view is pushed back over the photo. Also the
// trash button with its confirmation popup, the one-time confirmation of erasing, and object edit
// mode's entry and exit.
//
// The tap recognisers hold back the end of their touches until they decide, so the canvas's touch
// handling never sees a finger of a two-finger tap lift before the tap is known; a recognised tap or
// pinch cancels the canvas's touches after its action ran.
//
// The tap search runs on the draw thread, where the registries and the scene change; what it starts
// on the main thread (the panel, the erase, the padlock blink) is posted there and checks that the
// canvas still lives. A pinch continuing a tentative two-finger creation fades it out and takes it
// and its undo entry away once the creation threshold is used up.
// Thread: main, except `checkTapGesture` (draw thread) and `goToEditMode` (either).
class CanvasGestures final : public std::enable_shared_from_this<CanvasGestures>,
                             public kit::GestureRecognizerDelegate,
                             public kit::ActionSheetDelegate,
                             public QLPopupDelegate {
public:
    using DrawObjects = std::vector<std::shared_ptr<DrawObject>>;

    static constexpr int kConfirmationHolderTag = 1;
    static constexpr int kDeletePopupType = 7;

    explicit CanvasGestures(MainDrawCanvas& canvas);
    ~CanvasGestures() override;
    CanvasGestures(const CanvasGestures&) = delete;
    CanvasGestures& operator=(const CanvasGestures&) = delete;

    // Makes the two-finger tap, the one-finger tap and the pinch, with this unit as their delegate,
    // adds them to the canvas and wires the trash button.
    void attach();

    const std::shared_ptr<kit::TapGestureRecognizer>& singleTapGesture() const { return singleTap; }
    const std::shared_ptr<kit::TapGestureRecognizer>& doubleTapGesture() const { return doubleTap; }
    const std::shared_ptr<kit::PinchGestureRecognizer>& zoomGesture() const { return pinch; }

    // A touch sequence has lasted too long to be a gesture: a two-finger tap still waiting on its
    // touches fails, so the touch handling gets the ends it held back.
    void touchSequenceBlocked();

    // The delegate filter.
    bool gestureRecognizerShouldReceiveTouch(kit::GestureRecognizer& recognizer, const kit::Touch& touch) override;

    // The actions.
    void singleTapGesture(kit::GestureRecognizer& recognizer);
    void doubleTapGesture(kit::GestureRecognizer& recognizer);
    void zoomGesture(kit::GestureRecognizer& recognizer);

    // The tap search at a view point (draw thread).
    void checkTapGesture(kit::Point viewPoint);
    // Shows the trash button and opens `object` in its panel (a framed label turns the interface
    // upright first); from the draw thread or the main thread, the work is posted to the main thread.
    void goToEditMode(const std::shared_ptr<DrawObject>& object);
    // The zoom limits and borders after a pan or pinch; nothing in edit mode.
    void checkBorderHitOnTranslation();
    // The panel closed: trash button hidden, edit mode off, the camera back, the editor's controls
    // follow a turn made meanwhile.
    void returnFromEditMode();
    // In edit mode the edited object's panel opens again for the new orientation.
    void interfaceOrientationDidChange(int orientation);

    // Erases the object: at once once confirmed, else after the "Delete Object?" sheet.
    void eraseElement(const std::shared_ptr<DrawObject>& object);
    void actionSheetDidDismissWithButtonIndex(kit::ActionSheet& sheet, int buttonIndex) override;

    // The delete popup over the trash button, while a panel is open.
    void trashButtonAction();
    // The popup's "Delete": the panel closes and its object is erased.
    void deleteObject() override;
    void fmPopupDidDismissWithButton(FMPopup&, int) override { }
    // The delete popup exports nothing.
    void pushExportSelection(int) override { }

    // The measuring tools' selection of dimension lines.
    void updateToolSelection();
    void clearToolSelection();
    DrawObjects selectedArrowStack() const;

    // The object last tapped outside measurement-tool mode, the one in edit mode.
    std::shared_ptr<DrawObject> collectionObject() const;
    // The holder of the confirmation sheet while it waits, else null.
    const std::shared_ptr<kit::View>& actionSheetView() const { return sheetHolder; }
    const std::shared_ptr<kit::ActionSheet>& actionSheet() const { return sheet; }

private:
    void setCollectionObject(const std::shared_ptr<DrawObject>& object);
    void toggleToolSelection(const std::shared_ptr<DrawObject>& object);
    // Main thread: the editing screen's open tool takes a tapped line, or the draw thread toggles its
    // selection.
    void autoMeasureAnswered(const std::shared_ptr<LineDrawObject>& line);
    // The four steps of a deletion: out of the registries, onto the undo stack, out of the scene,
    // reported.
    void deleteNow(const std::shared_ptr<DrawObject>& object);
    void askBeforeErasing(const std::shared_ptr<DrawObject>& object);
    void pinchBegan(kit::PinchGestureRecognizer& recognizer);
    void pinchChanged(kit::PinchGestureRecognizer& recognizer);
    void fadeTentativeCreation(double factor);
    std::shared_ptr<DrawObject> makeTappedObject(Vector3f a, Vector3f b) const;
    // Runs `work` on the main thread later, unless the canvas has gone by then.
    void onMain(std::function<void(CanvasGestures&)> work);

    MainDrawCanvas& canvas;
    std::shared_ptr<kit::TapGestureRecognizer> singleTap;
    std::shared_ptr<kit::TapGestureRecognizer> doubleTap;
    std::shared_ptr<kit::PinchGestureRecognizer> pinch;

    mutable std::mutex collectionMutex; // guards collection: written on the draw thread, read on main
    std::shared_ptr<DrawObject> collection;
    std::weak_ptr<DrawObject> deletionObject;
    std::shared_ptr<kit::View> sheetHolder;
    std::shared_ptr<kit::ActionSheet> sheet;
    float lastPinchPosition = 1;
    Vector3f pinchCentre;
};
