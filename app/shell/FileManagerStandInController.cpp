/*
 * Funnels the four outside entries into one receive step, which logs each line and appends it, so
 * the list keeps arrival order and repeats.
 */
#include "app/shell/FileManagerStandInController.h"

#include "kit/foundation/Log.h"

void FileManagerStandInController::viewDidLoad()
{
    view()->setBackgroundColor(kit::Color::white());
}

void FileManagerStandInController::importFromUrl(const std::string& url)
{
    receive("importFromUrl " + url);
}

void FileManagerStandInController::openFromShortcut(const std::string& type)
{
    receive("openFromShortcut " + type);
}

void FileManagerStandInController::performUrlSchemeAction(const std::string& url)
{
    receive("performUrlSchemeAction " + url);
}

void FileManagerStandInController::openFromSpotlight(const std::string& identifier)
{
    receive("openFromSpotlight " + identifier);
}

void FileManagerStandInController::receive(std::string entry)
{
    // Logging comes first because the move below gives the string's contents away.
    kit::logInfo("file manager: " + entry);
    received.push_back(std::move(entry));
}
