// Text measuring of the class-level services.
#include "app/foundation/FMSDCont.h"

#include "kit/graphics/TextLayout.h"
#include "kit/ui/Label.h"

#include <cmath>
#include <limits>

namespace {

// The fitting loops have no lower bound of their own; a text that fits nowhere ends at this size.
constexpr double kSmallestFontSize = 1;

} // namespace

kit::Size FMSDCont::sizeOfString(std::string_view text, const std::optional<kit::Font>& font)
{
    if (!font)
        return {};
    return kit::TextLayout::sizeOfText(std::string(text), *font);
}

kit::Size FMSDCont::sizeOfString(std::string_view text, const std::optional<kit::Font>& font, kit::Size maxSize)
{
    if (!font)
        return {};
    return kit::TextLayout::boundingRect(std::string(text), *font, maxSize).size;
}

kit::Font FMSDCont::adjustFont(const kit::Font& font, kit::Size toFitSize, std::string_view text)
{
    const kit::Size lines { toFitSize.width, std::numeric_limits<float>::max() };
    auto size = std::trunc(font.pointSize());
    auto candidate = font.withSize(size);
    while (size > kSmallestFontSize && sizeOfString(text, candidate, lines).height > toFitSize.height) {
        size -= 1;
        candidate = font.withSize(size);
    }
    return candidate;
}

double fm_services::textWidth(const kit::Label& label)
{
    return FMSDCont::shared().sizeOfString(label.text(), label.font()).width;
}
