// The Share tab's menu: what it offers, where it points, how it follows the device, and the codes
// it reports, each sent down its export road.
#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/ProjectEditingExports.h"
#include "app/editor/ProjectEditingView.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/PrintController.h"
#include "kit/ui/Control.h"

#include <cmath>

namespace {

using editor_services::sd;

// Opens the Share popup and turns the code it reports into a call on ProjectEditingExports.
// shareButtonPressed works out from the camera's zoom and the notes which extra choices to flag,
// and shareMenuCode later sends the chosen code down its road. The exports object is made on first
// use and then kept for the life of the screen's field.
constexpr int kShareMenu = 1;
constexpr double kTurnDuration = 0.2;
// The zoom counts as changed, and the current view is offered, beyond this distance from 1.
constexpr float kZoomTolerance = 0.1f;

// The codes arrive as plain integers, so these values have to agree with the ones the popup
// reports.
enum ShareCode : int {
    library = 3,
    print = 4,
    mailPdf = 5,
    mailImages = 6,
    mailProject = 7,
    openInPdf = 13,
    openInImage = 18,
    openInProject = 19,
    message = 29,
    clipboard = 30,
};

void event(const char* action)
{
    sd().tEvent("documentEditor", action, "");
}

} // namespace

// The exports object is given self(), so this can't be called before a shared pointer owns the
// screen.
ProjectEditingExports& ProjectEditingView::exports()
{
    if (!shareRoads)
        shareRoads = std::make_shared<ProjectEditingExports>(self());
    return *shareRoads;
}

void ProjectEditingView::shareButtonPressed(kit::Control* sender)
{
    if (!sender || !toolBar)
        return;
    kit::Value::Dictionary flags { { "openInPossible", kit::Value(true) }, { "printPossible", kit::Value(true) },
        { "exportToLibraryPossible", kit::Value(true) } };
    // A scale of 1.05 is only 0.05 away from 1 and adds no choice; 0.8 or 1.25 does, as zooming
    // out counts too.
    if (canvas && std::fabs(canvas->camera().currentZoomScale() - 1.0f) > kZoomTolerance)
        flags["exportZoomed"] = kit::Value(true);
    // Notes that exist but are empty count as none.
    if (const auto notes = getNotesText(); notes && !notes->empty())
        flags["exportNotes"] = kit::Value(true);
    const kit::Rect item = sender->frame();
    // The tab is a subview of the bar, so its frame is in the bar's coordinates; the popup points
    // at the middle of the tab's top edge.
    const kit::Point anchor = toolBar->convertPointToView({ item.midX(), item.minY() }, this);
    shareMenu = QLPopup::create(anchor, false, kShareMenu, std::move(flags), self());
    addSubview(shareMenu);
    shareMenu->setContetntOrientation(sd().curentInterfaceOrientation());
}

void ProjectEditingView::shareMenuCode(int button)
{
    auto& roads = exports();
    switch (button) {
    case library:
        event("shareLibrary");
        roads.shareSaveToPhotoLibrary();
        break;
    case print:
        // Without printing the code is dropped silently, with no event and no alert.
        if (kit::PrintController::isPrintingAvailable()) {
            event("sharePrint");
            roads.print();
        }
        break;
    case mailPdf:
    case mailImages:
    case mailProject:
        // One check serves all three mail codes: a device that can't send mail gets the alert, and
        // neither an event nor an export follows.
        if (!kit::MailComposer::canSendMail()) {
            ProjectEditingExports::noMailAlert();
        } else if (button == mailPdf) {
            event("shareEmailPDF");
            roads.shareMailPdf();
        } else if (button == mailImages) {
            event("shareEmailImages");
            roads.shareMailImages();
        } else {
            roads.shareMailProject();
            event("shareEmailProject");
        }
        break;
    case openInPdf:
        roads.openInPdf();
        break;
    case openInImage:
        event("openImageIn");
        roads.openInPicture();
        break;
    case openInProject:
        roads.openInProject();
        break;
    case message:
        event("copyToClipboard");
        roads.shareMessage();
        break;
    case clipboard:
        event("copyToClipboard");
        roads.copyPictureToClipboard();
        break;
    default:
        break;
    }
}

// Turns whichever of the three popups exist. The animation block captures its own shared pointer,
// so the popup stays alive even if the field is reset before the block runs.
void ProjectEditingView::turnOpenPopups(int orientation)
{
    // The tool-result popup's turning is frozen; it ignores this.
    for (const auto& popup : { shareMenu, resultPopup, pictureMenu })
        if (popup)
            kit::View::animate(kTurnDuration, [popup, orientation] { popup->setContetntOrientation(orientation); });
}
