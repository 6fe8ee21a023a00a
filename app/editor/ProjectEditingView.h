#pragma once

#include "app/capture/Disto.h"
#include "app/editor/DraggableView.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/QLPopup.h"
#include "kit/devices/ImagePicker.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class MainDrawCanvas;
class ProjectEditingExports;
class ToolBarButtonItem;
class ToolbarSubBar;
class ToolsInformationView;
class LineDrawObject;
class LabelWithFrameDrawObject;
class DrawObject;
class NotesView;

namespace kit {
class ActivityIndicatorView;
class Timer;
class HeadsUpNotice;
class Button;
class Control;
class Label;
}

// The full-screen editing screen of one open project: the measurement canvas behind everything,
// the bottom tool bar over the home strip, the busy spinner. The screen itself never turns: it
// stays portrait and turns its controls by `getCurrentOrientationTransform` to follow the device.
//
// The opener makes it through `ProjectEditingViewController`, registers it with
// `StaticDataContainer::setProjectEditingView` (which also makes it the canvas's editing screen),
// sends `setReadonly`, `viewDidLoad` and `forceGUIOrientation`, then gives `glView` its project.
// Done saves the project on the canvas's draw thread and hands it back to the shell
// (`exitEditMode`); a save the disk refuses keeps the editor open. A canvas that cannot make its
// GL context hands back at once, unchanged.
//
// Thread: main, except the busy indicator (any thread) and `saveAndExit` (the draw thread).
class ProjectEditingView final : public kit::ImageView,
                                 public EditingScreenServices,
                                 public QLPopupDelegate,
                                 public kit::AlertViewDelegate,
                                 public DraggableViewTouchEvents,
                                 public DistoDelegate,
                                 public kit::ImagePickerDelegate,
                                 public kit::PopoverDelegate {
public:
    static constexpr double kPadToolBarHeight = 62;
    static constexpr double kPhoneToolBarHeight = 48;
    static constexpr double kToolBarAnimationDuration = 0.03;

    explicit ProjectEditingView(const kit::Rect& frame);
    ~ProjectEditingView() override;

    void setReadonly(bool readonly) { isReadonly.store(readonly); }
    // Builds the screen: the tool bar, the running canvas and the observers. Called once.
    void viewDidLoad();
    // Applies the orientation code in force to the controls and to the panel of an edited object;
    // the opener stores it first.
    void forceGUIOrientation(int orientation);

    // The canvas, or null; setting one puts it behind every control and registers it as the
    // canvas of the open project, null takes it away.
    const std::shared_ptr<MainDrawCanvas>& glView() const { return canvas; }
    void setGlView(const std::shared_ptr<MainDrawCanvas>& view);

    // The counted pause of the canvas's draw thread (picture pickers and composers).
    void pauseGLAnimation();
    void continueGLAnimation();
    std::int64_t glAnimationPauseCount() const { return glAnimationPausedState; }

    void setToolBarShown(bool shown, bool animated);
    bool toolBarHidden() const { return isToolBarHidden; }
    // Device turns are ignored while set (a mail composer is shown).
    void setOrientationLocked(bool locked) { orientationLocked = locked; }
    kit::Size lastKeyboardSize() const { return keyboardSize; }
    void setLastKeyboardSize(kit::Size size) { keyboardSize = size; }

    // The Done tab, and the closing save it queues on the draw thread.
    std::shared_ptr<kit::Button> doneButton() const;
    void doneButtonPressed(kit::Control* sender = nullptr);
    void saveAndExit();

    // The tool bar: six tabs (Insert, Tools, View, Share, Undo, Done), the first three with a
    // sub-bar each, in `mainGUIButtons` in tab order.
    const std::vector<std::shared_ptr<ToolbarSubBar>>& mainGUIButtons() const { return subBars; }
    const std::shared_ptr<ToolBarButtonItem>& insertObjectButton() const { return insertTab; }
    const std::shared_ptr<ToolBarButtonItem>& shareButton() const { return shareTab; }
    const std::shared_ptr<ToolBarButtonItem>& undoButton() const { return undoTab; }
    const std::shared_ptr<ToolBarButtonItem>& arrowButton() const { return arrowItem; }
    const std::shared_ptr<ToolBarButtonItem>& angleButton() const { return angleItem; }
    const std::shared_ptr<ToolBarButtonItem>& labelButton() const { return labelItem; }
    const std::shared_ptr<ToolBarButtonItem>& imageButton() const { return imageItem; }
    // The marker that says why the project cannot be changed, or null.
    const std::shared_ptr<kit::Label>& readonlyMarker() const { return marker; }
    double toolBarButtonLenght() const { return tabWidth; }

    // The tab and item actions, each with the pressed item.
    void closeAllTabs(kit::Control* sender);
    void resetAllTabs(kit::Control*) { }
    void setArrowMode(kit::Control* sender);
    void setAngleMode(kit::Control* sender);
    void setLabelMode(kit::Control* sender);
    void setImageMode(kit::Control* sender);
    void setEraseMode(kit::Control* sender);

    // Pictures (ProjectEditingViewPicture.cpp): the picture popup over the dimension-line item
    // offers the camera, the library and the library's last photo; a picked picture, at most 512
    // pixels long, lands centred on the photo. Drawing pauses while a picker shows.
    void insertImageProtocol(kit::Control* sender);
    void goToCamera();
    void goToPhotoLibrary();
    const std::shared_ptr<QLPopup>& imagePopup() const { return pictureMenu; }
    const std::shared_ptr<kit::Popover>& imagePickerPopover() const { return pickerPopover; }
    // kit::ImagePickerDelegate, kit::PopoverDelegate.
    void imagePickerDidFinishPickingImage(kit::ImagePicker& picker, const kit::Image& image) override;
    void imagePickerDidCancel(kit::ImagePicker& picker) override;
    void popoverControllerDidDismissPopover(kit::Popover& popover) override;
    // The measuring tools: a Tools item starts its tool (or ends the running one), the result
    // bar's Done ends it, its Export opens the result's options.
    void measurmentToolPressed(kit::Control* sender);
    void leaveToolMeasureMode(kit::Control* sender);
    void onToolViewOptionsButton(kit::Control* sender);
    const std::shared_ptr<ToolsInformationView>& toolInfoView() const { return toolInfo; }
    std::int32_t selectionMode() const { return currentSelectionMode; }
    // The bar's text: the result, or what is still to be selected.
    std::string stringFromToolSelections();
    // The result with its unit; keeps it in `currentToolValue` in `currentMetricIndex`.
    std::string rawStringFromToolSelections();
    double currentToolValue() const { return toolValue; }
    std::int64_t currentMetricIndex() const { return toolMetricIndex; }
    // Picks the unit a value (metres to the power `exponent`) reads best in: between 0.1 and 1000
    // where the unit group allows, never past metres, up to yards; feet and inches counts as feet.
    static void resampleHighValue(double& value, std::int64_t& metricIndex, std::int64_t exponent);
    // The result's options popup while open, and the full-screen holder that turns it upright.
    const std::shared_ptr<QLPopup>& toolsPopup() const { return resultPopup; }
    const std::shared_ptr<kit::View>& toolInfoPresentationFullscreenView() const { return resultPopupHolder; }

    // QLPopupDelegate: a popup reports the chosen item's code (-1: closed from outside).
    void fmPopupDidDismissWithButton(FMPopup& popup, int button) override;
    void pushExportSelection(int mask) override { exportSelection = mask; }
    // The last export selection (1 whole drawing, 2 current view, 4 notes page); 0 before any.
    std::int64_t currentExportSelection() const { return exportSelection; }
    // The share menu while open, and the share roads of the open project.
    const std::shared_ptr<QLPopup>& sharePopup() const { return shareMenu; }
    ProjectEditingExports& exports();
    // The "Saved" confirmation over `view`, upright for the device.
    void animateImageNotificationinView(kit::View& view);
    // The editor opens no delete confirmation of its own.
    void deleteObject() override { }
    // The camera and photo-library access alerts (tags 106, 1007): "Settings" opens the
    // application's settings page.
    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override;
    // The "Copied" confirmation over `view`, upright for the device.
    void animateNotificationinView(kit::View& view);
    const std::shared_ptr<kit::HeadsUpNotice>& HUD() const { return notice; }
    void setSnapOnOff(kit::Control* sender);
    void setLoupesCross(kit::Control* sender);
    void lockUnlockZoomMove(kit::Control* sender);
    void rotateWholeSceen(kit::Control* sender);
    void shareButtonPressed(kit::Control* sender);
    void undoPressed(kit::Control* sender);
    // A missing count is taken as 0.
    void undoStackCountUpdatedTo(std::optional<std::int64_t> count);

    std::int64_t activityIndicatorRetainCount() const { return busyCount; }
    const std::shared_ptr<kit::ActivityIndicatorView>& activitiIndicator() const { return spinner; }
    const std::shared_ptr<kit::ImageView>& homeButtonBarBg() const { return homeStrip; }
    double toolBarHeight() const { return barHeight; }

    // EditingScreenServices.
    void startActivityIndicator() override;
    void stopActivityIndicator() override;
    void undoStackCountUpdatedTo(std::int64_t count) override { undoStackCountUpdatedTo(std::optional(count)); }
    std::shared_ptr<kit::View> mainToolBar() override { return toolBar; }
    void repositionGUIToOrientation() override;
    kit::AffineTransform getCurrentOrientationTransform() override;
    void forceDrawObjectMode(std::int32_t mode) override;
    void closeAllTabs() override { closeAllTabs(nullptr); }
    bool readonly() override { return isReadonly.load(); }
    bool eraseModeIsVirgin() override { return eraseVirgin; }
    void set_eraseModeIsVirgin(bool virgin) override { eraseVirgin = virgin; }
    void updateToolViewText() override;
    // The Measure tool: a line tapped while a reference is chosen gets an estimate from it.
    bool autoMeasure(const std::shared_ptr<DrawObject>& object) override;
    // The notes page's text, from any thread: a text set elsewhere is posted to the main thread.
    void setNotesText(const std::optional<std::string>& text) override;
    std::optional<std::string> getNotesText() override;
    void projectSaveFailed(const kit::Error& error) override;
    // The opened project was read only in part: the user is told with the "Quillon" text
    // "_DLG_PROJECT_DAMAGED_". Its file stays as it is until the project is changed.
    void projectOpenedInPart();

    // The notes page (ProjectEditingViewNotes.cpp): pulled up by its handle above the tool bar,
    // dragged down by its top strip or closed with its Close button. Each close hands the text to
    // the shell's `forceNotesSave` and asks for a background save of the project.
    const std::shared_ptr<NotesView>& viewNotesView() const { return notesPage; }
    const std::shared_ptr<DraggableView>& notesViewButton() const { return notesHandle; }
    kit::Point notesViewCenterOffset() const { return notesOffset; }
    kit::Point notesViewButonCloseCenter() const { return notesClosedCenter; }
    kit::Point notesViewButonOpenedCenter() const { return notesOpenedCenter; }
    bool isInNotesView() const { return inNotesView; }
    // The page's Close button.
    void returnFromNotesView(kit::Control* sender);
    // While the page is open its text goes to the shell's `forceNotesSave` (the application is
    // about to become inactive).
    void requestNotesForceUpdate();
    // DraggableViewTouchEvents: the handle and the page.
    void touchesInDraggableViewBeganCall(DraggableView& view, const kit::TouchSet& touches) override;
    void touchesInDraggableViewMovedCall(DraggableView& view, const kit::TouchSet& touches) override;
    void touchesInDraggableViewEndedCall(DraggableView& view, const kit::TouchSet& touches) override;
    void touchesInDraggableViewCanceledCall(DraggableView& view, const kit::TouchSet& touches) override;

    // The laser meter (ProjectEditingViewLaser.cpp). With the setting "searchForLeicaDisto" on, the
    // link is made at set-up; its readings fill the edited object or make a new one, and a pulsing
    // icon in the canvas's corner shows that a meter is linked.
    bool searchForLeicaDisto() const { return wantsLaserMeter; }
    const std::shared_ptr<Disto>& disto() const { return distoLink; }
    const std::shared_ptr<kit::ImageView>& distoImageView() const { return distoIcon; }
    const std::shared_ptr<kit::Timer>& distoImageTimer() const { return distoTimer; }
    double distoImageAlpha() const { return distoAlpha; }
    double temporaryValue() const { return lastDistance; }
    void DistoReady() override;
    void disconnected() override;
    void updateState(const std::string& status) override;
    void updateData(const kit::BluetoothCharacteristic& characteristic) override;
    void distoDidShutDown() override;
    // Asks the user whether to link a meter found nearby; the question while it is shown.
    void distoShouldLinkMeter(const std::string& name, std::function<void(bool)> answer) override;
    const std::shared_ptr<kit::AlertView>& meterQuestion() const { return meterAlert; }
    // A distance in metres, the power of the reading's unit, an angle as a text of degrees.
    void laserMeasureDone(float metres);
    void unitMeasureDone(std::int64_t power);
    void angleMeasureDone(const std::string& degrees);
    void animateDistoView();
    void refreshDistoPosition();
    void refreshTrashPosition();

private:
    // A product-table text in an alert with one OK button.
    static void showProductAlert(const char* key);
    void createDisto();
    void releaseDisto();
    void meterAlertAnswered(int buttonIndex);
    // "Area = 12.5 m²", "Volume = …": the last distance in the default line unit raised to `power`.
    std::string areaOrVolumeText(std::int64_t power) const;
    void appendToLabel(LabelWithFrameDrawObject& label, const std::string& text);
    std::shared_ptr<DrawObject> editedObject() const;
    void createNotesPage();
    void releaseNotesPage();
    void dropNotesPage(const kit::TouchSet& touches);
    void openNotesPage();
    void closeNotesPage();
    void moveNotesPage(double duration, kit::Point handleCenter, std::function<void(bool finished)> completion);
    void saveNotes();
    void createToolBar();
    void deleteToolBar();
    void addTabs(double fontSize);
    void addInsertItems(ToolbarSubBar& bar, double fontSize);
    void addToolsItems(ToolbarSubBar& bar, double fontSize);
    void addViewItems(ToolbarSubBar& bar, double fontSize);
    double captionFontSize() const;
    std::shared_ptr<ToolBarButtonItem> makeItem(bool traceable, const std::string& picture, const std::string& caption,
        std::int32_t type, double fontSize) const;
    void addItem(ToolbarSubBar& bar, const std::shared_ptr<ToolBarButtonItem>& item,
        void (ProjectEditingView::*action)(kit::Control*));
    void insertMode(std::int32_t elementMode);
    void sendToolEvent(std::int32_t tag);
    void openResultBar();
    // An open result bar moves to the edge that is now at the user's bottom, keeping its text.
    void turnResultBar();
    std::vector<std::shared_ptr<LineDrawObject>> selectedLines() const;
    void lineFromToolResult();
    void labelFromToolResult();
    void toolResultToPasteboard();
    // The share menu's codes; any other code is left alone.
    void shareMenuCode(int button);
    // The picture popup's codes; any other code is left alone.
    void pictureMenuCode(int button);
    void cameraRoad();
    void lastPhotoRoad();
    // Scaled to at most 512 pixels a side, keeping the orientation tag.
    static kit::Image pictureForInsertion(const kit::Image& image);
    void dismissPicker(kit::ImagePicker& picker);
    // The Insert item released, the dimension-line tool chosen, drawing resumed.
    void pictureRoadEnded();
    void restorePhoneOrientation();
    void turnOpenPopups(int orientation);
    void showNotice(const char* caption, kit::View& view);
    void viewToggle(kit::Control* sender, std::uint8_t bit, const char* onEvent, const char* offEvent);
    std::shared_ptr<ProjectEditingView> self();
    void createCanvas();
    void viewDidUnload();
    void keyboardWillShow(const kit::Notification& notification);
    void beginActivityIndicator();
    void endActivityIndicator();
    void canvasContextFailed();

    std::shared_ptr<MainDrawCanvas> canvas;
    std::shared_ptr<kit::ImageView> toolBar;
    std::shared_ptr<kit::ImageView> homeStrip;
    std::shared_ptr<ToolBarButtonItem> doneTab;
    std::shared_ptr<ToolBarButtonItem> insertTab;
    std::shared_ptr<ToolBarButtonItem> shareTab;
    std::shared_ptr<ToolBarButtonItem> undoTab;
    std::shared_ptr<ToolBarButtonItem> arrowItem;
    std::shared_ptr<ToolBarButtonItem> angleItem;
    std::shared_ptr<ToolBarButtonItem> labelItem;
    std::shared_ptr<ToolBarButtonItem> imageItem;
    std::vector<std::shared_ptr<ToolbarSubBar>> subBars;
    std::shared_ptr<kit::Label> marker;
    std::int32_t currentSelectionMode = 0;
    std::shared_ptr<ToolsInformationView> toolInfo;
    double toolValue = 0;
    std::int64_t toolMetricIndex = 0;
    std::shared_ptr<QLPopup> resultPopup;
    std::shared_ptr<kit::View> resultPopupHolder;
    std::int64_t exportSelection = 0;
    std::shared_ptr<QLPopup> shareMenu;
    std::shared_ptr<QLPopup> pictureMenu;
    std::shared_ptr<kit::Popover> pickerPopover;
    std::shared_ptr<ProjectEditingExports> shareRoads;
    std::shared_ptr<kit::HeadsUpNotice> notice;
    std::shared_ptr<kit::ActivityIndicatorView> spinner;
    double barHeight = kPhoneToolBarHeight;
    double tabWidth = 0;
    bool isToolBarHidden = false;
    std::atomic<bool> isReadonly { false }; // set on main before the canvas runs; read by its saves
    bool orientationLocked = false;
    std::atomic<bool> eraseVirgin = false;
    std::int64_t busyCount = 0; // changed on the main thread only
    std::int64_t glAnimationPausedState = 0;
    kit::Size keyboardSize;
    std::shared_ptr<NotesView> notesPage;
    std::shared_ptr<DraggableView> notesHandle;
    kit::Point notesOffset;
    kit::Point notesClosedCenter;
    kit::Point notesOpenedCenter;
    bool inNotesView = false;
    std::optional<kit::NotificationCenter::ObserverId> orientationObserver;
    std::optional<kit::NotificationCenter::ObserverId> keyboardObserver;
    bool wantsLaserMeter = false;
    std::shared_ptr<Disto> distoLink;
    std::shared_ptr<kit::ImageView> distoIcon;
    std::shared_ptr<kit::Timer> distoTimer;
    double distoAlpha = 0;
    double lastDistance = 0;
    std::shared_ptr<kit::AlertView> meterAlert;
    std::function<void(bool)> meterAnswer;
};
