#pragma once

#include "app/canvas/MainDrawCanvas.h"
#include "app/foundation/EditingScreenServices.h"
#include "app/foundation/ShellServices.h"
#include "kit/foundation/SerialQueue.h"
#include "kit/gl/FrameImage.h"
#include "kit/graphics/Image.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// A hidden canvas run as an off-screen render runs it: made, cycled and drawn on a thread of its own
// while the test's main thread shows the frames handed to it. While it lives it is the registered canvas.
class CanvasRig final {
public:
    explicit CanvasRig(kit::Size size = { 320, 480 });
    ~CanvasRig();

    MainDrawCanvas& canvas() { return *made; }
    std::shared_ptr<MainDrawCanvas> shared() { return made; }

    // Runs `work` on the canvas's thread; called on the main thread, it then serves it until what the
    // work posted there has run. False when either overran its deadline.
    [[nodiscard]] bool run(const std::function<void()>& work);
    // `count` work-queue cycles.
    [[nodiscard]] bool cycles(int count = 2);
    // Two cycles (what was pushed before runs), then one frame; the presented frame is kept.
    [[nodiscard]] bool frame();
    // Tears the GL state down, as the end of an off-screen render does.
    [[nodiscard]] bool tearDown();

    kit::gl::FrameImage lastFrame() const;

private:
    kit::SerialQueue thread { "canvasRig" };
    std::shared_ptr<MainDrawCanvas> made;
    mutable std::mutex mutex;
    kit::gl::FrameImage presented; // guarded by mutex
    bool tornDown = false;
};

// A picture of four coloured quadrants: red top left, green top right, blue bottom left, yellow
// bottom right, tagged with `orientation`.
kit::Image quadrantPhoto(int width, int height, kit::ImageOrientation orientation = kit::ImageOrientation::up);

// The editing screen and shell as the canvas meets them, recording each call on the main thread.
class RecordingEditor final : public EditingScreenServices, public ShellServices {
public:
    std::vector<std::string> calls() const;
    std::vector<std::int64_t> undoCounts() const;

    void startActivityIndicator() override { record("startActivityIndicator"); }
    void stopActivityIndicator() override { record("stopActivityIndicator"); }
    void undoStackCountUpdatedTo(std::int64_t count) override;
    std::shared_ptr<kit::View> mainToolBar() override { return toolBar; }
    void repositionGUIToOrientation() override { record("repositionGUIToOrientation"); }
    kit::AffineTransform getCurrentOrientationTransform() override { return {}; }
    // Recorded with the mode; the editor's tool then switches object editing on, which the test
    // plays with `forcedMode`.
    void forceDrawObjectMode(std::int32_t mode) override;
    void closeAllTabs() override { record("closeAllTabs"); }
    bool readonly() override { return readOnly.load(); }
    bool eraseModeIsVirgin() override { return eraseVirgin.load(); }
    void set_eraseModeIsVirgin(bool virgin) override
    {
        record(virgin ? "set_eraseModeIsVirgin YES" : "set_eraseModeIsVirgin NO");
        eraseVirgin.store(virgin);
    }
    void updateToolViewText() override { record("updateToolViewText"); }
    // Records the call and answers `measures`.
    bool autoMeasure(const std::shared_ptr<DrawObject>&) override
    {
        record("autoMeasure");
        return measures.load();
    }
    // Records "setNotesText" and keeps the text as the notes page's.
    void setNotesText(const std::optional<std::string>& text) override;
    // Answers the text, having run `whileNotesAreRead` once after reading it (set before the canvas
    // can read).
    std::optional<std::string> getNotesText() override;
    void projectSaveFailed(const kit::Error&) override { record("projectSaveFailed"); }
    void editingViewInitialized() override { record("editingViewInitialized"); }
    void exitEditMode(bool) override { record("exitEditMode"); }
    // Records the call, then runs `whileShellIsTold` (set before the canvas can call).
    void autosaveToFileManager() override;
    std::optional<std::string> getNotesFormFM() override;
    void forceNotesSave(const std::optional<std::string>&) override { record("forceNotesSave"); }
    void rotateToInterfaceOrientation(int) override { record("rotateToInterfaceOrientation"); }
    std::string currentNewDocumentPath() override { return {}; }
    std::string currentNewDocumentName() override { return {}; }
    // The notes page's text, and the file manager's note of the open project.
    void setNotes(std::optional<std::string> text);
    void setFileManagerNote(std::optional<std::string> text);
    std::atomic<bool> readOnly { false };
    std::atomic<bool> eraseVirgin { false };
    std::atomic<bool> measures { false };
    std::function<void()> whileShellIsTold;
    std::function<void()> whileNotesAreRead;

    const std::shared_ptr<kit::View> toolBar = std::make_shared<kit::View>();
    std::function<void(std::int32_t mode)> forcedMode;

private:
    void record(std::string call);

    mutable std::mutex mutex;
    std::vector<std::string> recorded; // guarded by mutex
    std::vector<std::int64_t> counts; // guarded by mutex
    std::optional<std::string> notes; // guarded by mutex
    std::optional<std::string> fileManagerNote; // guarded by mutex
};

// Registers a recording editor and shell while alive.
class RegisteredEditor final {
public:
    RegisteredEditor();
    ~RegisteredEditor();
    const std::shared_ptr<RecordingEditor> editor = std::make_shared<RecordingEditor>();
};

} // namespace test
