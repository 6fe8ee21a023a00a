#pragma once

#include "app/filemanager/screen/FMNote.h"
#include "kit/graphics/Geometry.h"
#include "kit/ui/Animation.h"

#include <memory>
#include <string>

class DocumentLibrary;
class FileManagerViewController;
class FMFileView;
class NoteSticker;
class ZEBItemView;

// The file manager screen's note view: a tap on a document's note corner turns a copy of its
// small tilted note icon over into the full-screen notepad (`FMNote`); Close stores the text in
// the catalogue at once and turns the notepad back into the icon. One note at a time: a tap from
// the start of an opening to the end of the closing flip does nothing. A note still open when the
// application goes to the background or ends is stored as Close would store it. It works on the
// screen's public face (its view, pane and open folder) and stores the note through the library.
// Thread: main. Owned by the screen, which outlives it with the library.
class FileManagerNotes final : public FMNoteDelegate, public std::enable_shared_from_this<FileManagerNotes> {
public:
    static constexpr double kFlipDuration = 0.9f;
    static constexpr double kTilt = -3.14159265358979323846 / 20;
    static constexpr double kListIconScale = 0.35;
    static constexpr double kPerspective = -1.0 / 1500;
    static constexpr double kLayerDepth = 250;
    static constexpr double kShadeAlpha = 0.7;

    FileManagerNotes(FileManagerViewController& screen, DocumentLibrary& library);

    void openNote(ZEBItemView& item);
    void fmNoteClose(FMNote& note, const std::string& text) override;
    // Stores the open note's text without closing it.
    void storeOpenNote();
    // After the device turned: an open notepad and its shade cover the turned screen.
    void layout();

    // The six parts of the turn, in the order the flip names them; `onTop` for the face that
    // starts visible. Both frames are untilted rectangles in the screen's coordinates.
    static std::shared_ptr<kit::AnimationGroup> flipAnimationWithDuration(
        double duration, bool onTop, kit::Rect fromFrame, kit::Rect toFrame);
    static std::shared_ptr<kit::AnimationGroup> flipBackAnimationWithDuration(
        double duration, bool onTop, kit::Rect fromFrame, kit::Rect toFrame, double toScale);
    void animationDidStop(const kit::Animation& animation, bool finished);

    bool noteFlipOpen() const { return flipOpen; }
    const std::shared_ptr<FMNote>& noteView() const { return note; }
    const std::shared_ptr<NoteSticker>& noteFlipIcon() const { return icon; }
    const std::shared_ptr<kit::View>& noteFlipShade() const { return shade; }

private:
    bool listDisplay() const;
    // Where the open note flips through: the half-size card in list display, else the screen.
    kit::Rect cardFrame() const;
    // The icon copy's untilted rectangle on the screen.
    kit::Rect iconFrame() const;
    void store(const std::string& text);
    // Adds the flip under "flip" with the perspective added to the layer's transform; the screen
    // hears of the end through `animationDidStop` when `reportsEnd`.
    void startFlip(kit::View& view, std::shared_ptr<kit::AnimationGroup> flip, bool reportsEnd);
    void fadeShade(double alpha);

    FileManagerViewController& screen;
    DocumentLibrary& library;
    bool flipOpen = false;
    std::shared_ptr<kit::View> shade;
    std::shared_ptr<FMFileView> item;
    std::shared_ptr<NoteSticker> icon;
    std::shared_ptr<FMNote> note;
};
