#pragma once

#include "kit/foundation/Value.h"
#include "kit/graphics/Color.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <optional>
#include <string>
#include <string_view>

namespace kit {
class Label;
class View;
}

// The file-manager library's class-level services: folders and paths, product switches, device and
// screen metrics, the GUI theme with its colours, fonts and pictures, file-name templates, usage
// events and text measuring. There are no instances with
// state: each class (`FMSDCont`, `StaticDataContainer`, `SDCont`) is one service object, reached
// through its `shared()`, and what the services remember lives in process-wide values. Operations
// call one another through the object that received the call, so a subclass that overrides one
// operation changes the inherited operations that use it; where an operation must ask `FMSDCont`
// itself, it says so.
//
// Thread: any, except `landscape` (and what uses it), `statusBarHeight` and `safeAreaForView`,
// which read main-thread services of the platform. Process-wide values are filled once on first use;
// the first question about the device (or the display's scale) must come from the main thread,
// as it does while the process starts.
class FMSDCont {
public:
    static FMSDCont& shared();
    virtual ~FMSDCont() = default;
    FMSDCont(const FMSDCont&) = delete;
    FMSDCont& operator=(const FMSDCont&) = delete;

    // The file manager's animations and list rows, and the system version from which the system's
    // settings page has a button for the application.
    static constexpr double kDefaultAnimation = 0.25;
    static constexpr double kListRowHeight = 46;
    static constexpr int kFirstVersionWithSettingsButton = 8;

    // Folders and paths. A path operation appends its name as a path component with exactly one
    // separator; none creates a folder or checks that anything exists.
    virtual std::string resourceFolder();
    virtual std::string resourcePath(std::string_view name);
    virtual std::string documentsFolder();
    virtual std::string documentsPath(std::string_view name);
    virtual std::string userDataFolder();
    virtual std::string userDataPath(std::string_view name);
    virtual std::string libraryFolder();
    virtual std::string libraryPath(std::string_view name);
    // The "Documents" folder of the cloud container, asked anew on every call; none without one.
    virtual std::optional<std::string> iCloudDataFolder();
    virtual std::optional<std::string> iCloudDataPath(std::string_view name);
    // Whether the document store keeps its files in the cloud container ("current_iCloud_preference").
    virtual bool iCloud();

    // Product switches: fixed in this product, asked by the library's screens.
    virtual int application() { return 1; }
    virtual int subApplication() { return 5; }
    virtual std::string applicationTitle() { return "Quillon PRO"; }
    virtual std::string mainApplicationTitle() { return "Quillon"; }
    virtual std::string fileServerDriveName() { return "Quillon"; }
    virtual std::string defaultExtension() { return "qlf"; }
    virtual bool isExtensionSupported(std::string_view extension);
    virtual bool canChangeExtension() { return false; }
    virtual bool hasHelpFolder() { return false; }
    virtual bool hasSettings() { return true; }
    virtual bool hasFoldersBar() { return true; }
    virtual bool canSearchFiles() { return true; }
    virtual bool hasClipboard() { return true; }
    virtual bool canArchiveFiles() { return false; }
    virtual bool canMergeFiles() { return false; }
    virtual bool hasListView() { return true; }
    virtual float version() { return 2.0f; }

    // Device and screen. The device is probed once, on the first of these questions.
    virtual std::string machine();
    virtual bool iPad();
    virtual bool iPhone5();
    virtual int screenType();
    virtual bool retinaDisplay();
    // The size of `FMSDCont`'s screen type in portrait, swapped when `landscape` is set.
    virtual double screenWidth(bool landscape);
    virtual double screenHeight(bool landscape);
    virtual double screenWidth();
    virtual double screenHeight();
    virtual kit::Rect screenRect();
    virtual kit::Point screenCenter();
    virtual kit::Size screenSize();
    virtual kit::Rect statusBarOffsetScreenRect();
    virtual double toolbarHeight() { return 44; }
    virtual int statusBarHeight();
    virtual int homeButtonBarHeight();
    // The part of the view that the status bar, the home indicator or the screen's corners cover;
    // zero before system version 11 and for a view in no window.
    virtual kit::EdgeInsets safeAreaForView(const kit::View& view);
    virtual double keyboardHeight();

    // Orientation, numbered as device orientations: 0 unknown, 1 portrait, 2 upside down, 3 and 4
    // landscape, 5 face up, 6 face down.
    virtual bool landscape();
    virtual int orientation();
    virtual void setLastOrientation(int orientation);
    // The interface-orientation mask of the file manager screen; its landscape bits are 8 and 16.
    virtual void setSupportedInterfaceOrientations(unsigned mask);

    // File manager grid and thumbnails.
    virtual double fmThumbnailWidth() { return 120; }
    virtual double fmThumbnailHeight() { return 100; }
    virtual double fmThumbnailDisplayWidth();
    virtual double fmThumbnailDisplayHeight();
    virtual double fmFileWidth() { return 129; }
    virtual double fmFileHeight() { return 146; }
    virtual int numFilesInRow();
    virtual int numRows();
    virtual int numFoldersPerPage();
    virtual double folderWidth();
    // A fresh random page-curl angle from 15 to 34 on each call.
    virtual int fmThumbnailCurlAngle();

    // GUI theme 0 to 3, 0 until the file manager screen sets it. Colours, fonts and pictures read
    // the stored theme, so an override of `guiTheme` does not change them.
    virtual void setGUITheme(int theme);
    virtual int guiTheme();
    virtual int defaultGUITheme() { return 3; }
    // The theme's colours; a theme outside 0 to 3 has theme 0's.
    virtual kit::Color defaultThemeColor();
    virtual kit::Color defaultSelectionColor();
    virtual kit::Color titleColor();
    virtual kit::Color actionButtonTitleColor();
    virtual kit::Color cancelButtonTitleColor();
    // The same in every theme: "HelveticaNeue" 18 and "HelveticaNeue-Light" 16.
    virtual kit::Font titleFont();
    virtual kit::Font actionButtonFont();
    virtual kit::Font cancelButtonFont();

    // A picture of the resource folder by its plain file name ("fm_frameFileQL.png"): the theme's
    // variant, then lower themes', each in the device's size variants; a fresh image on every call.
    // None, with a log line, when nothing loads.
    virtual std::optional<kit::Image> imageNamed(std::string_view name);
    virtual std::optional<kit::Image> imageNamed(std::string_view name, int theme);
    // The same through a process-wide cache of named pictures, without log lines.
    virtual std::optional<kit::Image> imageNamedCached(std::string_view name);
    virtual std::optional<kit::Image> imageNamedCached(std::string_view name, int theme);
    // Lets go the cached pictures that nothing else holds any more (those of a screen that is gone):
    // the next ask for one decodes it again.
    void forgetUnheldCachedImages();
    // The frame drawn around a file's thumbnail.
    virtual std::optional<kit::Image> getFrameFileImage(bool iCloud, double scale);

    // File-name templates: an array of texts (taken literally) and numbers (tag codes).
    virtual std::string fileNameFromTemplateArray(const kit::Value::Array& templateArray, std::string_view folder);
    // The name of a new document in `folder` from the stored template; never empty.
    virtual std::string defaultFileName(std::string_view folder);
    // Forgets the cached template so the next default name reads the stored one again.
    virtual void reloadFileNameTemplate();

    // Usage events, sent to the analytics client's default tracker.
    virtual void tPage(std::string_view page);
    virtual void tEvent(std::string_view category, std::string_view action, std::string_view label);
    // The category of the editor's events.
    static constexpr const char* kDocumentEditorEvents = "documentEditor";
    // The major version of the operating system.
    virtual int mainIOSVersion();

    // Text measuring; without a font every size is zero. One line, each side rounded up to whole
    // points:
    virtual kit::Size sizeOfString(std::string_view text, const std::optional<kit::Font>& font);
    // As many lines as needed within `maxSize`, not rounded:
    virtual kit::Size sizeOfString(std::string_view text, const std::optional<kit::Font>& font, kit::Size maxSize);
    // The font of the same face, at its whole-point size or the first smaller one, whose lines of
    // `text` within the box's width fit the box's height; 1 point when none does.
    virtual kit::Font adjustFont(const kit::Font& font, kit::Size toFitSize, std::string_view text);

    // Forgets every process-wide value (folders, device probe, orientations, templates) so a test
    // can run another home or device profile in the same process. Never called by the application.
    static void resetProcessValuesForTesting();

protected:
    FMSDCont() = default;
};

// The file manager's views reach their services as `sd()`, with `using fm_services::sd;`.
namespace fm_services {
inline FMSDCont& sd()
{
    return FMSDCont::shared();
}
// How wide the label's text is set in its font.
double textWidth(const kit::Label& label);
}
