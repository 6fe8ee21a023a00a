#pragma once

#include "kit/foundation/Value.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the file manager screen asks of the product that shows it (the root controller): the
// required operations are pure; each optional one has a body giving the answer of a delegate that
// does not answer it (none, NO or 0), so the screen needs no "answers it?" test.
// Thread: main, except where an operation says otherwise.
class FileManagerViewControllerDelegate {
public:
    virtual ~FileManagerViewControllerDelegate() = default;

    // The page count of the document at the path. Thread: any.
    virtual std::int64_t getNumPagesFromFile(const std::string& path) = 0;
    // A rendered thumbnail of the document, none when it cannot be made now. Thread: any.
    virtual std::optional<kit::Image> getThumbnailImageFromFile(
        const std::string& path, kit::Size size, double scale, int pageNum, bool withOverlay)
        = 0;
    // YES when the editor opened the document.
    virtual bool OpenFile(
        const std::string& path, const std::string& title, const std::string& customData, bool readOnly)
        = 0;
    // After each layout pass of the screen.
    virtual void viewDidLayoutSubviews() = 0;
    // YES while thumbnails may be rendered. Thread: any.
    virtual bool canCreateThumbnail() = 0;

    // Exports of the selected documents: `items` are records {"filePath"} for print and the photo
    // library, {"filePath", "title"} otherwise; `rect` is where the menu that asked lies. The mail
    // operations are asked only while the device can send mail.
    virtual void sharePrint(const kit::Value::Array& /*items*/, kit::Rect /*rect*/) { }
    virtual void shareSaveToPhotoLibrary(const kit::Value::Array& /*items*/) { }
    virtual void shareMailPdf(const kit::Value::Array& /*items*/) { }
    virtual void shareMailImages(const kit::Value::Array& /*items*/) { }
    virtual void shareMailProject(const kit::Value::Array& /*items*/) { }
    virtual void copyToClipboard(const kit::Value::Array& /*items*/) { }
    virtual void shareSMSImages(const kit::Value::Array& /*items*/) { }
    virtual void openInPdfFromRect(kit::Rect /*rect*/, const std::string& /*path*/, const std::string& /*title*/) { }
    virtual void openInImageFromRect(kit::Rect /*rect*/, const std::string& /*path*/, const std::string& /*title*/) { }
    // The text the mails of the exports end with; none adds nothing.
    virtual std::optional<std::string> getMailFooter() { return std::nullopt; }

    // The sample projects copied in on the first start: records {"file", "title", "thumbnail"}.
    virtual kit::Value::Array getPreloadedFilesList() { return {}; }
    // The note stored in the document at the path.
    virtual std::optional<std::string> getNoteFromFile(const std::string& /*path*/) { return std::nullopt; }
    // The what's-new pages: all of them (`all`) or those not yet seen; none when there are none.
    virtual std::optional<kit::Value::Array> whatsNew(bool /*all*/) { return std::nullopt; }
    // The centre of grid item `index` in the file pane.
    virtual std::optional<kit::Point> centerForFileAtIndex(
        std::int64_t /*index*/, kit::Rect /*pannel*/, int /*screenType*/, int /*numRows*/, int /*numCols*/)
    {
        return std::nullopt;
    }
    // Whether file thumbnails get the page-curl look.
    virtual bool curlThumbnail() { return false; }
    // The help page's address for a page of the given size.
    virtual std::optional<std::string> getHelpURL(double /*width*/, double /*height*/) { return std::nullopt; }
    // The roads that make a new document at `path` titled `title` in the editor: from the camera,
    // a video, the photo library, the last photo, a received file. Each answers whether the
    // delegate takes the road; one that does not (the default) leaves the screen with no open
    // document.
    virtual bool createFileTakePhoto(const std::string& /*path*/, const std::string& /*title*/) { return false; }
    virtual bool createFileRecordVideo(const std::string& /*path*/, const std::string& /*title*/) { return false; }
    virtual bool createFileLoadPhotoFromLibrary(const std::string& /*path*/, const std::string& /*title*/)
    {
        return false;
    }
    virtual bool createFileGetLastPhoto(const std::string& /*path*/, const std::string& /*title*/) { return false; }
    virtual bool createFileFromImportedFile(
        const std::string& /*path*/, const std::string& /*title*/, const std::string& /*importedFileUrl*/)
    {
        return false;
    }
    // After the screen applied a new theme.
    virtual void updateTheme() { }
    // Where an unreadable catalogue was kept aside before the screen was made; the screen tells
    // the user as it does of one it finds itself.
    virtual std::optional<std::string> catalogueKeptAsideBeforeStart() { return std::nullopt; }
    // The file names of the projects the data migration could not move before the screen was
    // made (they stay where they were until a later start moves them); the screen tells the user.
    virtual std::vector<std::string> projectsLeftBehindBeforeStart() { return {}; }
};
