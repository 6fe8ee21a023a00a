// A project with a 12-megapixel JPEG photo and 200 dimension lines, opened through the whole
// application on the test host (its clock stepped a frame at a time, as fast as the work allows):
// - from the tap to the editor shown: on top, its photo a texture and a frame of it presented;
// - from Done to the file manager: the closing save, its thumbnail, the catalogue written and the
//   editor's canvas gone;
// - from a pick of the same photo in the photo library to the editor shown on the new project:
//   the fetch, the decode, the normal form and the first save;
// each against `djpeg` decoding the same photo (targets: 3 ×, 3 × and 4 × `djpeg`).
#include "app/canvas/CanvasPresence.h"
#include "app/canvas/MainDrawCanvas.h"
#include "app/capture/PhotoLibraryPicker.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/model/RawDataSystem.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/MainViewController.h"
#include "bench/BaselineRatio.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Bytes.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/host/TestHost.h"
#include "kit/ui/NavigationController.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kObjects = 200;

kit::Image bandedPhoto(int width, int height)
{
    kit::BitmapContext bitmap({ double(width), double(height) }, true, 1);
    auto& context = bitmap.context();
    for (int band = 0; band < 8; ++band) {
        context.setFillColor(kit::Color::rgb(band / 8.0, 0.5, 1 - band / 8.0));
        context.fillRect(kit::Rect::make(0, band * height / 8.0, width, height / 8.0));
    }
    return bitmap.finishImage();
}

// A home whose "Local" folder holds the project "Big" with a thumbnail, and the photo's JPEG alone,
// which is also the one picture of the photo library.
class Library final {
public:
    Library()
        : home(fs::temp_directory_path() / kit::format("quillon-editor-road-bench-%d", ::getpid()))
    {
        ::setenv("QUILLON_HOME", home.c_str(), 1);
        ::setenv("QUILLON_PHOTO_LIBRARY", (home / "Pictures").c_str(), 1);
        ::setenv("QUILLON_PHOTO_AUTHORIZATION", "3", 1);
        if (!kit::createHomeFolders())
            std::abort();
        const fs::path data = kit::applicationSupportFolder();
        fs::create_directories(data / "Documents/Local");
        fs::create_directories(data / "Thumbnails/Local");
        kit::ByteWriter file;
        RawDataSystem::createRawDataSegmentWithImage(bandedPhoto(4000, 3000)).serializeToMemory(file);
        const std::size_t photoEnd = file.bytes().size();
        for (int index = 0; index < kObjects; ++index) {
            const float angle = static_cast<float>(index) * 0.37f;
            const float radius = 0.1f + 0.004f * static_cast<float>(index);
            const Vector3f from { radius * std::cos(angle), radius * std::sin(angle), 0 };
            auto line = LineDrawObject::makeWithSourcePoint(from, from * -0.5f);
            line->setValueWithUniversalValue(0.01 * index);
            line->createRawDataSegment()->serializeToMemory(file);
        }
        const auto& bytes = file.bytes();
        std::ofstream(data / "Documents/Local/Big.qlf", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // The photo segment's payload: a count, the orientation byte, then the JPEG.
        const std::size_t jpeg = RawDataSegment::kHeaderSize + 5;
        std::ofstream(photo, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data() + jpeg), static_cast<std::streamsize>(photoEnd - jpeg));
        fs::create_directories(home / "Pictures");
        fs::copy_file(photo, home / "Pictures/photo.jpg");
        const auto thumbnail = bandedPhoto(240, 200).pngData();
        std::ofstream(data / "Thumbnails/Local/Thumbnail_big_2x.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(thumbnail->data()), static_cast<std::streamsize>(thumbnail->size()));
        std::ofstream(data / "Files.xml")
            << R"(<XML version="2.00"><Folder key="1" title="Local" isRoot="YES">)"
               R"(<File key="1" title="Big" file="Big.qlf" thumbnail="Thumbnail_big.png" )"
               R"(modified="2024-03-07 09:05"></File>)"
               R"(</Folder><Folder key="2" title="Shared" isRoot="YES"></Folder></XML>)";
    }
    ~Library() { fs::remove_all(home); }

    const fs::path home;
    const fs::path photo = home / "photo.jpg";
};

const Library& library()
{
    static const Library shared;
    return shared;
}

// The application launched on the library, with the editor road's two halves and a new
// project's opening timed.
class Road final {
public:
    Road()
    {
        static_cast<void>(library());
        FMSDCont::resetProcessValuesForTesting();
        auto defaults = kit::UserDefaults::standard();
        defaults->setBool("showSetupAsistant", false);
        defaults->setBool("preloadedFilesCopied", true);
        // The library was written by this version: nothing to migrate.
        for (const char* key : { "firstVersion", "currentVersion", "whatsNewVersion" })
            defaults->setString(key, kit::Bundle::main().shortVersionString());
        host.launch(delegate,
            kit::Value(kit::Value::Dictionary {
                { kit::kLaunchOptionsApplicationOptionsKey, kit::Value::Dictionary { { "--no-sharing", true } } } }));
        host.advance(1);
    }
    ~Road() { FMSDCont::resetProcessValuesForTesting(); }

    MainViewController& root() { return *delegate->mainViewController(); }
    FileManagerViewController& screen() { return *root().fileManagerController(); }

    // Seconds from the tap until the editor shows the photo; negative when it never did.
    double open()
    {
        std::shared_ptr<FMFileView> tile;
        const bool listed = beatUntil([&] {
            if (!root().fileManagerController())
                return false;
            for (const auto& item : screen().filesView().items())
                if (auto file = std::dynamic_pointer_cast<FMFileView>(item))
                    tile = file;
            return tile != nullptr;
        });
        if (!listed)
            return -1;
        const auto start = Clock::now();
        screen().openFile(tile);
        return editorShownAfter(start);
    }

    // Seconds from the pick of the library's picture until the editor shows the new project.
    double pick()
    {
        screen().openFileLoadPhotoFromLibrary(screen().createNewFileWithTitle(std::nullopt, "qlf"));
        const auto picker = root().photoLibraryPicker();
        const auto assets = kit::PhotoLibrary::shared().fetchAssets();
        if (!picker || assets.empty())
            return -1;
        const kit::Value::Array picked { kit::Value(kit::Value::Dictionary {
            { PhotoLibraryPicker::kPickedAssetKey, kit::Value(assets.front().localIdentifier) } }) };
        const auto start = Clock::now();
        root().photoLibraryPickerDidFinishPickingMediaWithInfo(*picker, picked);
        return editorShownAfter(start);
    }

    // Seconds from `start` until the editor is on top with its photo presented; negative when it
    // never was.
    double editorShownAfter(Clock::time_point start)
    {
        // A picked picture is fetched first: the editor comes once it is there.
        if (!beatUntil([&] { return root().openEditorView() != nullptr; }))
            return -1;
        const auto& view = root().openEditorView();
        auto frames = std::make_shared<int>(0);
        view->glView()->framePresented = [frames](const kit::gl::FrameImage&) { ++*frames; };
        const bool shown = beatUntil([&] {
            const auto& controller = root().openEditorController();
            return controller && root().navigationController()->topViewController() == controller
                && view->glView()->currentDocumentImage() && *frames > 0;
        });
        return shown ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    }

    // Seconds from Done until the file manager has the project back and the canvas is gone.
    double close()
    {
        host.advance(0.5); // the push's slide is over: Done stands where the finger lands
        const auto start = Clock::now();
        host.tap(*root().openEditorView()->doneButton());
        const bool back = beatUntil([&] {
            return !root().inEditMode() && GLView::mainGLContext() == nullptr && CanvasPresence::liveCanvasCount() == 0;
        });
        return back ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
    }

private:
    bool beatUntil(const std::function<bool()>& done)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            host.advance(1.0 / 60);
        }
        return true;
    }

    kit::TestHost host { "iphone-x" };
    std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>();
};

void tapToEditorShown(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        const double opened = road.open();
        if (opened < 0 || road.close() < 0) {
            state.SkipWithError("the editor road did not finish");
            break;
        }
        state.SetIterationTime(opened);
    }
}
BENCHMARK(tapToEditorShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void doneToFileManager(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        const double closed = road.open() < 0 ? -1 : road.close();
        if (closed < 0) {
            state.SkipWithError("the editor road did not finish");
            break;
        }
        state.SetIterationTime(closed);
    }
}
BENCHMARK(doneToFileManager)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void pickToEditorShown(benchmark::State& state)
{
    Road road;
    for (auto _ : state) {
        const double opened = road.pick();
        if (opened < 0 || road.close() < 0) {
            state.SkipWithError("the new project did not open");
            break;
        }
        state.SetIterationTime(opened);
    }
}
BENCHMARK(pickToEditorShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void djpegProjectPhoto(benchmark::State& state)
{
    const std::string command = "djpeg -outfile /dev/null '" + library().photo.string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("djpeg could not decode the photo");
    }
}
BENCHMARK(djpegProjectPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    const bench::RatioClaim claims[] = {
        { "tap to editor shown (12-megapixel photo, 200 objects) / djpeg of its photo",
            { "tapToEditorShown/iterations:5/manual_time" }, { "djpegProjectPhoto/real_time" }, 3 },
        { "Done to file manager / djpeg of its photo", { "doneToFileManager/iterations:5/manual_time" },
            { "djpegProjectPhoto/real_time" }, 3 },
        { "library pick to new project shown (12-megapixel JPEG) / djpeg of the photo",
            { "pickToEditorShown/iterations:5/manual_time" }, { "djpegProjectPhoto/real_time" }, 4 },
    };
    return bench::runWithRatios(argc, argv, claims);
}
