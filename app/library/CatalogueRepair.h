#pragma once

#include "app/library/CatalogueTree.h"
#include "app/library/DocumentFolders.h"

#include <cstdint>
#include <string>
#include <vector>

class FMFileManager;
class FMXml;

// Brings the catalogue and the thumbnail tree of the user-data folder back in line with the disk:
// entries below "Local" whose document or folder vanished are dropped, documents and directories
// found under "Documents/Local" are added (but none whose name begins with a dot: those are the
// store's own files and computers' bookkeeping), and thumbnail files no entry names are deleted, with
// thumbnail directories whose documents directory is gone. "Shared" belongs to the cloud: its
// entries are never dropped, so a cloud copy outlives a local loss.
//
// The disk is read on a background thread from a snapshot (`survey`, `deleteGhostThumbnails`);
// the catalogue changes only on its own thread (`apply`), each finding checked again there first,
// so its callbacks stay on the main thread and two repairs never add one document twice. Names
// are compared in canonical Unicode form and stay on disk as they are (computers on the network
// see them). Nothing here follows a link in "Documents" or "Thumbnails": a link is neither
// listed as a document nor entered, and deleting one removes the link alone.
class CatalogueRepair final {
public:
    // An entry whose document or directory is missing.
    struct Drop {
        bool isFolder = false;
        int key = 0; // the folder's key, or the document's key in its folder
        int folderKey = 0; // the folder that holds the entry
        std::string path; // relative to "Documents"

        bool operator==(const Drop&) const = default;
    };

    // A document or directory on disk that the catalogue lacks.
    struct Addition {
        bool isFolder = false;
        std::string parentPath; // catalogue path of the folder it goes into ("Local/Kitchen")
        std::string name; // as on disk
        std::string modified; // the file's creation date, "yyyy-MM-dd HH:mm"
        std::uint64_t size = 0;

        bool operator==(const Addition&) const = default;
    };

    struct Survey {
        std::vector<Drop> drops; // children from the last to the first, parents before their folders
        std::vector<Addition> additions; // in listing order, a directory before what it holds

        bool operator==(const Survey&) const = default;
    };

    // Any thread: compares a snapshot with the disk under `folders`' user-data folder.
    static Survey survey(const CatalogueTree& snapshot, const DocumentFolders& folders);
    // The catalogue's thread: applies every finding that still holds; whether anything changed.
    static bool apply(const Survey& survey, FMXml& catalogue, const FMFileManager& files);
    // Any thread: deletes the thumbnail files the snapshot does not name (for the current screen's
    // resolution) and thumbnail directories without a documents directory; how many went.
    static int deleteGhostThumbnails(const CatalogueTree& snapshot, const DocumentFolders& folders);
};
