#pragma once

#include "app/shell/FileManagerEntries.h"
#include "kit/ui/ViewController.h"

#include <string>
#include <vector>

// The screen the root controller shows until the file manager screen is built: an empty white
// screen that takes the outside entries, logs them and keeps them in order ("importFromUrl <url>",
// "openFromShortcut <type>", "performUrlSchemeAction <url>", "openFromSpotlight <identifier>").
// Thread: main.
class FileManagerStandInController final : public kit::ViewController, public FileManagerEntries {
public:
    void viewDidLoad() override;

    void importFromUrl(const std::string& url) override;
    void openFromShortcut(const std::string& type) override;
    void performUrlSchemeAction(const std::string& url) override;
    void openFromSpotlight(const std::string& identifier) override;

    const std::vector<std::string>& receivedEntries() const { return received; }

private:
    void receive(std::string entry);

    std::vector<std::string> received;
};
