/*
 * Builds three side-by-side pages inside a paging scroll view, lays them out for the current
 * bounds and screen type, and decides when a page's timeline is started. The constructor makes the
 * whole view tree, while the callbacks are wired in the factory because they need a shared owner.
 * A swipe that comes to rest is turned into a page index, shown on the dots and passed to
 * activatePage, which schedules showRoom or showBox. The active page is shared state: activation
 * changes it, and layout reads it to keep that page in view.
 */
#include "app/filemanager/onboarding/IntroView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>
#include <cmath>

namespace {

const kit::Color kIntroPageColor = kit::Color::rgb255(29, 30, 34);
const kit::Color kCaptionColor = kit::Color::rgb255(200, 200, 200);
// The fixed offsets in layoutRoom are measured inside this unscaled size, so the two must change
// together.
const kit::Size kRoomSize { 387.5, 446.5 };
const kit::Size kBoxSize { 340, 400 };
const kit::Size kShareSize { 387.5, 446.5 };

struct PictureScales {
    double room, box, share;
};

// Picks the factors by which placePicture scales the three pictures; a type not listed keeps them
// at full size. For type 2 the share picture's 387.5 by 446.5 becomes about 252 by 290.
PictureScales scalesFor(int screenType)
{
    switch (screenType) {
    case 1:
        return { 1.2, 1.2, 1.2 };
    case 2:
        return { 0.75, 0.75, 0.65 };
    case 3:
        return { 0.8, 0.8, 0.8 };
    case 4:
    case 6:
        return { 0.9, 0.9, 0.9 };
    default:
        return { 1, 1, 1 };
    }
}

// The introduction's pictures are content, not chrome: plain names with the device's size
// variants and no theme.
std::optional<kit::Image> picture(std::string_view name)
{
    return FMSDCont::shared().imageNamedCached(name, 1);
}

// Stacking follows the order of calls, so a picture added later to the same parent lies over the
// earlier ones. Pieces that a timeline fades in are added with alpha 0.
std::shared_ptr<kit::ImageView> addPicture(kit::View& parent, const std::shared_ptr<kit::ImageView>& view,
    const char* name, double alpha, kit::ContentMode mode = kit::ContentMode::scaleToFill)
{
    view->setImage(picture(name));
    view->setContentMode(mode);
    view->setBackgroundColor(kit::Color::clear());
    view->setAlpha(alpha);
    parent.addSubview(view);
    return view;
}

void buildCaption(kit::View& page, kit::Label& label, const char* key, double size)
{
    label.setText(popup_resources::text(key, popup_resources::kProductTable));
    label.setFont(popup_resources::font("HelveticaNeue-Light", size));
    label.setTextColor(kCaptionColor);
    label.setTextAlignment(kit::TextAlignment::center);
    label.setNumberOfLines(0);
    label.setLineBreakMode(kit::LineBreakMode::wordWrap);
    // The label comes in by reference, so its shared owner is recovered here for the page to hold;
    // the label must already be owned by a shared_ptr.
    page.addSubview(std::static_pointer_cast<kit::View>(label.shared_from_this()));
}

// Frames the caption and shrinks its face, from the size it was built with, until it fits.
void layoutCaption(kit::Label& label, const kit::Rect& frame, double size)
{
    label.setFrame(frame);
    // Fitting restarts from the full size on each call, so a caption shrunk for a narrow frame can
    // grow back in a wider one.
    label.setFont(
        FMSDCont::shared().adjustFont(popup_resources::font("HelveticaNeue-Light", size), frame.size, label.text()));
}

// Frames an unturned picture, then scales it about its centre.
void placePicture(kit::View& view, const kit::Rect& frame, double scale)
{
    // Layout can run again, so the scale left by the previous pass is taken off before the frame
    // is set in unscaled points.
    view.setTransform(kit::AffineTransform::identity());
    view.setFrame(frame);
    view.setTransform(kit::AffineTransform::makeScale(scale, scale));
}

// Used both when the caption is built and when it is laid out, so the two start from the same
// size.
double roomCaptionSize()
{
    const int type = FMSDCont::shared().screenType();
    return type == 2 || type == 3 ? 23 : 25;
}

constexpr double kCaptionSize = 25;

} // namespace

kit::Color IntroView::keyColor()
{
    return kit::Color::rgb255(58, 59, 64);
}

// Use this rather than the constructor alone: a weak pointer to the view can't be had until a
// shared_ptr owns it, and without this wiring neither swipes nor the button reach the view. The
// button is owned by the view, so a strong capture in its handler would keep both alive in a
// cycle.
std::shared_ptr<IntroView> IntroView::create(kit::Rect frame)
{
    auto intro = std::make_shared<IntroView>(frame);
    intro->scroll->setDelegate(std::weak_ptr<kit::ScrollViewDelegate>(intro));
    std::weak_ptr<IntroView> weak = intro;
    intro->done->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->doneButtonAction();
        },
        kit::kControlEventTouchUpInside);
    return intro;
}

IntroView::IntroView(kit::Rect frame)
    : SetupView(frame)
{
    setBackgroundColor(kIntroPageColor);
    scroll->setPagingEnabled(true);
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setShowsVerticalScrollIndicator(false);
    scroll->setBackgroundColor(kIntroPageColor);
    addSubview(scroll);
    for (const auto& page : { roomPannel, boxPannel, sharePannel }) {
        page->setBackgroundColor(kit::Color::clear());
        scroll->addSubview(page);
    }
    buildRoom();
    buildBox();
    buildShare();
    // Must match the number of panels above and the 3 * w content width set in layoutSubviews.
    dots->setNumberOfPages(3);
    dots->setUserInteractionEnabled(false); // the dots only show the page
    addSubview(dots);
}

// The marks, lines and keypad are children of the room picture, not of the page, so they move and
// scale with it. The caption goes on the page and keeps its own size.
void IntroView::buildRoom()
{
    addPicture(*roomPannel, room, "intro_room.png", 1, kit::ContentMode::scaleAspectFit);
    addPicture(*room, arrow160, "intro_arrow160.png", 0);
    addPicture(*room, arrow215, "intro_arrow215.png", 0);
    addPicture(*room, angle, "intro_angle.png", 0);
    addPicture(*room, arrow, "intro_arrow306-1.png", 0);
    // addPicture sets the image without recording its name, so the name that arrowImageName
    // reports is kept in step by hand.
    arrowName = "intro_arrow306-1.png";
    addPicture(*room, touch1, "intro_touch.png", 0);
    addPicture(*room, touch2, "intro_touch.png", 0);
    keypad->setBackgroundColor(kit::Color::clear());
    keypad->setAlpha(0);
    for (int digit = 0; digit < 10; ++digit) {
        auto key = std::make_shared<kit::Label>();
        key->setText(std::to_string(digit));
        key->setTextColor(kit::Color::white());
        key->setTextAlignment(kit::TextAlignment::center);
        key->setFont(popup_resources::font("HelveticaNeue-Light", 22));
        key->setBackgroundColor(keyColor());
        key->layer().setBorderWidth(0.5);
        key->layer().setBorderColor(kit::Color::rgb255(170, 170, 175));
        keypad->addSubview(key);
        // The index is the digit itself, which lets flashKey(3) light the key marked 3.
        keys[static_cast<std::size_t>(digit)] = std::move(key);
    }
    room->addSubview(keypad);
    buildCaption(*roomPannel, *roomLabel, "Take a photo of your project and add dimensions", roomCaptionSize());
}

void IntroView::buildBox()
{
    addPicture(*boxPannel, box, "intro_box.png", 1, kit::ContentMode::scaleAspectFit);
    addPicture(*box, tools, "intro_tools.png", 1);
    addPicture(*box, toolsSelected, "intro_toolsSelected.png", 0);
    // This piece gets no frame in layoutBox; showBox places it and then animates it from there.
    addPicture(*box, boxArea, "intro_boxAreaEdit.png", 0);
    boxAreaName = "intro_boxAreaEdit.png";
    addPicture(*box, boxToolTouch, "intro_touch.png", 0);
    addPicture(*box, boxTouch1, "intro_touch.png", 0);
    addPicture(*box, boxTouch2, "intro_touch.png", 0);
    buildCaption(*boxPannel, *boxLabel, "Use advanced tools", kCaptionSize);
}

void IntroView::buildShare()
{
    addPicture(*sharePannel, share, "intro_share.png", 1, kit::ContentMode::scaleAspectFit);
    buildCaption(*sharePannel, *shareLabel, "Store and share all your projects", kCaptionSize);
    done->setTitle(popup_resources::text("Get started", popup_resources::kProductTable), kit::kControlStateNormal);
    done->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    done->titleLabel().setFont(popup_resources::font("HelveticaNeue", 20));
    // The accent of the theme in force: theme 0 while the first-run assistant runs.
    done->setBackgroundColor(FMSDCont::shared().defaultSelectionColor());
    done->layer().setCornerRadius(3);
    done->setClipsToBounds(true);
    sharePannel->addSubview(done);
}

void IntroView::layoutSubviews()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    const PictureScales scales = scalesFor(FMSDCont::shared().screenType());
    scroll->setFrame(kit::Rect::make(0, 0, w, h));
    scroll->setContentSize({ 3 * w, h });
    const auto pages = { roomPannel, boxPannel, sharePannel };
    double x = 0;
    for (const auto& page : pages) {
        page->setFrame(kit::Rect::make(x, 0, w, h));
        x += w;
    }
    // Puts the active page back in view after the width changes: page 1 at width 320 gives offset
    // 320. Before the first activation the index is -1, which is raised to 0.
    scroll->setContentOffset({ w * static_cast<double>(std::max<std::int64_t>(activePage, 0)), 0 });

    layoutRoom(w, h, scales.room);
    layoutBox(w, h, scales.box);
    const double shareY = (h - kShareSize.height) / 2 - 60;
    placePicture(*share, kit::Rect { { (w - kShareSize.width) / 2, shareY }, kShareSize }, scales.share);
    layoutCaption(*roomLabel, kit::Rect::make(20, h - 130, w - 40, 70), roomCaptionSize());
    layoutCaption(*boxLabel, kit::Rect::make(20, h - 130, w - 40, 70), kCaptionSize);
    // This caption sits 40 points higher than the other two to make room for the button: caption
    // to h - 100, button from h - 90 to h - 45, dots from h - 40.
    layoutCaption(*shareLabel, kit::Rect::make(20, h - 170, w - 40, 70), kCaptionSize);
    // Leaves 50 points at each side up to the 300-point limit: 220 wide at w = 320, 300 wide at w
    // = 768.
    const double buttonWidth = std::min(w - 100, 300.0);
    done->setFrame(kit::Rect::make((w - buttonWidth) / 2, h - 90, buttonWidth, 45));
    dots->setFrame(kit::Rect::make(30, h - 40, w - 60, 20));
}

void IntroView::layoutRoom(double w, double h, double scale)
{
    // The smallest phone lifts the picture further to leave room for the caption.
    const double lift = FMSDCont::shared().screenType() == 2 ? 60 : 30;
    // With screen type 2 and h = 480 the unscaled top is (480 - 446.5) / 2 - 60 = -43.25; scaling
    // by 0.75 about the centre brings the visible top to about 12.6.
    placePicture(
        *room, kit::Rect { { (w - kRoomSize.width) / 2, (h - kRoomSize.height) / 2 - lift }, kRoomSize }, scale);
    touch1->setFrame(kit::Rect::make(37, 231, 30, 31));
    touch2->setFrame(kit::Rect::make(320, 231, 30, 31));
    // The line runs from x 50 to 335.5, so its ends meet the centres of the two touch marks at 52
    // and 335.
    arrow->setFrame(kit::Rect::make(50, 235, 285.5, 21));
    keypad->setFrame(kit::Rect::make((kRoomSize.width - 200) / 2, 290, 200, 150));
    arrow160->setFrame(kit::Rect::make(200, 130, 131.5, 21.5));
    arrow215->setFrame(kit::Rect::make(340, 138, 21.5, 199));
    angle->setFrame(kit::Rect::make(47, 97, 66, 92.5));
    // A telephone keypad: 1 to 9 in rows of three, 0 under 8.
    const double cellWidth = std::trunc(200.0 / 3);
    // Cells are cut to whole points, 66 by 37, which leaves 2 points of the 200 by 150 keypad free
    // at the right and bottom.
    const double cellHeight = std::trunc(150.0 / 4);
    for (int digit = 0; digit < 10; ++digit) {
        // 0 needs its own case, since (0 - 1) % 3 is -1. Digit 5 gets column 1, row 1 and lands at
        // (66, 37); 0 lands at (66, 111).
        const int column = digit == 0 ? 1 : (digit - 1) % 3;
        const int row = digit == 0 ? 3 : (digit - 1) / 3;
        keys[static_cast<std::size_t>(digit)]->setFrame(
            kit::Rect::make(column * cellWidth, row * cellHeight, cellWidth, cellHeight));
    }
}

void IntroView::layoutBox(double w, double h, double scale)
{
    const double lift = FMSDCont::shared().screenType() == 2 ? 20 : 0;
    placePicture(*box, kit::Rect { { (w - kBoxSize.width) / 2, (h - kBoxSize.height) / 2 - lift }, kBoxSize }, scale);
    boxTouch1->setFrame(kit::Rect::make(207, 106, 31, 31));
    boxTouch2->setFrame(kit::Rect::make(162, 217, 31, 31));
    tools->setFrame(kit::Rect::make(0, 15, 62, 357.5));
    // Same frame as the plain strip, so fading this one in over it looks like the tool being
    // selected in place.
    toolsSelected->setFrame(kit::Rect::make(0, 15, 62, 357.5));
    boxToolTouch->setFrame(kit::Rect::make(15, 75, 31, 31));
}

void IntroView::activate()
{
    activatePage(0);
}

// The page is recorded even when it has no timeline, so coming back from the share page counts as
// a change and can start a timeline again.
void IntroView::activatePage(std::int64_t page)
{
    if (page == activePage)
        return;
    activePage = page;
    if (page == 0) {
        // A run still in progress is left alone, including the alpha values it is animating.
        if (roomRunning)
            return;
        // Leaving and returning within the second would otherwise leave two starts queued; the new
        // one waits a full second from the return.
        pendingRoom.cancel();
        pendingRoom = kit::dispatchAfter(
            1.0, [self = std::static_pointer_cast<IntroView>(shared_from_this())] { self->showRoom(); });
        // Clears what an earlier run left on screen during the wait. showRoom hides just the
        // marks, the line and the keypad, so arrow160, arrow215 and angle depend on this reset.
        for (auto* view : std::initializer_list<kit::View*> {
                 arrow.get(), keypad.get(), arrow160.get(), arrow215.get(), angle.get(), touch1.get(), touch2.get() })
            view->setAlpha(0);
    } else if (page == 1) {
        if (boxRunning)
            return;
        pendingBox.cancel();
        pendingBox = kit::dispatchAfter(
            1.0, [self = std::static_pointer_cast<IntroView>(shared_from_this())] { self->showBox(); });
        // boxArea is hidden here and not in showBox, which expects it to be invisible when it
        // moves it back to its starting place.
        for (auto* view :
            std::initializer_list<kit::View*> { boxTouch1.get(), boxTouch2.get(), boxArea.get(), toolsSelected.get() })
            view->setAlpha(0);
    }
}

void IntroView::scrollViewDidEndDecelerating(kit::ScrollView& scrollView)
{
    const double width = scrollView.bounds().size.width;
    // Avoids dividing by zero before the scroll view has been laid out.
    if (width <= 0)
        return;
    // Rounds to the nearest page, so an offset of 638 at width 320 still gives page 2.
    const auto page = std::lround(static_cast<float>(scrollView.contentOffset().x / width));
    dots->setCurrentPage(static_cast<int>(page));
    // The index is read back from the dots, so the page activated is the one they show.
    activatePage(dots->currentPage());
}

// Reached from the share page's button through the handler set in create; closing is left to the
// base class.
void IntroView::doneButtonAction()
{
    endSetupView();
}
