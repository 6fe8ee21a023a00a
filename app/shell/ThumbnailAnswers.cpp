// The root controller's answers for the file manager's thumbnails and notes.
#include "app/shell/MainViewController.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/canvas/OffscreenRender.h"

std::optional<kit::Image> MainViewController::getThumbnailImageFromFile(
    const std::string& path, kit::Size size, double, int, bool)
{
    // The editor's canvas holds the process-wide canvas state: no hidden canvas beside it.
    if (!canCreateThumbnail())
        return std::nullopt;
    auto pictures = OffscreenRender::createScreenShotsForFiles({ path }, size);
    if (pictures.empty())
        return std::nullopt;
    return std::move(pictures.front());
}

std::optional<std::string> MainViewController::getNoteFromFile(const std::string& path)
{
    return MainDrawCanvas::extractNotesFromFile(path);
}
