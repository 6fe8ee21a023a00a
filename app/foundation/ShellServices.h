#pragma once

#include <optional>
#include <string>

// What the measurement canvas asks of the application shell's root controller. The root controller
// implements it and registers itself in `StaticDataContainer`; with none registered every call does
// nothing and answers null.
// Thread: main; the canvas hops there and waits where it says so.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The full-screen busy shade while exports run; a shell without one does nothing.
    virtual void startActivityIndicator() { }
    // Removes the shell's spinner once the canvas's draw thread has run its first cycle.
    virtual void stopActivityIndicator() = 0;
    // Presents the editor once its photo is a texture; repeats are ignored.
    virtual void editingViewInitialized() = 0;
    // The closing save is done; `changed` tells whether the project changed.
    virtual void exitEditMode(bool changed) = 0;
    // Stores a new project in the file manager's catalogue after its first save.
    virtual void autosaveToFileManager() = 0;
    // The file manager's note of the open project, which wins over the notes in the file.
    virtual std::optional<std::string> getNotesFormFM() = 0;
    // The editor followed a device turn to the orientation code (1 to 4) of its controls.
    virtual void rotateToInterfaceOrientation(int orientation) = 0;
};
