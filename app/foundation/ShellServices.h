#pragma once

#include <optional>
#include <string>

// What the measurement canvas and the editing screen ask of the application shell's root
// controller. The root controller implements it and registers itself in `StaticDataContainer`; with
// none registered every call does nothing and answers null or the empty text.
// Thread: main, unless a line says otherwise; the canvas posts there.
class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The full-screen busy shade over everything (exports); any thread: from another thread each is
    // posted to the main thread in calling order. The canvas also stops it once its draw thread has
    // run its first cycle.
    virtual void startActivityIndicator() = 0;
    virtual void stopActivityIndicator() = 0;
    // Presents the editor once its photo is a texture; repeats are ignored.
    virtual void editingViewInitialized() = 0;
    // The closing save is done, or the canvas could not make its GL context; `changed` tells
    // whether the project changed and was saved.
    virtual void exitEditMode(bool changed) = 0;
    // Stores a new project in the file manager's catalogue after its first save.
    virtual void autosaveToFileManager() = 0;
    // The file manager's note of the open project, which wins over the notes in the file.
    virtual std::optional<std::string> getNotesFormFM() = 0;
    // The editor's notes text, to be stored as the open project's catalogue note now.
    virtual void forceNotesSave(const std::optional<std::string>& text) = 0;
    // The editor followed a device turn to the orientation code (1 to 4) of its controls.
    virtual void rotateToInterfaceOrientation(int orientation) = 0;
    // The path and title of the project being opened or made, for export file names and subjects.
    virtual std::string currentNewDocumentPath() = 0;
    virtual std::string currentNewDocumentName() = 0;
};
