/*
 * Runs the strip of items that slides up from a tab and keeps track of which item the tab stands
 * for. Adding a view stacks it below the last one and recomputes the strip's length, which both
 * the open and closed frames use. A tap on an item arrives in buttonPressed, which updates the
 * selection, closes the strip where the type calls for it and redraws the tab. The tab must be set
 * with setControllButton before any tap, toggle or selection reset, since those use it unchecked.
 */
#include "app/editor/ToolbarSubBar.h"

#include "app/editor/ToolBarButtonItem.h"
#include "kit/ui/ControlEvents.h"

#include <numbers>

namespace {

std::optional<kit::AffineTransform> turnFor(int orientation)
{
    switch (orientation) {
    case 1:
        return kit::AffineTransform::identity();
    case 2:
        return kit::AffineTransform::makeRotation(std::numbers::pi);
    case 3:
        return kit::AffineTransform::makeRotation(std::numbers::pi / 2);
    case 4:
        return kit::AffineTransform::makeRotation(-std::numbers::pi / 2);
    default:
        return std::nullopt;
    }
}

} // namespace

ToolbarSubBar::ToolbarSubBar(const kit::Rect& presentation, kit::View&)
    : kit::ImageView(kit::Rect {})
    , presentationRect(presentation)
{
    setUserInteractionEnabled(true);
    setClipsToBounds(false);
}

ToolbarSubBar::~ToolbarSubBar()
{
    // The items and the tab may outlive the strip in the view tree.
    if (controlButton && controlButton->owner() == this)
        controlButton->setOwner(nullptr);
    for (const auto& view : toolbarSubItems)
        if (auto* item = dynamic_cast<ToolBarButtonItem*>(view.get()))
            item->setOwner(nullptr);
}

// The tab stands for itself until an item is chosen. Its owner is not set here, and without one
// its touch handlers act as if it had no strip.
void ToolbarSubBar::setControllButton(const std::shared_ptr<ToolBarButtonItem>& button)
{
    controlButton = button;
    selected = button.get();
}

double ToolbarSubBar::lenght() const
{
    if (toolbarSubItems.empty())
        return 0;
    double heights = 0;
    for (const auto& view : toolbarSubItems)
        heights += view->frame().height();
    // Three items 50 high with 10 between them and 5 at both ends give 5 + 5 + 150 + 20 = 180. The
    // early return for an empty strip keeps size() - 1 from wrapping round.
    return startOffset + endOffset + heights + itemsOffset * static_cast<double>(toolbarSubItems.size() - 1);
}

// Open, the strip's bottom edge rests on the top of the presentation rectangle; closed, its top
// edge does. Both are centred on it across, so opening is a pure move up by stackLength.
kit::Rect ToolbarSubBar::openFrame() const
{
    const kit::Rect& p = presentationRect;
    return kit::Rect::make(
        p.minX() + p.width() / 2 - toolbarWidth / 2, p.minY() - stackLength, toolbarWidth, stackLength);
}

kit::Rect ToolbarSubBar::closedFrame() const
{
    const kit::Rect& p = presentationRect;
    return kit::Rect::make(p.minX() + p.width() / 2 - toolbarWidth / 2, p.minY(), toolbarWidth, stackLength);
}

void ToolbarSubBar::setPresentationRect(const kit::Rect& rect)
{
    presentationRect = rect;
    // A sub-bar without items only owns its tab and keeps its empty frame.
    if (!toolbarSubItems.empty())
        setFrame(isExtended ? openFrame() : closedFrame());
}

void ToolbarSubBar::stack(const std::shared_ptr<kit::View>& view)
{
    // stackLength already includes startOffset past the last view, so it is taken off again. With
    // endOffset 8, startOffset 5 and itemsOffset 10, a first view 50 high ends at 58 and the
    // length is 63; the next starts at 63 + 10 - 5 = 68, leaving the gap of 10.
    const double gap = toolbarSubItems.empty() ? endOffset : itemsOffset - startOffset;
    view->setCenter({ toolbarWidth / 2, stackLength + view->frame().height() / 2 + gap });
    toolbarSubItems.push_back(view);
    addSubview(view);
}

void ToolbarSubBar::addButtonItem(
    const std::shared_ptr<ToolBarButtonItem>& item, const std::shared_ptr<kit::View>& addonView)
{
    stack(item);
    // The item gets its centre in stack, so the extra view can only be lined up after that call.
    if (addonView)
        addonView->setCenter(item->center());
    item->setAddonView(item->normalAddonView());
    item->setOwner(this);
    if (addonView) {
        addSubview(addonView);
        addonItems.push_back(addonView);
    }
    item->addTarget(std::static_pointer_cast<ToolbarSubBar>(shared_from_this()), &ToolbarSubBar::buttonPressed,
        kit::kControlEventTouchUpInside);
    stackLength = lenght();
    // The strip goes to its closed place whatever isExtended says, so add items while it is
    // closed.
    setFrame(closedFrame());
    item->refreshStates();
}

void ToolbarSubBar::addView(const std::shared_ptr<kit::View>& view)
{
    stack(view);
    stackLength = lenght();
    setFrame(closedFrame());
}

ToolBarButtonItem& ToolbarSubBar::shownButton() const
{
    return selected ? *selected : *controlButton;
}

void ToolbarSubBar::showControlFace(bool open)
{
    controlButton->setSelected(open);
    controlButton->refreshStates();
    // This has to come last: setSelected and refreshStates both give the tab its own face, and
    // here it takes that of the chosen item.
    controlButton->setAddonView(open ? shownButton().sendableSelectedView() : shownButton().sendableAddonView());
}

void ToolbarSubBar::toggleExtend(kit::Control*)
{
    stackLength = lenght();
    // The time grows with the length, so long and short strips slide at the same speed.
    const double duration = stackLength * kSecondsPerPoint;
    const bool open = !isExtended;
    kit::View::animate(duration, [this, open] { open ? extend(nullptr) : close(nullptr); });
    showControlFace(open);
}

void ToolbarSubBar::extend(kit::Control*)
{
    if (isExtended)
        return;
    isExtended = true;
    setFrame(openFrame());
}

void ToolbarSubBar::close(kit::Control*)
{
    if (!isExtended)
        return;
    isExtended = false;
    setFrame(closedFrame());
}

void ToolbarSubBar::closeTab(kit::Control*, bool animated)
{
    // A strip that is already closed leaves the tab's face alone too.
    if (toolbarSubItems.empty() || !isExtended)
        return;
    if (animated)
        kit::View::animate(stackLength * kSecondsPerPoint, [this] { close(nullptr); });
    else
        close(nullptr);
    showControlFace(false);
}

void ToolbarSubBar::buttonPressed(kit::Control* sender)
{
    auto* item = dynamic_cast<ToolBarButtonItem*>(sender);
    if (!item)
        return;
    switch (item->toolbarButtonType()) {
    case ToolBarButtonItem::action:
        // An action leaves no lasting choice. The selection goes back to the tab before closeTab,
        // which draws the face of whatever is selected.
        selected = controlButton.get();
        closeTab(item, true);
        break;
    case ToolBarButtonItem::toggle:
        item->setSelected(!item->isSelected());
        selected = controlButton.get();
        break;
    default:
        resetSelection(item);
        item->setSelected(true);
        closeTab(item, true);
        // resetSelection and closeTab have just put the tab's own face back, so the new choice is
        // stored and drawn after them. Drawing it here also covers a strip that was not open,
        // where closeTab does nothing.
        selected = item;
        controlButton->setAddonView(item->sendableAddonView());
        break;
    }
    item->refreshStates();
}

void ToolbarSubBar::resetSelection(ToolBarButtonItem* keep)
{
    selected = controlButton.get();
    for (const auto& view : toolbarSubItems)
        if (auto* item = dynamic_cast<ToolBarButtonItem*>(view.get()); item && item != keep)
            item->reset();
    controlButton->setAddonView(controlButton->normalAddonView());
}

void ToolbarSubBar::switchOrientationTo(int orientation)
{
    const auto turn = turnFor(orientation);
    if (!turn)
        return;
    const auto turnItems = [this, orientation] {
        for (const auto& view : toolbarSubItems)
            if (auto* item = dynamic_cast<ToolBarButtonItem*>(view.get()))
                item->rotateToOrienatation(orientation);
    };
    const auto turnFaces = [this, turn] {
        for (const auto& view : addonItems)
            view->setTransform(*turn);
        if (controlButton && controlButton->addonView())
            controlButton->addonView()->setTransform(*turn);
    };
    if (isExtended) {
        kit::View::animate(kTurnDuration, [&] {
            turnItems();
            turnFaces();
        });
        return;
    }
    // A closed strip turns its items at once and animates only the extra views and the tab's face.
    turnItems();
    kit::View::animate(kTurnDuration, turnFaces);
}
