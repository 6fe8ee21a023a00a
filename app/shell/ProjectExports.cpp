/*
 * Carries each export from the selected records to its destination. An export starts on the main
 * thread, turns the records into items and gives renderItems a step for each picture and a closing
 * function; the drawing runs on the global queue, the steps on an operation queue, and the closing
 * function posts the result back to the main thread. What the steps gather (a PDF, attachment
 * slots, counts) sits in shared pointers held by both closures, so it outlives the call that began
 * it. The closures hold the exporter weakly and check it before touching its views. Mailing
 * project files and the open-in menu do not go through renderItems.
 */
#include "app/shell/ProjectExports.h"

#include "app/canvas/OffscreenRender.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/ExportAlerts.h"
#include "app/foundation/ExportFiles.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PicturePdf.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/shell/MainViewController.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/devices/PrintController.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/FileContents.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OperationQueue.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Pasteboard.h"

#include <filesystem>
#include <mutex>
#include <semaphore>
#include <thread>

namespace {

constexpr double kFadeDuration = 0.2;
// The overlay stays for 0.55 before its fade of 0.2 begins, so it is gone 0.75 after the export
// ends and its last percentage can still be read.
constexpr double kFadeOutDelay = 0.55;
constexpr const char* kProgressImage = "fm_attachImageProgress.png";
constexpr const char* kLibraryProgressImage = "fm_exportToLibraryProgress.png";
// Printing and the mailed PDF write to this same name, so the later one replaces the earlier file.
// Both read the bytes back before handing them on, and the mail names its attachment separately.
constexpr const char* kPrintFileName = "pdfTemp";
constexpr double kMailPdfQuality = 0.8;
constexpr double kMessageQuality = 0.6;
constexpr double kOpenInQuality = 1.0;
// Steps that add pages or pictures one after another run one at a time, in the items' order.
constexpr std::size_t kInOrder = 1;
// Encoding pictures for attachments: one step per core is plenty beside the render.
const std::size_t kEncodingWorkers = std::max(2u, std::thread::hardware_concurrency());
constexpr std::string_view kProductTable = popup_resources::kProductTable;
constexpr std::string_view kFileManagerTable = popup_resources::kFileManagerTable;

using editor_services::sd;

// Cuts at the last dot only: "Forest.v2.abc" becomes "Forest.v2". A title that begins with its
// only dot stays whole, since cutting would leave nothing, and so does "a.b/c", where the dot
// belongs to the part before the slash.
std::string withoutExtension(const std::string& title)
{
    const auto dot = title.rfind('.');
    if (dot == std::string::npos || dot == 0 || title.find('/', dot) != std::string::npos)
        return title;
    return title.substr(0, dot);
}

using popup_resources::text;

// "prefix (title)" for one item, "prefix (n word)" for several.
std::string subjectFor(const std::string& prefix, const std::string& onlyTitle, std::size_t count, const char* word)
{
    // A count of 0 takes the plural form too, so `onlyTitle` is read for exactly one item and may
    // be anything otherwise.
    if (count == 1)
        return kit::format("%@ (%@)", prefix, onlyTitle);
    return kit::format("%@ (%d %@)", prefix, static_cast<int>(count), text(word, kProductTable));
}

// Mailed pictures are smaller at the two lower export qualities.
double mailQuality()
{
    // A stored value of 0 or 1 gives 0.6, and 2 or more gives 0.8.
    return kit::UserDefaults::standard()->integerForKey("ql_export_quality") <= 1 ? 0.6 : 0.8;
}

bool isProjectFile(const std::string& path)
{
    // The overload with an error code does not throw for a missing or unreadable path; it answers
    // false, as it does for a folder.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::optional<std::string> exportPath(std::string_view title, std::string_view suffix)
{
    // The failure is logged here, so callers need only test for an empty result.
    auto path = ExportFiles::exportPath(title, suffix);
    if (!path) {
        kit::logError("Export: " + path.error().message);
        return std::nullopt;
    }
    return *path;
}

// The bytes of the PDF written, or none when it could not be written or read back.
std::optional<std::vector<std::uint8_t>> pdfBytes(const std::optional<std::string>& written)
{
    return written ? ExportFiles::bytesOf(*written) : std::nullopt;
}

// The photo library's answers to one export, on the main thread.
struct LibraryCount {
    // On the main thread `saved` never exceeds `answered`, and `answered` never exceeds
    // `requested`; a refused picture raises `answered` alone.
    std::size_t requested = 0;
    std::size_t answered = 0;
    std::size_t saved = 0;
    bool renderingDone = false;

    // Equal counts are not enough: after the first of three pictures both can stand at 1 while two
    // are still to be drawn. With no pictures at all, 0 equals 0 and the end of the rendering
    // alone completes the export.
    bool complete() const { return renderingDone && answered == requested; }
};

} // namespace

std::shared_ptr<ProjectExports> ProjectExports::create(std::weak_ptr<MainViewController> root)
{
    // The object must be owned by a shared pointer, because self() relies on shared_from_this,
    // which throws for an object made in another way.
    return std::make_shared<ProjectExports>(std::move(root));
}

ProjectExports::ProjectExports(std::weak_ptr<MainViewController> root)
    : root(std::move(root))
{
}

std::string ProjectExports::subjectOf(const std::string& prefix, const std::vector<Item>& items, const char* word)
{
    // The empty check keeps front() from being called on an empty vector; the empty title is then
    // unused, as a count of 0 takes the plural form.
    return subjectFor(prefix, items.empty() ? "" : items.front().title, items.size(), word);
}

// Gives exactly one item for each record, in the same order, so an item's index is also its
// record's index. A record without a text path keeps an empty path here and is passed over later,
// when renderItems looks for its file.
std::vector<ProjectExports::Item> ProjectExports::itemsOf(const kit::Value::Array& records)
{
    std::vector<Item> items;
    for (const auto& record : records) {
        Item item;
        if (const auto* path = record.find("filePath"); path && path->string())
            item.path = *path->string();
        if (const auto* title = record.find("title"); title && title->string())
            item.title = withoutExtension(*title->string());
        items.push_back(std::move(item));
    }
    return items;
}

// Falls back to the root controller itself when it has no navigation controller, and gives null
// once the root is gone, so callers must test the result.
std::shared_ptr<kit::ViewController> ProjectExports::topViewController() const
{
    const auto owner = root.lock();
    if (!owner)
        return nullptr;
    if (auto* navigation = owner->navigationController())
        return navigation->topViewController();
    return owner;
}

void ProjectExports::showProgress(std::string_view key, std::string_view table, const char* image)
{
    const auto top = topViewController();
    // With nothing to present over, no overlay is made. The later updates and the fade-out both
    // accept a null `progress`, so the export still runs to its end.
    if (!top)
        return;
    const kit::Size size = top->view()->frame().size;
    progress
        = std::make_shared<ZipProgressView>(kit::Rect::make(0, 0, size.width, size.height), sd().imageNamed(image));
    progress->setText(kit::format("%@ %d%@", text(key, table), 0, "%"));
    // Made transparent before it joins the view tree, so it does not flash at full strength before
    // the fade-in.
    progress->setAlpha(0);
    top->view()->addSubview(progress);
    kit::View::animate(kFadeDuration, [shown = progress] { shown->setAlpha(1); });
}

void ProjectExports::fadeOutProgress()
{
    // The member is emptied at once, so updates arriving later leave the fading overlay alone and
    // a second call finds nothing to do. The two closures keep the view alive until it has been
    // removed from its parent.
    auto leaving = std::exchange(progress, nullptr);
    if (!leaving)
        return;
    kit::View::animate(
        kFadeDuration, kFadeOutDelay, kit::kViewAnimationOptionCurveLinear, [leaving] { leaving->setAlpha(0); },
        [leaving](bool) { leaving->removeFromSuperview(); });
}

// Must be called on an object owned by a shared pointer. `key` is copied into the closures, but
// `table` is kept as a view, so its text must outlive the run; the tables passed here are
// constants. `step` has to cope with being called on several threads at once when `stepWorkers` is
// above 1.
void ProjectExports::renderItems(std::vector<Item> items, std::string key, std::string_view table,
    std::size_t stepWorkers, PictureStep step, std::function<void()> done)
{
    std::weak_ptr<ProjectExports> weakSelf = self();
    // Counted on the main thread, so the percentages shown only ever rise however the steps finish.
    auto finished = std::make_shared<int>(0);
    // Every item counts, even one that gives no picture, and the minimum of 1 keeps the divisor
    // from being zero. Three items show 33, 66 and 100; if one of them has no file, the display
    // ends at 66.
    const auto count = static_cast<int>(std::max<std::size_t>(items.size(), 1));
    const auto stepFinished = [weakSelf, key, table, finished, count] {
        kit::dispatchMain([weakSelf, key, table, finished, count] {
            const int percent = ++*finished * 100 / count;
            const auto exports = weakSelf.lock();
            if (!exports || !exports->progress)
                return;
            exports->progress->setProgress(percent);
            exports->progress->setText(kit::format("%@ %d%@", text(key, table), percent, "%"));
        });
    };
    kit::globalQueue().dispatch([items = std::move(items), stepWorkers, step = std::move(step),
                                    stepFinished = std::move(stepFinished), done = std::move(done)] {
        // `paths` holds the existing files only, and `itemOfPath` leads from a rendered index back
        // to the item. If the second of three items is missing, rendered index 1 maps to item 2,
        // so the third picture still gets its own title and slot.
        std::vector<std::string> paths;
        std::vector<std::size_t> itemOfPath;
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (isProjectFile(items[index].path)) {
                paths.push_back(items[index].path);
                itemOfPath.push_back(index);
            }
        }
        // The renders share one hidden canvas in turn, while the pictures already drawn are encoded
        // and stored beside them. A picture a step has done with lends its buffer to a later one.
        // The render runs ahead of the steps by at most one picture more than they work on at
        // once, so slow steps (a PDF's pages, a busy photo library) hold a few pictures of a long
        // run, never all of them; it waits for a step only then.
        OffscreenRender::PictureBuffers spare;
        // One worker gives room for 2 pictures: one in its step and one queued. Eight workers give
        // room for 9.
        std::counting_semaphore<> room(static_cast<std::ptrdiff_t>(stepWorkers + 1));
        kit::OperationQueue steps("exportSteps", stepWorkers);
        OffscreenRender::renderFilesInTurn(
            paths, false,
            [&](std::size_t index, std::optional<kit::Image> picture) {
                // A file that could not be drawn takes up no room and starts no step; the indexes
                // of the others are unaffected.
                if (!picture)
                    return;
                const std::size_t itemIndex = itemOfPath[index];
                // Blocks the rendering thread, not the main thread, until a step releases its
                // place. It must come before the operation is added, or the queue could grow
                // without limit.
                room.acquire();
                // `itemIndex` is copied because it ends with this callback, while the operation
                // may run later. The rest is held by reference and lives until the wait below. The
                // closure is mutable so that the picture can be moved out of it.
                steps.addOperation([&, itemIndex, picture = std::move(*picture)](const kit::Operation&) mutable {
                    step(picture, items[itemIndex], itemIndex);
                    // The step has the picture only while it runs, since its buffer may be drawn
                    // over afterwards. Giving it back before releasing the place means a waiting
                    // render finds the buffer among the spare ones.
                    spare.giveBack(std::move(picture));
                    room.release();
                    stepFinished();
                });
            },
            spare);
        // The operations refer to `spare`, `room`, `step` and `items`, so this function must not
        // return while one is running. The wait also guarantees that `done` sees the result of
        // every step, such as all the pages of a PDF before it is closed.
        steps.waitUntilAllOperationsAreFinished();
        done();
    });
}

void ProjectExports::presentComposer(const std::shared_ptr<kit::Composer>& composer)
{
    if (const auto top = topViewController())
        top->presentViewController(composer, true);
}

std::shared_ptr<kit::MailComposer> ProjectExports::makeMailComposer(const std::string& subject)
{
    auto composer = std::make_shared<kit::MailComposer>();
    composer->setMailComposeDelegate(std::weak_ptr<kit::MailComposeDelegate>(self()));
    composer->setSubject(subject);
    if (kit::UserDefaults::standard()->boolForKey("emailSignature"))
        if (const auto owner = root.lock())
            if (auto footer = owner->getMailFooter())
                composer->setMessageBody(std::move(*footer), true);
    return composer;
}

// Does nothing if the root or its file manager is gone. The lock is a plain switch and is not
// counted, so one unlock ends it however often it was set.
void ProjectExports::lockFileManager(bool locked)
{
    if (const auto owner = root.lock(); owner && owner->fileManagerController())
        owner->fileManagerController()->view()->setUserInteractionEnabled(!locked);
}

void ProjectExports::sharePrint(const kit::Value::Array& items, kit::Rect rect)
{
    sd().shell()->startActivityIndicator();
    lockFileManager(true);
    sd().tEvent("fileManager", "sharePrint", kit::format("%d files", static_cast<int>(items.size())));
    const auto target = exportPath(kPrintFileName, ".pdf");
    // The indicator and the lock are already on at this point, so both are undone before leaving.
    if (!kit::PrintController::isPrintingAvailable() || !target) {
        sd().shell()->stopActivityIndicator();
        lockFileManager(false);
        return;
    }
    kit::PrintController::sharedPrintController().setPrintInfo(
        { sd().applicationTitle(), kit::PrintOutputType::general, kit::PrintDuplex::none });
    // Shared by the step, which adds pages, and the closing function, which closes the file. A
    // single worker keeps addPage from running twice at once and the pages in the items' order.
    auto pdf = std::make_shared<PicturePdf>(*target);
    std::weak_ptr<ProjectExports> weakSelf = self();
    renderItems(
        itemsOf(items), "", kProductTable, kInOrder,
        [pdf](const kit::Image& picture, const Item&, std::size_t) { pdf->addPage(picture); },
        [weakSelf, pdf, rect] {
            const auto written = pdf->close();
            kit::dispatchMain([weakSelf, written, rect] {
                const auto exports = weakSelf.lock();
                if (!exports)
                    return;
                // The panel receives the bytes and not the path, so a later PDF written under the
                // same name cannot change what is being printed.
                if (auto data = pdfBytes(written))
                    exports->presentPrintPanel(std::move(*data), rect);
                else
                    export_alerts::tellPdfNotMade();
                sd().shell()->stopActivityIndicator();
                exports->lockFileManager(false);
            });
        });
}

void ProjectExports::presentPrintPanel(std::vector<std::uint8_t> data, kit::Rect rect)
{
    auto& printer = kit::PrintController::sharedPrintController();
    printer.setPrintingItem(std::move(data));
    printer.setShowsPageRange(true);
    // A print job that ends incomplete without an error, as when the user cancels, is not logged.
    const auto completion = [](kit::PrintController&, bool completed, const std::optional<kit::Error>& error) {
        if (!completed && error)
            kit::logError("Printing could not complete because of error: " + error->message);
    };
    const auto top = topViewController();
    // A tablet shows the panel from a rectangle in a view, so it needs a view controller on top;
    // without one the plain form is used.
    if (kit::Device::idiom() == kit::UserInterfaceIdiom::pad && top)
        printer.presentFromRect(rect, *top->view(), true, completion);
    else
        printer.present(true, completion);
}

void ProjectExports::shareSaveToPhotoLibrary(const kit::Value::Array& items)
{
    sd().tEvent("fileManager", "shareLibrary", kit::format("%d files", static_cast<int>(items.size())));
    showProgress("Exporting to photo library", kFileManagerTable, kLibraryProgressImage);
    auto count = std::make_shared<LibraryCount>(); // main thread
    std::weak_ptr<ProjectExports> weakSelf = self();
    // The alert tells how many pictures the library took, once it has answered for every one.
    const auto finishWhenComplete = [weakSelf, count] {
        const auto exports = weakSelf.lock();
        if (!exports || !count->complete())
            return;
        exports->fadeOutProgress();
        auto alert = std::make_shared<NewAlertView>("",
            kit::format(text("%d photos saved to photo library", kFileManagerTable), static_cast<int>(count->saved)),
            std::weak_ptr<kit::AlertViewDelegate>(), text("OK", kFileManagerTable), std::vector<std::string> {});
        alert->show();
    };
    renderItems(
        itemsOf(items), "Exporting to photo library", kFileManagerTable, kInOrder,
        [count, finishWhenComplete](const kit::Image& picture, const Item&, std::size_t) {
            // Posted before the save, whose answer is posted after it: the main thread counts the
            // request before its answer, and every request before the rendering's end.
            kit::dispatchMain([count] { ++count->requested; });
            kit::PhotoLibrary::shared().saveImage(
                picture, [count, finishWhenComplete](kit::Expected<std::string> saved) {
                    imageSavedToPhotosAlbum(saved);
                    ++count->answered;
                    if (saved)
                        ++count->saved;
                    finishWhenComplete();
                });
        },
        [count, finishWhenComplete] {
            kit::dispatchMain([count, finishWhenComplete] {
                count->renderingDone = true;
                finishWhenComplete();
            });
        });
}

void ProjectExports::imageSavedToPhotosAlbum(const kit::Expected<std::string>& saved)
{
    if (!saved)
        kit::logError("Export to photo library: " + saved.error().message);
}

void ProjectExports::shareMailPdf(const kit::Value::Array& records)
{
    const auto items = itemsOf(records);
    // A single project lends its title to both the subject and the attachment. For several, the
    // prefix names the attachment, and subjectFor ignores this name in favour of the count.
    const std::string name = items.size() == 1 ? items.front().title : ExportFiles::projectSubjectPrefix();
    const auto target = exportPath(kPrintFileName, ".pdf");
    // Checked before the overlay is shown, so there is nothing to take down on this way out.
    if (!target)
        return;
    showProgress("Exporting to PDF", kProductTable, kProgressImage);
    auto pdf = std::make_shared<PicturePdf>(*target);
    std::weak_ptr<ProjectExports> weakSelf = self();
    renderItems(
        items, "Exporting to PDF", kProductTable, kInOrder,
        [pdf](const kit::Image& picture, const Item&, std::size_t) {
            // The pages carry the pictures as the mail's JPEGs would, which keeps the PDF small.
            const auto jpeg = ExportFiles::jpegOf(picture, kMailPdfQuality);
            // A picture that cannot be encoded, or decoded again below, gets no page, and the
            // remaining pages follow on without a gap.
            if (!jpeg)
                return;
            if (auto decoded = kit::Image::decode(*jpeg))
                pdf->addPage(*decoded);
        },
        [weakSelf, pdf, name, count = items.size()] {
            const auto written = pdf->close();
            kit::dispatchMain([weakSelf, written, name, count] {
                const auto exports = weakSelf.lock();
                if (!exports)
                    return;
                if (auto data = pdfBytes(written)) {
                    // The composer is made only once the bytes are in hand, so a failed PDF leaves
                    // any earlier `mail` untouched.
                    exports->mail = exports->makeMailComposer(
                        subjectFor(ExportFiles::projectSubjectPrefix(), name, count, "files"));
                    exports->mail->addAttachmentData(
                        std::move(*data), "application/pdf", ExportFiles::exportFileName(name) + ".pdf");
                    exports->presentComposer(exports->mail);
                } else {
                    export_alerts::tellPdfNotMade();
                }
                exports->fadeOutProgress();
            });
        });
}

void ProjectExports::shareMailImages(const kit::Value::Array& records)
{
    const auto items = itemsOf(records);
    const auto composer = makeMailComposer(subjectOf(ExportFiles::projectSubjectPrefix(), items, "images"));
    // The member keeps the composer for the delegate's reply, while the closures below hold their
    // own pointer. A later export may replace `mail` during the encoding, and the pictures still
    // reach the composer they were made for.
    mail = composer;
    attachPictures(items, "Attaching images to Email...", mailQuality(), composer,
        [composer](std::vector<std::uint8_t> data, const std::string& name) {
            composer->addAttachmentData(std::move(data), "image/jpeg", name);
        });
}

void ProjectExports::attachPictures(const std::vector<Item>& items, std::string key, double quality,
    std::shared_ptr<kit::Composer> composer, Attach attach)
{
    showProgress(key, kProductTable, kProgressImage);
    // The composer is only filled here; it is shown once every picture is attached. Each picture
    // has its item's slot, so the attachments keep the items' order whichever is encoded first.
    using Attachment = std::optional<std::pair<std::vector<std::uint8_t>, std::string>>;
    // Sized once and never resized, so several workers can each write their own slot without a
    // lock. If the second of three items gives no picture, slots 0 and 2 are filled and slot 1 is
    // passed over when attaching.
    auto attachments = std::make_shared<std::vector<Attachment>>(items.size());
    std::weak_ptr<ProjectExports> weakSelf = self();
    renderItems(
        items, std::move(key), kProductTable, kEncodingWorkers,
        [attachments, quality](const kit::Image& picture, const Item& item, std::size_t index) {
            if (auto jpeg = ExportFiles::jpegOf(picture, quality))
                (*attachments)[index].emplace(std::move(*jpeg), ExportFiles::exportFileName(item.title) + ".jpg");
        },
        [weakSelf, composer = std::move(composer), attach = std::move(attach), attachments] {
            // Attaching happens here, on the main thread, after all the steps have ended, so
            // `attach` needs no locking. Presenting and fading need the exporter and are left out
            // if it is gone.
            kit::dispatchMain([weakSelf, composer, attach, attachments] {
                for (auto& attachment : *attachments)
                    if (attachment)
                        attach(std::move(attachment->first), attachment->second);
                if (const auto exports = weakSelf.lock()) {
                    exports->presentComposer(composer);
                    exports->fadeOutProgress();
                }
            });
        });
}

// Reads the files on the calling thread, with no rendering and no overlay, and keeps all their
// contents in memory until they are attached.
void ProjectExports::shareMailProject(const kit::Value::Array& records)
{
    // Only the files read whole are attached, and the subject counts them; the user hears which
    // projects are missing, and no mail opens when none could be read.
    std::vector<Item> read;
    std::vector<std::vector<std::uint8_t>> contents;
    std::vector<std::string> unread;
    for (auto& item : itemsOf(records)) {
        if (auto data = ExportFiles::bytesOf(item.path)) {
            // `contents` and `read` grow together, so one index serves both when attaching. The
            // item is moved only after its file has been read; otherwise its title is still needed
            // for the alert.
            contents.push_back(std::move(*data));
            read.push_back(std::move(item));
        } else {
            unread.push_back(item.title);
        }
    }
    if (!read.empty()) {
        mail = makeMailComposer(subjectOf("Quillon ", read, "files"));
        for (std::size_t index = 0; index < read.size(); ++index)
            mail->addAttachmentData(std::move(contents[index]), "application/custom",
                ExportFiles::exportFileName(read[index].title) + ".Quillon");
        presentComposer(mail);
    }
    // Independent of the mail above: when some files were read and others not, both the composer
    // and the alert appear.
    if (!unread.empty())
        export_alerts::tellProjectsNotRead(unread);
}

void ProjectExports::copyToClipboard(const kit::Value::Array& records)
{
    showProgress("Creating images...", kProductTable, kProgressImage);
    // Filled by a single worker, so it needs no lock and keeps the items' order.
    auto pictures = std::make_shared<std::vector<kit::Image>>();
    std::weak_ptr<ProjectExports> weakSelf = self();
    renderItems(
        itemsOf(records), "Creating images...", kProductTable, kInOrder,
        [pictures](const kit::Image& picture, const Item&, std::size_t) { pictures->push_back(picture); },
        [weakSelf, pictures] {
            kit::dispatchMain([weakSelf, pictures] {
                // Runs before the exporter is checked, because the clipboard does not depend on
                // it: the pictures arrive even if the exporter has gone meanwhile.
                kit::Pasteboard::general().setImages(std::move(*pictures));
                if (const auto exports = weakSelf.lock())
                    exports->fadeOutProgress();
            });
        });
}

void ProjectExports::shareSMSImages(const kit::Value::Array& records)
{
    // Both abilities are needed, since the pictures go as attachments. Leaving here happens before
    // a composer or an overlay exists, so nothing appears.
    if (!kit::MessageComposer::canSendText() || !kit::MessageComposer::canSendAttachments())
        return;
    const auto items = itemsOf(records);
    const auto composer = std::make_shared<kit::MessageComposer>();
    composer->setMessageComposeDelegate(std::weak_ptr<kit::MessageComposeDelegate>(self()));
    composer->setSubject(subjectOf(ExportFiles::projectSubjectPrefix(), items, "images"));
    message = composer;
    attachPictures(items, "Attaching images to Message...", kMessageQuality, composer,
        [composer](std::vector<std::uint8_t> data, const std::string& name) {
            composer->addAttachmentData(std::move(data), kit::kUniformTypeMessage, name);
        });
}

void ProjectExports::openInPdfFromRect(kit::Rect rect, const std::string& path, const std::string& title)
{
    openIn(rect, path, title, true);
}

void ProjectExports::openInImageFromRect(kit::Rect rect, const std::string& path, const std::string& title)
{
    openIn(rect, path, title, false);
}

// Draws one file on the global queue without the overlay. `written` holds a path only while the
// export is succeeding: no picture, no export path or a failed write leaves it empty, and the main
// thread decides by that alone between the menu and the alert.
void ProjectExports::openIn(kit::Rect rect, const std::string& path, const std::string& title, bool asPdf)
{
    sd().shell()->startActivityIndicator();
    std::weak_ptr<ProjectExports> weakSelf = self();
    kit::globalQueue().dispatch([weakSelf, rect, path, title, asPdf] {
        std::optional<std::string> written;
        // The path is checked first, so a missing file or a folder never reaches the renderer and
        // ends as an empty list.
        const auto pictures = isProjectFile(path) ? OffscreenRender::generateScreenShotsForFiles({ path }, true)
                                                  : std::vector<kit::Image> {};
        if (!pictures.empty())
            written = exportPath(title, asPdf ? ".pdf" : ".jpg");
        if (written && asPdf) {
            PicturePdf pdf(*written);
            pdf.addPage(pictures.front());
            // The result of closing replaces the intended path, so a PDF that could not be
            // finished counts as not written.
            written = pdf.close();
        } else if (written) {
            // The file of an earlier open-in of the same title is replaced whole.
            const auto jpeg = ExportFiles::jpegOf(pictures.front(), kOpenInQuality);
            if (!jpeg || !kit::writeFileAtomically(*written, *jpeg))
                written.reset();
        }
        kit::dispatchMain([weakSelf, rect, written, asPdf] {
            // Stopped before the exporter is checked, so the indicator goes away on success, on
            // failure and when the exporter no longer exists.
            sd().shell()->stopActivityIndicator();
            const auto exports = weakSelf.lock();
            if (!exports)
                return;
            if (!written) {
                if (asPdf)
                    export_alerts::tellPdfNotMade();
                else
                    export_alerts::tellPictureNotMade();
                return;
            }
            // The earlier menu goes without a word, so its dismissal cannot release the new one.
            if (auto earlier = std::exchange(exports->openInMenu, nullptr)) {
                earlier->setDelegate({});
                earlier->dismissMenu(false);
            }
            // Kept in the member before it is presented, so the menu outlives this closure; the
            // delegate replies below let it go.
            exports->openInMenu = kit::OpenInMenu::create(*written);
            exports->openInMenu->setDelegate(std::weak_ptr<kit::DocumentInteractionDelegate>(exports));
            if (const auto top = exports->topViewController())
                exports->openInMenu->presentOpenInMenuFromRect(rect, *top->view(), true);
        });
    });
}

// Each reply releases its own composer or menu only: a later export may have replaced it.
void ProjectExports::mailComposeControllerDidFinish(
    kit::MailComposer& composer, kit::MailComposeResult, const std::optional<kit::Error>&)
{
    // Compares addresses, so a late reply from a replaced composer leaves the current one in
    // place, and an empty `mail` matches nothing.
    if (mail.get() == &composer)
        mail.reset();
}

void ProjectExports::messageComposeViewControllerDidFinish(kit::MessageComposer& composer, kit::MessageComposeResult)
{
    if (message.get() == &composer)
        message.reset();
}

void ProjectExports::documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu& menu)
{
    if (openInMenu.get() == &menu)
        openInMenu.reset();
}

void ProjectExports::documentInteractionControllerDidEndSendingToApplication(kit::OpenInMenu& menu, const std::string&)
{
    // One menu may report both sending and dismissal, in either order. Whichever comes first
    // releases it, and the other then finds no match.
    if (openInMenu.get() == &menu)
        openInMenu.reset();
}
