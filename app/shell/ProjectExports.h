#pragma once

#include "app/foundation/ZipProgressView.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/devices/OpenInMenu.h"
#include "kit/foundation/Error.h"
#include "kit/foundation/Value.h"
#include "kit/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MainViewController;

// The exports of whole projects that the file manager screen asks the root controller for: each
// selected project is rendered off screen, one after another on one hidden canvas, behind the
// progress overlay or the full-screen activity indicator, and leaves as a printed PDF, photos in
// the library, mail or message attachments, pictures on the clipboard or a file offered to other
// applications; or its file is mailed as it is.
//
// Every file made lies in the private export folder under a name made safe from the project's
// title, so a title can never reach outside it; a later export of the same name replaces the
// earlier file. A record whose file is missing or is a folder yields no picture and is left out,
// so every picture keeps its own project's title. The photo-library alert counts the pictures the
// library took; those it refused are logged. A PDF that cannot be written is told in an alert and
// opens neither the print panel nor the mail, nor, like a picture that cannot be written, the
// open-in menu; a mailed project file that cannot be read is named in an alert and left out of the
// mail.
// Thread: main; the rendering and the files run on the background queue, every view change hops
// back, and the main thread never waits for the renders.
class ProjectExports final : public kit::MailComposeDelegate,
                             public kit::MessageComposeDelegate,
                             public kit::DocumentInteractionDelegate,
                             public std::enable_shared_from_this<ProjectExports> {
public:
    // Presents over `root`'s navigation controller's top view controller.
    static std::shared_ptr<ProjectExports> create(std::weak_ptr<MainViewController> root);

    void sharePrint(const kit::Value::Array& items, kit::Rect rect);
    void shareSaveToPhotoLibrary(const kit::Value::Array& items);
    void shareMailPdf(const kit::Value::Array& items);
    void shareMailImages(const kit::Value::Array& items);
    void shareMailProject(const kit::Value::Array& items);
    void copyToClipboard(const kit::Value::Array& items);
    void shareSMSImages(const kit::Value::Array& items);
    void openInPdfFromRect(kit::Rect rect, const std::string& path, const std::string& title);
    void openInImageFromRect(kit::Rect rect, const std::string& path, const std::string& title);

    // While they last: the overlay, the composers and the open-in menu.
    const std::shared_ptr<ZipProgressView>& progressView() const { return progress; }
    const std::shared_ptr<kit::MailComposer>& mailViewController() const { return mail; }
    const std::shared_ptr<kit::MessageComposer>& messageComposer() const { return message; }
    const std::shared_ptr<kit::OpenInMenu>& documentInteractionController() const { return openInMenu; }

    void mailComposeControllerDidFinish(
        kit::MailComposer&, kit::MailComposeResult, const std::optional<kit::Error>& error) override;
    void messageComposeViewControllerDidFinish(kit::MessageComposer&, kit::MessageComposeResult) override;
    void documentInteractionControllerDidDismissOpenInMenu(kit::OpenInMenu&) override;
    void documentInteractionControllerDidEndSendingToApplication(kit::OpenInMenu&, const std::string&) override;
    // The library's answer for one picture; a refusal is logged.
    static void imageSavedToPhotosAlbum(const kit::Expected<std::string>& saved);

    explicit ProjectExports(std::weak_ptr<MainViewController> root);

private:
    // One selected project.
    struct Item {
        std::string path;
        std::string title; // without its extension
    };
    // One picture's work, given its item and the item's index.
    using PictureStep = std::function<void(const kit::Image& picture, const Item& item, std::size_t index)>;

    using Attach = std::function<void(std::vector<std::uint8_t> data, const std::string& name)>;

    static std::vector<Item> itemsOf(const kit::Value::Array& records);
    // "prefix (title)" for one item, "prefix (n word)" for several.
    static std::string subjectOf(const std::string& prefix, const std::vector<Item>& items, const char* word);
    std::shared_ptr<kit::ViewController> topViewController() const;
    // The overlay with the text of `key` in `table` at 0 %, faded in.
    void showProgress(std::string_view key, std::string_view table, const char* image);
    void fadeOutProgress();
    // Background: renders the items in order, handing each picture and its item to `step` on up to
    // `stepWorkers` threads at once (one keeps the items' order) and moving the overlay's "`key` n%"
    // on after each step; then runs `done` on a background thread once every step has finished. The
    // render waits while `stepWorkers` + 1 pictures are in their steps or waiting for them.
    void renderItems(std::vector<Item> items, std::string key, std::string_view table, std::size_t stepWorkers,
        PictureStep step, std::function<void()> done);
    // Behind the overlay of `key`: each picture as JPEG of `quality` named after its item, handed
    // to `attach` on the main thread once all are made; then `composer` is presented.
    void attachPictures(const std::vector<Item>& items, std::string key, double quality,
        std::shared_ptr<kit::Composer> composer, Attach attach);
    void presentComposer(const std::shared_ptr<kit::Composer>& composer);
    // The print panel for the PDF `data`; on a tablet beside `rect`.
    void presentPrintPanel(std::vector<std::uint8_t> data, kit::Rect rect);
    std::shared_ptr<kit::MailComposer> makeMailComposer(const std::string& subject);
    void openIn(kit::Rect rect, const std::string& path, const std::string& title, bool asPdf);
    void lockFileManager(bool locked);
    std::shared_ptr<ProjectExports> self() { return shared_from_this(); }

    std::weak_ptr<MainViewController> root;
    std::shared_ptr<ZipProgressView> progress;
    std::shared_ptr<kit::MailComposer> mail;
    std::shared_ptr<kit::MessageComposer> message;
    std::shared_ptr<kit::OpenInMenu> openInMenu;
};
