#pragma once

#include "app/library/LibraryListener.h"

#include <functional>
#include <memory>
#include <set>

class FileManagerViewController;
class FMFolderView;

// The file manager screen's place on the library's change feed: the loaded tiles follow the
// catalogue's changes and the store operations' reports, whatever their origin, a document that
// arrives is counted in the storage total and drawn, and what an operation could not do is shown to
// the user. The screen owns it. Thread: main.
class LibraryTiles final : public LibraryListener {
public:
    explicit LibraryTiles(FileManagerViewController& screen);

    void folderWithKeyChangedChildCound(ChangeOrigin origin, int folderKey, int count) override;
    void documentFileArrived(ChangeOrigin origin, int fileKey, int folderKey, const std::string& documentPath) override;
    void operationFailed(ChangeOrigin origin, const std::string& title) override;
    void unableToPaste(ChangeOrigin origin, const std::string& title) override;
    void catalogueNotSaved(ChangeOrigin origin) override;
    void fileAdded(ChangeOrigin origin, int fileKey, int folderKey, int sourceKey, int sourceFolderKey) override;
    void folderAdded(ChangeOrigin origin, int folderKey, int sourceKey) override;
    void fileRemoved(ChangeOrigin origin, int fileKey, int folderKey) override;
    void folderRemoved(ChangeOrigin origin, int folderKey) override;
    void folderThumbnailCleared(ChangeOrigin origin, int folderKey) override;
    void thumbnailNeededForFile(ChangeOrigin origin, int fileKey, int folderKey) override;
    void thumbnailNeededForFolder(ChangeOrigin origin, int folderKey) override;
    void fileOrDirChanged(ChangeOrigin origin) override;

    // Runs `paste`, during which the tiles of the sources it removes leave the panes (elsewhere the
    // pane that asked for a delete takes the tile out itself); the folder tiles in the pane whose
    // pictures it dropped are composed again once it is done.
    void whilePasting(const std::function<void()>& paste);

private:
    std::shared_ptr<FMFolderView> shownSubFolder(int folderKey) const;

    FileManagerViewController& screen;
    bool pasting = false;
    // The folders whose tiles in the pane lost their picture to the paste under way.
    std::set<int> picturesToCompose;
};
