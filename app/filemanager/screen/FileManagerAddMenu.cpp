// The screen's add button and the picture choices of its add menu.
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/UserDefaults.h"

namespace {

constexpr int kAddPopup = 0;
constexpr int kTakePhoto = 9;
constexpr int kImportFromLibrary = 11;
// The add menu has faded out by then.
constexpr double kRoadDelay = 0.3;

} // namespace

// A tap while the action sheet is up only closes that sheet, with index -1. The early return means
// no popup opens and the "plusButtonUsed" default stays as it was.
void FileManagerViewController::onToolbarAdd(kit::Button&)
{
    hideTapToAddButton();
    if (const auto sheet = actionSheet.lock()) {
        sheet->dismissWithClickedButtonIndex(-1, true);
        return;
    }
    auto& fm = FMSDCont::shared();
    const kit::Point anchor { 10, static_cast<double>(fm.statusBarHeight()) + 35 };
    kit::Value::Dictionary data;
    data["showTutorialButtons"] = kit::Value(true);
    const auto popup
        = FMPopup::create(anchor, true, kAddPopup, std::move(data), std::static_pointer_cast<FMPopupDelegate>(self()));
    addSubview(popup);
    kit::UserDefaults::standard()->setBool("plusButtonUsed", true);
}

void FileManagerViewController::addMenuChoice(int code)
{
    // Other menu codes leave before the action state is reset or a document is made, so this check
    // has to stay first.
    if (code != kTakePhoto && code != kImportFromLibrary)
        return;
    // The document is created at once, but its picture step waits 0.3 seconds. The block holds the
    // screen weakly, so a screen that has gone by then is not called, while the document made here
    // is captured by value.
    setActionState(0);
    const auto file = createNewFileWithTitle(std::nullopt, FMSDCont::shared().defaultExtension());
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    kit::dispatchAfter(kRoadDelay, [weakSelf, file, code] {
        const auto screen = weakSelf.lock();
        if (!screen)
            return;
        if (code == kTakePhoto)
            screen->openFileTakePhoto(file);
        else
            screen->openFileLoadPhotoFromLibrary(file);
    });
}
