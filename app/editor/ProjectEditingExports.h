#pragma once

#include "app/canvas/MainDrawCanvas.h"
#include "app/foundation/MFMailComposerDataStructure.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/devices/OpenInMenu.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProjectEditingView;
class PrintingLibrary;

// The share menu's roads of the open project: print, save to the photo library, mail as PDF, as
// JPEG pictures or as the project file, send a picture by message, open a PDF, a picture or the
// project file in another application, put a picture on the clipboard. The pictures are the
// canvas's snapshots, asked for one at a time (the next from the previous one's completion, on the
// draw thread); the export selection of the editor says which (1 whole drawing, 2 current view,
// 4 notes page). Every file lies in the private export folder under the title's safe file name.
//
// A road turns the canvas's presentation off while it renders and on again when it hands over or
// ends for any reason, and balances every pause of the draw thread and every start of the busy
// indicator it makes, so an unavailable device, a cancelled composer or a refused file never
// leaves the editor frozen. A PDF, picture or project copy that cannot be written, or a project
// file that cannot be read, is told in an alert and opens nothing; mailed pictures that cannot be
// read back are named in an alert and left out, and no mail opens when none could be read.
//
// Owned by the editing screen; the draw thread's steps hold it weakly.
// Thread: main, except the snapshot completions and the collectors' steps (the draw thread).
class ProjectEditingExports final : public kit::MailComposeDelegate,
                                    public kit::MessageComposeDelegate,
                                    public kit::DocumentInteractionDelegate,
                                    public std::enable_shared_from_this<ProjectEditingExports> {
public:
    using Pictures = std::vector<kit::Image>;
    using Paths = std::vector<std::string>;
    using Infos = std::vector<ScreenshotInfo>;
    using Callback = std::function<void()>;

    static constexpr double kMailPictureQuality = 0.8;
    static constexpr double kMessageQuality = 0.6;
    static constexpr double kOpenInQuality = 1.0;
    static constexpr const char* kPrintFileName = "pdfTemp";
    static constexpr const char* kMessageFileName = "Project.jpg";

    explicit ProjectEditingExports(std::weak_ptr<ProjectEditingView> editor);

    // The snapshots of the export selection in order: the whole drawing (bit 1), then the current
    // view (bit 2). The notes page (bit 4) takes none.
    static Infos snapshotInfos(std::int64_t selection);

    // The collectors: each snapshot of `infos` in turn appended to `output` (as a picture, or as a
    // JPEG file of quality 0.8 whose path is appended; a file that could not be written is not
    // there to read); then `callback`, on the draw thread. No infos: `callback` at once, on the
    // calling thread.
    void attachScreenshotImageDataToArray(
        std::shared_ptr<Pictures> output, std::shared_ptr<Infos> infos, Callback callback);
    void attachFileScreenshotDataToArray(
        std::shared_ptr<Paths> output, std::shared_ptr<Infos> infos, Callback callback);

    void print();
    void performPrintExportWithImages(const Pictures& pictures);
    void printWithData(std::vector<std::uint8_t> data);

    void shareSaveToPhotoLibrary();
    void performSaveImagesToLibrary(const Pictures& pictures);

    void shareMailPdf();
    void performMailPDFExportWithImages(const Pictures& pictures);
    void shareMailImages();
    void performMailExportWithImagePaths(const Paths& paths);
    // Code 7: the project file after a snapshot, which settles the draw thread's work first.
    void shareMailProject();
    void performMailProjectExportWithPath(const std::string& path);
    void presentMailViewControllerWithDelegate(
        const std::string& subject, std::vector<MFMailComposerAttachmentDataStructure> attachments);
    void mailPresentation(const MFMailComposerDataStructure& request);

    // "_DLG_NO_MAIL_", with "Ok" only.
    static void noMailAlert();

    // Code 29, 13, 18, 19 and 30.
    void shareMessage();
    void openInPdf();
    void openInPicture();
    void openInProject();
    void copyPictureToClipboard();

    // While they show.
    const std::shared_ptr<kit::MailComposer>& mailComposer() const { return mail; }
    const std::shared_ptr<kit::MessageComposer>& messageComposer() const { return message; }
    const std::shared_ptr<kit::OpenInMenu>& documentInteractionController() const { return openInMenu; }
    // The last print job, while the print panel shows it.
    std::weak_ptr<PrintingLibrary> printJob() const { return job; }

    void mailComposeControllerDidFinish(
        kit::MailComposer&, kit::MailComposeResult, const std::optional<kit::Error>& error) override;
    void messageComposeViewControllerDidFinish(kit::MessageComposer&, kit::MessageComposeResult) override;
    void documentInteractionControllerWillBeginSendingToApplication(
        kit::OpenInMenu&, const std::string& application) override;
    void documentInteractionControllerDidEndSendingToApplication(kit::OpenInMenu&, const std::string&) override;
    void documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu&) override;

private:
    using PictureStep = std::function<void(const kit::Image& picture)>;

    // The project's title, and the notes text as mail bodies and notes pages show it ("Notes:\n…").
    std::string title() const;
    std::string notesText() const;
    bool selected(std::int64_t bit) const;
    // Presentation off, then one snapshot of the whole drawing for `step` on the draw thread.
    void withSnapshot(PictureStep step);
    // Presentation off, then the snapshots of the export selection, handed to `perform` on the main
    // thread unless this object went meanwhile.
    void collectPictures(void (ProjectEditingExports::*perform)(const Pictures&));
    void setPresenting(bool presenting);
    void showOpenInMenu(const std::string& path);
    std::weak_ptr<ProjectEditingExports> weakSelf() { return weak_from_this(); }
    std::shared_ptr<ProjectEditingView> screen() const { return editor.lock(); }

    std::weak_ptr<ProjectEditingView> editor;
    std::shared_ptr<kit::MailComposer> mail;
    std::shared_ptr<kit::MessageComposer> message;
    std::shared_ptr<kit::OpenInMenu> openInMenu;
    std::weak_ptr<PrintingLibrary> job;
};
