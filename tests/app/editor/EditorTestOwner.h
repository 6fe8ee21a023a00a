#pragma once

#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/ProjectEditingViewController.h"
#include "app/foundation/ShellServices.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/host/TestHost.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The editor's shared settings and state, which most cases read or set.
inline StaticDataContainer& sd()
{
    return StaticDataContainer::shared();
}

// Whether the shown picture has the same pixels as the resource named `name`.
bool samePicture(const std::optional<kit::Image>& shown, const std::string& name);

// The shell as the editor meets it: records what the editor tells it and, on `exitEditMode`,
// releases the editor as the root controller does.
class RecordingShell final : public ShellServices {
public:
    void startActivityIndicator() override { }
    void stopActivityIndicator() override { }
    void editingViewInitialized() override { ++initialized; }
    void exitEditMode(bool changed) override;
    void autosaveToFileManager() override { }
    std::optional<std::string> getNotesFormFM() override { return fileManagerNote; }
    void forceNotesSave(const std::optional<std::string>& text) override { notesSaves.push_back(text); }
    void rotateToInterfaceOrientation(int orientation) override { rotations.push_back(orientation); }
    std::string currentNewDocumentPath() override { return documentPath; }
    std::string currentNewDocumentName() override { return documentName; }

    std::string documentPath;
    std::string documentName;
    int initialized = 0;
    std::vector<bool> exits;
    std::vector<int> rotations;
    std::vector<std::optional<std::string>> notesSaves;
    std::optional<std::string> fileManagerNote;
    std::function<void()> release;
};

// An editor under the test host on a device profile, opened as the shell opens one: the
// controller made and registered, `setReadonly`, `viewDidLoad`, `forceGUIOrientation`, shown,
// then the project path set and the file loaded on the canvas's draw thread.
class EditorFixture {
public:
    explicit EditorFixture(const std::string& device = kit::Device::kDefaultProfile);
    ~EditorFixture();

    void open(const std::filesystem::path& project, bool readonly = false);
    // Releases the editor as the shell does; false when the canvas and its context outlived the
    // deadline.
    [[nodiscard]] bool release();

    // Steps the host a beat at a time until `done` holds; false after the tests' patience in
    // real time.
    [[nodiscard]] bool beatUntil(const std::function<bool()>& done);
    // Runs `work` on the canvas's draw thread and waits for it.
    [[nodiscard]] bool onDrawThread(const std::function<void()>& work);
    // Pushes `work` to the draw thread; the answer tells whether it has run.
    std::function<bool()> pushToDrawThread(std::function<void()> work);

    // Where a point of the canvas's drawing (at the camera's start) shows in the window.
    kit::Point windowPointOf(Vector3f point);

    ProjectEditingView& view() { return *controller->projectEditingView(); }
    MainDrawCanvas& canvas() { return *view().glView(); }

    TempHome home;
    kit::TestHost host;
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    std::shared_ptr<ProjectEditingViewController> controller;
    std::filesystem::path path;
};

// Writes a project file made with the codec: a photo, red on the left and blue on the right, and
// one dimension line.
void writeProject(const std::filesystem::path& path);
// The number of dimension-line segments in the project file.
std::size_t lineSegmentsIn(const std::filesystem::path& path);

} // namespace test
