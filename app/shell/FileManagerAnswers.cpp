// The root controller's answers to the file manager screen's small questions: the samples, the
// grid placement, the what's-new pages and the help document.
#include "app/shell/MainViewController.h"

#include "app/capture/ARMeasureView.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Url.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

kit::Value whatsNewPage(const char* titleKey, std::string_view table, const char* image)
{
    return kit::Value(kit::Value::Dictionary {
        { "title", popup_resources::text(titleKey, table) }, { "image", image }, { "description", "" } });
}

} // namespace

kit::Value::Array MainViewController::getPreloadedFilesList()
{
    kit::Value::Array samples;
    for (const char* name : { "Window-example", "Room-example", "Box-example" }) {
        const std::string file = std::string(name) + ".qlf";
        // No picture comes with a sample: its tile is drawn from its file, as any document's is.
        samples.push_back(kit::Value::Dictionary { { "file", file }, { "title", file }, { "thumbnail", "" } });
    }
    return samples;
}

std::optional<kit::Point> MainViewController::centerForFileAtIndex(
    std::int64_t index, kit::Rect pannel, int screenType, int numRows, int numCols)
{
    struct Margins {
        std::int64_t top;
        std::int64_t bottom;
    };
    static constexpr Margins kMargins[] = { { 0, 0 }, { 20, 30 }, { 15, 15 }, { 10, 20 }, { 10, 20 }, { 20, 20 } };
    const Margins margins = screenType >= 1 && screenType <= 5 ? kMargins[screenType] : Margins { 0, 0 };
    // A zero count divides to 0 and leaves the dividend as the remainder.
    const auto divide = [](std::int64_t a, std::int64_t b) { return b == 0 ? 0 : a / b; };
    const auto remainder = [](std::int64_t a, std::int64_t b) { return b == 0 ? a : a % b; };
    const std::int64_t width = static_cast<std::int64_t>(pannel.size.width);
    const std::int64_t cellWidth = divide(width, numCols);
    const std::int64_t cellHeight = divide(
        static_cast<std::int64_t>(pannel.size.height - static_cast<double>(margins.top + margins.bottom)), numRows);
    const std::int64_t perPage = static_cast<std::int64_t>(numRows) * numCols;
    const std::int64_t page = divide(index, perPage);
    const std::int64_t column = remainder(index, numCols);
    const std::int64_t row = divide(index - page * perPage, numCols);
    return kit::Point { pannel.size.width * static_cast<double>(page + 1)
            + static_cast<double>(column * cellWidth + cellWidth / 2),
        static_cast<double>(row * cellHeight + cellHeight / 2 + margins.top) };
}

std::optional<kit::Value::Array> MainViewController::whatsNew(bool all)
{
    auto defaults = kit::UserDefaults::standard();
    const std::string stored = defaults->stringForKey("whatsNewVersion").value_or("6.00");
    const std::string current = kit::Bundle::main().shortVersionString();
    if (!all && stored == current)
        return std::nullopt;
    const int storedNumber = VersionMigration::versionNumber(stored);
    const int currentNumber = VersionMigration::versionNumber(current);
    kit::Value::Array pages;
    if (storedNumber < 608 || (all && currentNumber == 608)) {
        // The pages of 6.08 show the camera measuring, which needs world tracking.
        if (currentNumber == 608 && !ARMeasureView::isARAvailable())
            return std::nullopt;
        pages.push_back(whatsNewPage("Measure distances with camera", "Pellora", "whatsnew_cameraMeasure.png"));
        pages.push_back(whatsNewPage("Set default name for new projects", "Quillon", "whatsnew_nameTemplate.png"));
    }
    defaults->setString("whatsNewVersion", current);
    static_cast<void>(defaults->synchronize()); // a failed write is logged; the value goes with the next one
    if (pages.empty())
        return std::nullopt;
    return pages;
}

std::optional<std::string> MainViewController::getHelpURL(double, double)
{
    const auto path = kit::Bundle::main().pathForResource("QL_Help", "html");
    if (!path)
        return std::nullopt;
    return kit::fileUrlWithPath(*path);
}
