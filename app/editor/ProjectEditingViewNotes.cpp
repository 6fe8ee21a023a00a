// The editing screen's notes page: its handle above the tool bar, dragging the page up and down,
// opening and closing it, and handing its text on.
#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/NotesView.h"
#include "app/editor/ProjectEditingView.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Dispatch.h"

namespace {

using editor_services::sd;

constexpr double kPadHandleWidth = 100;
constexpr double kPadHandleHeight = 40;
// A phone's handle is the tablet's scaled by this factor, taken in single precision.
constexpr float kPhoneHandleScale = 0.8f;
constexpr double kDragAnimationDuration = 0.45;
constexpr float kCloseAnimationDuration = 0.4f;
// Where a released handle opens the page, as a factor of the screen centre's height: with the
// tool bar shown above 70 percent of the screen's height, with the page open (bar hidden) above 30.
constexpr float kOpenFactorBarShown = 1.4f;
constexpr float kOpenFactorBarHidden = 0.6f;

kit::Point offsetBy(kit::Point point, kit::Point offset)
{
    return { point.x + offset.x, point.y + offset.y };
}

} // namespace

void ProjectEditingView::createNotesPage()
{
    if (!notesPage)
        notesPage = NotesView::create();
    const bool pad = sd().iPad();
    const double scale = pad ? 1.0 : static_cast<double>(kPhoneHandleScale);
    notesHandle
        = std::make_shared<DraggableView>(kit::Rect::make(0, 0, kPadHandleWidth * scale, kPadHandleHeight * scale));
    const auto delegate = std::static_pointer_cast<DraggableViewTouchEvents>(self());
    notesHandle->setTouchDelegate(delegate);
    notesPage->setTouchDelegate(delegate);
    notesPage->rotateToInterfaceOrientation(sd().curentInterfaceOrientation());
    notesHandle->setBackgroundColor(kit::Color::clear());
    notesHandle->setImage(sd().imageNamed("notesViewDraggableButton.png"));

    const double width = sd().screenWidth();
    const double height = sd().screenHeight();
    const double handleHeight = notesHandle->bounds().height();
    const double pageHeight = notesPage->bounds().height();
    const double inset = sd().homeButtonBarHeight();
    // The page hangs right under the handle; open, the handle waits just above the screen.
    notesOffset = { 0, handleHeight / 2 + pageHeight / 2 };
    notesClosedCenter = { width / 2, height - handleHeight / 2 - barHeight - inset };
    notesOpenedCenter = { width / 2, -handleHeight / 2 };

    notesHandle->setCenter(notesClosedCenter);
    if (canvas)
        insertSubviewAbove(notesHandle, *canvas);
    else
        insertSubviewAt(notesHandle, 0);
    if (toolBar)
        insertSubviewBelow(notesPage, *toolBar);
    else
        addSubview(notesPage);
}

void ProjectEditingView::releaseNotesPage()
{
    if (notesHandle) {
        notesHandle->setTouchDelegate({});
        notesHandle->removeFromSuperview();
    }
    if (notesPage) {
        notesPage->setTouchDelegate({});
        notesPage->removeFromSuperview();
    }
    notesHandle.reset();
    notesPage.reset();
}

void ProjectEditingView::setNotesText(const std::optional<std::string>& text)
{
    kit::dispatchMainWhileAlive(weak_from_this(), [this, text] {
        if (notesPage)
            notesPage->setContentText(text);
    });
}

std::optional<std::string> ProjectEditingView::getNotesText()
{
    // The page is made before the canvas runs and goes after it stopped, so readers off the main
    // thread (the project's saves) always meet it or nothing.
    return notesPage ? notesPage->getContentText() : std::nullopt;
}

void ProjectEditingView::requestNotesForceUpdate()
{
    if (inNotesView)
        sd().shell()->forceNotesSave(getNotesText());
}

void ProjectEditingView::touchesInDraggableViewBeganCall(DraggableView&, const kit::TouchSet&)
{
    closeAllTabs(nullptr);
}

void ProjectEditingView::touchesInDraggableViewMovedCall(DraggableView&, const kit::TouchSet& touches)
{
    if ((canvas && canvas->editMode()) || touches.empty() || !notesPage)
        return;
    notesPage->setHidden(false);
    const double y = touches.front()->locationInView(this).y;
    notesHandle->setCenter({ notesHandle->center().x, y });
    notesPage->setCenter(offsetBy(notesHandle->center(), notesOffset));
}

void ProjectEditingView::touchesInDraggableViewEndedCall(DraggableView&, const kit::TouchSet& touches)
{
    dropNotesPage(touches);
}

void ProjectEditingView::touchesInDraggableViewCanceledCall(DraggableView&, const kit::TouchSet& touches)
{
    dropNotesPage(touches);
}

void ProjectEditingView::dropNotesPage(const kit::TouchSet&)
{
    if ((canvas && canvas->editMode()) || !notesPage)
        return;
    const float factor = isToolBarHidden ? kOpenFactorBarHidden : kOpenFactorBarShown;
    const double threshold = static_cast<double>(factor) * sd().screenCenter().y;
    if (notesHandle->center().y < threshold)
        openNotesPage();
    else
        closeNotesPage();
}

void ProjectEditingView::moveNotesPage(
    double duration, kit::Point handleCenter, std::function<void(bool finished)> completion)
{
    kit::View::animate(
        duration,
        [this, handleCenter] {
            notesHandle->setCenter(handleCenter);
            notesPage->setCenter(offsetBy(handleCenter, notesOffset));
        },
        std::move(completion));
}

void ProjectEditingView::openNotesPage()
{
    setToolBarShown(false, true);
    std::weak_ptr<ProjectEditingView> weakSelf = self();
    moveNotesPage(kDragAnimationDuration, notesOpenedCenter, [weakSelf](bool) {
        const auto screen = weakSelf.lock();
        if (!screen || !screen->notesPage)
            return;
        screen->inNotesView = true;
        screen->notesPage->setHidden(false);
        screen->notesPage->forceShowKeyboard();
    });
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "notesOpened", "");
    sd().tPage("notes");
}

void ProjectEditingView::closeNotesPage()
{
    setToolBarShown(true, true);
    inNotesView = false;
    saveNotes();
    std::weak_ptr<ProjectEditingView> weakSelf = self();
    moveNotesPage(kDragAnimationDuration, notesClosedCenter, [weakSelf](bool finished) {
        // A drag that took the page over meanwhile keeps it in sight.
        if (const auto screen = weakSelf.lock(); screen && screen->notesPage && finished)
            screen->notesPage->setHidden(true);
    });
}

void ProjectEditingView::returnFromNotesView(kit::Control*)
{
    sd().tPage(FMSDCont::kDocumentEditorEvents);
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "notesClosed", "");
    setToolBarShown(true, true);
    std::weak_ptr<ProjectEditingView> weakSelf = self();
    moveNotesPage(static_cast<double>(kCloseAnimationDuration), notesClosedCenter, [weakSelf](bool) {
        const auto screen = weakSelf.lock();
        if (!screen || !screen->notesPage)
            return;
        screen->inNotesView = false;
        screen->saveNotes();
        screen->notesPage->setHidden(true);
        screen->repositionGUIToOrientation();
    });
}

void ProjectEditingView::saveNotes()
{
    sd().shell()->forceNotesSave(getNotesText());
    if (canvas)
        canvas->performAutosaveShouldBeInBackground(true);
}
