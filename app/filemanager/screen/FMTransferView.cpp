/*
 * Runs the export and import of a document archive, with the slow work on a background queue and
 * views touched on the main thread. An export goes from createArchive through the writer to
 * createArchiveComplete and the open-in menu, with a stop at an alert when documents were left
 * out. An import goes from extractArchive, with ExtractionListener reporting each file, to
 * extractionEnded, which hands the result to the library. Background blocks hold the view weakly,
 * so steps arriving after its removal are dropped. Both paths finish by telling the delegate,
 * which may release the view.
 */
#include "app/filemanager/screen/FMTransferView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/library/DocumentArchive.h"
#include "app/library/DocumentLibrary.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"

#include <filesystem>

namespace {

constexpr double kFadeDuration = 0.2;
constexpr double kExportFadeDelay = 0.55;
constexpr double kImportFadeDelay = 0.3;
// Both words are keys for popup_resources::text, looked up each time the progress text is set.
constexpr const char* kExportWord = "Creating archive";
constexpr const char* kImportWord = "Expanding";

using fm_services::sd;

} // namespace

// Hears the extraction on the background queue and hands every step to the view on the main thread.
class FMTransferView::ExtractionListener final : public PackagerDelegate {
public:
    explicit ExtractionListener(std::weak_ptr<FMTransferView> view)
        : view(std::move(view))
    {
    }

    void numFilesInZip(int count) override
    {
        // The block gets its own copy of the weak pointer, so it does not depend on the listener
        // still existing when it runs.
        kit::dispatchMain([view = view, count] {
            if (auto transfer = view.lock(); transfer && transfer->progressView) {
                // Also kept in the view, because the event sent in extractionEnded reports it
                // after the overlay is gone.
                transfer->numFiles = count;
                transfer->progressView->setNumFiles(count);
                transfer->progressView->setCurrentFile(0);
            }
        });
    }

    void unzippedFile(const std::string&) override
    {
        kit::dispatchMain([view = view] {
            auto transfer = view.lock();
            if (!transfer || !transfer->progressView)
                return;
            auto& progress = *transfer->progressView;
            progress.setCurrentFile(progress.currentFile() + 1);
            // At least 1, so an archive announced with 0 files does not divide by zero. File 3 of
            // 8 gives 37.5, shown as 37.
            const int count = std::max(progress.numFiles(), 1);
            transfer->setProgressText(kImportWord, progress.currentFile() * 100.0 / count);
        });
    }

private:
    std::weak_ptr<FMTransferView> view;
};

std::shared_ptr<FMTransferView> FMTransferView::create(std::weak_ptr<FMTransferViewDelegate> delegate)
{
    return std::make_shared<FMTransferView>(std::move(delegate));
}

FMTransferView::FMTransferView(std::weak_ptr<FMTransferViewDelegate> transferDelegate)
    : kit::View(sd().screenRect())
    , delegate(std::move(transferDelegate))
    , lastFrame(sd().screenRect())
{
}

// Needs a shared_ptr owning the view, so it cannot be used in the constructor; create() provides
// one.
std::shared_ptr<FMTransferView> FMTransferView::self()
{
    return std::static_pointer_cast<FMTransferView>(shared_from_this());
}

void FMTransferView::showProgress(const std::string& word, kit::Rect frame)
{
    progressView = std::make_shared<ZipProgressView>(frame, sd().imageNamed("fm_zipProgress.png"));
    setProgressText(word, 0);
    progressView->setAlpha(0);
    addSubview(progressView);
    // The block holds the overlay itself, since the field may be emptied before the animation has
    // run.
    kit::View::animate(kFadeDuration, [shown = progressView] { shown->setAlpha(1); });
}

void FMTransferView::setProgressText(const std::string& word, double percent)
{
    // The cast cuts the fraction off, so 99.6 reads 99 and 100 appears only when the work is
    // complete.
    if (progressView)
        progressView->setText(kit::format("%@ %d%@", popup_resources::text(word), static_cast<int>(percent), "%"));
}

void FMTransferView::fadeOutProgress(double delay)
{
    // Emptying the field first makes late progress steps find no overlay and a second call do
    // nothing; the blocks below keep the view alive until it is removed.
    auto leaving = std::exchange(progressView, nullptr);
    if (!leaving)
        return;
    kit::View::animate(
        kFadeDuration, delay, kit::kViewAnimationOptionCurveLinear, [leaving] { leaving->setAlpha(0); },
        [leaving](bool) { leaving->removeFromSuperview(); });
}

// Without an answer delegate the text is shown and nothing waits for the alert to close.
void FMTransferView::tellUser(const std::string& text, std::weak_ptr<kit::AlertViewDelegate> answer)
{
    auto alert = std::make_shared<NewAlertView>(
        "", text, std::move(answer), popup_resources::text("OK"), std::vector<std::string> {});
    alert->show();
}

void FMTransferView::createArchive()
{
    const auto owner = delegate.lock();
    if (!owner)
        return;
    showProgress(kExportWord, kit::Rect::make(0, 0, frame().size.width, frame().size.height));
    auto& library = owner->documentLibrary();
    // The plan is made on the main thread from the live library and shared as const, so the
    // background writer works from it and not from the catalogue.
    auto plan = std::make_shared<const DocumentArchive::ExportPlan>(
        DocumentArchive::planExport(library.catalogue(), library.store().folders()));
    numFiles = static_cast<std::int64_t>(plan->documents.size());
    filesProccessed = 0;
    std::weak_ptr<FMTransferView> weakSelf = self();
    kit::globalQueue().dispatch([weakSelf, plan, path = DocumentArchive::archivePath()] {
        auto written = DocumentArchive::writeArchive(*plan, path, [weakSelf](int done, int count) {
            kit::dispatchMain([weakSelf, done, count] {
                auto view = weakSelf.lock();
                if (!view || !view->progressView)
                    return;
                view->filesProccessed = done;
                // 5 of 20 documents give 25 percent; a count of 0 is taken as 1 to avoid dividing
                // by zero.
                const double percent = done * 100.0 / std::max(count, 1);
                view->progressView->setProgress(percent);
                view->setProgressText(kExportWord, percent);
            });
        });
        kit::dispatchMain([weakSelf, written = std::move(written), path] {
            auto view = weakSelf.lock();
            if (!view)
                return;
            view->fadeOutProgress(kExportFadeDelay);
            if (!written) {
                kit::logError("Archive: " + written.error().message);
                view->tellUser(popup_resources::text("_DLG_ARCHIVE_NOT_CREATED_"));
                // The transfer ends at once, without waiting for the user to close the alert.
                view->exportEnded();
                return;
            }
            if (written->missing > 0) {
                // Set before the alert is shown, because the alert's dismissal reads it to go on
                // with the export. Until then the transfer stays open.
                view->pendingArchive = path;
                view->tellUser(kit::format(popup_resources::text("_DLG_ARCHIVE_INCOMPLETE_"), written->missing),
                    std::weak_ptr<kit::AlertViewDelegate>(view));
                return;
            }
            view->createArchiveComplete(path);
        });
    });
}

void FMTransferView::createArchiveComplete(const std::string& path)
{
    menu = kit::OpenInMenu::create(path);
    menu->setDelegate(std::weak_ptr<kit::DocumentInteractionDelegate>(self()));
    presentMenu();
}

void FMTransferView::presentMenu()
{
    // The menu points at a 5 by 5 spot near the top centre: on a screen 768 wide, x is 384.
    if (menu && menu->presentOpenInMenuFromRect(kit::Rect::make(sd().screenWidth() / 2, 32, 5, 5), *this, true))
        return;
    // No application takes the archive or the view left the window: nothing could end the transfer.
    kit::logWarning("Archive: the open-in menu cannot be shown");
    menu.reset();
    exportEnded();
}

void FMTransferView::exportEnded()
{
    auto keepAlive = shared_from_this(); // the delegate removes and releases this view
    if (auto owner = delegate.lock())
        owner->createArchiveComplete();
}

void FMTransferView::documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu&)
{
    // Taking the flag resets it, so the next dismissal counts as the user's own and ends the
    // export.
    if (std::exchange(representingMenu, false)) {
        presentMenu();
        return;
    }
    menu.reset();
    exportEnded();
}

void FMTransferView::documentInteractionControllerDidEndSendingToApplication(kit::OpenInMenu& sent, const std::string&)
{
    // Must come before the reset: the path is read from the menu, which this view may be the last
    // to hold.
    DocumentLibrary::dropCopy(sent.path());
    menu.reset();
    exportEnded();
}

void FMTransferView::alertViewDidDismissWithButtonIndex(kit::AlertView&, int)
{
    // Emptied as it is passed on, so a repeated call cannot offer the archive twice.
    if (!pendingArchive.empty())
        createArchiveComplete(std::exchange(pendingArchive, {}));
}

void FMTransferView::layoutSubviews()
{
    // Read before lastFrame is overwritten, as the old width is needed to notice a turn.
    const double previousWidth = lastFrame.size.width;
    lastFrame = frame();
    if (progressView)
        progressView->setFrame(kit::Rect::make(0, 0, lastFrame.size.width, lastFrame.size.height));
    // A turn from 768 to 1024 closes the menu, a change of height alone does not. The flag keeps
    // further layouts from dismissing it again while it is closing.
    if (menu && menu->isPresented() && previousWidth != lastFrame.size.width && !representingMenu) {
        representingMenu = true; // presented again once it has closed
        menu->dismissMenu(true);
    }
}

void FMTransferView::extractArchive(const std::string& path)
{
    std::error_code error;
    // With the error code a failed check does not throw and counts as a missing file. The transfer
    // then ends inside this call, so the delegate may already have removed the view when it
    // returns.
    if (!std::filesystem::exists(path, error)) {
        kit::logWarning("Archive: nothing received at " + path);
        extractionEnded(false);
        return;
    }
    showProgress(kImportWord, sd().screenRect());
    auto listener = std::make_shared<ExtractionListener>(self());
    std::weak_ptr<FMTransferView> weakSelf = self();
    // The block shares ownership of the listener, which keeps it alive for the whole extraction.
    kit::globalQueue().dispatch([weakSelf, listener, path] {
        const auto extracted = DocumentArchive::extract(path, DocumentArchive::extractionFolder(), listener);
        if (!extracted)
            kit::logWarning("Archive: " + extracted.error().message);
        kit::dispatchMain([weakSelf, ok = extracted.has_value()] {
            if (auto view = weakSelf.lock())
                view->extractionEnded(ok);
        });
    });
}

void FMTransferView::extractionEnded(bool extracted)
{
    auto keepAlive = shared_from_this(); // the delegate removes and releases this view
    fadeOutProgress(kImportFadeDelay);
    // Sent for failed imports too; the number is 0 if the extraction never announced its count.
    sd().tEvent("fileManager", "didTransferDocuments", kit::format("%d", static_cast<int>(numFiles)));
    const auto owner = delegate.lock();
    if (!owner)
        return;
    // Stays false when either the extraction or the library's import fails, so both lead to the
    // same single alert.
    bool imported = false;
    if (extracted) {
        // A catalogue the library cannot write is told by the screen, which hears it on the feed.
        const auto added = owner->documentLibrary().importArchive(DocumentArchive::extractionFolder());
        if (!added)
            kit::logWarning("Archive: " + added.error().message);
        imported = added.has_value();
    }
    if (!imported)
        tellUser(popup_resources::text("_DLG_ARCHIVE_UNREADABLE_"));
    // Comes last, once the import is done and any alert is up, because the delegate removes the
    // view here.
    owner->extractArchiveComplete();
}
