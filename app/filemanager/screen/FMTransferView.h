#pragma once

#include "app/filemanager/screen/FMTransferViewDelegate.h"
#include "app/foundation/ZipProgressView.h"
#include "kit/devices/OpenInMenu.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>

// Moves the whole library in or out as one document archive, over the whole screen: a progress
// overlay while the archive is written or extracted on a background queue, then for an export
// the open-in menu of the finished archive (presented again when the width changes, and the archive
// dropped by the library once another application took it), for an import the archive's documents
// added below "Local" by the library, which writes its catalogue. One transfer per view;
// the delegate removes the view when told the transfer has ended. A missing, unreadable or refused
// archive is told to the user once and ends the transfer; an export that had to leave documents
// out says how many before the menu opens. Thread: main (the background work hops back for every
// view change and for the library's import).
class FMTransferView final : public kit::View, public kit::DocumentInteractionDelegate, public kit::AlertViewDelegate {
public:
    // A transfer view covering the screen.
    static std::shared_ptr<FMTransferView> create(std::weak_ptr<FMTransferViewDelegate> delegate);

    // Exports the whole catalogue to "transfer.pelloraArchive" in the temporary folder and offers it.
    void createArchive();
    // Imports the archive received at `path` (the file is deleted once extracted).
    void extractArchive(const std::string& path);

    const std::shared_ptr<ZipProgressView>& progress() const { return progressView; }
    // The open-in menu of the finished archive while it is up.
    const std::shared_ptr<kit::OpenInMenu>& documentInteractionController() const { return menu; }

    void layoutSubviews() override;
    void documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu&) override;
    void documentInteractionControllerDidEndSendingToApplication(kit::OpenInMenu&, const std::string&) override;
    // The alert telling of documents left out has closed: the archive is offered now.
    void alertViewDidDismissWithButtonIndex(kit::AlertView&, int) override;

    explicit FMTransferView(std::weak_ptr<FMTransferViewDelegate> delegate);

private:
    class ExtractionListener;

    std::shared_ptr<FMTransferView> self();
    void showProgress(const std::string& word, kit::Rect frame);
    void setProgressText(const std::string& word, double percent);
    void fadeOutProgress(double delay);
    void createArchiveComplete(const std::string& path);
    void presentMenu();
    void exportEnded();
    void extractionEnded(bool extracted);
    void tellUser(const std::string& text, std::weak_ptr<kit::AlertViewDelegate> answer = {});

    std::weak_ptr<FMTransferViewDelegate> delegate;
    std::shared_ptr<ZipProgressView> progressView;
    std::int64_t numFiles = 0;
    std::int64_t filesProccessed = 0;
    std::shared_ptr<kit::OpenInMenu> menu;
    kit::Rect lastFrame;
    // The finished archive, offered once the user has read what it lacks.
    std::string pendingArchive;
    // The menu is closed to be presented again at the new top centre, not dismissed by the user.
    bool representingMenu = false;
};
