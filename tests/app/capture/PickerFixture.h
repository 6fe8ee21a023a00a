#pragma once

#include "app/capture/PhotoLibSDCont.h"
#include "app/capture/PhotoLibraryPicker.h"
#include "kit/devices/PhotoLibrary.h"
#include "kit/foundation/RunLoop.h"
#include "kit/host/TestHost.h"
#include "kit/ui/Device.h"
#include "kit/ui/ScrollView.h"
#include "tests/kit/devices/PhotoFolder.h"
#include "tests/support/Patience.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempHome.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Stands in for the root controller: records what the picker reports and closes it at once.
class RecordingPickerOwner final : public PhotoLibraryPickerDelegate {
public:
    void photoLibraryPickerDidFinishPickingMediaWithInfo(
        PhotoLibraryPicker& picker, const kit::Value::Array& info) override
    {
        events.push_back("picked");
        picked = info;
        picker.close(false);
    }
    void photoLibraryPickerDidCancel(PhotoLibraryPicker& picker) override
    {
        events.push_back("cancelled");
        picker.close(false);
    }

    std::vector<std::string> events;
    kit::Value::Array picked;
};

// A device under the test host on the manual clock, a temporary home with a photo-library folder
// (authorized unless a test says otherwise) and a root view the picker is shown in.
class PickerTest : public testing::Test {
protected:
    void TearDown() override
    {
        if (picker)
            waitForThumbnails(); // no loader outlives the test
        kit::PhotoLibrary::shared().reset();
    }

    void start(const std::string& profile, int orientation = kit::kDeviceOrientationPortrait)
    {
        host.reset(); // one host at a time: each puts the real clocks back as it goes
        host = std::make_unique<kit::TestHost>(profile);
        FMSDCont::resetProcessValuesForTesting();
        FMSDCont::shared().setGUITheme(3);
        kit::Device::setOrientation(orientation);
        PhotoLibSDCont::shared().setLastOrientation(orientation);
        std::filesystem::create_directories(folder / "cloud");
        auto& library = kit::PhotoLibrary::shared();
        library.reset();
        library.setAuthorizationStatus(kit::PhotoAuthorizationStatus::authorized);
        root = std::make_shared<kit::View>();
        host->show(root);
    }

    // Pictures "p000.png" … oldest first, 120 x 90, each a warm colour of its own (none of them the
    // tick's blue).
    void addPictures(int count, const std::string& subfolder = "")
    {
        for (int n = pictureCount; n < pictureCount + count; ++n) {
            const auto shade = static_cast<std::uint8_t>(40 + (n * 37) % 180);
            const std::string number = std::to_string(n);
            const auto name = "p" + std::string(3 - std::min<std::size_t>(3, number.size()), '0') + number + ".png";
            test::writePicture(
                folder / subfolder / name, test::solidPicture(120, 90, shade, 230 - shade, 70), "", 1'500'000'000 + n);
        }
        pictureCount += count;
    }

    std::shared_ptr<PhotoLibraryPicker> open(std::int32_t maxImages = 50)
    {
        picker = PhotoLibraryPicker::create(PhotoLibSDCont::shared().statusBarOffsetScreenRect(), 0, {}, owner);
        picker->setMaxImages(maxImages);
        picker->setReturnAssets(true);
        root->addSubview(picker);
        host->advance(0.3);
        EXPECT_TRUE(waitForThumbnails());
        return picker;
    }

    bool waitForThumbnails()
    {
        return kit::RunLoop::main().runUntil(
            [&] {
                for (const auto& cell : picker->cells())
                    if (!cell->thumbnail())
                        return false;
                return true;
            },
            test::kPatience);
    }

    void tapCell(std::size_t index)
    {
        auto& cell = *picker->cells().at(index);
        picker->grid().scrollRectToVisible(cell.frame(), false);
        host->tap(cell);
    }

    std::string identifierOf(const kit::Value& item)
    {
        const kit::Value* value = item.find(PhotoLibraryPicker::kPickedAssetKey);
        return value && value->string() ? *value->string() : std::string();
    }

    test::TempHome home;
    std::filesystem::path folder = home.path() / "Pictures";
    test::ScopedEnvironment libraryFolder { "QUILLON_PHOTO_LIBRARY", folder.c_str() };
    std::unique_ptr<kit::TestHost> host;
    std::shared_ptr<kit::View> root;
    std::shared_ptr<RecordingPickerOwner> owner = std::make_shared<RecordingPickerOwner>();
    std::shared_ptr<PhotoLibraryPicker> picker;
    int pictureCount = 0;
};
