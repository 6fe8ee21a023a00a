/*
 * Builds a panel with a row of tabs above a content area and keeps it placed on the screen.
 * buildBody has to run first, because showPage and updateFrame use the content view it creates.
 * Page changes and keyboard notifications both lead to updateFrame, which picks the tablet or
 * phone layout, and both layouts end in setPlacement. That last step moves the panel and can tell
 * the edited object how much height is covered, so that it can adjust.
 */
#include "app/editor/TabbedPanelView.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/DrawObject.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Slider.h"

namespace {

using editor_services::sd;

kit::Rect rectOfOrigin(kit::Point origin, double width, double height)
{
    return { origin.x, origin.y, width, height };
}

} // namespace

// Screen types not listed get 480, the narrowest of these widths.
double valuePanelLandscapeWidth(int screenType)
{
    switch (screenType) {
    case 1:
        return 768;
    case 3:
        return 568;
    case 4:
    case 6:
        return 667;
    case 5:
        return 736;
    default:
        return 480;
    }
}

TabbedPanelView::TabbedPanelView(bool phoneLandscape, double width, double rowHeight, double height)
    : ObjectPanelView({ 0, 0, width, height })
    , landscape(phoneLandscape)
    , width(width)
    , rowHeight(rowHeight)
    , height(height)
{
}

// A missing image gives an empty optional, so the view is simply left without a picture.
std::optional<kit::Image> TabbedPanelView::stretched(const char* name, double leftCap, double topCap)
{
    const auto image = sd().imageNamed(name);
    return image ? std::optional(image->stretchable(leftCap, topCap)) : std::nullopt;
}

std::shared_ptr<kit::Slider> TabbedPanelView::makeSlider(const kit::Rect& frame, double minimum, double maximum)
{
    auto slider = std::make_shared<kit::Slider>(frame);
    slider->setMinimumValue(minimum);
    slider->setMaximumValue(maximum);
    slider->setMinimumTrackTintColor(kit::Color::rgb255(40, 194, 255));
    slider->setMinimumTrackImage(stretched("ql_sliderProgress.png", 4, 0));
    slider->setMaximumTrackImage(stretched("ql_sliderTrack.png", 4, 0));
    slider->setThumbImage(sd().imageNamed("ql_sliderButton.png"));
    return slider;
}

void TabbedPanelView::buildBody(const Look& look)
{
    setBackgroundColor(kit::Color::black());
    auto topBar = std::make_shared<kit::ImageView>(kit::Rect { 0, 0, width, rowHeight });
    topBar->setImage(stretched("editPopBarTopBackground.png", 3, 3));
    topBar->setUserInteractionEnabled(true);
    addSubview(topBar);
    auto content = std::make_shared<kit::ImageView>(kit::Rect { 0, rowHeight, width, height - rowHeight });
    content->setImage(stretched("editPopBarBg.png", 0, 0));
    content->setClipsToBounds(true);
    content->setUserInteractionEnabled(true);
    if (look.blackContent && !landscape)
        content->setBackgroundColor(kit::Color::black());
    contentView = content;
    addSubview(contentView);

    // Tabs and dividers are placed by column number. A width of 320 with 4 columns gives 80 each,
    // so a tab in column 2 starts at x = 160 and a divider at 1 is centred on x = 80.
    const double column = width / look.columns;
    for (const auto& tabLook : look.tabs) {
        auto item = SpecialButtonItem::make({ tabLook.column * column, 0, column, rowHeight });
        item->setBackgroundImage(
            stretched("editPopBarButtonBackgroundSelected.png", 3, 3), kit::kControlStateHighlighted);
        // The fields come before refresh, which builds the face from them; without that call the
        // tab would have no picture or caption yet.
        item->buttonFadeAlphaFactor = tabLook.fullStrength ? 1.0 : static_cast<double>(0.8F);
        item->addonImageName = tabLook.picture;
        item->addonLabelText = popup_resources::text(tabLook.caption, popup_resources::kProductTable);
        item->refresh();
        addSubview(item);
        tabs.push_back(item);
    }

    const auto divider = sd().imageNamed("editPopTabDevider.png");
    for (const int at : look.dividers) {
        // Without a divider picture an empty view one point wide and as high as the row takes its
        // place.
        const double dividerHeight = landscape || !divider ? rowHeight : divider->size().height;
        auto view
            = std::make_shared<kit::ImageView>(kit::Rect { 0, 0, divider ? divider->size().width : 1, dividerHeight });
        view->setImage(divider);
        view->setCenter({ at * column, rowHeight / 2 });
        addSubview(view);
    }
    const auto tabLine = [this, &look](double y) {
        auto line = std::make_shared<kit::View>(kit::Rect { 0, y, width, 1 });
        line->setBackgroundColor(kit::Color::rgb255(look.tabLineLevel, look.tabLineLevel, look.tabLineLevel));
        line->setOpaque(true);
        addSubview(line);
    };
    tabLine(rowHeight - 1);
    // Phones get a second line along the top edge and no outer frame, so frameImageView stays
    // unset there; updateFrame touches it only on a tablet.
    if (!sd().iPad()) {
        tabLine(0);
        return;
    }
    // The frame picture reaches 6 points past each side, 27 above and 44 - 27 = 17 below.
    // updateFrame repeats these numbers, so change them together. It is sent to the back so that
    // it does not cover the panel.
    frameImageView = std::make_shared<kit::ImageView>(kit::Rect { -6, -27, width + 12, height + 44 });
    frameImageView->setImage(stretched("editFrame.png", look.frameCapLeft, look.frameCapTop));
    addSubview(frameImageView);
    sendSubviewToBack(*frameImageView);
}

// The edited object may already be gone; the canvas is still told to leave edit mode.
void TabbedPanelView::returnFromEditMode()
{
    if (const auto edited = owner()) {
        edited->returnFromEditMode();
        edited->setControlPointDrawStrenght(1.0F);
    }
    if (const auto canvas = std::dynamic_pointer_cast<MainDrawCanvas>(sd().mainDrawView()))
        canvas->returnFromEditMode();
}

// The old page is taken out before the new one goes in, so the content area holds one page at a
// time. The layout is refreshed either way; the flag decides only whether that is animated.
void TabbedPanelView::showPage(const std::shared_ptr<kit::View>& page, bool animated)
{
    if (currentPage)
        currentPage->removeFromSuperview();
    currentPage = page;
    contentView->addSubview(page);
    if (animated)
        kit::View::animate(kPageAnimation, [this] { updateFrame(); });
    else
        updateFrame();
}

// Existing observers are removed first, so calling this twice with true does not register the
// panel twice. It relies on shared_from_this and so cannot be called from a constructor.
void TabbedPanelView::observeKeyboard(bool observe)
{
    auto& center = kit::NotificationCenter::defaultCenter();
    for (auto& observer : keyboardObservers)
        if (observer) {
            center.removeObserver(*observer);
            observer.reset();
        }
    if (!observe)
        return;
    // A weak reference keeps the notification center from holding the panel alive, and a late
    // notification is ignored.
    const std::weak_ptr<TabbedPanelView> weak = std::static_pointer_cast<TabbedPanelView>(shared_from_this());
    const auto follow = [weak](bool shown) {
        return [weak, shown](const kit::Notification&) {
            if (const auto self = weak.lock())
                self->keyboardChanged(shown);
        };
    };
    keyboardObservers[0] = center.addObserver(kit::Keyboard::kWillShowNotification, nullptr, follow(true));
    keyboardObservers[1] = center.addObserver(kit::Keyboard::kWillHideNotification, nullptr, follow(false));
}

void TabbedPanelView::keyboardChanged(bool shown)
{
    keyboardOn = shown;
    kit::View::animate(kKeyboardAnimation, [this] { updateFrame(); });
}

// An orientation outside 1 to 4 leaves the panel where it was.
void TabbedPanelView::updateFrame()
{
    const int orientation = sd().curentInterfaceOrientation();
    if (orientation < 1 || orientation > 4)
        return;
    if (const auto host = hostView())
        setTransform(host->getCurrentOrientationTransform());
    contentView->setFrame({ 0, rowHeight, width, height - rowHeight });
    if (sd().iPad()) {
        frameImageView->setFrame({ -6, -27, width + 12, height + 44 });
        placeOnPad(orientation);
    } else {
        placeOnPhone(orientation);
    }
}

// The panel starts at the canvas centre and extends towards the edge that is the bottom for the
// orientation. For a canvas of 768 by 1024 and a panel of 320 by 300 with no keyboard, orientation
// 1 gives the origin (224, 512). Orientation 3 gives (84, 352) with the sides swapped to 300 by
// 320. The keyboard shift applies in orientations 3 and 4 regardless, but in 1 and 2 only if
// padPortraitFollowsKeyboard allows it.
void TabbedPanelView::placeOnPad(int orientation)
{
    const double k = keyboardOn ? padKeyboardShift() : 0;
    const auto canvas = sd().mainDrawView();
    const kit::Size size = canvas ? canvas->bounds().size : sd().screenSize();
    const double cw = size.width;
    const double ch = size.height;
    const double up = padPortraitFollowsKeyboard() ? k : 0;
    // An empty value tells setPlacement to leave the edited object's position alone.
    const auto covered = [this](double height) { return padMovesObject() ? std::optional(height) : std::nullopt; };
    switch (orientation) {
    case 1:
        setPlacement(rectOfOrigin({ cw / 2 - width / 2, ch / 2 - up }, width, height), covered(ch / 2));
        break;
    case 2:
        setPlacement(rectOfOrigin({ cw / 2 - width / 2, ch / 2 - height + up }, width, height), covered(ch / 2));
        break;
    case 3:
        setPlacement(rectOfOrigin({ cw / 2 - height + k, ch / 2 - width / 2 }, height, width), covered(cw / 2 + k));
        break;
    default:
        setPlacement(rectOfOrigin({ cw / 2 - k, ch / 2 - width / 2 }, height, width), covered(cw / 2 + k));
        break;
    }
}

void TabbedPanelView::placeOnPhone(int orientation)
{
    const kit::Size screen = sd().screenSize();
    double k = 0;
    if (keyboardOn)
        if (const auto host = hostView()) {
            const kit::Size keyboard = host->lastKeyboardSize();
            // The screen coordinates do not turn with the panel, so in orientations 3 and 4 the
            // keyboard's extent from the edge is its width.
            k = orientation <= 2 ? keyboard.height : keyboard.width;
        }
    // The keyboard replaces the home bar's inset rather than adding to it. With a screen height of
    // 800, a panel of 200 and an inset of 34, orientation 1 puts the panel at y = 566; a keyboard
    // of 300 moves it to y = 300.
    const double inset = k > 0 ? k : sd().homeButtonBarHeight();
    const double covered = k + height;
    switch (orientation) {
    case 1:
        setPlacement(rectOfOrigin({ 0, screen.height - height - inset }, width, height), covered);
        break;
    case 2:
        setPlacement(rectOfOrigin({ 0, inset }, width, height), covered);
        break;
    case 3:
        setPlacement(rectOfOrigin({ k, (screen.height - width) / 2 }, height, width), covered);
        break;
    default:
        setPlacement(rectOfOrigin({ screen.width - height - k, (screen.height - width) / 2 }, height, width), covered);
        break;
    }
}

// The frame is the area on screen after the turn, so its sides are swapped in orientations 3 and 4
// while the bounds keep the upright size. Only its centre is used: (84, 352) with 300 by 320 gives
// (234, 512).
void TabbedPanelView::setPlacement(const kit::Rect& frame, std::optional<double> coveredHeight)
{
    // The panel turns with the controls, so its frame is set through its bounds and centre.
    setBounds({ 0, 0, width, height });
    kit::View::setCenter({ frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 });
    if (const auto edited = owner(); edited && coveredHeight)
        edited->adjustTransitionAccordingToFrameHeight(*coveredHeight);
}
