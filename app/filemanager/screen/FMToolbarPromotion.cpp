// The tool bar's cross-promotion button: its three looks, the glow and its slot in the normal set.
#include "app/filemanager/screen/FMToolbar.h"

#include "app/foundation/FMSDCont.h"

#include <array>

namespace {

// The three image names of one look; the views showing them share a frame, so alpha alone decides
// which is seen.
struct IconSet {
    const char* icon;
    const char* glowing;
    const char* badge;
};

// The row position is the icon type number: type 1 picks the rocket. setBrivolaButtonState accepts
// types up to the size of this table, so a new row needs no other change there.
constexpr std::array<IconSet, 3> kIconSets { {
    { "fm_brivolaIcon.png", "fm_brivolaSelectedIcon.png", "fm_brivolaBadgeIcon.png" },
    { "fm_brivolaRocketIcon.png", "fm_brivolaRocketSelectedIcon.png", "fm_brivolaRocketBadgeIcon.png" },
    { "fm_brivolaGiftIcon.png", "fm_brivolaGiftSelectedIcon.png", "fm_brivolaGiftBadgeIcon.png" },
} };

constexpr double kBrivolaX = 52;
constexpr double kGlowStep = 0.8;

// Gives no image when the name cannot be loaded, and the button is then handed an empty optional.
std::optional<kit::Image> capped(const char* name)
{
    auto image = FMSDCont::shared().imageNamed(name);
    return image ? std::optional(image->stretchable(5, 5)) : std::nullopt;
}

} // namespace

void FMToolbar::buildBrivolaButton(double y)
{
    const auto frame = kit::Rect::make(kBrivolaX, y, 44, 44);
    for (auto* part : { &brivolaIcon, &brivolaIconSelected, &brivolaBadgeIcon }) {
        *part = std::make_shared<kit::Button>(frame);
        (*part)->setAdjustsImageWhenHighlighted(true);
        (*part)->setUserInteractionEnabled(false);
        (*part)->setAlpha(0);
        normalView->addSubview(*part);
    }
    // The transparent button over the looks takes the taps, whichever look shows.
    brivolaButton = makeButton(frame, &FMToolbarDelegate::onToolbarBrivola);
    brivolaButton->setAlpha(0);
    normalView->addSubview(brivolaButton);
    loadBrivolaIcons();
}

void FMToolbar::loadBrivolaIcons()
{
    // There is no range check here: brivolaIconType must already be 0 to 2, which
    // setBrivolaButtonState ensures for the types it takes in.
    const auto& set = kIconSets[static_cast<std::size_t>(brivolaIconType)];
    brivolaIcon->setImage(capped(set.icon), kit::kControlStateNormal);
    brivolaIconSelected->setImage(capped(set.glowing), kit::kControlStateNormal);
    brivolaBadgeIcon->setImage(capped(set.badge), kit::kControlStateNormal);
}

void FMToolbar::setBrivolaButtonState(int state, int type)
{
    brivolaButtonState = state;
    // A type outside the table, such as -1 or 3, keeps the icons in place while the state still
    // changes.
    if (type >= 0 && type < static_cast<int>(kIconSets.size()) && type != brivolaIconType) {
        brivolaIconType = type;
        loadBrivolaIcons();
    }
    struct Looks {
        double icon, button, badge;
    };
    Looks looks {};
    switch (state) {
    case 0:
        looks = { 0, 0, 0 };
        break;
    case 1:
    case 2:
        looks = { 1, 1, 0 };
        break;
    case 4:
        looks = { 0, 1, 1 };
        break;
    // Any other state, 3 for example, is stored but leaves the alphas and a running glow as they
    // are.
    default:
        layoutNormalViewControls();
        return;
    }
    kit::View::animate(0.5, [&] {
        brivolaIcon->setAlpha(looks.icon);
        brivolaButton->setAlpha(looks.button);
        brivolaBadgeIcon->setAlpha(looks.badge);
        // In the other states the glowing image is left to runBrivolaGlow, which fades it out by
        // itself.
        if (state == 0)
            brivolaIconSelected->setAlpha(0);
    });
    // A running glow reads this flag at its next step, so a second chain is started only when none
    // is running.
    animateBrivolaGlow = state == 2;
    if (!brivolaGlowAnimating)
        runBrivolaGlow();
    layoutNormalViewControls();
}

// Each step fades the glowing image to the opposite end and its completion calls this method
// again, so one full pulse takes 1.6 seconds. Once the flag is off, the next call does a last fade
// to 0 and ends the chain.
void FMToolbar::runBrivolaGlow()
{
    std::weak_ptr<kit::View> weakSelf = shared_from_this();
    const auto again = [weakSelf](bool) {
        if (auto self = weakSelf.lock())
            static_cast<FMToolbar&>(*self).runBrivolaGlow();
    };
    if (animateBrivolaGlow) {
        brivolaGlowAnimating = true;
        const double target = brivolaIconSelected->alpha() == 1 ? 0 : 1;
        kit::View::animate(kGlowStep, [this, target] { brivolaIconSelected->setAlpha(target); }, again);
        return;
    }
    if (!brivolaGlowAnimating)
        return;
    kit::View::animate(kGlowStep, [this] { brivolaIconSelected->setAlpha(0); }, [weakSelf](bool) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto& bar = static_cast<FMToolbar&>(*self);
        // Cleared only after the fade, so that a state set meanwhile does not start a second
        // chain; the check below picks that state up.
        bar.brivolaGlowAnimating = false;
        if (bar.animateBrivolaGlow) // glowing again before the fade ended
            bar.runBrivolaGlow();
    });
}

bool FMToolbar::brivolaButtonVisible() const
{
    return brivolaButton && brivolaButton->alpha() > 0;
}
