#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>

// The one document the editor has open, by its full path. A document has one writer at a time:
// while the editor holds it, computers may read it but not replace, rename or delete it, and the
// file servers ask here before they let one do so; while a computer is copying a document in, the
// editor does not take it. The shell takes the hold as the editor opens a project and lets it go
// once the editor closed. Paths are compared as written, after "." and ".." and doubled separators
// are folded, so the editor's path and the servers' name one document alike.
// Thread: any; locked inside.
class EditorHold final {
public:
    // Takes the hold of the document: false, and nothing held, while a computer is writing it.
    bool hold(const std::string& documentPath);
    void release();
    bool holds(const std::string& documentPath) const;
    // Whether the held document lies inside the folder at `folderPath`, at any depth: the folder
    // cannot be renamed, moved or removed under the editor without its saves losing their place.
    bool holdsWithin(const std::string& folderPath) const;
    // The documents computers are copying in now, by full path, in place of the last ones named.
    void setWrittenByComputers(const std::set<std::string>& documentPaths);
    bool writtenByComputer(const std::string& documentPath) const;
    // Whether a step that replaces, renames or removes the document's file may take it now: no
    // writer (the editor, a computer's new copy or its write in place) holds it.
    bool mayReplace(const std::string& documentPath) const;
    // A computer writes into a document it opened: refused (false) while the editor holds it; else
    // the editor does not take it until each start is matched by a stop.
    bool computerStartsWriting(const std::string& documentPath);
    void computerStopsWriting(const std::string& documentPath);

private:
    mutable std::mutex mutex; // guards `held`, `written` and `writing`
    std::optional<std::string> held;
    std::set<std::string> written;
    std::multiset<std::string> writing;
};
