/*
 * Sends the open drawing out as a print, photos, a mail, a message, a file for another app or a
 * clipboard picture. Apart from `openInProject`, each road stops the canvas presenting, asks for
 * snapshots on the draw thread and comes back to the main thread through `kit::dispatchMain`,
 * holding this object weakly. The road's last step turns presenting on again: for mails and
 * messages that is when the composer finishes. Composers and the open-in menu are held in members
 * until their delegate calls release them.
 */
#include "app/editor/ProjectEditingExports.h"

#include "app/editor/NotesView.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/editor/ToolBarButtonItem.h"
#include "app/foundation/ExportAlerts.h"
#include "app/foundation/ExportFiles.h"
#include "app/foundation/MailComposerSubclass.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PicturePdf.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/PrintingLibrary.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Device.h"
#include "kit/ui/Pasteboard.h"

#include <filesystem>

namespace {

using popup_resources::kFileManagerTable;
using popup_resources::kProductTable;
using popup_resources::text;

// Bits of the export selection, free to combine: 5 asks for the whole drawing and the notes page.
constexpr std::int64_t kWholeDrawing = 1;
constexpr std::int64_t kCurrentView = 2;
constexpr std::int64_t kNotesPage = 4;
constexpr int kPhotoLibraryAccessAlert = 1007;
constexpr double kOpenInAnchorSide = 5;

using editor_services::sd;

std::optional<std::string> exportPath(std::string_view title, std::string_view suffix)
{
    auto path = ExportFiles::exportPath(title, suffix);
    if (!path) {
        kit::logError("Export: " + path.error().message);
        return std::nullopt;
    }
    return *path;
}

bool writeJpeg(const std::string& path, const kit::Image& picture, double quality)
{
    const auto jpeg = ExportFiles::jpegOf(picture, quality);
    if (!jpeg)
        return false;
    if (auto written = kit::writeFileAtomically(path, *jpeg); !written) {
        kit::logError("Export: " + written.error().message);
        return false;
    }
    return true;
}

// One snapshot after another on the canvas's draw thread: each picture goes to `store` with its
// record, the next is asked for only from the previous one's completion, then `done`.
void snapshotLoop(MainDrawCanvas* canvas, std::shared_ptr<ProjectEditingExports::Infos> infos,
    std::function<void(const kit::Image&, const ScreenshotInfo&)> store, ProjectEditingExports::Callback done)
{
    // `infos` must not be empty. The entry is copied because the completion erases it from the
    // list later, on the draw thread.
    const ScreenshotInfo info = infos->front();
    // The completion runs on this canvas's own draw thread, so the canvas outlives it.
    (void)canvas->performBlockForSnapshotImageCreation(
        [canvas, infos, store = std::move(store), done = std::move(done), info](const kit::Image& picture) {
            // Stored, then erased, then the next step: with two entries the first completion
            // starts a second snapshot, and the second one finds the list empty and runs `done`,
            // once. The shared list is used up by this.
            store(picture, info);
            infos->erase(infos->begin());
            if (infos->empty())
                done();
            else
                snapshotLoop(canvas, infos, store, done);
        },
        info);
}

// The photo library's answers to one export, on the main thread.
struct LibraryCount {
    // Fixed before the first save, while the other two grow with the answers: `answered` with each
    // one, `saved` with the successes.
    std::size_t requested = 0;
    std::size_t answered = 0;
    std::size_t saved = 0;
};

} // namespace

ProjectEditingExports::ProjectEditingExports(std::weak_ptr<ProjectEditingView> editor)
    : editor(std::move(editor))
{
}

// The order here is the order of the pictures in the export: a selection of 3 gives the whole
// drawing and then the view. The notes bit adds no snapshot, so 4 gives an empty list, and the
// notes are added by the steps that make the PDF, the mail or the photos.
ProjectEditingExports::Infos ProjectEditingExports::snapshotInfos(std::int64_t selection)
{
    Infos infos;
    if (selection & kWholeDrawing)
        infos.push_back({ false });
    if (selection & kCurrentView)
        infos.push_back({ true });
    return infos;
}

std::string ProjectEditingExports::title() const
{
    return sd().shell()->currentNewDocumentName();
}

std::string ProjectEditingExports::notesText() const
{
    const auto owner = screen();
    const auto notes = owner ? owner->getNotesText() : std::nullopt;
    return kit::format("%@:\n%@", text("Notes", kProductTable), notes.value_or(""));
}

// Asks for the selection as it is now, not as it was when the export began, and takes a missing
// screen as nothing selected.
bool ProjectEditingExports::selected(std::int64_t bit) const
{
    const auto owner = screen();
    return owner && (owner->currentExportSelection() & bit) != 0;
}

// Off before a snapshot, on again at the end: each way out of an export that turned it off has to
// lead to a call with true, early returns and failures included, or the canvas stays without
// presenting.
void ProjectEditingExports::setPresenting(bool presenting)
{
    if (const auto owner = screen(); owner && owner->glView())
        owner->glView()->setShouldPresent(presenting);
}

void ProjectEditingExports::noMailAlert()
{
    auto alert = std::make_shared<NewAlertView>("", text("_DLG_NO_MAIL_", kProductTable),
        std::weak_ptr<kit::AlertViewDelegate>(), "Ok", std::vector<std::string> {});
    alert->show();
}

// `callback` runs on the draw thread after the last snapshot, or at once on the caller's thread
// when there is nothing to take. Callers therefore go to the main thread themselves and must not
// count on this call returning first.
void ProjectEditingExports::attachScreenshotImageDataToArray(
    std::shared_ptr<Pictures> output, std::shared_ptr<Infos> infos, Callback callback)
{
    const auto owner = screen();
    if (!infos || infos->empty() || !owner || !owner->glView()) {
        callback();
        return;
    }
    snapshotLoop(
        owner->glView().get(), std::move(infos),
        [output = std::move(output)](const kit::Image& picture, const ScreenshotInfo&) { output->push_back(picture); },
        std::move(callback));
}

void ProjectEditingExports::attachFileScreenshotDataToArray(
    std::shared_ptr<Paths> output, std::shared_ptr<Infos> infos, Callback callback)
{
    const auto owner = screen();
    if (!infos || infos->empty() || !owner || !owner->glView()) {
        callback();
        return;
    }
    // The title is read now, on the calling thread, and travels with the closure, which runs on
    // the draw thread. The two suffixes keep the picture of the view from replacing that of the
    // whole drawing.
    snapshotLoop(
        owner->glView().get(), std::move(infos),
        [output = std::move(output), name = title()](const kit::Image& picture, const ScreenshotInfo& info) {
            const auto path = exportPath(name, info.useZoom ? " detail.jpg" : ".jpg");
            if (!path)
                return;
            // A picture that cannot be written leaves no older file of its name to be read back in
            // its place; the reader then names it as left out.
            if (!writeJpeg(*path, picture, kMailPictureQuality)) {
                std::error_code ignored;
                std::filesystem::remove(*path, ignored);
            }
            output->push_back(*path);
        },
        std::move(callback));
}

// The common start of printing, saving to the photo library and mailing a PDF. The member given as
// `perform` gets the pictures on the main thread and takes over the duty to have presenting turned
// on again.
void ProjectEditingExports::collectPictures(void (ProjectEditingExports::*perform)(const Pictures&))
{
    const auto owner = screen();
    if (!owner)
        return;
    setPresenting(false);
    auto pictures = std::make_shared<Pictures>();
    // The draw thread fills `pictures` and the main thread reads it after the dispatch, so the two
    // do not touch it together and it needs no lock.
    attachScreenshotImageDataToArray(pictures, std::make_shared<Infos>(snapshotInfos(owner->currentExportSelection())),
        [weak = weakSelf(), pictures, perform] {
            kit::dispatchMain([weak, pictures, perform] {
                if (const auto exports = weak.lock())
                    (exports.get()->*perform)(*pictures);
            });
        });
}

// For one picture, asked for without a `ScreenshotInfo`. `step` runs on the draw thread: it may
// write files there, but has to go through `kit::dispatchMain` for interface work, and it must see
// to it that presenting is turned on again.
void ProjectEditingExports::withSnapshot(PictureStep step)
{
    const auto owner = screen();
    if (!owner || !owner->glView())
        return;
    setPresenting(false);
    (void)owner->glView()->performBlockForSnapshotImageCreation(std::move(step), std::nullopt);
}

// Print.

void ProjectEditingExports::print()
{
    collectPictures(&ProjectEditingExports::performPrintExportWithImages);
}

// Builds the PDF in a file and reads it back as bytes. The notes page comes first here, at
// `kDocumentBounds`, while the mailed PDF puts it last.
void ProjectEditingExports::performPrintExportWithImages(const Pictures& pictures)
{
    const auto owner = screen();
    if (!owner)
        return;
    owner->startActivityIndicator();
    std::optional<std::vector<std::uint8_t>> data;
    if (const auto path = exportPath(kPrintFileName, ".pdf")) {
        PicturePdf pdf(*path);
        if (selected(kNotesPage))
            pdf.addNotesPage(PicturePdf::kDocumentBounds, notesText());
        for (const auto& picture : pictures)
            pdf.addPage(picture);
        // A failed path, a failed close and a failed read all leave `data` empty and so share the
        // one alert below.
        if (const auto written = pdf.close())
            data = ExportFiles::bytesOf(*written);
    }
    if (data)
        kit::dispatchMain([weak = weakSelf(), bytes = std::move(*data)]() mutable {
            if (const auto exports = weak.lock())
                exports->printWithData(std::move(bytes));
        });
    else
        export_alerts::tellPdfNotMade();
    setPresenting(true);
    owner->stopActivityIndicator();
}

void ProjectEditingExports::printWithData(std::vector<std::uint8_t> data)
{
    const auto owner = screen();
    if (!owner || !owner->shareButton())
        return;
    owner->startActivityIndicator();
    auto printing = PrintingLibrary::initWithData(std::move(data));
    job = printing;
    printing->printWithPresentationRect(owner->shareButton()->frame(), *owner->mainToolBar());
    owner->stopActivityIndicator();
}

// Photo library.

void ProjectEditingExports::shareSaveToPhotoLibrary()
{
    const auto owner = screen();
    if (!owner)
        return;
    const int version = sd().mainIOSVersion();
    if (version > 5 && kit::PhotoLibrary::shared().authorizationStatus() == kit::PhotoAuthorizationStatus::denied) {
        const auto message
            = kit::format(text("_PHOTO_ALBUM_ACCESS_IOS6_"), kit::Bundle::main().infoString("CFBundleName"));
        // From that version on the alert offers "Settings" beside "Cancel"; before it, a lone
        // "Ok". The editing screen is the delegate and can tell this alert by its tag.
        const bool settings = version >= FMSDCont::kFirstVersionWithSettingsButton;
        auto alert = std::make_shared<NewAlertView>("", message, std::weak_ptr<kit::AlertViewDelegate>(owner),
            text(settings ? "Cancel" : "Ok"),
            settings ? std::vector<std::string> { text("Settings") } : std::vector<std::string> {});
        alert->setTag(kPhotoLibraryAccessAlert);
        alert->show();
        return;
    }
    // Busy from the first snapshot until the library has answered for every picture.
    owner->startActivityIndicator();
    collectPictures(&ProjectEditingExports::performSaveImagesToLibrary);
}

void ProjectEditingExports::performSaveImagesToLibrary(const Pictures& pictures)
{
    Pictures saving = pictures;
    // The notes page as it reads on the screen, paper and text, without the "Notes:" heading of
    // mails and PDFs.
    if (const auto owner = screen(); owner && selected(kNotesPage) && owner->viewNotesView())
        saving.push_back(owner->viewNotesView()->screenshotImage());
    // Shared by the completions, so it lives until the last one has run. With 3 pictures, of which
    // one fails, `answered` reaches 3 and `saved` 2; the third answer calls `finish`, which puts 2
    // and 3 into the alert.
    auto count = std::make_shared<LibraryCount>();
    count->requested = saving.size();
    // "Saved" only once the library took every picture; otherwise the user hears how many it took.
    const auto finish = [weak = weakSelf(), count] {
        const auto exports = weak.lock();
        const auto owner = exports ? exports->screen() : nullptr;
        if (!owner)
            return;
        exports->setPresenting(true);
        owner->stopActivityIndicator();
        if (count->saved == count->requested) {
            if (owner->glView())
                owner->animateImageNotificationinView(*owner->glView());
            return;
        }
        auto alert = std::make_shared<NewAlertView>("",
            kit::format(text("_DLG_PICTURES_SAVED_COUNT_", kProductTable), static_cast<int>(count->saved),
                static_cast<int>(count->requested)),
            std::weak_ptr<kit::AlertViewDelegate>(), "Ok", std::vector<std::string> {});
        alert->show();
    };
    // No pictures means no answers, so the ending has to be run from here or the indicator would
    // never stop.
    if (saving.empty()) {
        finish();
        return;
    }
    for (const auto& picture : saving)
        kit::PhotoLibrary::shared().saveImage(picture, [count, finish](kit::Expected<std::string> saved) {
            if (saved)
                ++count->saved;
            else
                kit::logError("Export to photo library: " + saved.error().message);
            // Failures count as answers too, otherwise one bad picture would leave the export
            // waiting. The counters have no lock and rely on the answers coming on one thread.
            if (++count->answered == count->requested)
                finish();
        });
}

// Mail.

void ProjectEditingExports::shareMailPdf()
{
    collectPictures(&ProjectEditingExports::performMailPDFExportWithImages);
}

void ProjectEditingExports::performMailPDFExportWithImages(const Pictures& pictures)
{
    const auto owner = screen();
    if (!owner)
        return;
    owner->pauseGLAnimation();
    if (!kit::MailComposer::canSendMail()) {
        noMailAlert();
        setPresenting(true);
        owner->continueGLAnimation();
        return;
    }
    std::optional<std::vector<std::uint8_t>> data;
    if (const auto path = exportPath(kPrintFileName, ".pdf")) {
        PicturePdf pdf(*path);
        for (const auto& picture : pictures)
            pdf.addPage(picture);
        // The notes page takes the size of the last picture page. With no pictures, when the notes
        // alone are selected, it falls back to `kDocumentBounds`.
        if (selected(kNotesPage))
            pdf.addNotesPage(pdf.lastPage().value_or(PicturePdf::kDocumentBounds), notesText());
        if (const auto written = pdf.close())
            data = ExportFiles::bytesOf(*written);
    }
    // On success presenting stays off: the mail composer comes next, and its finish turns it on.
    // On failure no composer comes, so it is turned on here.
    if (data)
        presentMailViewControllerWithDelegate(ExportFiles::projectSubject(title()),
            { MFMailComposerAttachmentDataStructure::makeWithData(
                std::move(*data), "application/pdf", ExportFiles::exportFileName(title()) + ".pdf") });
    else {
        setPresenting(true);
        export_alerts::tellPdfNotMade();
    }
    owner->continueGLAnimation();
}

// The pictures go through files here, unlike on the PDF road, and each attachment gets its name
// from its path. A file that cannot be read back is noticed in `performMailExportWithImagePaths`.
void ProjectEditingExports::shareMailImages()
{
    const auto owner = screen();
    if (!owner)
        return;
    setPresenting(false);
    auto paths = std::make_shared<Paths>();
    attachFileScreenshotDataToArray(
        paths, std::make_shared<Infos>(snapshotInfos(owner->currentExportSelection())), [weak = weakSelf(), paths] {
            kit::dispatchMain([weak, paths] {
                if (const auto exports = weak.lock())
                    exports->performMailExportWithImagePaths(*paths);
            });
        });
}

void ProjectEditingExports::performMailExportWithImagePaths(const Paths& paths)
{
    if (!kit::MailComposer::canSendMail()) {
        noMailAlert();
        setPresenting(true);
        return;
    }
    // Only the pictures read back whole are attached; the user hears which are missing, and no
    // mail opens when pictures were asked for and none could be read.
    std::vector<MFMailComposerAttachmentDataStructure> attachments;
    std::vector<std::string> leftOut;
    for (const auto& path : paths) {
        if (auto data = ExportFiles::bytesOf(path))
            attachments.push_back(MFMailComposerAttachmentDataStructure::makeWithData(
                std::move(*data), "image/jpeg", kit::lastPathComponent(path)));
        else
            leftOut.push_back(kit::lastPathComponent(path));
    }
    // Two paths with one unreadable open a mail with one attachment and name the other; two
    // unreadable ones give the alert and no mail. An empty `paths` passes this test, so a
    // selection of the notes alone still opens a mail with them as its text.
    if (attachments.empty() && !paths.empty()) {
        setPresenting(true);
        export_alerts::tellPicturesNotAttached(leftOut);
        return;
    }
    presentMailViewControllerWithDelegate(ExportFiles::projectSubject(title()), std::move(attachments));
    // Posted after the composer's presentation, so the alert shows over the composer, not under it.
    if (!leftOut.empty())
        kit::dispatchMain([leftOut] { export_alerts::tellPicturesNotAttached(leftOut); });
}

void ProjectEditingExports::shareMailProject()
{
    const auto owner = screen();
    if (!owner || !owner->glView())
        return;
    setPresenting(false);
    // The snapshot settles the draw thread's queued work; its picture is not used.
    MainDrawCanvas* canvas = owner->glView().get();
    (void)canvas->performBlockForSnapshotImageCreation(
        [weak = weakSelf(), canvas](const kit::Image&) {
            const std::string path = canvas->currentOpenedProjectPath();
            kit::dispatchMain([weak, path] {
                if (const auto exports = weak.lock())
                    exports->performMailProjectExportWithPath(path);
            });
        },
        std::nullopt);
}

void ProjectEditingExports::performMailProjectExportWithPath(const std::string& path)
{
    if (!kit::MailComposer::canSendMail()) {
        noMailAlert();
        setPresenting(true);
        return;
    }
    auto data = ExportFiles::bytesOf(path);
    if (!data) {
        setPresenting(true);
        export_alerts::tellProjectsNotRead({ title() });
        return;
    }
    presentMailViewControllerWithDelegate(ExportFiles::projectSubject(title()),
        { MFMailComposerAttachmentDataStructure::makeWithData(
            std::move(*data), "application/custom", ExportFiles::exportFileName(title()) + ".Quillon") });
}

void ProjectEditingExports::presentMailViewControllerWithDelegate(
    const std::string& subject, std::vector<MFMailComposerAttachmentDataStructure> attachments)
{
    const auto owner = screen();
    if (!owner)
        return;
    // This pause ends with the method, and `mailPresentation` takes the one that lasts while the
    // composer is up. The indicator has no such pair here: it runs until
    // `mailComposeControllerDidFinish`.
    owner->pauseGLAnimation();
    owner->startActivityIndicator();
    MFMailComposerDataStructure request;
    request.delegate = weakSelf();
    request.subject = subject;
    request.attachemntData = std::move(attachments);
    // Whatever the road: a project mail after a selection with notes carries them too.
    if (selected(kNotesPage))
        request.bodyText = notesText();
    kit::dispatchMain([weak = weakSelf(), request = std::move(request)] {
        if (const auto exports = weak.lock())
            exports->mailPresentation(request);
    });
    owner->continueGLAnimation();
}

void ProjectEditingExports::mailPresentation(const MFMailComposerDataStructure& request)
{
    const auto owner = screen();
    if (!owner)
        return;
    owner->pauseGLAnimation();
    mail = kit::Device::idiom() == kit::UserInterfaceIdiom::pad ? std::make_shared<MailComposerSubclass>()
                                                                : std::make_shared<kit::MailComposer>();
    mail->setMailComposeDelegate(request.delegate);
    mail->setSubject(request.subject);
    if (request.bodyText)
        mail->setMessageBody(*request.bodyText, false);
    for (const auto& attachment : request.attachemntData)
        mail->addAttachmentData(attachment.attachemntData, attachment.mimeType, attachment.fileName);
    owner->setOrientationLocked(true);
    // With no controller to present on, no finish would ever be reported, so it is called by hand
    // to undo the lock, the pause and the indicator, to turn presenting on and to let go of
    // `mail`.
    if (const auto controller = sd().projectEditingViewController())
        controller->presentViewController(mail, true);
    else
        mailComposeControllerDidFinish(*mail, kit::MailComposeResult::cancelled, std::nullopt);
}

// The result is not looked at: sending, cancelling and failing all end the same way.
void ProjectEditingExports::mailComposeControllerDidFinish(
    kit::MailComposer& composer, kit::MailComposeResult, const std::optional<kit::Error>&)
{
    // The composer has left the screen already; what its presentation held is given back.
    auto keepAlive = composer.shared_from_this();
    // `mail` may be the last owner, hence `keepAlive` for the rest of the method. The comparison
    // keeps the finish of an earlier composer from releasing a newer one.
    if (mail.get() == &composer)
        mail.reset();
    const auto owner = screen();
    if (!owner)
        return;
    owner->setOrientationLocked(false);
    owner->stopActivityIndicator();
    setPresenting(true);
    owner->continueGLAnimation();
}

// Message.

void ProjectEditingExports::shareMessage()
{
    // The snapshot arrives on the draw thread and the rest is done on the main thread. Presenting
    // stays off while the composer is up, and `messageComposeViewControllerDidFinish` turns it on.
    withSnapshot([weak = weakSelf()](const kit::Image& picture) {
        kit::dispatchMain([weak, picture] {
            const auto exports = weak.lock();
            if (!exports)
                return;
            // A device without messages or their attachments ends the road with nothing shown.
            const auto jpeg = ExportFiles::jpegOf(picture, kMessageQuality);
            auto composer = std::make_shared<kit::MessageComposer>();
            const auto controller = sd().projectEditingViewController();
            // The order matters: `*jpeg` may be read only after `jpeg` has been checked, and
            // attaching comes last, as the one test that changes the composer.
            if (!kit::MessageComposer::canSendText() || !jpeg || !controller
                || !composer->addAttachmentData(*jpeg, kit::kUniformTypeMessage, kMessageFileName)) {
                exports->setPresenting(true);
                return;
            }
            composer->setMessageComposeDelegate(weak);
            exports->message = composer;
            controller->presentViewController(composer, true);
        });
    });
}

void ProjectEditingExports::messageComposeViewControllerDidFinish(
    kit::MessageComposer& composer, kit::MessageComposeResult)
{
    auto keepAlive = composer.shared_from_this();
    if (message.get() == &composer)
        message.reset();
    setPresenting(true);
}

// Open in.

void ProjectEditingExports::openInPdf()
{
    // One page from one snapshot; the export selection and the notes are not consulted. The PDF is
    // written on the draw thread, and the main thread gets its path or an empty value.
    withSnapshot([weak = weakSelf(), name = title()](const kit::Image& picture) {
        std::optional<std::string> written;
        if (const auto path = exportPath(name, ".pdf")) {
            PicturePdf pdf(*path);
            pdf.addPage(picture);
            written = pdf.close();
        }
        kit::dispatchMain([weak, written] {
            if (const auto exports = weak.lock()) {
                if (written)
                    exports->showOpenInMenu(*written);
                else
                    export_alerts::tellPdfNotMade();
                exports->setPresenting(true);
            }
        });
    });
}

void ProjectEditingExports::openInPicture()
{
    withSnapshot([weak = weakSelf(), name = title()](const kit::Image& picture) {
        // The atomic write replaces an older file of the name whole.
        auto written = exportPath(name, ".jpg");
        if (written && !writeJpeg(*written, picture, kOpenInQuality))
            written.reset();
        kit::dispatchMain([weak, written] {
            if (const auto exports = weak.lock()) {
                if (written)
                    exports->showOpenInMenu(*written);
                else
                    export_alerts::tellPictureNotMade();
                exports->setPresenting(true);
            }
        });
    });
}

// Copies the document file as it is stored: no snapshot is taken and presenting is left alone, so
// the early returns have nothing to undo.
void ProjectEditingExports::openInProject()
{
    const auto target = exportPath(title(), ".Quillon");
    if (!target) {
        export_alerts::tellProjectNotCopied();
        return;
    }
    std::error_code failed;
    // `copy_file` without options fails when the target exists, so an older copy is removed first.
    // The outcome is not looked at: a file that could not be removed makes the copy fail, and the
    // copy sets `failed` anew.
    std::filesystem::remove(*target, failed);
    if (!std::filesystem::copy_file(sd().shell()->currentNewDocumentPath(), *target, failed)) {
        kit::logError("Export: cannot copy the project: " + failed.message());
        export_alerts::tellProjectNotCopied();
        return;
    }
    showOpenInMenu(*target);
}

void ProjectEditingExports::showOpenInMenu(const std::string& path)
{
    const auto owner = screen();
    if (!owner || !owner->shareButton())
        return;
    // The earlier menu goes without a word, so its dismissal cannot release the new one.
    if (auto earlier = std::exchange(openInMenu, nullptr)) {
        earlier->setDelegate({});
        earlier->dismissMenu(false);
    }
    openInMenu = kit::OpenInMenu::create(path);
    openInMenu->setDelegate(weakSelf());
    auto& item = *owner->shareButton();
    // For a button 44 wide the anchor is a square of 5 whose left edge is at 22, on the button's
    // top edge.
    const kit::Rect anchor = kit::Rect::make(item.bounds().width() / 2, 0, kOpenInAnchorSide, kOpenInAnchorSide);
    // A menu that did not open has no dismissal to report, so it is released at once.
    if (!openInMenu->presentOpenInMenuFromRect(anchor, item, true))
        openInMenu.reset();
}

void ProjectEditingExports::documentInteractionControllerWillBeginSendingToApplication(
    kit::OpenInMenu&, const std::string& application)
{
    sd().tEvent("documentEditor", "openIn", application);
}

void ProjectEditingExports::documentInteractionControllerDidEndSendingToApplication(
    kit::OpenInMenu& menu, const std::string&)
{
    // The address test keeps a report from an earlier menu from releasing the present one; when
    // the other ending came first, `openInMenu` is null and nothing happens.
    if (openInMenu.get() == &menu)
        openInMenu.reset();
}

void ProjectEditingExports::documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu& menu)
{
    if (openInMenu.get() == &menu)
        openInMenu.reset();
}

// Clipboard.

void ProjectEditingExports::copyPictureToClipboard()
{
    // The pasteboard lives on the main thread.
    withSnapshot([weak = weakSelf()](const kit::Image& picture) {
        // The picture is captured by value and reaches the pasteboard even if this object has gone
        // by then; turning presenting on is the part that needs it.
        kit::dispatchMain([weak, picture] {
            kit::Pasteboard::general().setImage(picture);
            if (const auto exports = weak.lock())
                exports->setPresenting(true);
        });
    });
}
