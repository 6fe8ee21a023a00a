#pragma once

// The whole application on the test host over a home holding one project "Big" (a 12-megapixel
// JPEG photo and 200 dimension lines) and the same photo as the one picture of the photo library:
// the editor road's steps, timed from the step's start until the editor shows the photo or the
// file manager has the project back. The host's clock is stepped a frame at a time, as fast as the
// work allows. Thread: main.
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
#include "bench/canvas/BenchScene.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Bytes.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/host/TestHost.h"
#include "kit/ui/NavigationController.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr int kObjects = 200;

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

inline const Library& library()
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
        view->glView()->framePresented = [frames](const kit::Image&) { ++*frames; };
        const bool shown = beatUntil([&] {
            const auto& controller = root().openEditorController();
            return controller && root().navigationController()->topViewController() == controller
                && view->glView()->currentDocumentPhoto() && *frames > 0;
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

    // Steps the clock a frame at a time for `seconds`: what was left for after the first frame runs.
    void beatFor(double seconds)
    {
        for (double stepped = 0; stepped < seconds; stepped += 1.0 / 60)
            host.advance(1.0 / 60);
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

} // namespace bench
