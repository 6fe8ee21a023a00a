#pragma once

#include <string>

// A document a move (or a cut's paste) is about to take to another place, told before its file
// leaves: its entry now, and the folder and file name it takes there. What a listener must store of
// the move can then reach the disk before the file moves.
struct PlannedMove {
    int fileKey = 0;
    int folderKey = 0;
    int toFolderKey = 0;
    std::string fileName;

    friend bool operator==(const PlannedMove&, const PlannedMove&) = default;
};
