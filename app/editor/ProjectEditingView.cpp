#include "app/editor/ProjectEditingView.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/EditingPanelSlots.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ArcDrawEditingView.h"
#include "app/editor/ImageEditingView.h"
#include "app/editor/LabelEditingView.h"
#include "app/editor/LineDrawEditingView.h"
#include "app/editor/NotesView.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/editor/ToolbarSubBar.h"
#include "app/editor/ToolsInformationView.h"
#include "app/foundation/DismissableView.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"
#include "kit/ui/Keyboard.h"

#include <numbers>

namespace {

using editor_services::sd;

constexpr double kSpinnerSize = 100;

} // namespace

ProjectEditingView::ProjectEditingView(const kit::Rect& frame)
    : kit::ImageView(frame)
{
    setUserInteractionEnabled(true);
}

ProjectEditingView::~ProjectEditingView()
{
    viewDidUnload();
}

void ProjectEditingView::viewDidLoad()
{
    createToolBar();
    // The shared panels of lines, arcs, framed labels and pictures show on this screen.
    LineDrawObject::lineEditingViews().setMaker([](bool phoneLandscape) -> std::shared_ptr<ObjectEditingPanel> {
        return LineDrawEditingView::make(phoneLandscape);
    });
    ArcDrawObject::arcEditingViews().setMaker([](bool phoneLandscape) -> std::shared_ptr<ObjectEditingPanel> {
        return ArcDrawEditingView::make(phoneLandscape);
    });
    LabelWithFrameDrawObject::labelEditingViews().setMaker(
        [](bool phoneLandscape) -> std::shared_ptr<ObjectEditingPanel> {
            return LabelEditingView::make(phoneLandscape);
        });
    ImageDrawObject::imageEditingViews().setMaker([](bool phoneLandscape) -> std::shared_ptr<ObjectEditingPanel> {
        return ImageEditingView::make(phoneLandscape);
    });
    createCanvas();
    auto& center = kit::NotificationCenter::defaultCenter();
    orientationObserver = center.addObserver(kit::kDeviceOrientationDidChangeNotification, nullptr,
        [this](const kit::Notification&) { repositionGUIToOrientation(); });
    keyboardObserver = center.addObserver(kit::Keyboard::kWillShowNotification, nullptr,
        [this](const kit::Notification& notification) { keyboardWillShow(notification); });
    setBackgroundColor(kit::Color::rgb(0, 0, 0));
    createNotesPage();
    createDisto();
    repositionGUIToOrientation();
}

void ProjectEditingView::createCanvas()
{
    auto made = MainDrawCanvas::create({ {}, sd().glViewSize() }, kit::Device::scale());
    // A canvas without a GL context can show nothing: the project goes back unchanged.
    made->contextFailed = [weak = std::weak_ptr(std::static_pointer_cast<ProjectEditingView>(shared_from_this()))] {
        if (auto screen = weak.lock())
            screen->canvasContextFailed();
    };
    setGlView(made);
    made->startAnimation();
}

void ProjectEditingView::canvasContextFailed()
{
    if (!doneTab->enabled())
        return;
    doneTab->setEnabled(false);
    sd().shell()->exitEditMode(false);
}

void ProjectEditingView::viewDidUnload()
{
    // A result bar still shown keeps itself alive until closed.
    if (toolInfo)
        toolInfo->closeAnimated(false);
    auto& center = kit::NotificationCenter::defaultCenter();
    if (orientationObserver)
        center.removeObserver(*orientationObserver);
    orientationObserver.reset();
    if (canvas)
        canvas->stopAnimation();
    releaseNotesPage();
    releaseDisto();
    setGlView(nullptr);
    deleteToolBar();
    if (keyboardObserver)
        center.removeObserver(*keyboardObserver);
    keyboardObserver.reset();
}

void ProjectEditingView::setGlView(const std::shared_ptr<MainDrawCanvas>& view)
{
    if (canvas)
        canvas->removeFromSuperview();
    canvas = view;
    if (canvas) {
        addSubview(canvas);
        sendSubviewToBack(*canvas);
    }
    sd().setMainDrawView(canvas);
}

void ProjectEditingView::forceGUIOrientation(int orientation)
{
    if (canvas)
        canvas->interfaceOrientationDidChange(orientation);
    for (const auto& bar : subBars)
        bar->switchOrientationTo(orientation);
}

void ProjectEditingView::startActivityIndicator()
{
    // The count changes on the main thread, so that starts and stops from any thread count in order.
    kit::dispatchMainWhileAlive(weak_from_this(), [this] {
        if (busyCount++ == 0) {
            setUserInteractionEnabled(false);
            beginActivityIndicator();
        }
        if (spinner)
            bringSubviewToFront(*spinner);
    });
}

void ProjectEditingView::stopActivityIndicator()
{
    kit::dispatchMainWhileAlive(weak_from_this(), [this] {
        if (busyCount <= 0)
            return;
        if (--busyCount == 0) {
            endActivityIndicator();
            setUserInteractionEnabled(true);
        }
    });
}

void ProjectEditingView::beginActivityIndicator()
{
    if (spinner)
        return;
    spinner = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::white);
    spinner->setFrame({ 0, 0, kSpinnerSize, kSpinnerSize });
    spinner->setCenter({ bounds().width() / 2, bounds().height() / 2 });
    addSubview(spinner);
    spinner->startAnimating();
}

void ProjectEditingView::endActivityIndicator()
{
    if (!spinner)
        return;
    spinner->stopAnimating();
    spinner->removeFromSuperview();
    spinner.reset();
}

void ProjectEditingView::pauseGLAnimation()
{
    ++glAnimationPausedState;
    if (canvas)
        canvas->pauseThread();
}

void ProjectEditingView::continueGLAnimation()
{
    // An unbalanced continue still resumes the thread.
    if (glAnimationPausedState-- <= 1 && canvas)
        canvas->continueThread();
}

kit::AffineTransform ProjectEditingView::getCurrentOrientationTransform()
{
    switch (sd().curentInterfaceOrientation()) {
    case kit::kDeviceOrientationPortraitUpsideDown:
        return kit::AffineTransform::makeRotation(std::numbers::pi);
    case kit::kDeviceOrientationLandscapeLeft:
        return kit::AffineTransform::makeRotation(std::numbers::pi / 2);
    case kit::kDeviceOrientationLandscapeRight:
        return kit::AffineTransform::makeRotation(-std::numbers::pi / 2);
    default:
        return kit::AffineTransform::identity();
    }
}

void ProjectEditingView::repositionGUIToOrientation()
{
    if (orientationLocked)
        return;
    // While an object is edited only its panel's controls and the trash button follow the device.
    if (canvas && canvas->editMode()) {
        refreshTrashPosition();
        return;
    }
    const int device = kit::Device::orientation();
    if (device < kit::kDeviceOrientationPortrait || device > kit::kDeviceOrientationLandscapeRight
        || device == sd().curentInterfaceOrientation())
        return;
    sd().setCurentInterfaceOrientationWithDeviceOrientation(device);
    if (canvas)
        canvas->interfaceOrientationDidChange(sd().curentInterfaceOrientation());
    for (const auto& bar : subBars)
        bar->switchOrientationTo(sd().curentInterfaceOrientation());
    if (notesPage)
        notesPage->rotateToInterfaceOrientation(sd().curentInterfaceOrientation());
    turnOpenPopups(sd().curentInterfaceOrientation());
    turnResultBar();
    refreshDistoPosition();
    refreshTrashPosition();
    sd().shell()->rotateToInterfaceOrientation(sd().curentInterfaceOrientation());
}

void ProjectEditingView::keyboardWillShow(const kit::Notification& notification)
{
    keyboardSize = kit::Keyboard::endFrame(notification).size;
    if (!canvas || !canvas->editMode())
        return;
    if (auto panel = sd().currentEditingView())
        panel->updateFrame();
}

void ProjectEditingView::setToolBarShown(bool shown, bool animated)
{
    isToolBarHidden = !shown;
    if (notesHandle)
        notesHandle->setHidden(!shown);
    const double width = sd().screenWidth();
    const double height = sd().screenHeight();
    const double inset = sd().homeButtonBarHeight();
    // A hidden bar lies below the screen, its top edge behind the home strip.
    const double centerY = shown ? height - barHeight / 2 - inset : height + barHeight / 2 - inset;
    auto move = [this, width, centerY, shown] {
        toolBar->setCenter({ width / 2, centerY });
        // The sub-bars hang from their tabs, beside the bar in the view tree: they go where the bar
        // goes, and none stays open above a hidden bar, where its items would still take taps.
        for (const auto& bar : subBars) {
            if (!shown)
                bar->closeTab(nullptr, false);
            bar->setPresentationRect(toolBar->convertRectToView(bar->controllButton()->frame(), this));
        }
    };
    if (animated)
        kit::View::animate(kToolBarAnimationDuration, move);
    else
        move();
}

void ProjectEditingView::doneButtonPressed(kit::Control*)
{
    if (!doneTab->enabled())
        return;
    doneTab->setEnabled(false);
    startActivityIndicator();
    if (distoLink)
        distoLink->shutDown();
    // A non-owning target: the shell may release the screen as soon as the save hands back, which
    // must not leave the draw thread with the last reference to it. The screen outlives the item,
    // since only that hand-back releases it.
    canvas->pushTargetSelectorPairToMainDrawThread<&ProjectEditingView::saveAndExit>(
        std::shared_ptr<ProjectEditingView>(std::shared_ptr<ProjectEditingView>(), this));
}

void ProjectEditingView::saveAndExit()
{
    // Whether the project changed is known once the closing save has run: it writes only notes or
    // objects that differ from what the file holds. The canvas calls back on its own thread.
    canvas->saveFileWithCallback([&saved = *canvas, readonly = isReadonly.load()] {
        const bool changed = !readonly && saved.fileUpdated();
        kit::dispatchMain([changed] { StaticDataContainer::shared().shell()->exitEditMode(changed); });
    });
}

void ProjectEditingView::projectSaveFailed(const kit::Error&)
{
    showProductAlert("_DLG_PROJECT_NOT_SAVED_");
    doneTab->setEnabled(true);
    stopActivityIndicator();
}

void ProjectEditingView::projectOpenedInPart()
{
    showProductAlert("_DLG_PROJECT_DAMAGED_");
}

void ProjectEditingView::showProductAlert(const char* key)
{
    auto alert = std::make_shared<NewAlertView>("", popup_resources::text(key, popup_resources::kProductTable),
        std::weak_ptr<kit::AlertViewDelegate>(), popup_resources::text("OK"), std::vector<std::string> {});
    alert->show();
}
