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

// A folder a move or rename is about to take, with all it holds, to the title `title` in the folder
// `toParentKey`, told before its directories leave; `rename`: it keeps its parent and its place
// among its siblings.
struct PlannedFolderMove {
    int folderKey = 0;
    int toParentKey = 0;
    std::string title;
    bool rename = false;

    friend bool operator==(const PlannedFolderMove&, const PlannedFolderMove&) = default;
};
