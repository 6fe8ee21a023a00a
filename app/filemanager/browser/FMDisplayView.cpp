/*
 * Runs a strip that slides in from above, with three sort buttons at the left and the grid and
 * list buttons at the right. On a phone the active sort button fills the sort area, and a tap on
 * it opens the strip to show all three; on a tablet the three stay side by side. Taps update the
 * display, order and direction fields first, and report() then passes all three to the delegate.
 * The panel must come from create(), which builds the subviews the other methods use.
 */
#include "app/filemanager/browser/FMDisplayView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/ControlEvents.h"

#include <cmath>

namespace {

constexpr double kDisplayButtonWidth = 50;
// Room for the grid and list buttons together, 2 x 50. The sort buttons share what is left.
constexpr double kDisplayButtons = 100;

using fm_services::sd;

// Laying out at once puts the button's inner parts in the same animation block as its frame when
// the caller is animating.
void place(FMDisplayViewOrderButton& button, double x, double width, double height)
{
    button.setFrame(kit::Rect::make(x, 0, width, height));
    button.layoutSubviews();
}

} // namespace

std::shared_ptr<FMDisplayView> FMDisplayView::create(kit::Rect frame, std::int32_t displayType, std::int32_t orderBy,
    std::int32_t orderDirection, std::weak_ptr<FMDisplayViewDelegate> delegate)
{
    auto panel = std::make_shared<FMDisplayView>(frame, displayType, orderBy, orderDirection, std::move(delegate));
    panel->build();
    return panel;
}

FMDisplayView::FMDisplayView(kit::Rect frame, std::int32_t displayType, std::int32_t orderBy,
    std::int32_t orderDirection, std::weak_ptr<FMDisplayViewDelegate> displayDelegate)
    : kit::View(frame)
    , delegate(std::move(displayDelegate))
    , display(displayType)
    , order(orderBy)
    , direction(orderDirection)
{
}

double FMDisplayView::segment() const
{
    // Rounded down to whole points: a width of 320 leaves 220, so each segment is 73.
    return std::trunc((bounds().size.width - kDisplayButtons) / 3);
}

double FMDisplayView::filling() const
{
    // One point wider than the sort area, 221 for a width of 320. The area clips the extra point,
    // and the next button starts just outside it.
    return bounds().size.width - kDisplayButtons + 1;
}

void FMDisplayView::build()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    setBackgroundColor(kit::Color::clear());
    setClipsToBounds(true);
    // Starts one full height above the panel, where clipping hides it until show() moves it to 0.
    content = std::make_shared<kit::View>(kit::Rect::make(0, -h, w, h));
    addSubview(content);
    background->setFrame(kit::Rect::make(0, 0, w, h));
    content->addSubview(background);
    // Clips on its own, so segments pushed aside do not run under the grid and list buttons.
    orders = std::make_shared<kit::View>(kit::Rect::make(0, 0, w - kDisplayButtons, h));
    orders->setClipsToBounds(true);
    content->addSubview(orders);

    const double s = segment();
    const double f = filling();
    // Custom is set up as the active, full-size choice, and stays so for any order other than 1
    // (name) or 2 (date).
    custom = FMDisplayViewOrderButton::create(
        kit::Rect::make(0, 0, f, h), popup_resources::text("Custom"), this);
    custom->setFullSize(true);
    custom->setCanShowDirection(false);
    custom->setActive(true);
    name = FMDisplayViewOrderButton::create(kit::Rect::make(f, 0, s, h), popup_resources::text("Name"), this);
    name->setCanShowDirection(true);
    date = FMDisplayViewOrderButton::create(kit::Rect::make(f + s, 0, s, h), popup_resources::text("Date"), this);
    date->setCanShowDirection(true);
    for (const auto& button : { custom, name, date })
        orders->addSubview(button);
    if (order == 1 || order == 2) {
        auto& chosen = order == 1 ? *name : *date;
        custom->setActive(false);
        custom->setFullSize(false);
        chosen.setActive(true);
        chosen.setFullSize(true);
        // Direction 0 means ascending, here and in the tap handler.
        chosen.setAscending(direction == 0);
        slideTo(chosen);
    }
    if (sd().iPad()) {
        // The strip does not slide on a tablet.
        place(*custom, 0, s, h);
        place(*name, s, s, h);
        place(*date, 2 * s, s, h);
        // With full size off for all three, a tap on a tablet goes straight to sorting and skips
        // the step that opens the strip.
        for (const auto& button : { custom, name, date })
            button->setFullSize(false);
    }

    list = std::make_shared<kit::Button>(kit::Rect::make(w - kDisplayButtonWidth, 0, kDisplayButtonWidth, h));
    list->addTarget([this](kit::Control&) { listButtonAction(); }, kit::kControlEventTouchUpInside);
    grid = std::make_shared<kit::Button>(
        kit::Rect::make(w - kDisplayButtons, 0, kDisplayButtonWidth, h));
    grid->addTarget([this](kit::Control&) { gridButtonAction(); }, kit::kControlEventTouchUpInside);
    if (!sd().iPad()) {
        auto separator = std::make_shared<kit::View>(kit::Rect::make(-1.5, 0, 0.5, grid->bounds().size.height - 1));
        separator->setBackgroundColor(kit::Color::rgb255(143, 143, 144));
        grid->addSubview(separator);
    }
    content->addSubview(grid);
    content->addSubview(list);
    // Display 0 is the grid and any other value selects the list, so exactly one of the two starts
    // selected.
    list->setSelected(display != 0);
    grid->setSelected(display == 0);
    updateTheme();
}

void FMDisplayView::slideTo(const FMDisplayViewOrderButton& active)
{
    // The buttons keep the order custom, name, date, and the row shifts until the active one
    // starts at 0. At a width of 320 with name active, custom sits at -73, name covers 0 to 221
    // and date starts at 221.
    const double h = content->bounds().size.height;
    const double s = segment();
    const double f = filling();
    if (&active == custom.get()) {
        place(*custom, 0, f, h);
        place(*name, f, s, h);
        place(*date, f + s, s, h);
    } else if (&active == name.get()) {
        place(*custom, -s, s, h);
        place(*name, 0, f, h);
        place(*date, f, s, h);
    } else {
        place(*custom, -2 * s, s, h);
        place(*name, -s, s, h);
        place(*date, 0, f, h);
    }
}

void FMDisplayView::show()
{
    // Set at once, so a hide() still waiting for its delay finds the panel shown and leaves it
    // visible.
    shown = true;
    setAlpha(1);
    kit::View::animate(kSlide, [this] {
        const kit::Rect frame = content->frame();
        content->setFrame(kit::Rect::make(frame.origin.x, 0, frame.size.width, frame.size.height));
    });
}

void FMDisplayView::hide()
{
    shown = false;
    kit::View::animate(kSlide, [this] {
        const kit::Rect frame = content->frame();
        content->setFrame(
            kit::Rect::make(frame.origin.x, -frame.size.height, frame.size.width, frame.size.height));
    });
    // Weak, since the panel may be gone before the delay ends.
    std::weak_ptr<kit::View> weakSelf = weak_from_this();
    // The panel turns transparent only after the slide has had its time; doing it at once would
    // cut the movement short.
    kit::dispatchAfter(kSlide, [weakSelf] {
        auto panel = std::static_pointer_cast<FMDisplayView>(weakSelf.lock());
        if (panel && !panel->shown)
            panel->setAlpha(0);
    });
}

void FMDisplayView::layoutSubviews()
{
    kit::View::layoutSubviews();
    // Phones keep the frames made by build() and slideTo(). The test of content covers a layout
    // pass that comes before build().
    if (!sd().iPad() || !content)
        return;
    const double w = bounds().size.width;
    const kit::Rect frame = content->frame();
    const double h = frame.size.height;
    // Height and origin come from the content itself, so a layout pass changes the width without
    // moving a strip that is hidden above the panel.
    content->setFrame(kit::Rect::make(frame.origin.x, frame.origin.y, w, h));
    background->setFrame(kit::Rect::make(0, 0, w, h));
    orders->setFrame(kit::Rect::make(0, 0, w - kDisplayButtons, h));
    list->setFrame(kit::Rect::make(w - kDisplayButtonWidth, 0, kDisplayButtonWidth, h));
    grid->setFrame(kit::Rect::make(w - kDisplayButtons, 0, kDisplayButtonWidth, h));
    const double s = segment();
    place(*custom, 0, s, h);
    place(*name, s, s, h);
    place(*date, 2 * s, s, h);
    const double gridX = grid->frame().origin.x;
    // The last segment takes the points lost to rounding. At a width of 768 a segment is 222, so
    // date starts at 444 and gets 224 to reach the grid button at 668.
    place(*date, 2 * s, gridX - 2 * s, h);
}

void FMDisplayView::updateTheme()
{
    const auto strip = sd().imageNamed("fm_displayViewBackground.png");
    background->setImage(strip);
    const auto pictures = [](kit::Button& button, const char* normal, const char* chosen) {
        button.setImage(sd().imageNamedCached(normal), kit::kControlStateNormal);
        button.setImage(sd().imageNamedCached(chosen), kit::kControlStateHighlighted);
        button.setImage(sd().imageNamedCached(chosen), kit::kControlStateSelected);
    };
    pictures(*list, "fm_listIconBlack.png", "fm_listIconBlue.png");
    pictures(*grid, "fm_gridIconBlack.png", "fm_gridIconBlue.png");
    const auto sortButton = sd().imageNamedCached("fm_displayViewSortButton.png");
    // A missing picture clears the background instead of being dereferenced.
    grid->setBackgroundImage(
        sortButton ? std::optional(sortButton->stretchable(1, 0)) : std::nullopt, kit::kControlStateNormal);
    for (const auto& button : { custom, name, date })
        button->updateTheme();
}

void FMDisplayView::report(bool animated)
{
    // Sends the full state, whichever part changed. If the delegate has gone, the panel still
    // keeps its new state.
    if (auto listener = delegate.lock())
        listener->changeDisplayTo(display, order, direction, animated);
}

void FMDisplayView::listButtonAction()
{
    // A tap on the current choice neither logs an event nor reports.
    if (display == 1)
        return;
    list->setSelected(true);
    grid->setSelected(false);
    sd().tEvent("fileManager", "displayTypeChanged", "List");
    display = 1;
    report(true);
}

void FMDisplayView::gridButtonAction()
{
    if (display == 0)
        return;
    grid->setSelected(true);
    list->setSelected(false);
    sd().tEvent("fileManager", "displayTypeChanged", "Grid");
    display = 0;
    report(true);
}

void FMDisplayView::FMDisplayViewOrderButtonAction(FMDisplayViewOrderButton& button)
{
    if (&button != custom.get() && &button != name.get() && &button != date.get())
        return;
    const bool phone = !sd().iPad();
    const double h = content->bounds().size.height;
    const double s = segment();
    // This tap only opens the strip. Sort order and direction stay as they are and nothing is
    // reported; the next tap on a segment makes the choice.
    if (button.fullSize()) {
        // The strip opens: three equal segments.
        kit::View::animate(FMSDCont::kDefaultAnimation, [&] {
            place(*custom, 0, s, h);
            place(*name, s, s, h);
            place(*date, 2 * s, s, h);
        });
        button.setFullSize(false);
        return;
    }
    for (const auto& other : { custom, name, date })
        if (other.get() != &button)
            other->setActive(false);
    button.setActive(true);
    if (phone)
        kit::View::animate(FMSDCont::kDefaultAnimation, [&] { slideTo(button); });
    if (&button == custom.get()) {
        custom->setAscending(!custom->ascending());
        order = 0;
        // Custom order is reported with direction 0, whatever its button's ascending flag says.
        direction = 0;
        sd().tEvent("fileManager", "sortOrderChanged", "Custom");
    } else {
        const std::int32_t key = &button == name.get() ? 1 : 2;
        // Must read `order` before it is overwritten below. A newly chosen key starts ascending,
        // and choosing the same key again flips it: name ascending (1, 0) becomes (1, 1).
        button.setAscending(order == key ? !button.ascending() : true);
        order = key;
        direction = button.ascending() ? 0 : 1;
        sd().tEvent("fileManager", "sortOrderChanged", key == 1 ? "Name" : "Date");
    }
    // Marks the button as filling the strip again, so the next tap on it opens the strip.
    if (phone)
        button.setFullSize(true);
    report(false);
}
