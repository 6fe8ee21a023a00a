/*
 * Gives the rest of the app its folders and paths, the iCloud preference, the check for supported
 * file extensions and a short way to analytics. The service object is only a front: the folder
 * values live in one process-wide FMSDContValues, and each folder getter hands its slot there the
 * function that looks the folder up. The iCloud folder does not go through those values.
 */
#include "app/foundation/FMSDCont.h"

#include "app/foundation/FMSDContValues.h"
#include "kit/devices/Analytics.h"
#include "kit/devices/CloudContainer.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

void FMSDContValues::reset()
{
    resourceFolder.reset();
    documentsFolder.reset();
    userDataFolder.reset();
    libraryFolder.reset();
    device.reset();
    retinaDisplay.reset();
    rememberedOrientation = 1;
    sdContRememberedOrientation = 1;
    supportedOrientations = 0;
    guiTheme = 0;
    {
        std::lock_guard lock(imageCacheMutex);
        imageCache.clear();
    }
    std::lock_guard lock(templateMutex);
    cachedTemplate.reset();
}

FMSDContValues& fmsdContValues()
{
    // Created on the first call, which C++ makes safe across threads, so it also works while other
    // statics are being set up.
    static FMSDContValues values;
    return values;
}

FMSDCont& FMSDCont::shared()
{
    static FMSDCont service;
    return service;
}

void FMSDCont::resetProcessValuesForTesting()
{
    fmsdContValues().reset();
}

std::string FMSDCont::resourceFolder()
{
    return fmsdContValues().resourceFolder.get([] { return kit::Bundle::main().resourcePath(); });
}

std::string FMSDCont::resourcePath(std::string_view name)
{
    return kit::appendPathComponent(resourceFolder(), name);
}

std::string FMSDCont::documentsFolder()
{
    return fmsdContValues().documentsFolder.get([] { return kit::documentsFolder(); });
}

std::string FMSDCont::documentsPath(std::string_view name)
{
    return kit::appendPathComponent(documentsFolder(), name);
}

std::string FMSDCont::userDataFolder()
{
    return fmsdContValues().userDataFolder.get([] { return kit::applicationSupportFolder(); });
}

std::string FMSDCont::userDataPath(std::string_view name)
{
    return kit::appendPathComponent(userDataFolder(), name);
}

std::string FMSDCont::libraryFolder()
{
    return fmsdContValues().libraryFolder.get([] { return kit::libraryFolder(); });
}

std::string FMSDCont::libraryPath(std::string_view name)
{
    return kit::appendPathComponent(libraryFolder(), name);
}

// Asked anew on each call, so the answer can change between calls; none when there is no
// container.
std::optional<std::string> FMSDCont::iCloudDataFolder()
{
    auto container = kit::ubiquityContainerFolder();
    if (!container)
        return std::nullopt;
    return kit::appendPathComponent(*container, "Documents");
}

std::optional<std::string> FMSDCont::iCloudDataPath(std::string_view name)
{
    auto folder = iCloudDataFolder();
    if (!folder)
        return std::nullopt;
    return kit::appendPathComponent(*folder, name);
}

// This is only the stored preference: it can be true while iCloudDataFolder has nothing to return.
bool FMSDCont::iCloud()
{
    return kit::UserDefaults::standard()->boolForKey("current_iCloud_preference");
}

// Expects the extension without its dot: "QLF" matches, ".qlf" and an empty text do not.
bool FMSDCont::isExtensionSupported(std::string_view extension)
{
    // The extension is no word of the user's language: Turkish rules would make "QUILLON" miss.
    auto lower = kit::lowercased(extension, "en");
    return lower == "quillon" || lower == "qlf";
}

void FMSDCont::tPage(std::string_view page)
{
    auto& tracker = kit::analytics();
    // The name has to be set first, since sendScreenView takes no page of its own.
    tracker.setScreenName(page);
    tracker.sendScreenView();
}

void FMSDCont::tEvent(std::string_view category, std::string_view action, std::string_view label)
{
    kit::analytics().sendEvent(category, action, label);
}
