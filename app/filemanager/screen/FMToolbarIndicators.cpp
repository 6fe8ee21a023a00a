/*
 * Adds and removes the copy and cloud indicators in the normal button set and keeps that row
 * closed up. Each enable method creates its button on first use or drops it with its subviews,
 * then calls layoutNormalViewControls(), which moves the remaining buttons and, in the normal
 * state, the title. The button pointers double as the shown flags, so layout and lastSlotMaxX()
 * need no separate state.
 */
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
        // Checked apart from creation, so a repeated enable restarts a spin that is gone from the
        // layer and leaves a running one alone.
        if (!copyIndicatorIcon->layer().animationForKey(kSpinAnimation)) {
            auto spin = std::make_shared<kit::BasicAnimation>("transform.rotation.z");
            spin->fromValue = 0.0;
            // One full turn in radians, so each repeat starts at the angle where the last one
            // ended.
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

void FMToolbar::enableCloudButton(bool enable)
{
    if (enable) {
        if (!cloudIndicatorButton) {
            cloudIndicatorButton = makeButton({}, &FMToolbarDelegate::onToolbarCloudIndicator);
            cloudIndicatorButton->setAdjustsImageWhenHighlighted(true);
            // Icon and ring share the centre (22, 18): 9 + 26 / 2 = 4 + 36 / 2 and 5 + 26 / 2 = 0
            // + 36 / 2.
            cloudIndicatorIcon = std::make_shared<kit::ImageView>(kit::Rect::make(9, 5, 26, 26));
            cloudIndicatorIcon->setContentMode(kit::ContentMode::scaleAspectFit);
            cloudIndicatorIcon->setImage(FMSDCont::shared().imageNamed("fm_tbarCloudIcon.png"));
            cloudIndicatorButton->addSubview(cloudIndicatorIcon);
            cloudProgressView = std::make_shared<CircleProgressView>(kit::Rect::make(4, 0, 36, 36),
                kit::Color::rgb(132 / 255.0, 132 / 255.0, 137 / 255.0), kit::Color::white());
            // The ring covers the icon, so it must let taps through to the button.
            cloudProgressView->setUserInteractionEnabled(false);
            cloudIndicatorButton->addSubview(cloudProgressView);
            normalView->addSubview(cloudIndicatorButton);
        }
    } else if (cloudIndicatorButton) {
        cloudIndicatorButton->removeFromSuperview();
        cloudIndicatorButton.reset();
        cloudIndicatorIcon.reset();
        cloudProgressView.reset();
    }
    layoutNormalViewControls();
}

// Progress sent while the button is absent is dropped, and a new button starts with a new ring.
void FMToolbar::setCloudProgress(double percent)
{
    if (cloudProgressView)
        cloudProgressView->setProgress(percent);
}

// Tested from the rightmost slot to the left, so the first one present is the last in the row.
double FMToolbar::lastSlotMaxX() const
{
    if (cloudIndicatorButton)
        return cloudIndicatorButton->frame().maxX();
    if (copyIndicatorButton)
        return copyIndicatorButton->frame().maxX();
    return (brivolaButtonVisible() ? brivolaButton : addButton)->frame().maxX();
}

void FMToolbar::layoutNormalViewControls()
{
    // The copy indicator follows the cross-promotion button when that shows, else the add button;
    // the cloud indicator follows the last of them. One just made is put in place at once, then
    // all glide.
    const double y = FMSDCont::shared().iPad() ? 5 : 7;
    const bool brivolaShown = brivolaButtonVisible();
    const double copyX = brivolaShown ? 96 : addButton->frame().maxX();
    // With only the add button before them, copy sits at 57 and cloud at 57 + 44 = 101; without
    // copy, cloud moves to 57.
    const double lastX = copyIndicatorButton ? copyX + 44 : (brivolaShown ? brivolaButton->frame().maxX() : copyX);
    const double cloudX = lastX;
    const auto place = [&](const std::shared_ptr<kit::Button>& button, double x) {
        if (!button)
            return;
        const auto frame = kit::Rect::make(x, y, 44, 44);
        // makeButton() was given an empty frame, so x = 0 marks a button not yet placed; real
        // slots start further right. Without this step a new button would glide in from the left
        // edge.
        if (button->frame().origin.x == 0)
            button->setFrame(frame);
        kit::View::animate(0.2, [button, frame] { button->setFrame(frame); });
    };
    place(copyIndicatorButton, copyX);
    place(cloudIndicatorButton, cloudX);
    // Comes after the buttons have moved, because titleFrame() reads their frames through
    // lastSlotMaxX().
    if (currentState == kNormal)
        kit::View::animate(0.2, [&] { titleLabel->setFrame(titleFrame()); });
}
