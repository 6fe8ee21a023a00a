/*
 * Runs a real editor for tests and makes and reads the small project files they use. The fixture
 * registers itself in process-wide shared data, builds the editor and pushes the file's load to
 * the canvas's draw thread. From then on the test thread learns of progress by polling:
 * `beatUntil` steps the host's time until a condition holds, and `open`, `release` and
 * `onDrawThread` all wait through it. Closing works by dropping the references held here and
 * watching for the canvas to die.
 */
#include "tests/app/editor/EditorTestOwner.h"

#include "app/canvas/ProjectFileReader.h"
#include "app/drawing/LineDrawObject.h"
#include "app/foundation/StaticDataContainer.h"
#include "app/model/RawDataSystem.h"
#include "kit/foundation/Bytes.h"
#include "kit/foundation/Completion.h"
#include "kit/graphics/BitmapContext.h"
#include "tests/support/Files.h"
#include "tests/support/Stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace test {

namespace {

    using Clock = std::chrono::steady_clock;
    constexpr std::uint8_t kLineSegment = 1;

    // The shell's load of the project named by the canvas's path, and the autosave session it opens.
    struct ProjectLoader {
        std::shared_ptr<MainDrawCanvas> canvas;
        void load()
        {
            (void)canvas->loadFile();
            // Comes after the load, on the same thread, so the session starts on a canvas whose
            // load has already been tried.
            canvas->startAutosaveSession();
        }
    };

    // Work for the draw thread, and the signal that it ran.
    struct DrawThreadWork {
        std::function<void()> work;
        kit::Completion done;
        void run()
        {
            work();
            // Signalled last, so whoever sees the signal also finds the effects of `work`
            // complete.
            done.signal();
        }
    };

} // namespace

void RecordingShell::exitEditMode(bool changed)
{
    // Recorded before the release, so a test that waits for the controller to go finds the exit
    // already in the list. `release` may be empty, as it is until `open` sets it.
    exits.push_back(changed);
    if (release)
        release();
}

EditorFixture::EditorFixture(const std::string& device)
    : host(device)
{
    // The shared data outlives a test, so what an earlier one left there is cleared before this
    // fixture sets its own values.
    FMSDCont::resetProcessValuesForTesting();
    sd().setCurentInterfaceOrientation(1);
    sd().setShell(shell);
    path = home.path() / "Documents" / "project.qlf";
    // Makes the folder alone; a test writes the project itself before it opens it.
    std::filesystem::create_directories(path.parent_path());
}

EditorFixture::~EditorFixture()
{
    if (controller) {
        EXPECT_TRUE(release());
    }
    sd().setShell(nullptr);
}

void EditorFixture::open(const std::filesystem::path& project, bool readonly)
{
    // A second open waits for its own editor.
    shell->initialized = 0;
    controller = std::make_shared<ProjectEditingViewController>();
    const auto& screen = controller->projectEditingView();
    sd().setProjectEditingView(screen);
    sd().setProjectEditingViewController(controller);
    shell->release = [this] { (void)release(); };
    screen->setReadonly(readonly);
    screen->viewDidLoad();
    screen->forceGUIOrientation(sd().curentInterfaceOrientation());
    host.show(controller->view());
    screen->forceGUIOrientation(sd().curentInterfaceOrientation());
    screen->glView()->setCurrentOpenedProjectPath(project.string());
    auto loader = std::make_shared<ProjectLoader>(ProjectLoader { screen->glView() });
    screen->glView()->pushTargetSelectorPairToMainDrawThread<&ProjectLoader::load>(loader);
    // Shown once the photo is a texture and the first frame is up, unless the editor went back at once.
    ASSERT_TRUE(beatUntil([&] {
        // The null check must come first: the shell's hook can release the controller during the
        // wait, and the second half dereferences it.
        return !controller
            || (shell->initialized > 0 && controller->projectEditingView()->glView()->activityIndicator() == nullptr);
    }));
}

bool EditorFixture::release()
{
    // Taken while the controller still leads to the canvas, and weak so as not to keep it alive.
    // Without a controller it starts out expired, and the wait is for the GL context alone.
    std::weak_ptr<MainDrawCanvas> canvas = controller ? controller->projectEditingView()->glView() : nullptr;
    sd().setProjectEditingView(nullptr);
    sd().setProjectEditingViewController(nullptr);
    host.window().setRootView(nullptr);
    controller.reset();
    return beatUntil([&] { return canvas.expired() && GLView::mainGLContext() == nullptr; });
}

bool EditorFixture::beatUntil(const std::function<bool()>& done)
{
    // The deadline is in real time while each beat adds 1/60 s of host time. `done` is asked
    // before the clock, so a condition that already holds costs no beat.
    const auto deadline = Clock::now() + std::chrono::duration<double>(test::kPatience);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        host.advance(1.0 / 60);
    }
    return true;
}

kit::Point EditorFixture::windowPointOf(Vector3f point)
{
    // Maps drawing units, centred and with y up, to canvas points with y down. With `minX` -1 and
    // a width of 400, x = 0.5 gives 1.5 * 400 / 2 = 300; with `minY` -2 and a height of 800, y = 1
    // gives 0.5 * 400 = 200.
    const kit::Rect ortho = canvas().camera().desktopOrthoRect();
    const kit::Size size = canvas().camera().viewSize();
    const kit::Point onCanvas { (point.x / -ortho.minX() + 1) * size.width / 2,
        (1 - point.y / -ortho.minY()) * size.height / 2 };
    return canvas().convertPointToView(onCanvas, nullptr);
}

bool EditorFixture::onDrawThread(const std::function<void()>& work)
{
    return beatUntil(pushToDrawThread(work));
}

std::function<bool()> EditorFixture::pushToDrawThread(std::function<void()> work)
{
    auto item = std::make_shared<DrawThreadWork>();
    item->work = std::move(work);
    canvas().pushTargetSelectorPairToMainDrawThread<&DrawThreadWork::run>(item);
    // The answer shares ownership of the item, so it can be polled long after this call has
    // returned.
    return [item] { return item->done.isSignalled(); };
}

void writeProject(const std::filesystem::path& path)
{
    kit::BitmapContext bitmap({ 120, 80 }, true, 1);
    bitmap.context().setFillColor(kit::Color::rgb(1, 0, 0));
    bitmap.context().fillRect(kit::Rect::make(0, 0, 120, 80));
    bitmap.context().setFillColor(kit::Color::rgb(0, 0, 1));
    bitmap.context().fillRect(kit::Rect::make(60, 0, 60, 80));
    const auto line = LineDrawObject::makeWithSourcePoint({ -0.4f, 0.1f, 0 }, { 0.4f, 0.1f, 0 });
    kit::ByteWriter file;
    // The photo goes in first: the rotation test reads the orientation from segment 0. The single
    // line after it is why a loaded project has exactly one draw object.
    RawDataSystem::createRawDataSegmentWithImage(bitmap.finishImage()).serializeToMemory(file);
    line->createRawDataSegment()->serializeToMemory(file);
    const auto bytes = file.takeBytes();
    ASSERT_TRUE(writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

std::size_t lineSegmentsIn(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto read = ProjectFileReader::readSegments(file);
    return std::size_t(std::count_if(read.segments.begin(), read.segments.end(),
        [](const RawDataSegment& segment) { return segment.type() == kLineSegment; }));
}

bool samePicture(const std::optional<kit::Image>& shown, const std::string& name)
{
    const auto expected = sd().imageNamed(name);
    // A missing picture or resource counts as different. Only the pixel bytes are compared, not
    // the width and height.
    return shown && expected && std::ranges::equal(shown->pixels(), expected->pixels());
}

} // namespace test
