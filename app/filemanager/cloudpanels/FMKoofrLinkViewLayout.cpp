// FMKoofrLinkView: where the layout pass puts the views on each screen type, the tab strip's
// lowered inactive tab, and the copied notice.
#include "app/filemanager/cloudpanels/FMKoofrLinkView.h"

#include "app/foundation/CustomButton.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

#include <algorithm>
#include <cmath>

namespace {

// The heights that change with the screen type and the kind of item.
struct Spacing {
    double tabY; // the tab strip
    double linkY; // the link strip
    double underShare; // the gap under the share buttons
    double overSwitch; // the gap above the password switch
};

// A folder's links start lower because the tab strip stands above them: 40 high, it ends at 50, 70
// or 80, and the folder's link strip begins at 65, 100 or 120. A file has no tabs, so its links
// move up.
Spacing spacingFor(int screenType, bool file)
{
    switch (screenType) {
    case 2: // the 480-point phone
        return { 10, file ? 30.0 : 65.0, file ? 20.0 : 10.0, file ? 20.0 : 10.0 };
    case 3: // the 568-point phone
        return { 30, file ? 60.0 : 100.0, 20, 30 };
    default:
        return { 40, file ? 60.0 : 120.0, 20, 30 };
    }
}

const char* const kSwitchFace = "HelveticaNeue-Light";
constexpr double kSwitchSize = 18;
const char* const kNoticeFace = "HelveticaNeue";
constexpr double kNoticeSize = 16;

} // namespace

// Both sides are placed in every pass, whichever tab is active. The strip's own frame is set
// before layoutTabStrip, which works from its bounds.
void FMKoofrLinkView::layoutSubviews()
{
    const double W = bounds().width();
    const double H = bounds().height();
    layoutSide(download, W, H);
    layoutSide(receive, W, H);
    if (tabStrip.tabPannel) {
        const Spacing spacing = spacingFor(FMSDCont::shared().screenType(), itemIsFile);
        tabStrip.tabPannel->setFrame(kit::Rect::make(0, spacing.tabY, W, 40));
        layoutTabStrip();
    }
}

// Works from the top down, with most rows reading the frame of the one above, so the order of the
// calls matters. For a folder with a link on the 568-point phone: link label 104 to 134, share
// buttons 154 to 264, description 284 to 334, password switch 364 to 399, password from 404.
void FMKoofrLinkView::layoutSide(Side& side, double W, double H)
{
    auto& sd = FMSDCont::shared();
    const Spacing spacing = spacingFor(sd.screenType(), itemIsFile);
    const double T = spacing.linkY;
    side.pannel->setFrame(kit::Rect::make(0, 0, W, H));
    side.createLink->setFrame(kit::Rect::make((W - 250) / 2, 120, 250, 40));
    if (side.creating)
        side.creating->setCenter({ 125, 20 });
    side.linkBg->setFrame(kit::Rect::make(0, T, W, 40));
    side.linkLabel->setFrame(kit::Rect::make(10, T + 4, W - 20, 30));

    // Three buttons with gaps of 5, centred.
    const double shareY = side.linkLabel->frame().maxY() + 20;
    // Three times 95 and two gaps of 5 make 295, so the row starts 147.5 left of the middle.
    side.mailButton->setFrame(kit::Rect::make(W / 2 - 147.5, shareY, 95, 110));
    side.smsButton->setFrame(kit::Rect::make(W / 2 - 47.5, shareY, 95, 110));
    side.clipboardButton->setFrame(kit::Rect::make(W / 2 + 52.5, shareY, 95, 110));

    const double D = std::floor(std::min(W - 20, 368.0));
    // Without a link the description goes under the create button, which ends at 160, and so
    // starts at 165.
    const double descY
        = linkOf(side) ? side.mailButton->frame().maxY() + spacing.underShare : side.createLink->frame().maxY() + 5;
    side.linkDesc->setFrame(kit::Rect::make((W - D) / 2, descY, D, 50));

    const double t = sd.sizeOfString(side.passwordDescLabel->text(), popup_resources::font(kSwitchFace, kSwitchSize)).width;
    // The icon starts at t + 15 and is 28 wide, hence the 43. A caption of 100 gives a switch of
    // 143, with the icon from 115 to 143.
    const double switchWidth = t + 43;
    side.passwordButton->setFrame(
        kit::Rect::make((W - switchWidth) / 2, side.linkDesc->frame().maxY() + spacing.overSwitch, switchWidth, 35));
    side.passwordDescLabel->setFrame(kit::Rect::make(5, 0, t, 35));
    side.passwordIcon->setFrame(kit::Rect::make(t + 15, 3, 28, 25));
    side.passwordUnderline->setFrame(kit::Rect::make(2, 30, t + 38, 1));
    side.passwordLabel->setFrame(kit::Rect::make(10, side.passwordButton->frame().maxY() + 5, W - 20, 35));

    const double HB = sd.homeButtonBarHeight();
    // The panel grows by the home bar's height, but the button keeps to its upper 60, so it stays
    // clear of the bar.
    side.bottomPannel->setFrame(kit::Rect::make(0, H - 60 - HB, W, 60 + HB));
    side.removeButton->setFrame(kit::Rect::make((W - 250) / 2, 10, 250, 40));
}

// Places all lines and both buttons as for raised tabs first, then moves the inactive one.
// Starting from the full set leaves nothing of the former tab's placing after a switch.
void FMKoofrLinkView::layoutTabStrip()
{
    auto& t = tabStrip;
    const double TW = t.tabPannel->bounds().width();
    const double TH = t.tabPannel->bounds().height();
    // A line of no width is not seen: the active tab stays open at the bottom.
    t.leftHLine->setFrame(kit::Rect::make(0, TH - 1, 0, 1));
    t.rightHLine->setFrame(kit::Rect::make(TW / 2, TH - 1, TW / 2, 1));
    t.leftVLine->setFrame(kit::Rect::make(-1, 0, 1, TH));
    t.centerVLine->setFrame(kit::Rect::make(TW / 2, 0, 1, TH));
    t.rightVLine->setFrame(kit::Rect::make(TW, 0, 1, TH));
    t.topLeftHLine->setFrame(kit::Rect::make(0, 0, TW / 2, 1));
    t.topRightHLine->setFrame(kit::Rect::make(TW / 2 + 1, 0, TW / 2, 1));
    t.downloadTabButton->setFrame(kit::Rect::make(0, 0, TW / 2, TH));
    t.uploadTabButton->setFrame(kit::Rect::make(TW / 2, 0, TW / 2, TH));
    // The inactive tab sits 4 lower and is closed at the bottom.
    if (tab == 0) {
        t.topRightHLine->setFrame(kit::Rect::make(TW / 2 + 1, 4, TW / 2, 1));
        // With TH 40 this runs from 4 to 39, where the bottom line begins.
        t.rightVLine->setFrame(kit::Rect::make(TW, 4, 1, TH - 5));
        t.uploadTabButton->setFrame(kit::Rect::make(TW / 2, 4, TW / 2, TH - 4));
    } else {
        t.topLeftHLine->setFrame(kit::Rect::make(0, 4, TW / 2, 1));
        t.leftVLine->setFrame(kit::Rect::make(-1, 4, 1, TH - 5));
        t.leftHLine->setFrame(kit::Rect::make(0, TH - 1, TW / 2, 1));
        t.rightHLine->setFrame(kit::Rect::make(TW, TH - 1, 0, 1));
        t.downloadTabButton->setFrame(kit::Rect::make(0, 4, TW / 2, TH - 4));
    }
}

void FMKoofrLinkView::showCopiedNotice()
{
    const std::string caption = popup_resources::text("Copied to clipboard");
    const kit::Font face = popup_resources::font(kNoticeFace, kNoticeSize);
    const kit::Size size = FMSDCont::shared().sizeOfString(caption, face);
    const double w = size.width;
    const double h = size.height;
    auto box = std::make_shared<kit::View>(kit::Rect::make(
        (bounds().width() - (w + 30)) / 2, (bounds().height() - (h + 14)) / 2, w + 30, h + 14));
    box->setBackgroundColor(kit::Color::black().withAlpha(0.8));
    box->layer().setCornerRadius(7);
    box->setUserInteractionEnabled(false);
    auto label = std::make_shared<kit::Label>(kit::Rect::make(15, 7, w, h));
    label->setBackgroundColor(kit::Color::clear());
    label->setTextColor(kit::Color::white());
    label->setFont(face);
    label->setTextAlignment(kit::TextAlignment::center);
    label->setText(caption);
    box->addSubview(label);
    addSubview(box);
    // Held weakly, so copiedNotice() turns null once the box is gone. A second copy makes a box of
    // its own and `notice` follows the newer one; the older still removes itself through its own
    // blocks.
    notice = box;
    kit::View::animate(
        kNoticeFade, kNoticeShown, kit::kViewAnimationOptionCurveLinear, [box] { box->setAlpha(0); },
        [box](bool) { box->removeFromSuperview(); });
}
