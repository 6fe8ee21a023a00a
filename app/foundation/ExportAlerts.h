#pragma once

#include <string>
#include <vector>

// What the export roads tell the user when they cannot hand over what was asked for: the system's
// alert with one "OK", shown at once. A road that tells one of these opens no panel or composer
// for what failed.
// Thread: main.
namespace export_alerts {

// The PDF to print, to mail or to open in another application could not be written.
void tellPdfNotMade();
// The picture to open in another application could not be written.
void tellPictureNotMade();
// The copy of the project file to open in another application could not be made.
void tellProjectNotCopied();
// The files of the projects `titles` could not be read, so they are not attached.
void tellProjectsNotRead(const std::vector<std::string>& titles);
// The pictures named `names` could not be made or read back, so they are not attached.
void tellPicturesNotAttached(const std::vector<std::string>& names);

} // namespace export_alerts
