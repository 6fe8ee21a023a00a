#include "tests/app/filemanager/screen/ScreenTestSupport.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Paths.h"
#include "kit/graphics/BitmapContext.h"

#include <fstream>

std::optional<kit::Point> TestScreenDelegate::centerForFileAtIndex(
    std::int64_t index, kit::Rect pannel, int, int numRows, int numCols)
{
    const std::int64_t perPage = static_cast<std::int64_t>(numRows) * numCols;
    const double cellWidth = pannel.size.width / numCols;
    const double cellHeight = pannel.size.height / numRows;
    const auto page = index / perPage;
    const auto row = index % perPage / numCols;
    const auto column = index % numCols;
    return kit::Point { pannel.size.width * static_cast<double>(page + 1)
            + cellWidth * (static_cast<double>(column) + 0.5),
        cellHeight * (static_cast<double>(row) + 0.5) };
}

void ScreenTest::useDevice(const std::string& profile)
{
    screen.reset();
    host.reset();
    host = std::make_unique<kit::TestHost>(profile);
    ASSERT_TRUE(kit::createHomeFolders());
    FMSDCont::resetProcessValuesForTesting();
    supportFolder = kit::applicationSupportFolder();
}

std::shared_ptr<FileManagerViewController> ScreenTest::open()
{
    screen = FileManagerViewController::create(delegate);
    host->show(std::make_shared<kit::View>());
    kit::ViewController::setRootViewController(host->window(), screen);
    host->advance(1);
    return screen;
}

void ScreenTest::writeCatalogue(const std::string& xml)
{
    std::filesystem::create_directories(supportFolder);
    std::ofstream(supportFolder / "Files.xml") << xml;
}

void ScreenTest::writePicture(const std::filesystem::path& path, kit::Color color)
{
    std::filesystem::create_directories(path.parent_path());
    kit::BitmapContext bitmap(kit::Size { 24, 20 }, true, 1);
    bitmap.context().setFillColor(color);
    bitmap.context().fillRect(kit::Rect::make(0, 0, 24, 20));
    const auto png = bitmap.makeImage().pngData();
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
}
