/*
 * Draws a tool-bar button by replacing its whole face whenever its state changes, rather than
 * editing the face in place. Each look comes from makeLook, which joins a picture name, a caption,
 * alphas and the current turn; setAddonView then puts it on the button. Touch handlers preview the
 * chosen look and put the resting one back, while setSelected changes the lasting state. A tab
 * borrows its pressed and released faces from the item chosen in its owner bar, so that link must
 * be set for the tab to follow its strip.
 */
#include "app/editor/ToolBarButtonItem.h"

#include "app/editor/ToolbarSubBar.h"
#include "app/editor/ProjectEditingView.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ControlEvents.h"

#include <numbers>

namespace {

constexpr double kPressDuration = 0.05;
constexpr double kReleaseDuration = 0.1;
constexpr double kPressScale = 1.5;
// The same background goes to each of these platform states, because the item picks its picture
// from its own chosen flag and touch handlers.
constexpr unsigned kAllStates[]
    = { kit::kControlStateNormal, kit::kControlStateHighlighted, kit::kControlStateSelected };

std::string format(const char* pattern, const std::string& name)
{
    // The pattern must contain the marker: without it find returns npos and replace throws. Only
    // the first marker is filled, so "%@Selected.png" with "pen" gives "penSelected.png".
    std::string text = pattern;
    text.replace(text.find("%@"), 2, name);
    return text;
}

} // namespace

// The frame also gives the size of every face built later, until overrideAddonViewFrame replaces
// it; only its size is read, not its origin.
ToolBarButtonItem::ToolBarButtonItem(const kit::Rect& frame)
    : kit::Button(frame)
    , transforms { kit::AffineTransform::identity(), kit::AffineTransform::makeRotation(std::numbers::pi / 2),
        kit::AffineTransform::makeRotation(-std::numbers::pi / 2),
        kit::AffineTransform::makeRotation(std::numbers::pi) }
    , overridenAddonViewFrame(frame)
{
}

void ToolBarButtonItem::addTargetPair(const std::shared_ptr<MOTargetSelectorPair>& pair, unsigned events)
{
    // The closure shares ownership of the pair, which keeps the registration alive, while the pair
    // itself does not keep its target alive.
    kit::Control::addTarget([pair](kit::Control&) { pair->perform(); }, events);
}

void ToolBarButtonItemTraceble::addTargetPair(const std::shared_ptr<MOTargetSelectorPair>& pair, unsigned events)
{
    ToolBarButtonItem::addTargetPair(pair, events);
    // The comparison is exact, so a mask that joins touch up inside with another event is
    // registered but not recorded. The item's own buttonTouchUp is recorded too, since
    // setToolbarButtonType registers it through this same virtual method.
    if (events != kit::kControlEventTouchUpInside)
        return;
    if (!traced)
        traced.emplace();
    traced->push_back(pair);
}

void ToolBarButtonItem::setToolbarButtonType(std::int32_t type)
{
    buttonType = type;
    switch (type) {
    case tab:
        normalBackgroundImageName.reset();
        selectedBackgroundImageName = "subBarButton.png";
        break;
    case toggle:
        normalBackgroundImageName = "subBarButton.png";
        selectedBackgroundImageName = "subBarButton.png";
        // Leaving here keeps a toggle free of the touch handlers below. Its two backgrounds are
        // the same, so its state shows only in the face.
        return;
    default:
        normalBackgroundImageName = "subBarButton.png";
        selectedBackgroundImageName = "subBarButtonSelected.png";
        break;
    }
    // shared_from_this needs the item to be held by a shared_ptr already, so the type cannot be
    // set from a constructor. Earlier registrations are not removed here, so set the type once.
    const auto self = std::static_pointer_cast<ToolBarButtonItem>(shared_from_this());
    addTarget(self, &ToolBarButtonItem::buttonTouchDown, kit::kControlEventTouchDown);
    addTarget(self, &ToolBarButtonItem::buttonTouchUp, kit::kControlEventTouchUpInside);
    addTarget(self, &ToolBarButtonItem::buttonTouchUp, kit::kControlEventTouchUpOutside);
}

std::shared_ptr<ToolBarAddonView> ToolBarButtonItem::makeLook(const Look& look) const
{
    const auto& caption = look.chosen && addonViewLabelSelectedText ? addonViewLabelSelectedText : addonViewLabelText;
    auto view = ToolBarAddonView::getAddonViewWithImageName(
        format(look.pictureFormat, addonViewImageName), caption, overridenAddonViewFrame.size, fontSize);
    view->lbl().setTextColor(kit::Color::white());
    // A chosen look shows its picture at full strength, and its caption too unless it is a toggle's.
    view->lbl().setAlpha(look.chosen && buttonType != toggle ? 1.0 : labelFadedAlpha);
    view->iv().setAlpha(look.chosen ? 1.0 : imageFadedAlpha);
    if (look.shadow) {
        view->lbl().setShadowColor(kit::Color::black());
        view->lbl().setShadowOffset({ 1, -1 });
    }
    // Without an open editor there is no orientation to follow, and the face stays upright.
    if (const auto screen = StaticDataContainer::shared().projectEditingView(); screen && autorotation)
        view->setTransform(screen->getCurrentOrientationTransform());
    return view;
}

std::shared_ptr<ToolBarAddonView> ToolBarButtonItem::normalAddonView() const
{
    return makeLook({ "%@.png", false, true });
}

std::shared_ptr<ToolBarAddonView> ToolBarButtonItem::selectedAddonView() const
{
    // A tab has no selected picture of its own: chosen or not, it uses the normal look, and the
    // background tells the two apart.
    if (buttonType == tab)
        return sendableAddonView();
    return makeLook({ "%@Selected.png", true, false });
}

std::shared_ptr<ToolBarAddonView> ToolBarButtonItem::sendableAddonView() const
{
    return normalAddonView();
}

std::shared_ptr<ToolBarAddonView> ToolBarButtonItem::sendableSelectedView() const
{
    if (buttonType == action)
        return normalAddonView();
    return makeLook({ "%@SelectedSendable.png", true, true });
}

void ToolBarButtonItem::setAddonView(const std::shared_ptr<ToolBarAddonView>& view)
{
    // The old face must leave the view tree first, or it would stay visible under the new one. A
    // null view just leaves the button without a face.
    if (face)
        face->removeFromSuperview();
    face = view;
    if (!face)
        return;
    face->setCenter({ bounds().width() / 2, bounds().height() / 2 });
    addSubview(face);
}

void ToolBarButtonItem::setBackgroundImageForAllStates(const std::optional<kit::Image>& image)
{
    const auto stretched = image ? std::optional(image->stretchable(4, 4)) : std::nullopt;
    for (const unsigned state : kAllStates)
        setBackgroundImage(stretched, state);
}

void ToolBarButtonItem::showBackground(const std::optional<std::string>& name)
{
    setBackgroundImageForAllStates(name ? StaticDataContainer::shared().imageNamed(*name) : std::nullopt);
}

void ToolBarButtonItem::refreshStates()
{
    showBackground(chosen ? selectedBackgroundImageName : normalBackgroundImageName);
    setAddonView(chosen ? selectedAddonView() : normalAddonView());
}

void ToolBarButtonItem::setFaceAlphas(double caption, double picture)
{
    if (!face)
        return;
    face->lbl().setAlpha(caption);
    face->iv().setAlpha(picture);
}

void ToolBarButtonItem::setSelected(bool selected)
{
    chosen = selected;
    // This builds a new face, so the alphas have to be set after it. A later refreshStates brings
    // back the alphas of makeLook; for a toggle that is on, that means a picture at full strength
    // again.
    refreshStates();
    if (chosen && buttonType != toggle)
        setFaceAlphas(1.0, 1.0);
    else
        setFaceAlphas(labelFadedAlpha, imageFadedAlpha);
}

void ToolBarButtonItem::reset()
{
    if (buttonType == toggle)
        return;
    setSelected(false);
    refreshStates();
}

ToolBarButtonItem* ToolBarButtonItem::ownerSelectedButton()
{
    // With no bar, or nothing selected in it, the tab stands for itself, so callers never get
    // null.
    ToolBarButtonItem* selected = ownerBar ? ownerBar->selectedButton() : nullptr;
    return selected ? selected : this;
}

void ToolBarButtonItem::buttonTouchDown(kit::Control*)
{
    if (buttonType == tab) {
        // While the strip is open the tab already shows its open face, and a touch must not
        // replace it.
        if (ownerBar && ownerBar->extended())
            return;
        setAddonView(ownerSelectedButton()->sendableSelectedView());
    } else {
        // The selected look is only a preview here; the chosen flag stays as it was, so that
        // buttonTouchUp can go back to the true state.
        setAddonView(selectedAddonView());
    }
    showBackground(selectedBackgroundImageName);
}

void ToolBarButtonItem::buttonTouchUp(kit::Control*)
{
    if (buttonType == tab) {
        if (ownerBar && ownerBar->extended())
            return;
        setAddonView(ownerSelectedButton()->normalAddonView());
        showBackground(normalBackgroundImageName);
        return;
    }
    setAddonView(chosen ? selectedAddonView() : normalAddonView());
    // A chosen item needs no change, as touch down already put up the selected background.
    if (!chosen)
        showBackground(normalBackgroundImageName);
}

void ToolBarButtonItem::rotateToOrienatation(int orientation)
{
    if (!autorotation || !face)
        return;
    // The turn table holds upright, a quarter left, a quarter right, upside down.
    static constexpr int kSlot[] = { -1, 0, 3, 1, 2 };
    // The check also keeps the -1 at index 0 from being used. Code 2, for example, reads slot 3,
    // the half turn; an unknown code leaves the face as it is.
    if (orientation < 1 || orientation > 4)
        return;
    face->setTransform(transforms[static_cast<std::size_t>(kSlot[orientation])]);
}

void ToolBarButtonItem::setShoulAutorotate(bool autorotate)
{
    autorotation = autorotate;
    // Switching off straightens the face at once. Switching on turns nothing until the next
    // orientation change or the next face.
    if (!autorotate && face)
        face->setTransform(kit::AffineTransform::identity());
}

void ToolBarButtonItem::showAutopressEffect()
{
    if (!face)
        return;
    struct Saved {
        kit::AffineTransform transform;
        double faceAlpha, itemAlpha, captionAlpha, pictureAlpha;
        kit::Color background;
    };
    const Saved saved { face->transform(), face->alpha(), alpha(), face->lbl().alpha(), face->iv().alpha(),
        backgroundColor() };
    const auto self = std::static_pointer_cast<ToolBarButtonItem>(shared_from_this());
    // The closures hold this face and the item themselves, so if the face is swapped during the
    // flash, the values still go back to the one they were read from.
    const auto shown = face;
    kit::View::animate(
        kPressDuration,
        [self, shown, saved] {
            // Scaling the saved transform rather than a fresh one keeps the face's turn during the
            // flash.
            shown->setTransform(saved.transform.scaled(kPressScale, kPressScale));
            for (kit::View* view : { static_cast<kit::View*>(shown.get()), static_cast<kit::View*>(self.get()),
                     static_cast<kit::View*>(&shown->lbl()), static_cast<kit::View*>(&shown->iv()) })
                view->setAlpha(1);
            self->setBackgroundColor(kit::Color::white(static_cast<double>(0.4f), 1));
        },
        [self, shown, saved](bool) {
            // The release starts from the completion of the press, so the two run one after the
            // other, 0.15 seconds in all.
            kit::View::animate(kReleaseDuration, [self, shown, saved] {
                shown->setTransform(saved.transform);
                shown->setAlpha(saved.faceAlpha);
                self->setAlpha(saved.itemAlpha);
                shown->lbl().setAlpha(saved.captionAlpha);
                shown->iv().setAlpha(saved.pictureAlpha);
                self->setBackgroundColor(saved.background);
            });
        });
}
