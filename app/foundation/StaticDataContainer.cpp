/*
 * Supplies the editor's measures and paths: screen and canvas size, temporary and resource paths,
 * export scale, label font size and value texts. The sizes build on one another, `glViewSize`
 * taking its width and height from the two screen overrides, so a change there also moves the
 * canvas. `imageExportFactor` can write to the user defaults as well as read them.
 */
#include "app/foundation/StaticDataContainer.h"

#include "app/foundation/RoundedValue.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

StaticDataContainer& StaticDataContainer::shared()
{
    // Never destroyed: an editor still open when the process ends is torn down by the exit
    // handlers, after a function-local instance would already be gone.
    static auto* service = new StaticDataContainer;
    return *service;
}

double StaticDataContainer::screenWidth()
{
    return iPad() ? 768 : screenWidth(landscape());
}

double StaticDataContainer::screenHeight()
{
    return iPad() ? 1024 : screenHeight(landscape());
}

std::string StaticDataContainer::temporaryFolderPath(std::string_view name)
{
    return kit::appendPathComponent(kit::temporaryFolder(), name);
}

std::string StaticDataContainer::resourcePath(std::string_view name, std::string_view extension)
{
    return kit::appendPathComponent(resourceFolder(), kit::format("%@.%@", name, extension));
}

void StaticDataContainer::setCurentInterfaceOrientationWithDeviceOrientation(int deviceOrientation)
{
    if (deviceOrientation >= 1 && deviceOrientation <= 4)
        setCurentInterfaceOrientation(deviceOrientation);
}

double StaticDataContainer::imageExportFactor()
{
    auto defaults = kit::UserDefaults::standard();
    if (!defaults->hasKey("ql_export_quality")) {
        defaults->setInteger("ql_export_quality", 1);
        return 0.5;
    }
    switch (defaults->integerForKey("ql_export_quality")) {
    case 0:
        return 0.25;
    case 1:
        return 0.5;
    default:
        return 1.0;
    }
}

kit::Size StaticDataContainer::glViewSize()
{
    const double toolBar = iPad() ? 62 : 48;
    // On an iPad this is 768 by 1024 - 62 + 5 = 967.
    return { screenWidth(), screenHeight() - toolBar + 5 };
}

double StaticDataContainer::maximumFontSizeForStringGroup(
    const std::vector<std::string>& strings, const kit::Font& font, double fontSizeCap, kit::Size toSize)
{
    const auto capFont = font.withSize(fontSizeCap);
    const std::string* widest = nullptr;
    double widestWidth = 0;
    for (const auto& text : strings) {
        // Widths are compared at the cap size only; the loop below then measures just this one
        // text.
        const double width = sizeOfString(text, capFont).width;
        if (!widest || width > widestWidth) {
            widest = &text;
            widestWidth = width;
        }
    }
    if (widestWidth < toSize.width)
        return fontSizeCap;
    // A text exactly as wide as the box is not kept at the cap: the size goes down first.
    double size = fontSizeCap;
    // With a cap of 16 and a box 100 wide, a text measuring exactly 100 is tried at 15 next. The
    // `widest` test ends the loop after one step when the list is empty and the box has no width.
    do {
        size -= 1;
    } while (size > 1 && widest && sizeOfString(*widest, font.withSize(size)).width > toSize.width);
    return size;
}

std::string StaticDataContainer::roundedStringWithValue(double value) const
{
    char text[64];
    // "%g" keeps six significant digits, so 12345.678 is rounded to 12345.68 and then written as
    // "12345.7".
    std::snprintf(text, sizeof text, "%g", roundedValue(value));
    return text;
}

std::string StaticDataContainer::roundedStringWithDoubleValue(double value) const
{
    return roundedStringWithValue(value);
}
