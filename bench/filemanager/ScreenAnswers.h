#pragma once

#include "app/filemanager/screen/FileManagerViewControllerDelegate.h"
#include "app/library/DocumentLibrary.h"

#include <cstdlib>
#include <memory>

#include <cstdint>
#include <optional>
#include <string>

namespace bench {

// Stands in for the root controller under a benchmarked file manager screen: no thumbnails, no
// editor, grid items in plain cells of the pane.
class ScreenAnswers final : public FileManagerViewControllerDelegate {
public:
    std::int64_t getNumPagesFromFile(const std::string&) override { return 1; }
    std::optional<kit::Image> getThumbnailImageFromFile(const std::string&, kit::Size, double, int, bool) override
    {
        return std::nullopt;
    }
    bool OpenFile(const std::string&, const std::string&, const std::string&, bool) override { return false; }
    void viewDidLayoutSubviews() override { }
    bool canCreateThumbnail() override { return true; }
    std::optional<kit::Point> centerForFileAtIndex(
        std::int64_t index, kit::Rect pannel, int, int numRows, int numCols) override
    {
        const auto perPage = static_cast<std::int64_t>(numRows) * numCols;
        const double width = pannel.size.width / numCols;
        const double height = pannel.size.height / numRows;
        return kit::Point { pannel.size.width * static_cast<double>(index / perPage + 1)
                + width * (static_cast<double>(index % numCols) + 0.5),
            height * (static_cast<double>(index % perPage / numCols) + 0.5) };
    }
};

// The home's document library, opened as the root controller opens it for the screen. A home that
// cannot be opened leaves nothing to measure.
inline std::shared_ptr<DocumentLibrary> homeLibrary()
{
    auto library = DocumentLibrary::create(DocumentFolders::inHome());
    if (!library)
        std::abort();
    return std::move(*library);
}

} // namespace bench
