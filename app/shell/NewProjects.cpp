// The root controller's roads to a new project from a picture: the photo library (one picture into
// the editor, several into finished project files) and a picture file from another application.
#include "app/shell/MainViewController.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/PhotoDecode.h"
#include "app/capture/PhotoLibSDCont.h"
#include "app/editor/ProjectEditingView.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/foundation/ZipProgressView.h"
#include "app/glview/ImageHelpers.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/ui/Device.h"
#include "kit/ui/NavigationController.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <filesystem>

namespace {

using editor_services::sd;

// Passed to the picker as its limit for one visit. One pick opens the editor, while two or more go
// through the import loop in pickSeveral.
constexpr int kMaxPickedPictures = 50;
constexpr double kFadeDuration = 0.2;
constexpr double kFadeOutDelay = 0.55;
// Compared with the whole extension, in lower case and without its dot, so an entry added here
// needs the same form.
constexpr std::array kPictureExtensions { "jpg", "jpeg", "png", "tif", "gif", "bmp", "ico", "xbm" };

std::string lowercase(std::string text)
{
    // The character is taken as unsigned because std::tolower is undefined for negative values,
    // which the bytes of a non-ASCII file name can be where char is signed.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isPictureExtension(const std::string& path)
{
    // The extension comes with its dot: "/a/Photo.JPG" gives ".JPG", which becomes "JPG" and is
    // then found as "jpg". A name without an extension gives an empty string, which matches no
    // entry.
    auto extension = std::filesystem::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return std::ranges::find(kPictureExtensions, lowercase(extension)) != kPictureExtensions.end();
}

// The picked picture, or none when the picker's success brought no picture.
std::optional<kit::Image> pickedPicture(
    const std::optional<kit::Image>& picture, const std::optional<std::vector<std::uint8_t>>& data)
{
    // A ready picture wins over the bytes, which are decoded only when no picture came with them.
    if (picture)
        return picture;
    if (!data)
        return std::nullopt;
    // The reason for a failed decode is dropped here; callers only learn that there is no picture.
    auto decoded = kit::Image::decode(*data);
    return decoded ? std::optional(*decoded) : std::nullopt;
}

// A picked picture that is not a new project's photo in its normal form already, decoded in full
// and redrawn in that form; none when it does not decode.
std::optional<kit::Image> normalizedPickedPicture(
    const std::optional<kit::Image>& picture, const std::optional<std::vector<std::uint8_t>>& data)
{
    const auto photo = pickedPicture(picture, data);
    return photo ? std::optional(normalizeNewProjectImage(*photo)) : std::nullopt;
}

// Draw thread: the editor's busy indicator stops, on the main thread.
void stopBusyIndicator(const std::weak_ptr<ProjectEditingView>& weakEditor)
{
    // The weak pointer keeps a queued stop from holding a closed editor alive; if the editor is
    // gone by then, nothing is left to stop.
    kit::dispatchMain([weakEditor] {
        if (const auto editor = weakEditor.lock())
            editor->stopActivityIndicator();
    });
}

// A finished project file holding the photo only, under a name no other import uses; none when it
// could not be written.
std::optional<std::string> writeTemporaryProject(const kit::Image& photo)
{
    // Shared by all calls in the process, and atomic so that two threads never draw the same
    // number. It restarts with each process, which is why the loop below also skips names already
    // on disk: with tempFile1.qlf left over, the first call returns tempFile2.qlf.
    static std::atomic<int> counter = 0;
    const auto folder = kit::temporaryFolder();
    std::error_code ignored;
    // A folder that cannot be made is not reported here; the write below then fails and returns
    // none.
    std::filesystem::create_directories(folder, ignored);
    std::string path;
    do {
        path = (std::filesystem::path(folder) / ("tempFile" + std::to_string(++counter) + ".qlf")).string();
    } while (std::filesystem::exists(path));
    kit::ByteWriter bytes;
    RawDataSystem::createRawDataSegmentWithImage(photo).serializeToMemory(bytes);
    if (auto written = kit::writeFileAtomically(path, bytes.bytes()); !written) {
        kit::logWarning("imported photo not written: " + written.error().message);
        return std::nullopt;
    }
    return path;
}

} // namespace

// Only shows the picker. The editor or the import starts later, from the delegate callbacks, so
// true means that the picker is up and not that a project exists.
bool MainViewController::createFileLoadPhotoFromLibrary(const std::string& path, const std::string& title)
{
    if (path.empty() || !fileManagerScreen)
        return false;
    // Kept in members because the pick arrives later: the chosen photo is opened under this path,
    // and pickSeveral gives this title to each file it adds.
    newDocumentPath = path;
    newDocumentName = title;
    PhotoLibSDCont::shared().setLastOrientation(sd().orientation());
    // The controller owns the picker through its member, so the picker gets only a weak way back;
    // a strong one would make a cycle.
    std::weak_ptr<PhotoLibraryPickerDelegate> owner = std::static_pointer_cast<MainViewController>(shared_from_this());
    picker = PhotoLibraryPicker::create(sd().statusBarOffsetScreenRect(), 0, {}, owner);
    picker->setMaxImages(kMaxPickedPictures);
    picker->setReturnAssets(true);
    picker->setQuickSelect(false);
    fileManagerScreen->addSubview(picker);
    sd().tPage("photoLibrary");
    return true;
}

// Routes by count: one item opens in the editor, two or more become project files, and an empty
// list starts neither.
void MainViewController::photoLibraryPickerDidFinishPickingMediaWithInfo(
    PhotoLibraryPicker& shown, const kit::Value::Array& info)
{
    shown.close(true);
    if (info.size() == 1)
        pickOne(info.front());
    else if (!info.empty())
        pickSeveral(info);
    // Reset last, because this may release the last reference to the picker that shown refers to.
    picker.reset();
}

void MainViewController::photoLibraryPickerDidCancel(PhotoLibraryPicker& shown)
{
    shown.close(true);
    picker.reset();
    sd().tPage("fileManager");
    if (fileManagerScreen)
        fileManagerScreen->openFileCanceled();
}

// Fetches the single picture and opens the editor on it by one of two ways: bytes already in
// normal form are stored as they are, and anything else is decoded and redrawn first. All failures
// end in the fail closure.
void MainViewController::pickOne(const kit::Value& item)
{
    // Arms autosaveToFileManager, which does nothing without this flag and clears it after one
    // run. Each path that ends without a project has to clear it again.
    shouldSaveToFM = true;
    // Weak, since the fetch may finish after the controller is gone; each callback locks it and
    // gives up when that fails.
    std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
    // A cancelled or failed pick ends the request as a cancel does, so no item stays open.
    auto fail = [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        self->shouldSaveToFM = false;
        self->fadeOutProgress();
        if (self->fileManagerScreen)
            self->fileManagerScreen->openFileCanceled();
    };
    PhotoLibraryPicker::getResourceForDict(
        item,
        [weakSelf](int percent) {
            const auto self = weakSelf.lock();
            if (!self)
                return;
            // The progress view is made at the first percentage reported, so a picture that
            // arrives without any report shows none. fadeOutProgress accepts that case.
            if (!self->progress) {
                const auto* navigation = self->navigationController();
                const auto top = navigation ? navigation->topViewController() : nullptr;
                if (!top)
                    return;
                const kit::Size size = top->view()->frame().size;
                self->showProgress(
                    kit::Rect::make(0, 0, size.width, size.height), "fm_attachImageProgress.png", *top->view());
            }
            self->setProgress(percent, "Downloading photo from iCloud...");
        },
        [weakSelf, fail](std::optional<kit::Image> picture, std::optional<std::vector<std::uint8_t>> data) {
            // These bytes go into the project unchanged, which spares the redraw and a second
            // encoding of the picture.
            if (data && isNewProjectImageDataInNormalForm(*data)) {
                if (const auto self = weakSelf.lock()) {
                    // Started before the editor is made, which holds the main thread for a while.
                    self->openEditorOnStoredPhoto(
                        PhotoDecode::start(RawDataSystem::createRawDataSegmentWithEncodedImage(*data)));
                    self->fadeOutProgress();
                }
                return;
            }
            // Decoded and redrawn on a worker: at 12 megapixels that would hold the main thread for
            // a tenth of a second.
            kit::globalQueue().dispatch([weakSelf, fail, picture = std::move(picture), data = std::move(data)] {
                auto photo = normalizedPickedPicture(picture, data);
                // Back to the main thread, because making the editor and changing the progress
                // view are its work.
                kit::dispatchMain([weakSelf, fail, photo = std::move(photo)] {
                    const auto self = weakSelf.lock();
                    if (!self)
                        return;
                    if (!photo) {
                        fail();
                        return;
                    }
                    self->openEditorOnPhoto(CanvasPhoto(*photo));
                    self->fadeOutProgress();
                });
            });
        },
        [fail](const kit::Error&) { fail(); }, PhotoLibraryPicker::Form::storedBytes);
}

// A worker walks the list and fetches one picture at a time, while the callbacks write the files
// and move the progress on the main thread. A picture that fails is counted and skipped, so the
// rest still come in.
void MainViewController::pickSeveral(const kit::Value::Array& items)
{
    if (!fileManagerScreen)
        return;
    showProgress(sd().screenRect(), "fm_importProgress.png", *fileManagerScreen->view());
    setProgress(0, "Importing photos");
    std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
    // The loop blocks in wait() for callbacks that run on the main thread, so it must not run
    // there itself: the two would wait for each other forever.
    kit::globalQueue().dispatch([weakSelf, items] {
        // A double, so that the divisions below keep their fractions; with integers, 1 of 4 would
        // count as 0.
        const auto count = static_cast<double>(items.size());
        // Touched on the main thread only, where every callback runs.
        auto done = std::make_shared<int>(0);
        for (const auto& item : items) {
            auto finished = std::make_shared<kit::Completion>();
            auto progressOf = [weakSelf, done, count](double percent) {
                if (const auto self = weakSelf.lock())
                    self->setProgress(*done / count * 100 + percent / count, "Importing photos");
            };
            // Must run exactly once for each item, on success and on failure alike: it advances
            // the count that ends the import and wakes the worker.
            auto finish = [weakSelf, done, count, finished] {
                ++*done;
                if (const auto self = weakSelf.lock()) {
                    self->setProgress(*done / count * 100, "Importing photos");
                    if (*done == static_cast<int>(count)) {
                        self->fadeOutProgress();
                        // The item prepared for one picture is not used: each picture got its own.
                        if (self->fileManagerScreen)
                            self->fileManagerScreen->openFileCanceled();
                    }
                }
                // Outside the check for the controller, because the worker waits for this signal
                // even when the controller is gone.
                finished->signal();
            };
            PhotoLibraryPicker::getResourceForDict(
                item, progressOf,
                [weakSelf, finish](std::optional<kit::Image> picture, std::optional<std::vector<std::uint8_t>> data) {
                    const auto self = weakSelf.lock();
                    const auto photo = pickedPicture(picture, data);
                    // The file holds the normalized photo, while addNewFile below receives the
                    // picture as it was picked. An undecodable picture leaves no path, so nothing
                    // is added or removed.
                    const auto path = photo ? writeTemporaryProject(normalizeNewProjectImage(*photo)) : std::nullopt;
                    if (self && path && self->fileManagerScreen)
                        self->fileManagerScreen->addNewFile(*path, *photo, self->newDocumentName);
                    // Adopted files were moved away; one the screen refused goes here.
                    if (path) {
                        std::error_code ignored;
                        std::filesystem::remove(*path, ignored);
                    }
                    // Comes after the file has been adopted or removed, so the next picture starts
                    // only when this one is settled.
                    finish();
                },
                [finish](const kit::Error&) { finish(); });
            finished->wait();
        }
    });
}

// Returns true even when no picture could be read; that outcome reaches the file manager through
// openFileCanceled instead.
bool MainViewController::createFileFromImportedFile(
    const std::string& path, const std::string& title, const std::string& importedFileUrl)
{
    const std::string file = importedFileUrl.starts_with("file://") ? importedFileUrl.substr(7) : importedFileUrl;
    std::optional<kit::Image> picture;
    // The extension is checked first, so a file of another kind is never given to the decoder.
    if (isPictureExtension(file)) {
        if (auto decoded = kit::Image::decodeFile(file))
            picture = *decoded;
    }
    if (!picture) {
        if (fileManagerScreen)
            fileManagerScreen->openFileCanceled();
        return true;
    }
    newDocumentPath = path;
    newDocumentName = title;
    openEditorOnPhoto(CanvasPhoto(*picture));
    return true;
}

// Common start of both photo roads: it makes the editor, shows its busy indicator and then runs
// opened, whose work has to stop that indicator or close the editor.
void MainViewController::openEditorForNewPhoto(std::function<void()> opened)
{
    // The closure runs at once, or waits in this controller's waitingEditor until a hidden render
    // ends. Either way it does not outlive the controller it points to.
    goToMainEditingView(false, [this, opened = std::move(opened)] {
        // goToMainEditingView calls back even when makeEditingView refused, so the editor has to
        // be checked before use.
        if (!editorView || !editorView->glView()) {
            // The editor was refused: a canvas still lives. Without this the photo would vanish unseen.
            shouldSaveToFM = false;
            auto alert = std::make_shared<NewAlertView>("", popup_resources::text("_EDITOR_BUSY_"),
                std::weak_ptr<kit::AlertViewDelegate>(), popup_resources::text("OK"), std::vector<std::string> {});
            alert->show();
            if (fileManagerScreen)
                fileManagerScreen->openFileCanceled();
            return;
        }
        editorView->startActivityIndicator();
        opened();
    });
}

void MainViewController::openEditorOnPhoto(const CanvasPhoto& photo, const std::optional<kit::Value::Array>& objects)
{
    // Photo and objects are captured by value, because the closure may run long after the caller's
    // references have ended.
    openEditorForNewPhoto([this, photo, objects] {
        std::weak_ptr<ProjectEditingView> weakEditor = editorView;
        std::weak_ptr<MainDrawCanvas> weakCanvas = editorView->glView();
        // The photo is installed on the draw thread, and the callback follows it there, so the
        // objects are added to a canvas that already has its photo and path.
        editorView->glView()
            ->pushTargetSelectorPairToMainDrawThread<&MainViewController::loadProjectEditingViewWithImage>(
                std::static_pointer_cast<MainViewController>(shared_from_this()), std::make_shared<CanvasPhoto>(photo),
                [weakEditor, weakCanvas, objects] {
                    // Draw thread: the camera's measured lines join the new photo.
                    if (const auto canvas = weakCanvas.lock(); canvas && objects)
                        canvas->createObjects(*objects);
                    stopBusyIndicator(weakEditor);
                });
    });
}

// Takes a decode that is already running, so the time spent making the editor also serves the
// decoding. The canvas only waits for the result.
void MainViewController::openEditorOnStoredPhoto(const std::shared_ptr<PhotoDecode>& photo)
{
    openEditorForNewPhoto([this, photo] {
        std::weak_ptr<MainViewController> weakSelf = std::static_pointer_cast<MainViewController>(shared_from_this());
        std::weak_ptr<ProjectEditingView> weakEditor = editorView;
        editorView->glView()->decodePhotoInBackground(
            photo, [weakSelf, weakEditor](std::optional<CanvasPhoto> decoded) {
                // Draw thread.
                const auto self = weakSelf.lock();
                if (!self)
                    return;
                if (!decoded) {
                    // Closing the editor changes views and controllers, so it moves from the draw
                    // thread to the main thread.
                    kit::dispatchMain([weakSelf] {
                        if (const auto shell = weakSelf.lock())
                            shell->closeEditorOnUnreadablePhoto();
                    });
                    return;
                }
                // Called directly, as this callback is already on the draw thread;
                // openEditorOnPhoto has to push the same call there.
                self->loadProjectEditingViewWithImage(std::make_shared<CanvasPhoto>(std::move(*decoded)));
                stopBusyIndicator(weakEditor);
            });
    });
}

void MainViewController::closeEditorOnUnreadablePhoto()
{
    kit::logWarning("the picked photo does not decode: no project is made");
    shouldSaveToFM = false;
    // Passing false closes the file as unchanged, so neither a thumbnail nor notes are stored for
    // a project that never got its photo.
    exitEditModeMain(false);
    if (fileManagerScreen)
        fileManagerScreen->openFileCanceled();
}

void MainViewController::showProgress(kit::Rect frame, const char* image, kit::View& parent)
{
    progress = std::make_shared<ZipProgressView>(frame, sd().imageNamed(image));
    progress->setAlpha(0);
    parent.addSubview(progress);
    // The animation holds the view itself and not the member, which fadeOutProgress may clear in
    // the meantime.
    kit::View::animate(kFadeDuration, [shown = progress] { shown->setAlpha(1); });
}

void MainViewController::setProgress(double percent, std::string_view key)
{
    // A percentage may arrive before the view is made or after it has begun to leave; it is then
    // dropped.
    if (!progress)
        return;
    progress->setProgress(percent);
    // The cast cuts the fraction off, so 37.5 is shown as 37 and 100 appears only when it is
    // reached.
    progress->setText(kit::format("%@ %d%@", popup_resources::text(key), static_cast<int>(percent), "%"));
}

void MainViewController::fadeOutProgress()
{
    // Emptying the member first makes a second call harmless and lets a new progress view be shown
    // while the old one fades. The closures keep the old view alive until it has been removed.
    auto leaving = std::exchange(progress, nullptr);
    if (!leaving)
        return;
    kit::View::animate(
        kFadeDuration, kFadeOutDelay, kit::kViewAnimationOptionCurveLinear, [leaving] { leaving->setAlpha(0); },
        [leaving](bool) { leaving->removeFromSuperview(); });
}
