#pragma once

#include "app/library/CatalogueItems.h"

#include <optional>
#include <string>

// Told what the file servers changed in the library, after the change, so that a screen showing
// the library can move its tiles and draw thumbnails. Every callback is optional. Thread: main.
class ServerCatalogueObserver {
public:
    virtual ~ServerCatalogueObserver() = default;

    // A document a computer is still writing was added at `index` of its folder.
    virtual void networkFileArriving(const FileItem& /*file*/, int /*folderKey*/, int /*index*/) { }
    // The computer finished writing it; the record carries its size.
    virtual void networkFileArrived(const FileItem& /*file*/, int /*folderKey*/) { }
    // The note of a document a computer wrote, read once it finished.
    virtual void networkFileNoteRead(int /*fileKey*/, int /*folderKey*/, const std::string& /*note*/) { }
    virtual void networkFileRemoved(int /*fileKey*/, int /*folderKey*/) { }
    // `file` is none when the document was not in the catalogue.
    virtual void networkFileMoved(
        int /*oldKey*/, int /*sourceFolderKey*/, const std::optional<FileItem>& /*file*/, int /*destFolderKey*/)
    {
    }
    virtual void networkFolderAdded(int /*folderKey*/, int /*parentKey*/) { }
    virtual void networkFolderRemoved(int /*folderKey*/, int /*parentKey*/) { }
    // `folder` is the record before the move or rename, none when it was not in the catalogue.
    virtual void networkFolderMoved(int /*folderKey*/, int /*sourceFolderKey*/, int /*destFolderKey*/,
        const std::optional<FolderItem>& /*folder*/, const std::string& /*newName*/)
    {
    }
    // A computer finished writing over a document in place: its thumbnail is to be made anew.
    // The record carries its new size.
    virtual void networkFileRewritten(const FileItem& /*file*/, int /*folderKey*/) { }
    // The catalogue could not be written; the live catalogue stays authoritative.
    virtual void catalogueNotSaved() { }
};
