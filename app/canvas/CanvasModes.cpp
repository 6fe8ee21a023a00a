/*
 * Holds the view-mode switches as bits of one atomic byte: the constructor fills it from the user
 * settings, and each change alters the byte first and then writes the matching setting from it.
 */
#include "app/canvas/CanvasModes.h"

#include "kit/foundation/UserDefaults.h"

namespace {

constexpr const char* kSnapKey = "toolbarTriggerSnap";
constexpr const char* kLoupesKey = "toolbarTriggerLoupes";
constexpr const char* kZoomKey = "toolbarTriggerZoom";

} // namespace

CanvasModes::CanvasModes()
{
    const auto defaults = kit::UserDefaults::standard();
    std::uint8_t bits = 0;
    if (defaults->boolForKey(kSnapKey))
        bits |= snap;
    // Inverted on reading here and again on writing in `storeSetting`; both places must change
    // together.
    if (!defaults->boolForKey(kLoupesKey))
        bits |= crosses;
    if (defaults->boolForKey(kZoomKey))
        bits |= zoomAndMove;
    viewMode.store(bits);
}

void CanvasModes::setViewModeTriggerOn(std::uint8_t bit)
{
    viewMode.fetch_or(bit);
    storeSetting(bit);
}

void CanvasModes::setViewModeTriggerOff(std::uint8_t bit)
{
    viewMode.fetch_and(static_cast<std::uint8_t>(~bit));
    storeSetting(bit);
}

void CanvasModes::switchModelTriggerEnabled(std::uint8_t bit)
{
    // With bits 5, switching 4 leaves 1, and the zoom setting is then written as false.
    viewMode.fetch_xor(bit);
    storeSetting(bit);
}

void CanvasModes::storeSetting(std::uint8_t bit) const
{
    // Reads the byte again after the change, so the setting follows its current state.
    const bool set = viewModelTriggerEnabled(bit);
    const auto defaults = kit::UserDefaults::standard();
    switch (bit) {
    case snap:
        defaults->setBool(kSnapKey, set);
        break;
    case crosses:
        defaults->setBool(kLoupesKey, !set);
        break;
    case zoomAndMove:
        defaults->setBool(kZoomKey, set);
        break;
    default:
        break;
    }
}
