// The root controller's answers to the file manager screen's exports: ProjectExports does the work.
#include "app/shell/MainViewController.h"
#include "app/shell/ProjectExports.h"

// Made on first use and then kept, so overlays, composers and menus survive between calls. The
// exporter takes the controller as a weak pointer, so the two do not keep each other alive.
// shared_from_this needs the controller to be owned by a shared pointer already, so this cannot be
// called from its constructor.
ProjectExports& MainViewController::projectExports()
{
    if (!exports)
        exports = ProjectExports::create(std::static_pointer_cast<MainViewController>(shared_from_this()));
    return *exports;
}

// `rect` anchors the print panel on a tablet and is ignored elsewhere.
void MainViewController::sharePrint(const kit::Value::Array& items, kit::Rect rect)
{
    projectExports().sharePrint(items, rect);
}

void MainViewController::shareSaveToPhotoLibrary(const kit::Value::Array& items)
{
    projectExports().shareSaveToPhotoLibrary(items);
}

void MainViewController::shareMailPdf(const kit::Value::Array& items)
{
    projectExports().shareMailPdf(items);
}

void MainViewController::shareMailImages(const kit::Value::Array& items)
{
    projectExports().shareMailImages(items);
}

void MainViewController::shareMailProject(const kit::Value::Array& items)
{
    projectExports().shareMailProject(items);
}

void MainViewController::copyToClipboard(const kit::Value::Array& items)
{
    projectExports().copyToClipboard(items);
}

void MainViewController::shareSMSImages(const kit::Value::Array& items)
{
    projectExports().shareSMSImages(items);
}

// Unlike the exports above, the open-in calls take one path and title and not a list of records.
void MainViewController::openInPdfFromRect(kit::Rect rect, const std::string& path, const std::string& title)
{
    projectExports().openInPdfFromRect(rect, path, title);
}

void MainViewController::openInImageFromRect(kit::Rect rect, const std::string& path, const std::string& title)
{
    projectExports().openInImageFromRect(rect, path, title);
}
