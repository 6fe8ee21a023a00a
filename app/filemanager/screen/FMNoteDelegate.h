#pragma once

#include <string>

class FMNote;

// What the note view asks of its owner, the file manager screen.
class FMNoteDelegate {
public:
    virtual ~FMNoteDelegate() = default;
    // Close was pressed: `text` is the note as it stands now.
    virtual void fmNoteClose(FMNote& note, const std::string& text) = 0;
};
