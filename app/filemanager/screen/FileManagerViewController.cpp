/*
 * Sets up the file manager screen and hands outside entries on to the object that handles them.
 * `create` constructs the screen and then runs `initialise`, which reads the stored preferences,
 * attaches the library's feed and thumbnail workers, copies the samples in when that is still to
 * do, and makes the side objects that the forwarding methods need. Work meant to happen once per
 * installation is guarded by flags in the user defaults. The delegate is held weakly and locked at
 * each use, so the code that asks it for samples or launch reports gets an empty answer once it is
 * gone.
 */
#include "app/filemanager/screen/FileManagerViewController.h"

#include "app/filemanager/screen/FileManagerPromotion.h"

#include "app/filemanager/screen/FileManagerCloud.h"
#include "app/filemanager/screen/FileManagerEntries.h"
#include "app/filemanager/screen/FileManagerNotes.h"
#include "app/filemanager/screen/FileManagerSharing.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/NewAlertView.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/DateFormatter.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Application.h"
#include "kit/ui/Device.h"

namespace {

using fm_services::sd;

std::shared_ptr<kit::UserDefaults> defaults()
{
    return kit::UserDefaults::standard();
}

// Cuts at the last dot only: "plan.v2.txt" gives "plan.v2". A name without a dot, or whose last
// dot is its first character, such as ".profile", comes back whole instead of empty.
std::string withoutExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace

// Construction takes two steps because `initialise` reaches `self()`, and `shared_from_this` works
// only once a shared pointer owns the object. The same work in the constructor would throw.
std::shared_ptr<FileManagerViewController> FileManagerViewController::create(
    std::weak_ptr<FileManagerViewControllerDelegate> delegate, std::shared_ptr<DocumentLibrary> library)
{
    auto screen = std::make_shared<FileManagerViewController>(std::move(delegate), std::move(library));
    screen->initialise();
    return screen;
}

// Only stores its arguments. A screen constructed without `create` has null `entries`, `sharing`
// and `cloud`, which other methods dereference unchecked. In the second initialiser, the `library`
// inside the parentheses is the parameter, not the member.
FileManagerViewController::FileManagerViewController(
    std::weak_ptr<FileManagerViewControllerDelegate> screenDelegate, std::shared_ptr<DocumentLibrary> library)
    : delegate(std::move(screenDelegate))
    , library(std::move(library))
{
}

std::shared_ptr<FileManagerViewController> FileManagerViewController::self()
{
    return std::static_pointer_cast<FileManagerViewController>(shared_from_this());
}

void FileManagerViewController::initialise()
{
    static_cast<void>(defaults()->synchronize());
    tabletIdiom = kit::Device::idiom() == kit::UserInterfaceIdiom::pad;
    const auto storedTheme = defaults()->integerForKey("gui_theme");
    // A stored 0 counts as no choice and gives the default theme; another number is passed on as
    // it is.
    sd().setGUITheme(storedTheme == 0 ? sd().defaultGUITheme() : static_cast<int>(storedTheme));
    askForPassword = refreshCloudLinks = canRevalidateCloud = true;
    activityIndicator = std::make_shared<kit::ActivityIndicatorView>();
    activityIndicator->setHidesWhenStopped(true);
    displayType = static_cast<int>(defaults()->integerForKey("fm_displayType"));
    sortOrder = static_cast<int>(defaults()->integerForKey("fm_orderBy"));
    orderDirection = static_cast<int>(defaults()->integerForKey("fm_orderDirection"));
    advancedFoldersBar = defaults()->boolForKey("advancedFoldersBar");
    // Runs before the sample copy, so the tiles are already subscribed to the feed when the
    // library enters the samples.
    attachLibrary();
    if (!defaults()->boolForKey("preloadedFilesCopied"))
        copyPreloadedFiles();
    promotionSide = FileManagerPromotion::create(*this);
    promotionSide->sendSearchAdsAttributionData();
    sharing = FileManagerSharing::create(*this);
    notes = std::make_shared<FileManagerNotes>(*this, *library);
    // Has to exist before the search indexing below and before an outside entry is forwarded, as
    // both go through this pointer. It is handed `parked`, the member that the screen's parked
    // accessors read.
    entries = std::make_shared<FileManagerEntries>(*this, *library, parked);
    cloud = ScreenCloudSide::create(*this);
    // Once per installation the whole library goes into the system search; the catalogue's
    // changes keep it in step afterwards.
    if (!defaults()->boolForKey("indexedToSpotlight")) {
        entries->indexFilesToSpotlightForFolder(0);
        // Set after the indexing call has returned, the reverse of the sample copy: a launch cut
        // short during the call asks for the indexing again.
        defaults()->setBool("indexedToSpotlight", true);
    }
}

void FileManagerViewController::attachLibrary()
{
    // The application declares no cloud container, so a stored wish for container mode is switched
    // off; the library reads the local catalogue.
    if (sd().iCloud()) {
        defaults()->setBool("current_iCloud_preference", false);
        tellUser("_DLG_NO_ICLOUD_");
        defaults()->setBool("iCloud_preference", false);
    }
    tiles = std::make_unique<LibraryTiles>(*this);
    // The feed is given a reference to `*tiles`, so that object must outlive the subscription. The
    // member order sees to it: `tilesOnFeed` is declared after `tiles` and is therefore destroyed
    // first.
    tilesOnFeed = library->feed().subscribe(*tiles);
    // The screen owns both workers, so a strong pointer in their callbacks would form a cycle and
    // keep the screen alive. Each callback locks the weak one for the length of a render and
    // answers no picture once the screen is gone.
    std::weak_ptr<FileManagerViewController> weakSelf = self();
    documentThumbnails = std::make_unique<DocumentThumbnailWorker>(library->store().fileManager(),
        [weakSelf](const std::string& path, kit::Size size, double scale, bool withOverlay) {
            const auto screen = weakSelf.lock();
            return screen ? screen->renderDocument(path, size, scale, withOverlay) : std::nullopt;
        });
    folderThumbnails = std::make_unique<FolderThumbnailWorker>(
        *library, [weakSelf](const std::string& path, kit::Size size, bool withOverlay) {
            const auto screen = weakSelf.lock();
            return screen ? screen->renderPackage(path, size, withOverlay) : std::nullopt;
        });
}

void FileManagerViewController::tellUser(const std::string& messageKey)
{
    tellUserText(popup_resources::text(messageKey));
}

void FileManagerViewController::tellUserText(const std::string& message)
{
    auto alert = std::make_shared<NewAlertView>(
        "", message, std::weak_ptr<kit::AlertViewDelegate>(), popup_resources::text("OK"), std::vector<std::string> {});
    alert->show();
}

void FileManagerViewController::copyPreloadedFiles()
{
    // Set first, so samples the user deletes never come back and an interrupted copy is not repeated.
    defaults()->setBool("preloadedFilesCopied", true);
    const auto owner = delegate.lock();
    // The delegate has to be alive here: without it the list is empty, and as the flag is already
    // set, a later launch does not ask again.
    const kit::Value::Array samples = owner ? owner->getPreloadedFilesList() : kit::Value::Array {};
    kit::DateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm");
    // Taken once before the loop, so the samples of one run share the same modification date.
    const std::string modified = formatter.stringFromDate(kit::Date::now());
    const int localKey = 1;
    for (const auto& record : samples)
        copyPreloadedFile(record, localKey, modified);
}

// Enters one sample; a record that is not a dictionary is skipped without stopping the others. A
// field that is missing or not a string reads as empty text.
void FileManagerViewController::copyPreloadedFile(const kit::Value& record, int folderKey, const std::string& modified)
{
    const auto* fields = record.dictionary();
    if (!fields)
        return;
    const auto text = [&](const char* key) {
        const auto found = fields->find(key);
        return found != fields->end() && found->second.string() ? *found->second.string() : std::string();
    };
    const std::string title = text("title");
    const std::string source = sd().resourcePath(text("file"));
    // Stays empty when the picture cannot be decoded or encoded as PNG; the sample is entered all
    // the same.
    std::vector<std::uint8_t> thumbnail;
    if (const auto picture = kit::Image::decodeFile(sd().resourcePath(text("thumbnail"))))
        if (auto png = picture->pngData())
            thumbnail = std::move(*png);
    CatalogueFileFields entry;
    // The record's title serves twice: "Sketch.abc" becomes the title "Sketch" here and stays
    // whole as the file name below.
    entry.title = withoutExtension(title);
    entry.file = title;
    entry.modifiedDate = modified;
    entry.note = noteFromFile(source).value_or("");
    static_cast<void>(library->enterSampleDocument(folderKey, source, entry, thumbnail,
        [](const std::string& path) { HelperFunctions::addSkipBackupAttributeToItemAtPath(path); }));
}

void FileManagerViewController::tellDamagedCatalogue()
{
    // One kept aside before this screen existed (by the version migration) is told the same way.
    const auto owner = delegate.lock();
    // The store's own copy comes first; the delegate is asked only when the store has none. With
    // neither there is nothing to tell.
    const auto copy = library->store().damagedCatalogueCopy() ? library->store().damagedCatalogueCopy()
        : owner                                               ? owner->catalogueKeptAsideBeforeStart()
                                                              : std::nullopt;
    if (!copy)
        return;
    // Only the last path component goes into the message, so "/data/old/index.bak" is shown as
    // "index.bak". The alert's delegate comes from `repairAfterAlert`, so closing it has a
    // consequence, unlike the plain notices here.
    auto alert = std::make_shared<NewAlertView>("",
        kit::format(popup_resources::text("_DLG_CATALOGUE_DAMAGED_"), kit::lastPathComponent(*copy)),
        repairAfterAlert(), popup_resources::text("OK"), std::vector<std::string> {});
    // At launch the screen loads before its window is made key, and an alert shows in the key
    // window: it is shown once the launch is done.
    kit::dispatchMain([alert] { alert->show(); });
}

void FileManagerViewController::tellProjectsLeftBehind()
{
    const auto owner = delegate.lock();
    const auto names = owner ? owner->projectsLeftBehindBeforeStart() : std::vector<std::string> {};
    if (names.empty())
        return;
    std::string listed;
    // The separator goes in front of each name but the first: "A" and "B" give "A, B".
    for (const auto& name : names)
        listed += (listed.empty() ? "" : ", ") + name;
    auto alert
        = std::make_shared<NewAlertView>("", kit::format(popup_resources::text("_DLG_PROJECTS_LEFT_BEHIND_"), listed),
            std::weak_ptr<kit::AlertViewDelegate>(), popup_resources::text("OK"), std::vector<std::string> {});
    // Shown once the launch is done, as the damaged catalogue is.
    kit::dispatchMain([alert] { alert->show(); });
}

void FileManagerViewController::importFromUrl(const std::string& url)
{
    entries->importFromUrl(url);
}

void FileManagerViewController::openFromShortcut(const std::string& type)
{
    entries->openFromShortcut(type);
}

// `ownAction` is passed through untouched, so a caller acting for an outside request must leave it
// false to keep the confirmation.
void FileManagerViewController::performUrlSchemeAction(const std::string& url, bool ownAction)
{
    entries->performUrlSchemeAction(url, ownAction);
}

void FileManagerViewController::openFromSpotlight(const std::string& identifier)
{
    entries->openFromSpotlight(identifier);
}

// Asks the application at each call and keeps no copy; a state other than background answers
// false.
bool FileManagerViewController::isBackground() const
{
    return kit::Application::shared().applicationState() == kit::Application::State::background;
}
