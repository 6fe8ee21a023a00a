/*
 * Runs a canvas off screen for tests and stands in for the editor around it. The rig makes,
 * cycles, draws and releases its canvas by passing each job to run, which waits for the rig's
 * thread and, when called on the main thread, also for what the job posted there. Presented frames
 * arrive through a callback and are kept under a mutex. The recording editor notes calls and gives
 * answers the test has set.
 */
#include "tests/app/canvas/CanvasTestRig.h"

#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/Completion.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/RunLoop.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Context.h"
#include "kit/ui/View.h"
#include "tests/support/Patience.h"
#include "tests/support/glview/CanvasTestSupport.h"

#include <atomic>

namespace test {

CanvasRig::CanvasRig(kit::Size size)
{
    const bool ran = run([&] {
        made = MainDrawCanvas::create(kit::Rect::make(0, 0, size.width, size.height));
        StaticDataContainer::shared().setMainDrawView(made);
    });
    // run has waited for the job, so made can be read here. The check covers both a missed
    // deadline and a canvas that could not be made.
    if (ran && made)
        made->framePresented = [this](const kit::Image& image) {
            std::lock_guard lock(mutex);
            presented = frameOf(image);
        };
}

CanvasRig::~CanvasRig()
{
    // GL state goes first, then the registration, and the rig's own reference last, so the
    // registry no longer holds the canvas when that reference is dropped.
    if (!tornDown)
        (void)tearDown();
    StaticDataContainer::shared().setMainDrawView(nullptr);
    // Released on the thread that made it, as an off-screen render releases its canvas.
    (void)run([&] { made.reset(); });
}

bool CanvasRig::run(const std::function<void()>& work)
{
    auto done = std::make_shared<kit::Completion>();
    // Shared because the block posted to the main thread can run after this call has returned: a
    // caller on another thread does not wait for it.
    auto served = std::make_shared<std::atomic<bool>>(false);
    thread.dispatch([&work, done, served] {
        work();
        // Posted after what the work posted, so that has run once this has.
        kit::dispatchMain([served] { served->store(true); });
        done->signal();
    });
    if (!done->waitFor(60))
        return false;
    return !kit::isMainThread() || kit::RunLoop::main().runUntil([&] { return served->load(); }, test::kPatience);
}

bool CanvasRig::cycles(int count)
{
    return run([&] {
        for (int i = 0; i < count; ++i)
            made->performThreadCycle();
    });
}

bool CanvasRig::frame()
{
    return run([&] {
        made->performThreadCycle();
        made->performThreadCycle();
        made->drawView();
    });
}

bool CanvasRig::tearDown()
{
    // Set before the job runs, so the destructor does not tear down a second time even when this
    // attempt overran.
    tornDown = true;
    return run([&] { made->performThreadDestruction(); });
}

kit::gl::FrameImage CanvasRig::lastFrame() const
{
    std::lock_guard lock(mutex);
    return presented;
}

kit::Image quadrantPhoto(int width, int height, kit::ImageOrientation orientation)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    auto& context = bitmap.context();
    // Halves are taken as doubles, so an odd width still splits evenly: 5 gives two columns of
    // 2.5.
    const double w = width / 2.0;
    const double h = height / 2.0;
    const std::pair<kit::Rect, kit::Color> quadrants[] = {
        { kit::Rect::make(0, 0, w, h), kit::Color::rgb(1, 0, 0) },
        { kit::Rect::make(w, 0, w, h), kit::Color::rgb(0, 1, 0) },
        { kit::Rect::make(0, h, w, h), kit::Color::rgb(0, 0, 1) },
        { kit::Rect::make(w, h, w, h), kit::Color::rgb(1, 1, 0) },
    };
    for (const auto& [rect, color] : quadrants) {
        context.setFillColor(color);
        context.fillRect(rect);
    }
    return bitmap.finishImage().withScaleAndOrientation(1, orientation);
}

std::vector<std::string> RecordingEditor::calls() const
{
    std::lock_guard lock(mutex);
    return recorded;
}

std::vector<std::int64_t> RecordingEditor::undoCounts() const
{
    std::lock_guard lock(mutex);
    return counts;
}

void RecordingEditor::undoStackCountUpdatedTo(std::int64_t count)
{
    std::lock_guard lock(mutex);
    counts.push_back(count);
}

void RecordingEditor::autosaveToFileManager()
{
    record("autosaveToFileManager");
    if (whileShellIsTold)
        whileShellIsTold();
}

void RecordingEditor::setNotesText(const std::optional<std::string>& text)
{
    record("setNotesText");
    setNotes(text);
}

std::optional<std::string> RecordingEditor::getNotesText()
{
    std::optional<std::string> text;
    {
        std::lock_guard lock(mutex);
        text = notes;
    }
    // The lock has ended before the hook runs, so the hook may call setNotes without a deadlock.
    // The answer was copied first and stays the old text. The exchange clears the hook, so it does
    // not run on the next read.
    if (const auto hook = std::exchange(whileNotesAreRead, nullptr))
        hook();
    return text;
}

std::optional<std::string> RecordingEditor::getNotesFormFM()
{
    std::lock_guard lock(mutex);
    return fileManagerNote;
}

void RecordingEditor::setNotes(std::optional<std::string> text)
{
    std::lock_guard lock(mutex);
    notes = std::move(text);
}

void RecordingEditor::setFileManagerNote(std::optional<std::string> text)
{
    std::lock_guard lock(mutex);
    fileManagerNote = std::move(text);
}

void RecordingEditor::forceDrawObjectMode(std::int32_t mode)
{
    record("forceDrawObjectMode " + std::to_string(mode));
    if (forcedMode)
        forcedMode(mode);
}

void RecordingEditor::record(std::string call)
{
    std::lock_guard lock(mutex);
    recorded.push_back(std::move(call));
}

RegisteredEditor::RegisteredEditor()
{
    StaticDataContainer::shared().setEditingScreen(editor);
    StaticDataContainer::shared().setShell(editor);
}

RegisteredEditor::~RegisteredEditor()
{
    // Both roles are emptied, not set back to an earlier editor, so the lives of two such objects
    // should not overlap.
    StaticDataContainer::shared().setEditingScreen(nullptr);
    StaticDataContainer::shared().setShell(nullptr);
}

} // namespace test
