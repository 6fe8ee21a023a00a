#pragma once

#include "app/foundation/EditingScreenServices.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/ImageView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class MainDrawCanvas;

namespace kit {
class ActivityIndicatorView;
class Button;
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
class ProjectEditingView final : public kit::ImageView, public EditingScreenServices {
public:
    static constexpr double kPadToolBarHeight = 62;
    static constexpr double kPhoneToolBarHeight = 48;
    static constexpr double kToolBarAnimationDuration = 0.03;

    explicit ProjectEditingView(const kit::Rect& frame);
    ~ProjectEditingView() override;

    void setReadonly(bool readonly) { isReadonly = readonly; }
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

    void setToolBarShown(bool shown, bool animated);
    bool toolBarHidden() const { return isToolBarHidden; }
    // Device turns are ignored while set (a mail composer is shown).
    void setOrientationLocked(bool locked) { orientationLocked = locked; }
    kit::Size lastKeyboardSize() const { return keyboardSize; }
    void setLastKeyboardSize(kit::Size size) { keyboardSize = size; }

    // The Done tab, and the closing save it queues on the draw thread.
    const std::shared_ptr<kit::Button>& doneButton() const { return doneTab; }
    void doneButtonPressed();
    void saveAndExit();

    std::int64_t activityIndicatorRetainCount() const { return busyCount; }
    const std::shared_ptr<kit::ActivityIndicatorView>& activitiIndicator() const { return spinner; }
    const std::shared_ptr<kit::ImageView>& homeButtonBarBg() const { return homeStrip; }
    double toolBarHeight() const { return barHeight; }

    // EditingScreenServices.
    void startActivityIndicator() override;
    void stopActivityIndicator() override;
    void undoStackCountUpdatedTo(std::int64_t count) override;
    std::shared_ptr<kit::View> mainToolBar() override { return toolBar; }
    void repositionGUIToOrientation() override;
    kit::AffineTransform getCurrentOrientationTransform() override;
    void forceDrawObjectMode(std::int32_t mode) override;
    void closeAllTabs() override;
    bool readonly() override { return isReadonly; }
    bool eraseModeIsVirgin() override { return eraseVirgin; }
    void set_eraseModeIsVirgin(bool virgin) override { eraseVirgin = virgin; }
    void updateToolViewText() override { }
    // No measuring tool takes a line by itself yet.
    bool autoMeasure(const std::shared_ptr<DrawObject>&) override { return false; }
    void setNotesText(const std::optional<std::string>& text) override { notesText = text; }
    std::optional<std::string> getNotesText() override { return notesText; }
    void projectSaveFailed(const kit::Error& error) override;

private:
    void createToolBar();
    void deleteToolBar();
    void createCanvas();
    void viewDidUnload();
    void keyboardWillShow(const kit::Notification& notification);
    void beginActivityIndicator();
    void endActivityIndicator();
    void canvasContextFailed();

    std::shared_ptr<MainDrawCanvas> canvas;
    std::shared_ptr<kit::ImageView> toolBar;
    std::shared_ptr<kit::ImageView> homeStrip;
    std::shared_ptr<kit::Button> doneTab;
    std::shared_ptr<kit::ActivityIndicatorView> spinner;
    double barHeight = kPhoneToolBarHeight;
    double tabWidth = 0;
    bool isToolBarHidden = false;
    bool isReadonly = false;
    bool orientationLocked = false;
    std::atomic<bool> eraseVirgin = false;
    std::int64_t busyCount = 0; // changed on the main thread only
    std::int64_t glAnimationPausedState = 0;
    kit::Size keyboardSize;
    std::optional<std::string> notesText;
    std::optional<kit::NotificationCenter::ObserverId> orientationObserver;
    std::optional<kit::NotificationCenter::ObserverId> keyboardObserver;
};
