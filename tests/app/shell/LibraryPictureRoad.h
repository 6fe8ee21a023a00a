#pragma once

// New projects from library pictures through the whole application: a photo library in the home
// that the test fills, the add button's "Import from Library" and the picker's picks.
#include "app/capture/PhotoLibSDCont.h"
#include "kit/devices/PhotoLibrary.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/kit/devices/PhotoFolder.h"
#include "tests/support/ScopedEnvironment.h"

#include <filesystem>
#include <initializer_list>
#include <string>

namespace test {

class LibraryPictureRoad : public EditorRoad {
protected:
    explicit LibraryPictureRoad(const std::string& device = kit::Device::kDefaultProfile)
        : EditorRoad(device)
    {
        std::filesystem::create_directories(pictures / "cloud");
    }

    void SetUp() override
    {
        kit::PhotoLibrary::shared().reset();
        EditorRoad::SetUp();
    }

    void TearDown() override { kit::PhotoLibrary::shared().reset(); }

    // A landscape JPEG of one warm colour, taken at `date`.
    void addLandscapePhoto(const std::string& name, const char* date, std::uint8_t shade = 200)
    {
        test::writePicture(pictures / name, test::solidPicture(640, 480, shade, 120, 60), date);
    }

    // Add, then "Import from Library" from the add menu: the picker shows its grid.
    [[nodiscard]] bool openPicker()
    {
        if (!chooseFromAddMenu("newDocumentButton", "new-project-road-2-add-menu.png"))
            return false;
        if (!beatUntil([&] { return root().photoLibraryPicker() != nullptr; }))
            return false;
        const auto picker = root().photoLibraryPicker();
        return beatUntil([&] {
            if (picker->cells().empty())
                return false;
            for (const auto& cell : picker->cells())
                if (!cell->thumbnail())
                    return false;
            return true;
        });
    }

    void pick(std::initializer_list<std::size_t> cells)
    {
        const auto picker = root().photoLibraryPicker();
        ASSERT_TRUE(picker);
        app.host().advance(1);
        for (const auto index : cells) {
            auto& cell = *picker->cells().at(index);
            picker->grid().scrollRectToVisible(cell.frame(), false);
            app.host().tap(cell);
        }
        ASSERT_EQ(picker->selectedCount(), static_cast<std::int64_t>(cells.size()));
        app.host().tap(picker->doneButton());
    }

    test::ScopedEnvironment authorized { "QUILLON_PHOTO_AUTHORIZATION", "3" };
    std::filesystem::path pictures = app.home() / "Pictures";
    test::ScopedEnvironment library { "QUILLON_PHOTO_LIBRARY", pictures.c_str() };
};

} // namespace test
