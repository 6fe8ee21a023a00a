#include "app/filemanager/screen/FMToolbar.h"

#include "app/foundation/FMSDCont.h"
#include "kit/ui/Animation.h"

#include <limits>

namespace {

constexpr const char* kSpinAnimation = "SpinAnimation";

} // namespace

void FMToolbar::enableCopyIndicatorButton(bool enable)
{
    auto& sd = FMSDCont::shared();
    if (enable) {
        if (!copyIndicatorButton) {
            copyIndicatorButton = makeButton({}, &FMToolbarDelegate::onToolbarCopyIndicator);
            copyIndicatorButton->setAdjustsImageWhenHighlighted(true);
            copyIndicatorIcon = std::make_shared<kit::ImageView>(kit::Rect::make(4, 4, 30, 30));
            copyIndicatorIcon->setImage(sd.imageNamed("fm_spiningIncicatorIcon.png"));
            copyIndicatorButton->addSubview(copyIndicatorIcon);
            normalView->addSubview(copyIndicatorButton);
        }
        if (!copyIndicatorIcon->layer().animationForKey(kSpinAnimation)) {
            auto spin = std::make_shared<kit::BasicAnimation>("transform.rotation.z");
            spin->fromValue = 0.0;
            spin->toValue = 6.2831855;
            spin->duration = 1.2;
            spin->repeatCount = std::numeric_limits<double>::infinity();
            copyIndicatorIcon->layer().addAnimation(spin, kSpinAnimation);
        }
    } else if (copyIndicatorButton) {
        copyIndicatorButton->removeFromSuperview();
        copyIndicatorButton.reset();
        copyIndicatorIcon.reset();
    }
    layoutNormalViewControls();
}

void FMToolbar::layoutNormalViewControls()
{
    // Without the cross-promotion button the copy indicator follows the add button.
    if (copyIndicatorButton) {
        const double y = FMSDCont::shared().iPad() ? 5 : 7;
        const auto place = kit::Rect::make(addButton->frame().maxX(), y, 44, 44);
        if (copyIndicatorButton->frame().origin.x == 0)
            copyIndicatorButton->setFrame(place);
        kit::View::animate(0.2, [&] { copyIndicatorButton->setFrame(place); });
    }
    if (currentState == kNormal)
        kit::View::animate(0.2, [&] { titleLabel->setFrame(titleFrame()); });
}
