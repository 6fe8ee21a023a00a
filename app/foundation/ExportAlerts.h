#pragma once

#include <string>
#include <vector>

// What the export roads tell the user when they cannot hand over what was asked for: the system's
// alert with one "OK", shown at once. A road that tells one of these opens no panel or composer
// for what failed.
// Thread: main.
namespace export_alerts {

// The PDF to print or to mail could not be written.
void tellPdfNotMade();
// The files of the projects `titles` could not be read, so they are not attached.
void tellProjectsNotRead(const std::vector<std::string>& titles);

} // namespace export_alerts
