#pragma once

// The camera road's fixture: the application on a fresh home with the camera stand-in showing its
// test card, with steps that open the camera from the add menu and take a shot.
#include "kit/devices/Camera.h"
#include "kit/devices/MotionManager.h"
#include "kit/ui/Button.h"
#include "kit/ui/Device.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/Files.h"

#include <filesystem>

namespace test {

inline std::size_t projectsIn(const std::filesystem::path& home)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home / "Library/Application Support/Documents/Local"))
        count += entry.path().extension() == ".qlf";
    return count;
}

// The application on a fresh home with the camera stand-in showing its test card.
class CameraRoad : public test::EditorRoad {
protected:
    explicit CameraRoad(const std::string& device = kit::Device::kDefaultProfile)
        : EditorRoad(device)
    {
    }

    void SetUp() override
    {
        kit::Camera::shared().reset();
        kit::Camera::shared().setSensorSize(640, 480);
        kit::MotionManager::clearScript();
        EditorRoad::SetUp();
    }

    void TearDown() override { kit::Camera::shared().reset(); }

    // Add, then "Take Photo" from the add menu: the camera view slides up; unless told not to, until
    // it has arrived and its camera runs.
    [[nodiscard]] bool openCamera(const char* menuShot = nullptr, bool settle = true)
    {
        if (!chooseFromAddMenu("takePhotoButton", menuShot))
            return false;
        if (!beatUntil([&] { return root().cameraView() != nullptr; }))
            return false;
        if (!settle)
            return true;
        app.host().advance(0.3);
        return beatUntil([&] { return root().cameraView()->session()->isRunning(); });
    }

    // Shutter, then until the preview page shows the photo.
    [[nodiscard]] bool shoot()
    {
        const auto camera = root().cameraView();
        app.host().tap(camera->captureButton());
        return beatUntil([&] {
            return camera->imageToUse() && camera->scrollView().contentOffset().x == camera->bounds().size.width;
        });
    }

    std::string catalogueOnDisk() { return test::readFile(app.home() / "Library/Application Support/Files.xml"); }
};

} // namespace test
