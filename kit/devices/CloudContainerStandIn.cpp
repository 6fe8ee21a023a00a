/*
 * Keeps one optional folder path behind a mutex; the getter returns a copy, so a caller's value
 * stays as it was when the setter replaces the path.
 */
#include "kit/devices/CloudContainer.h"

#include <mutex>

namespace kit {

namespace {

    std::mutex containerMutex;
    std::optional<std::string> containerFolder; // guarded by containerMutex

} // namespace

std::optional<std::string> ubiquityContainerFolder()
{
    std::lock_guard lock(containerMutex);
    return containerFolder;
}

void setUbiquityContainerFolder(std::optional<std::string> folder)
{
    std::lock_guard lock(containerMutex);
    containerFolder = std::move(folder);
}

} // namespace kit
