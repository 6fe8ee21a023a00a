#pragma once

#include <string>

// The ways into the file manager screen from outside the application: a document another
// application handed over (a "file://" URL), a home-screen shortcut, a URL of the application's
// own scheme and a tapped system search result. The file manager screen implements them; the root
// controller hands them on once the screen exists.
// Thread: main.
class FileManagerEntries {
public:
    virtual ~FileManagerEntries() = default;

    virtual void importFromUrl(const std::string& url) = 0;
    virtual void openFromShortcut(const std::string& type) = 0;
    virtual void performUrlSchemeAction(const std::string& url) = 0;
    // The identifier of a search-index item: the folder key and the file key joined by "_".
    virtual void openFromSpotlight(const std::string& identifier) = 0;
};
