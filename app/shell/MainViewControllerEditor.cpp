// The root controller's editor road: opening a project, showing the editor, handing the project back
// when the editor closes, the notes hand-backs and the full-screen activity indicator.
#include "app/shell/MainViewController.h"

#include "app/canvas/CanvasClaim.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Application.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"

namespace {

using editor_services::sd;

constexpr double kIndicatorSize = 100;
constexpr int kDimensionLineMode = 1;

// The registered canvas, as the draw thread reaches it.
std::shared_ptr<MainDrawCanvas> registeredCanvas()
{
    return std::dynamic_pointer_cast<MainDrawCanvas>(sd().mainDrawView());
}

} // namespace

bool MainViewController::OpenFile(const std::string& path, const std::string& title, const std::string&, bool readOnly)
{
    if (fileManagerScreen)
        fileManagerScreen->startActiviyIndicatorOnCurrentFile();
    newDocumentName = title;
    newDocumentPath = path;
    goToMainEditingView(readOnly, [this, path] { loadProjectEditingViewWithFilePath(path); });
    return true;
}

void MainViewController::goToMainEditingView(bool readonly, std::function<void()> decided)
{
    // A live canvas (an editor's, or a hidden one making a thumbnail or an export) holds the
    // process-wide canvas state, which a second canvas would take over. The claim keeps a hidden
    // canvas from being made on the render queue until the editor's canvas exists.
    auto attempt = CanvasClaim::attemptAlone();
    if (!attempt.claim && attempt.renderHolds && !waitingEditor) {
        // A render ends by itself, within a tile's or an export's drawing: the editor is made once
        // its canvas is gone, and no thumbnail render starts meanwhile to keep it out again.
        kit::logInfo("the editor waits for the hidden render");
        editorWaits = true;
        waitingEditor = WaitingEditor { readonly, std::move(decided) };
        return;
    }
    makeEditingView(readonly, std::move(attempt.claim));
    decided();
}

void MainViewController::makeEditingView(bool readonly, std::unique_ptr<CanvasClaim> claim)
{
    if (GLView::mainGLContext() != nullptr || !claim) {
        kit::logInfo("sleep");
        if (fileManagerScreen)
            fileManagerScreen->stopActiviyIndicatorOnCurrentFile();
        return;
    }
    // From here to the close the editor is the project's one writer: computers may only read it. A
    // computer still copying it in keeps it: the editor's first save would replace its copy.
    if (library && !library->writers().hold(newDocumentPath)) {
        kit::logInfo("the document is still being copied in: not opened");
        if (fileManagerScreen)
            fileManagerScreen->stopActiviyIndicatorOnCurrentFile();
        return;
    }
    sd().tPage("documentEditor");
    sd().setCurentInterfaceOrientation(sd().orientation());
    if (!editorController) {
        editorController = std::make_shared<ProjectEditingViewController>();
        sd().setProjectEditingView(editorController->projectEditingView());
        sd().setProjectEditingViewController(editorController);
    }
    editorView = editorController->projectEditingView();
    editorView->setReadonly(readonly);
    editorView->viewDidLoad();
    editorView->forceGUIOrientation(sd().curentInterfaceOrientation());
    isInEditMode = true;
}

void MainViewController::canvasGone()
{
    KIT_ASSERT(kit::isMainThread());
    // The waiting editor comes before the thumbnails the editor's canvas held back.
    if (auto waiting = std::exchange(waitingEditor, std::nullopt)) {
        goToMainEditingView(waiting->readonly, std::move(waiting->decided));
        editorWaits = waitingEditor.has_value();
    }
    if (fileManagerScreen)
        fileManagerScreen->canvasReleased();
}

void MainViewController::loadProjectEditingViewWithFilePath(const std::string& path)
{
    if (!editorView || !editorView->glView())
        return;
    const auto& canvas = editorView->glView();
    canvas->setCurrentOpenedProjectPath(path);
    // Returns at once: the file is read on a worker while the draw thread makes its context.
    canvas->loadFileInBackground([weakSelf = weak_from_this()](ProjectFile::LoadResult loaded) {
        if (const auto self = weakSelf.lock())
            static_cast<MainViewController&>(*self).openedProjectLoaded(loaded);
    });
}

void MainViewController::openedProjectLoaded(ProjectFile::LoadResult loaded)
{
    // The draw thread holds its canvas until it ends, so this reference is never the last one.
    if (const auto canvas = registeredCanvas())
        canvas->startAutosaveSession();
    // Told once, as the project opens: the quarter turn's reload and the off-screen renders tell no one.
    if (loaded.opened && !loaded.whole) {
        kit::dispatchMain([weakSelf = weak_from_this()] {
            if (const auto self = weakSelf.lock(); self && static_cast<MainViewController&>(*self).editorView)
                static_cast<MainViewController&>(*self).editorView->projectOpenedInPart();
        });
    }
}

void MainViewController::loadProjectEditingViewWithImage(const std::shared_ptr<CanvasPhoto>& photo)
{
    const auto canvas = registeredCanvas();
    if (!canvas || !photo)
        return;
    canvas->setDesktopPhoto(*photo);
    canvas->setCurrentOpenedProjectPath(newDocumentPath);
    // The first frame waits neither for the first save nor for the file manager's entry it brings.
    canvas->saveNewProjectOncePhotoShown();
    std::weak_ptr<kit::ViewController> weakSelf = weak_from_this();
    kit::dispatchMain([weakSelf] {
        if (auto self = weakSelf.lock())
            static_cast<MainViewController&>(*self).setupTutorial();
    });
}

void MainViewController::setupTutorial()
{
    if (!editorView)
        return;
    editorView->forceDrawObjectMode(kDimensionLineMode);
    if (const auto& canvas = editorView->glView())
        canvas->setElementMode(kDimensionLineMode);
}

void MainViewController::presentEditingView()
{
    if (!editorController)
        return;
    if (fileManagerScreen)
        fileManagerScreen->stopActiviyIndicatorOnCurrentFile();
    if (sd().iPad()) {
        if (fileManagerScreen && fileManagerScreen->presentedViewController() != editorController)
            fileManagerScreen->presentViewController(editorController, true);
        return;
    }
    auto* navigation = navigationController();
    if (navigation && navigation->topViewController() != editorController)
        navigation->pushViewController(editorController, true);
}

void MainViewController::exitEditMode(bool changed)
{
    KIT_ASSERT(kit::isMainThread());
    sd().tPage("fileManager");
    exitEditModeMain(changed);
}

void MainViewController::exitEditModeMain(bool changed)
{
    if (!editorController)
        return;
    // The screen goes only once the close is done: a callback of the editor may have brought us here.
    const auto keepAlive = editorController;
    const auto& canvas = editorView->glView();
    const auto thumbnail = canvas ? canvas->thumbCallbackImageHolder() : std::nullopt;
    const auto notes = editorView->getNotesText();
    sd().setLastOrientation(sd().curentInterfaceOrientation());
    if (fileManagerScreen) {
        // An editor that never showed (its canvas had no GL context) leaves the spinner running.
        fileManagerScreen->stopActiviyIndicatorOnCurrentFile();
        if (changed && !editorReadonly()) {
            // Without the closing save's thumbnail nothing is rendered here: a hidden canvas would
            // take over the state of the editor's, which still lives. The note is stored first, so
            // that the update goes on without a picture and asks for a thumbnail instead.
            if (!thumbnail && notes)
                fileManagerScreen->autosaveCurrentFile(std::nullopt, notes);
            fileManagerScreen->updateCurrentFile(
                true, thumbnail, std::nullopt, 1, std::nullopt, thumbnail ? notes : std::nullopt, std::nullopt);
        } else {
            fileManagerScreen->closeCurrentFileUnchanged();
        }
    }
    if (sd().iPad()) {
        if (fileManagerScreen && fileManagerScreen->presentedViewController() == editorController)
            fileManagerScreen->dismissViewController(true);
    } else if (auto* navigation = navigationController();
               navigation && navigation->topViewController() == editorController) {
        navigation->popViewController(true);
    }
    // The canvas draws no more from here on, however long anything else holds the closed screen:
    // its draw thread would otherwise run until the screen is destroyed, at worst while the process
    // ends. The screen keeps showing the last frame while it goes.
    if (canvas)
        canvas->stopAnimation();
    isInEditMode = false;
    if (library)
        library->writers().release();
    editorView.reset();
    editorController.reset();
    sd().setProjectEditingView(nullptr);
    sd().setProjectEditingViewController(nullptr);
}

bool MainViewController::editorReadonly() const
{
    return editorView && editorView->readonly();
}

void MainViewController::autosaveToFileManager()
{
    if (!shouldSaveToFM)
        return;
    if (!editorReadonly() && fileManagerScreen)
        fileManagerScreen->autosaveCurrentFile(std::nullopt, std::nullopt);
    shouldSaveToFM = false;
}

std::optional<std::string> MainViewController::getNotesFormFM()
{
    return fileManagerScreen ? fileManagerScreen->getCurrentFileNote() : std::nullopt;
}

void MainViewController::forceNotesSave(const std::optional<std::string>& text)
{
    if (editorView && !editorReadonly() && fileManagerScreen)
        fileManagerScreen->autosaveCurrentFile(std::nullopt, text.value_or(""));
}

void MainViewController::applicationWillResignActive()
{
    if (editorView)
        editorView->requestNotesForceUpdate();
}

void MainViewController::startActivityIndicator()
{
    kit::dispatchMainWhileAlive(weak_from_this(), [this] {
        if (!shade) {
            const auto& windows = kit::Application::shared().windows();
            if (windows.empty())
                return;
            shade = std::make_shared<kit::View>(kit::Rect::make(0, 0, sd().screenWidth(), sd().screenHeight()));
            shade->setExclusiveTouch(true);
            shade->setBackgroundColor(kit::Color::rgb(0, 0, 0).withAlpha(0.5));
            windows.front()->insertSubviewAt(shade, 0);
            windows.front()->bringSubviewToFront(*shade);
        }
        if (!activitiIndicator)
            activitiIndicator = std::make_shared<kit::ActivityIndicatorView>(kit::ActivityIndicatorViewStyle::white);
        activitiIndicator->setFrame(kit::Rect::make(0, 0, kIndicatorSize, kIndicatorSize));
        activitiIndicator->setCenter({ shade->bounds().width() / 2, shade->bounds().height() / 2 });
        shade->addSubview(activitiIndicator);
        activitiIndicator->startAnimating();
    });
}

void MainViewController::stopActivityIndicator()
{
    kit::dispatchMainWhileAlive(weak_from_this(), [this] {
        if (activitiIndicator)
            activitiIndicator->stopAnimating();
        if (shade)
            shade->removeFromSuperview();
        shade.reset();
    });
}
