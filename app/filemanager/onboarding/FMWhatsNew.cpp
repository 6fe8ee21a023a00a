/*
 * Builds a centred panel over a dimmed background, with pages in a paging scroll view and a bar of
 * arrows, dots and a closing button beneath them. `create` sets up the object in a fixed order:
 * constructor, scroll delegate, pages, bar, button actions. The current page is not stored but
 * worked out from the scroll offset. Arrow taps go through `scrollToPage` and swipes through
 * `scrollViewDidEndDecelerating`; both end in `setPage`, which updates the dots, the buttons and
 * the moving arrow. `close` fades the pager and then tells the owner.
 */
#include "app/filemanager/onboarding/FMWhatsNew.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNextIconRest = 25; // the middle of the next button
const kit::Color kWhatsNewPanelColor = kit::Color::rgb255(115, 116, 116);
const kit::Color kPagesColor = kit::Color::rgb255(43, 43, 47);

using fm_services::sd;

std::optional<kit::Image> chrome(std::string_view name)
{
    return sd().imageNamed(name);
}

// The page control is given its two dot images as plain values, so a missing picture is replaced
// by a single pixel made of four zero bytes.
kit::Image chromeOrEmpty(std::string_view name)
{
    return chrome(name).value_or(kit::Image::fromPixels(1, 1, std::vector<std::uint8_t>(4, 0)));
}

std::optional<kit::Image> stretched(std::string_view name, double cap)
{
    auto image = chrome(name);
    return image ? std::optional(image->stretchable(cap, cap)) : std::nullopt;
}

// Describes one horizontal move. `begin` counts from the start of the enclosing group, which lets
// two moves run one after the other.
std::shared_ptr<kit::BasicAnimation> nudge(double from, double to, double begin, double duration)
{
    auto move = std::make_shared<kit::BasicAnimation>("position.x");
    move->fromValue = from;
    move->toValue = to;
    move->beginTime = begin;
    move->duration = duration;
    move->timingFunction = kit::TimingFunction::easeInEaseOut();
    return move;
}

// The button belongs to the pager, so its handler holds only a weak pointer; a strong one would
// keep the pager alive for good.
template <typename Action> void onTap(kit::Button& button, std::weak_ptr<FMWhatsNew> weak, Action action)
{
    button.addTarget(
        [weak, action](kit::Control&) {
            if (auto self = weak.lock())
                ((*self).*action)();
        },
        kit::kControlEventTouchUpInside);
}

} // namespace

std::shared_ptr<FMWhatsNew> FMWhatsNew::create(
    kit::Rect frame, std::weak_ptr<FMWhatsNewDelegate> delegate, const kit::Value::Array& data)
{
    if (data.empty())
        return nullptr;
    // The constructor alone gives an incomplete pager: `dots` is still null, and both `setPage`
    // and `layoutSubviews` use it. The scroll delegate and the button actions also need the shared
    // pointer made here.
    auto pager = std::make_shared<FMWhatsNew>(frame, std::move(delegate));
    pager->pagesScroll->setDelegate(std::weak_ptr<kit::ScrollViewDelegate>(pager));
    // Pages must be loaded before `build`, which ends by choosing the buttons for page 0 from the
    // number of page views. With no pages loaded yet, page 0 would always count as the last.
    pager->loadPagesWithData(data);
    pager->build(static_cast<std::int64_t>(data.size()));
    std::weak_ptr<FMWhatsNew> weak = pager;
    onTap(*pager->previous, weak, &FMWhatsNew::previousButtonAction);
    onTap(*pager->next, weak, &FMWhatsNew::nextButtonAction);
    onTap(*pager->finish, weak, &FMWhatsNew::close);
    return pager;
}

FMWhatsNew::FMWhatsNew(kit::Rect frame, std::weak_ptr<FMWhatsNewDelegate> delegate)
    : View(frame)
    , delegate(std::move(delegate))
{
    setBackgroundColor(kit::Color::black().withAlpha(0.7));
    pannelShadow->setImage(stretched("fm_whatsnew_containerShadew.png", 28));
    addSubview(pannelShadow);
    panel->setBackgroundColor(kWhatsNewPanelColor);
    panel->layer().setCornerRadius(7.5);
    panel->layer().setBorderWidth(1);
    panel->layer().setBorderColor(kWhatsNewPanelColor);
    panel->setClipsToBounds(true);
    addSubview(panel);

    whatsNewLabel->setBackgroundColor(kit::Color::clear());
    whatsNewLabel->setTextAlignment(kit::TextAlignment::center);
    whatsNewLabel->setFont(popup_resources::font("HelveticaNeue", 23));
    whatsNewLabel->setAdjustsFontSizeToFitWidth(true);
    whatsNewLabel->setText(popup_resources::text("What's new"));
    whatsNewLabel->setTextColor(kit::Color::white());
    panel->addSubview(whatsNewLabel);

    pagesScroll->setBackgroundColor(kPagesColor);
    pagesScroll->setPagingEnabled(true);
    pagesScroll->setShowsHorizontalScrollIndicator(false);
    panel->addSubview(pagesScroll);
}

void FMWhatsNew::loadPagesWithData(const kit::Value::Array& data)
{
    for (const auto& record : data) {
        // A missing key or a value that is not a string becomes an empty string, so an incomplete
        // record still yields a page and the page count stays equal to the record count.
        const auto text = [&record](const char* key) {
            const kit::Value* value = record.find(key);
            return value && value->string() ? *value->string() : std::string();
        };
        // Page pictures are content: the plain name in the device's size variants, no theme.
        auto page = std::make_shared<FMWhatsNewPage>(text("title"), sd().imageNamedCached(text("image"), 1));
        pageViews.push_back(page);
        pagesScroll->addSubview(page);
    }
}

void FMWhatsNew::build(std::int64_t pageCount)
{
    pageShaddow->setImage(stretched("fm_whatsnew_shadow.png", 0));
    // Added after the scroll view, so the shadow lies over the lower edge of the pages.
    panel->addSubview(pageShaddow);
    controlsPannel->setBackgroundColor(kPagesColor);
    panel->addSubview(controlsPannel);

    previous->setImage(chrome("fm_whatsnew_arrowLeft.png"), kit::kControlStateNormal);
    previous->setAlpha(0);
    controlsPannel->addSubview(previous);
    nextIcon->setImage(chrome("fm_whatsnew_arrowRight.png"));
    // The icon is 11 by 19 and the button 50 by 50, so this frame runs from 19.5 to 30.5 across
    // and puts its middle at 25, the resting position the animations use.
    nextIcon->setFrame(kit::Rect::make(kNextIconRest - 5.5, 25 - 9.5, 11, 19));
    next->addSubview(nextIcon);
    controlsPannel->addSubview(next);
    animateNextIcon();

    dots = std::make_shared<CustomPageControl>(kit::Rect {}, chromeOrEmpty("fm_whatsnew_dot.png"),
        chromeOrEmpty("fm_whatsnew_dotSelected.png"), std::nullopt, std::nullopt);
    dots->setNumberOfPages(pageCount);
    controlsPannel->addSubview(dots);

    finish->setTitle(popup_resources::text("I got it"), kit::kControlStateNormal);
    finish->setTitleColor(sd().defaultSelectionColor(), kit::kControlStateNormal);
    finish->setAlpha(0);
    controlsPannel->addSubview(finish);
    // Set directly, without a fade, so the first display is already right: one page shows the
    // closing button, several show the next arrow.
    showButtonsFor(0);
}

void FMWhatsNew::layoutSubviews()
{
    const int type = sd().screenType();
    const double w = type == 3 ? 310 : 320;
    const double h = type == 2 ? 480 : type == 3 ? 490 : 500;
    const kit::Size size = bounds().size;
    // The panel has a fixed size for each screen type and is only centred in the view, so a change
    // of bounds moves it without resizing it.
    const kit::Rect panelFrame = kit::Rect::make((size.width - w) / 2, (size.height - h) / 2, w, h);
    panel->setFrame(panelFrame);
    pannelShadow->setFrame(kit::Rect::make(
        panelFrame.origin.x - 20, panelFrame.origin.y - 20, panelFrame.size.width + 40, panelFrame.size.height + 40));

    whatsNewLabel->setFrame(kit::Rect::make(10, 10, w - 20, 30));
    // One point is left free on each side for the border. With h 500 the pages run from y 50 to
    // 448, and the bar from 449 to 499.
    const kit::Rect pagesArea = kit::Rect::make(1, 50, w - 2, h - 102);
    // Read before the scroll view gets its new frame, because the page is the offset divided by
    // the current width. Read afterwards, an old offset over a new width could give another page.
    const std::int64_t page = shownPage();
    pagesScroll->setFrame(pagesArea);
    pagesScroll->setContentSize(
        { static_cast<double>(pageViews.size()) * pagesArea.size.width, pagesArea.size.height });
    for (std::size_t i = 0; i < pageViews.size(); ++i)
        pageViews[i]->setFrame(kit::Rect::make(
            static_cast<double>(i) * pagesArea.size.width, 0, pagesArea.size.width, pagesArea.size.height));
    // Puts the remembered page back at the left edge for the new page width.
    pagesScroll->setContentOffset({ static_cast<double>(page) * pagesArea.size.width, 0 });
    pageShaddow->setFrame(kit::Rect::make(1, pagesArea.maxY() - 30.5, pagesArea.size.width, 30.5));

    const double barWidth = w - 2;
    controlsPannel->setFrame(kit::Rect::make(1, h - 51, barWidth, 50));
    previous->setFrame(kit::Rect::make(0, 0, 50, 50));
    next->setFrame(kit::Rect::make(barWidth - 50, 0, 50, 50));
    dots->setFrame(kit::Rect::make(55, 15, w - 110, 20));
    // Shares the right end of the bar with the next arrow. The two may overlap because
    // `showButtonsFor` makes just one of them visible.
    finish->setFrame(kit::Rect::make(barWidth - 100, 5, 100, 40));
}

// Truncation gives the page at the left edge: with a width of 318, offset 636 is page 2 and 600 is
// still page 1. A small pull to the left of the first page gives 0, not -1. Before the first
// layout the width is 0, and the answer is page 0.
std::int64_t FMWhatsNew::shownPage() const
{
    const double width = pagesScroll->bounds().size.width;
    return width > 0 ? static_cast<std::int64_t>(std::trunc(pagesScroll->contentOffset().x / width)) : 0;
}

// On the last page the number stays as it is, so the call scrolls to the same place instead of
// running past the end.
void FMWhatsNew::nextButtonAction()
{
    std::int64_t page = shownPage();
    if (page < static_cast<std::int64_t>(pageViews.size()) - 1)
        ++page;
    scrollToPage(page);
}

void FMWhatsNew::previousButtonAction()
{
    std::int64_t page = shownPage();
    if (page > 0)
        --page;
    scrollToPage(page);
}

void FMWhatsNew::scrollToPage(std::int64_t page)
{
    const double width = pagesScroll->bounds().size.width;
    kit::View::animate(0.2, [&] { pagesScroll->setContentOffset({ static_cast<double>(page) * width, 0 }); });
    // Called directly because the dots and buttons should change together with the scroll, not
    // wait for a swipe to settle.
    setPage(page);
}

void FMWhatsNew::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    const double width = scrollView.bounds().size.width;
    if (width > 0)
        setPage(static_cast<std::int64_t>(std::trunc(scrollView.contentOffset().x / width)));
}

void FMWhatsNew::setPage(std::int64_t page)
{
    dots->setCurrentPage(page);
    // Reaching any later page ends the arrow's movement. Going back to page 0 does not start it
    // again, as only `build` does that.
    if (page >= 1)
        stopAnimatingNextIcon();
    // Changing the alphas inside an animation block makes the buttons fade, unlike the direct call
    // in `build`.
    kit::View::animate(0.2, [this, page] { showButtonsFor(page); });
}

void FMWhatsNew::showButtonsFor(std::int64_t page)
{
    // The close button shows on the last page whatever its index, so a single page can be closed.
    const bool last = page >= static_cast<std::int64_t>(pageViews.size()) - 1;
    previous->setAlpha(page >= 1 ? 1 : 0);
    next->setAlpha(last ? 0 : 1);
    finish->setAlpha(last ? 1 : 0);
}

void FMWhatsNew::animateNextIcon()
{
    animatingNextButton = true;
    auto group = std::make_shared<kit::AnimationGroup>();
    group->duration = 1.2;
    group->repeatCount = kit::Animation::kRepeatForever;
    // The icon goes from x 35 to 15 in the first 0.6 seconds and back to 35 in the next 0.6. The
    // group's 1.2 seconds cover both, and each round starts where the last one ended.
    group->animations = { nudge(kNextIconRest + 10, kNextIconRest - 10, 0, 0.6),
        nudge(kNextIconRest - 10, kNextIconRest + 10, 0.6, 0.6) };
    nextIcon->layer().addAnimation(group, "arrowAnimation");
}

void FMWhatsNew::stopAnimatingNextIcon()
{
    // `setPage` calls this for each page from 1 on, so without the check the settling move would
    // play again at every page change.
    if (!animatingNextButton)
        return;
    // The visible position has to be read while the animation is still attached. The closing move
    // starts from there, so the arrow glides to 25 in 0.3 seconds instead of jumping.
    const double shown = nextIcon->layer().presentation().position.x;
    nextIcon->layer().removeAllAnimations();
    nextIcon->layer().addAnimation(nudge(shown, kNextIconRest, 0, 0.3), "complete");
    animatingNextButton = false;
}

void FMWhatsNew::close()
{
    // Further taps during the fade do nothing, so the owner hears of the closing only once.
    if (closing)
        return;
    closing = true;
    auto keepAlive = std::static_pointer_cast<FMWhatsNew>(shared_from_this()); // the owner releases us
    // The completion block holds the shared pointer, which also keeps `this` valid for the fade.
    // The owner is looked up only at the end; if it is gone by then, nobody is told.
    kit::View::animate(
        0.25, [this] { setAlpha(0); },
        [keepAlive](bool) {
            if (auto owner = keepAlive->delegate.lock())
                owner->whatsNewDidClose(*keepAlive);
        });
}
