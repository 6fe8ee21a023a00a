#pragma once

#include <atomic>

class MainDrawCanvas;

// The quarter turn of the whole project, counter-clockwise: the photo's pixels are redrawn turned and
// stored with the same orientation tag, every object turns its points about the photo's centre,
// and the project file is rewritten and loaded again. The undo stack is emptied and the editor hears
// its count 0. While it runs, the canvas draws and presents nothing, the editor shows its activity
// indicator and the autosave session is closed; all of them come back afterwards, presenting half a
// second after drawing, so the first frame shown is one of the turned project.
//
// The turn starts only once the draw thread has really stopped (the running cycle ended), so no
// frame reads the scene while it changes, and it holds the canvas alive until it has handed back to
// the main thread. A file that cannot be opened shows the error picture and keeps the scene; a file
// whose first segment is not a photo stays as it is; a photo that does not decode abandons the turn
// with file, scene and undo stack as they were. The file is replaced atomically: a write the disk
// refuses leaves the old file, from which the scene is loaded again.
//
// Thread: `requestTurningScreen` and the completion on main; the turn itself on a background thread
// of `kit::globalQueue()` while the draw thread is paused.
class QuarterTurnRequest final {
public:
    static constexpr double kPresentationDelay = 0.5;

    explicit QuarterTurnRequest(MainDrawCanvas& canvas);
    QuarterTurnRequest(const QuarterTurnRequest&) = delete;
    QuarterTurnRequest& operator=(const QuarterTurnRequest&) = delete;

    // Turns the project; a request while a turn runs is ignored.
    void requestTurningScreen();
    bool turning() const { return running.load(); }

private:
    enum class Outcome { turned, unchanged, abandoned };

    // Background thread, draw thread paused.
    Outcome turn();
    // Main thread: drawing and autosaving resume, presenting after the delay.
    void screenRotatingCompleted();
    void continueWithPresentation();

    MainDrawCanvas& canvas;
    std::atomic<bool> running { false };
};
