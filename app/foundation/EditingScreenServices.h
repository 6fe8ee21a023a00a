#pragma once

#include "kit/foundation/Error.h"
#include "kit/graphics/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class View;
}
class DrawObject;

// What the measurement canvas asks of the editing screen around it. The editing screen implements it
// and registers itself in `StaticDataContainer`; with none registered (no editor open, an off-screen
// render) every call does nothing and answers 0, NO, null or a zero transform.
// Thread: main, unless a line says otherwise; the canvas posts there.
class EditingScreenServices {
public:
    virtual ~EditingScreenServices() = default;

    // The editing screen registered in `StaticDataContainer`, or one that does nothing when none is.
    static std::shared_ptr<EditingScreenServices> registered();

    // The counted busy indicator over the editor.
    virtual void startActivityIndicator() = 0;
    virtual void stopActivityIndicator() = 0;
    // The size of the canvas's undo stack, for the undo button.
    virtual void undoStackCountUpdatedTo(std::int64_t count) = 0;
    // The editor's main tool bar, whose touches the canvas turns off while an object is edited.
    virtual std::shared_ptr<kit::View> mainToolBar() = 0;
    // Lays the editor's controls out for the device orientation in force (after an object panel).
    virtual void repositionGUIToOrientation() = 0;
    // The transform that turns the editor's controls upright for the interface orientation.
    virtual kit::AffineTransform getCurrentOrientationTransform() = 0;
    // Selects a tool of the tool bar as if tapped (1 line, 2 arc, 3 label, 4 picture handle).
    virtual void forceDrawObjectMode(std::int32_t mode) = 0;
    // Closes the tool bar's open tabs; sent when a finger touches the canvas.
    virtual void closeAllTabs() = 0;
    // Any thread.
    virtual bool readonly() = 0;
    // Whether the erase tool asks before its first deletion.
    virtual bool eraseModeIsVirgin() = 0;
    virtual void set_eraseModeIsVirgin(bool virgin) = 0;
    // The measuring tools' result text follows the selection.
    virtual void updateToolViewText() = 0;
    // A dimension line tapped while the measuring tools are shown: true when the open tool took it
    // (the line is then not selected).
    virtual bool autoMeasure(const std::shared_ptr<DrawObject>& line) = 0;
    // The notes page's text; null when there are no notes. Any thread: a text set elsewhere reaches
    // the page on the main thread.
    virtual void setNotesText(const std::optional<std::string>& text) = 0;
    virtual std::optional<std::string> getNotesText() = 0;
    // Done's save could not write the project file (a full disk): the editor stays open and tells
    // the user with the "Quillon" text "_DLG_PROJECT_NOT_SAVED_", so that Done can be pressed again.
    virtual void projectSaveFailed(const kit::Error& error) = 0;
};
