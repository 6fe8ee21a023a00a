#pragma once

#include <mutex>
#include <optional>
#include <string>

// The one document the editor has open, by its full path. A document has one writer at a time:
// while the editor holds it, computers may read it but not replace, rename or delete it, and the
// file servers ask here before they let one do so. The shell takes the hold as the editor opens a
// project and lets it go once the editor closed. Paths are compared as written, after "." and ".."
// and doubled separators are folded, so the editor's path and the servers' name one document alike.
// Thread: any; locked inside.
class EditorHold final {
public:
    void hold(const std::string& documentPath);
    void release();
    bool holds(const std::string& documentPath) const;

private:
    mutable std::mutex mutex; // guards `held`
    std::optional<std::string> held;
};
