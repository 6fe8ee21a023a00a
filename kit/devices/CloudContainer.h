#pragma once

#include <optional>
#include <string>

namespace kit {

// Thread: any; locked inside. The folder of the application's default cloud document container,
// asked anew on every call because a container can appear or go away while the process runs.
// This machine has no cloud document storage: the stand-in answers none until a test sets a folder.
std::optional<std::string> ubiquityContainerFolder();
void setUbiquityContainerFolder(std::optional<std::string> folder);

} // namespace kit
