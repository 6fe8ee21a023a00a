// The popups' choices: sharing the selection through the root controller, the clipboard of items,
// and the share and clipboard popups of the tool bar.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerRename.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "kit/devices/MailComposer.h"
#include "kit/devices/MessageComposer.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Text.h"
#include "kit/ui/Application.h"

namespace {

// Numbers a popup reports for the choice made in it. The three tutorial codes must stay
// consecutive: the switch subtracts the first, so 31, 32 and 33 open tutorials 0, 1 and 2.
enum Code : int {
    kOutside = -1,
    kPhotoLibrary = 3,
    kPrint = 4,
    kMailPdf = 5,
    kMailImages = 6,
    kMailProject = 7,
    kTakePhoto = 9,
    kImportFromLibrary = 11,
    kNewFolder = 20,
    kOpenInPdf = 13,
    kOpenInImage = 18,
    kOpenProjectIn = 19,
    kCopy = 23,
    kCut = 24,
    kPaste = 25,
    kDuplicate = 26,
    kMessage = 29,
    kPicturesToClipboard = 30,
    kMacTutorial = 31,
    kWindowsTutorial = 32,
    kExplainer = 33,
};

constexpr int kPhotoAccessTag = 1008;
// The system's page for the application's own settings.
constexpr const char* kApplicationSettingsURL = "app-settings:";
const kit::Rect kPrintAnchor = kit::Rect::make(5, 25, 10, 10);
const kit::Rect kOpenInAnchor = kit::Rect::make(35, 32, 5, 5);

using fm_services::sd;

using popup_resources::text;

// The no-mail form of the custom alert: "Info", the message, one "OK".
void tellCannotSend(std::string_view messageKey)
{
    // The empty delegate is enough here, because nothing follows from the answer.
    auto alert = std::make_shared<NewAlertView>(text("Info"), text(messageKey), std::weak_ptr<kit::AlertViewDelegate>(),
        text("OK"), std::vector<std::string> {});
    alert->show();
}

// The photo-access alert's "Settings" opens the application's settings page.
class PhotoAccessAnswer final : public kit::AlertViewDelegate {
public:
    void alertViewDidDismissWithButtonIndex(kit::AlertView& alert, int buttonIndex) override
    {
        if (alert.tag() != kPhotoAccessTag)
            return;
        if (buttonIndex != alert.cancelButtonIndex())
            kit::Application::shared().openURL(kApplicationSettingsURL);
    }
};

} // namespace

// The answer object is held by the screen because an alert takes its delegate as a weak pointer; a
// local one would be gone before the user taps. It has no state of its own, so one serves later
// alerts too.
void FileManagerViewController::askForPhotoAccess()
{
    if (!photoAccessAnswer)
        photoAccessAnswer = std::make_shared<PhotoAccessAnswer>();
    const auto message = kit::format(text("_PHOTO_ALBUM_ACCESS_IOS6_"), kit::Bundle::main().infoString("CFBundleName"));
    auto alert = std::make_shared<NewAlertView>(
        "", message, photoAccessAnswer, text("Cancel"), std::vector<std::string> { text("Settings") });
    alert->setTag(kPhotoAccessTag);
    alert->show();
}

// Tells the popup which choices fit the selection. One document gives all three entries; two
// documents, or a folder, give printing and saving without open-in; an empty selection gives
// open-in alone.
void FileManagerViewController::onToolbarShare(kit::Button&)
{
    int documents = 0;
    int others = 0;
    for (const auto& item : filesPane->items()) {
        if (!item->selected())
            continue;
        ++(dynamic_cast<FMFileView*>(item.get()) ? documents : others);
    }
    kit::Value::Dictionary data;
    if (documents <= 1 && others == 0)
        data["openInPossible"] = kit::Value(true);
    if (documents + others > 0) {
        data["printPossible"] = kit::Value(true);
        data["exportToLibraryPossible"] = kit::Value(true);
    }
    openPopup(1, kit::Point { 10, static_cast<double>(sd().statusBarHeight()) + 35 }, std::move(data));
}

void FileManagerViewController::onToolbarClipboard(kit::Button&)
{
    kit::Value::Dictionary data;
    if (const auto selection = getSelectionDescription(); !selection.empty())
        data["selectedObjects"] = kit::Value(selection);
    if (!clipboard().empty())
        data["clipboardObjects"] = kit::Value(clipboard());
    const double y = tabletIdiom ? 35 : static_cast<double>(sd().statusBarHeight()) + 35;
    openPopup(2, kit::Point { 85, y }, std::move(data));
}

// The popup holds the screen weakly and reports the choice through fmPopupDidDismissWithButton.
// Type 1 is the share popup, 2 the clipboard popup.
void FileManagerViewController::openPopup(int type, kit::Point point, kit::Value::Dictionary customData)
{
    addSubview(FMPopup::create(point, true, type, std::move(customData), std::weak_ptr<FMPopupDelegate>(self())));
}

// Records {"filePath"} of the selected items of the file pane, documents only when asked, each with
// its title when asked.
kit::Value::Array FileManagerViewController::shareRecords(bool documentsOnly, bool titled)
{
    kit::Value::Array records;
    for (const auto& item : filesPane->items()) {
        if (!item->selected())
            continue;
        // An item without a path still gets a record, with an empty string, so the records match
        // the chosen items one for one and in pane order.
        std::optional<std::string> path;
        if (auto* file = dynamic_cast<FMFileView*>(item.get()))
            path = fullPathInOpenFolder(*file);
        else if (documentsOnly)
            continue;
        else if (auto* folder = dynamic_cast<FMFolderView*>(item.get()))
            path = library->store().paths().getFullFolderPath(folder->record());
        kit::Value::Dictionary record;
        record["filePath"] = kit::Value(path.value_or(""));
        if (titled)
            record["title"] = kit::Value(item->title());
        records.emplace_back(std::move(record));
    }
    return records;
}

// Runs the chosen action once a popup is gone. The root controller is locked once at the top; when
// it no longer exists, the sharing cases skip their call to it.
void FileManagerViewController::fmPopupDidDismissWithButton(FMPopup&, int button)
{
    const auto root = delegate.lock();
    switch (button) {
    case kOutside:
        // Tapping beside the popup in an empty folder brings the add arrow back, subject to the
        // checks in showTapToAddButton.
        if (filesPane->items().empty())
            showTapToAddButton();
        return;
    case kPhotoLibrary:
        pendingAction = 0;
        // Denied access is the one status stopped here, before edit mode ends, so the selection is
        // left as it is. Others go on to the save.
        if (kit::PhotoLibrary::shared().authorizationStatus() == kit::PhotoAuthorizationStatus::denied) {
            askForPhotoAccess();
            return;
        }
        // The records are built from the selection, so this comes before edit mode is left.
        if (root)
            root->shareSaveToPhotoLibrary(shareRecords(false, false));
        leaveEditMode();
        return;
    case kPrint:
        pendingAction = 0;
        if (root)
            root->sharePrint(shareRecords(false, false), kPrintAnchor);
        return;
    case kMailPdf:
    case kMailImages:
    case kMailProject:
        shareByMail(button);
        return;
    case kTakePhoto:
    case kImportFromLibrary:
        addMenuChoice(button);
        return;
    case kNewFolder:
        renameHandling().createNewFolder();
        return;
    case kOpenInPdf:
    case kOpenInImage:
        openFirstSelectedIn(button == kOpenInPdf);
        return;
    case kOpenProjectIn:
        openProjectIn();
        return;
    case kCopy:
    case kCut:
        copyToClipboard(button == kCopy ? kClipboardCopy : kClipboardCut);
        return;
    case kPaste:
        pasteClipboard();
        return;
    case kDuplicate:
        onToolbarDuplicate();
        return;
    case kMessage:
        pendingAction = 0;
        // Checked first, so a device that can't send keeps the user in edit mode after the alert.
        if (!kit::MessageComposer::canSendAttachments()) {
            tellCannotSend("Unable to send message from your device");
            return;
        }
        if (root) {
            root->shareSMSImages(shareRecords(true, true));
            leaveEditMode();
        }
        return;
    case kPicturesToClipboard:
        if (root) {
            root->copyToClipboard(shareRecords(true, true));
            leaveEditMode();
        }
        return;
    case kMacTutorial:
    case kWindowsTutorial:
    case kExplainer:
        showConnectionTutorial(button - kMacTutorial);
        return;
    default:
        return;
    }
}

// Expects one of the three mail codes: whatever is neither the PDF nor the image code goes out as
// a project. Without mail set up it stops before touching the selection or the edit mode.
void FileManagerViewController::shareByMail(int code)
{
    if (!kit::MailComposer::canSendMail()) {
        tellCannotSend("_DLG_NO_MAIL_");
        return;
    }
    if (code == kMailImages)
        pendingAction = 0;
    if (const auto root = delegate.lock()) {
        const auto records = shareRecords(true, true);
        if (code == kMailPdf)
            root->shareMailPdf(records);
        else if (code == kMailImages)
            root->shareMailImages(records);
        else
            root->shareMailProject(records);
    }
    leaveEditMode();
}

// Handles the first selected item in pane order and returns; later ones are ignored. An item that
// is no document, or has no path, is passed on with an empty path.
void FileManagerViewController::openFirstSelectedIn(bool pdf)
{
    pendingAction = 0;
    const auto root = delegate.lock();
    if (!root)
        return;
    for (const auto& item : filesPane->items()) {
        if (!item->selected())
            continue;
        auto* file = dynamic_cast<FMFileView*>(item.get());
        const auto path = file ? fullPathInOpenFolder(*file).value_or("") : std::string();
        if (pdf)
            root->openInPdfFromRect(kOpenInAnchor, path, item->title());
        else
            root->openInImageFromRect(kOpenInAnchor, path, item->title());
        return;
    }
}

// The same key means two things: "folderXmlKey" is the containing folder in a file's record, but
// the folder itself in a folder's record. File 12 in folder 5 gives fileXmlKey 12 and folderXmlKey
// 5; folder 8 in folder 5 gives folderXmlKey 8 and parentFolderXmlKey 5.
kit::Value FileManagerViewController::clipboardRecord(ZEBItemView& item, int folderKey)
{
    kit::Value::Dictionary record;
    if (dynamic_cast<FMFileView*>(&item)) {
        record["file"] = kit::Value("File");
        record["fileXmlKey"] = kit::Value(item.xmlKey());
        record["folderXmlKey"] = kit::Value(std::int64_t { folderKey });
    } else {
        record["folder"] = kit::Value("Folder");
        record["folderXmlKey"] = kit::Value(item.xmlKey());
        record["parentFolderXmlKey"] = kit::Value(std::int64_t { folderKey });
    }
    return record;
}

// Replaces the clipboard with the selection of pane and bar. When openFolderSelected() holds, the
// pane's items are left out and just the bar's are recorded. With nothing selected the clipboard
// ends up empty.
void FileManagerViewController::copyToClipboard(int state)
{
    auto& records = clipboard();
    records.clear();
    const int folderKey = openFolderKey();
    if (!openFolderSelected())
        for (const auto& item : filesPane->items())
            if (item->selected())
                records.push_back(clipboardRecord(*item, folderKey));
    // The bar holds folders only.
    for (const auto& item : foldersBar->items())
        if (item->selected())
            records.push_back(clipboardRecord(*item, folderKey));
    setClipboardState(state);
    sd().tEvent("fileManager", state == kClipboardCopy ? "clipboardCopy" : "clipboardCut", itemCountLabel());
}

void FileManagerViewController::pasteClipboard()
{
    // The state must change after the paste, or a cut would go in as a copy.
    pasteFromClipboardToFolder(openFolderKey());
    // A second paste of what was cut copies it again.
    setClipboardState(kClipboardCopy);
    sd().tEvent("fileManager", "clipboardPaste", itemCountLabel());
}

// Counts the records on the clipboard, not the selection, so copyToClipboard calls it after
// filling them.
std::string FileManagerViewController::itemCountLabel()
{
    return kit::format("%d items", static_cast<int>(clipboard().size()));
}
