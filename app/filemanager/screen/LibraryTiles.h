#pragma once

#include "app/library/LibraryListener.h"

class FileManagerViewController;

// The file manager screen's place on the library's change feed: the loaded tiles follow the
// catalogue's changes, whatever their origin, and a document that arrives is counted in the
// storage total and drawn. The screen owns it. Thread: main.
class LibraryTiles final : public LibraryListener {
public:
    explicit LibraryTiles(FileManagerViewController& screen);

    void folderWithKeyChangedChildCound(ChangeOrigin origin, int folderKey, int count) override;
    void documentFileArrived(ChangeOrigin origin, int fileKey, int folderKey, const std::string& documentPath) override;

private:
    FileManagerViewController& screen;
};
