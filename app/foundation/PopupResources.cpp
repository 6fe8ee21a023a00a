/*
 * Looks up popup fonts and localized texts in the kit, with a fallback font so that callers need
 * no check.
 */
#include "app/foundation/PopupResources.h"

#include "kit/foundation/Bundle.h"

namespace popup_resources {

kit::Font font(const std::string& name, double pointSize)
{
    return kit::Font::named(name, pointSize).value_or(kit::Font::systemFont(pointSize));
}

std::string text(std::string_view key, std::string_view table)
{
    return kit::Bundle::main().localizedString(key, {}, table);
}

} // namespace popup_resources
