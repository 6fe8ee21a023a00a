// The share popup's two pages: the main page of six tiles and the mail page of three export
// formats, side by side in a scroll view that only the popup moves.
#include "app/foundation/FMPopup.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"

using popup_resources::text;

namespace {

// Width of one page; the scroll content holds two, 620 in all.
constexpr double kPageWidth = 310;

std::string moreTitle()
{
    return text("More") + "\n...";
}

} // namespace

// Lays the mail page at x 0 to 310 and the main page at 310 to 620, then starts at offset 310 so
// that the main page shows first. Main tiles sit in their own view, so their x counts from that
// page; the mail tiles sit directly in the scroll view.
void FMPopup::buildShareLayout()
{
    resizePanel({ kPageWidth + 10, 232 + 20 }, { kPageWidth, 232 });
    // The scroll view stays 232 high when mailButtonAction shrinks the panel to 96, so the panel
    // has to cut off the rest.
    panel->setClipsToBounds(true);

    shareScroll = std::make_shared<kit::ScrollView>(kit::Rect::make(0, 0, kPageWidth, 232));
    shareScroll->setContentSize({ 2 * kPageWidth, 232 });
    shareScroll->setContentOffset({ kPageWidth, 0 });
    shareScroll->setScrollEnabled(false);
    shareScroll->setShowsHorizontalScrollIndicator(false);
    shareScroll->setShowsVerticalScrollIndicator(false);
    shareScroll->setBackgroundColor(kit::Color::clear());
    shareScroll->setOpaque(false);
    panel->addSubview(shareScroll);

    shareMainPannel = std::make_shared<kit::View>(kit::Rect::make(kPageWidth, 0, kPageWidth, 232));
    shareMainPannel->setBackgroundColor(kit::Color::clear());
    shareScroll->addSubview(shareMainPannel);
    auto& page = *shareMainPannel;
    // A pointer to a virtual member still reaches a subclass's override when it is called.
    addTile(page, "mailButton", kit::Rect::make(0, 0, 103, 116), "fm_mailIcon.png", text("Send\nMail"),
        call(&FMPopup::mailButtonAction));
    auto print = addTile(page, "printButton", kit::Rect::make(104, 0, 103, 116), "fm_printIcon.png",
        text("Print\nDocument"), call(&FMPopup::printButtonAction));
    auto library = addTile(page, "libraryButton", kit::Rect::make(208, 0, 103, 116), "fm_photoLibraryIcon.png",
        text("Export to\nLibrary"), call(&FMPopup::libraryButtonAction));
    addTile(page, "sendBySMSButton", kit::Rect::make(0, 117, 103, 116), "fm_messageIcon.png", text("Send\nvia Message"),
        call(&FMPopup::sendBySMSButtonAction));
    addTile(page, "copyToClipboardButton", kit::Rect::make(104, 117, 103, 116), "fm_clipboardIconBig.png",
        text("Copy to\nClipboard"), call(&FMPopup::copyToClipboardButtonAction));
    auto more = addTile(page, "openInButton", kit::Rect::make(208, 117, 103, 116), "fm_openInIconBig.png", moreTitle(),
        call(&FMPopup::openInButtonAction));
    // An owner that passes no custom data gets these three tiles disabled; the other three do not
    // depend on it.
    print->setDisabled(!customFlag("printPossible"));
    library->setDisabled(!customFlag("exportToLibraryPossible"));
    more->setDisabled(!customFlag("openInPossible"));
    // The rules fill the one-point gaps between tiles: columns start at 0, 104 and 208 and are 103
    // wide, so the gaps are at 103 and 207; the rows leave one at 116.
    addSeparator(page, kit::Rect::make(5, 116, 300, 1));
    addSeparator(page, kit::Rect::make(103, 5, 1, 223));
    addSeparator(page, kit::Rect::make(207, 5, 1, 223));

    auto& scroll = *shareScroll;
    addTile(scroll, "mailPdfButton", kit::Rect::make(0, 0, 103, 96), "fm_pdfIcon.png", text("PDF"),
        call(&FMPopup::mailPdfButtonAction));
    addTile(scroll, "mailImagesButton", kit::Rect::make(104, 0, 103, 96), "fm_imagesIcon.png", text("Images"),
        call(&FMPopup::mailImagesButtonAction));
    addTile(scroll, "mailProjectButton", kit::Rect::make(208, 0, 103, 96), "fm_projectIcon.png", text("Project"),
        call(&FMPopup::mailProjectButtonAction));
    addSeparator(scroll, kit::Rect::make(103, 5, 1, 91));
    addSeparator(scroll, kit::Rect::make(207, 5, 1, 91));
}

// Slides to the mail page and shrinks the popup with it in one animation. The popover keeps its
// margin of 10 by 20 around the panel: 320 by 116 for 310 by 96.
void FMPopup::mailButtonAction()
{
    kit::View::animate(0.2, [this] {
        shareScroll->setContentOffset({ 0, 0 });
        popover->setOrigin(anchor, { 320, 116 }, FMSDCont::shared().screenSize());
        panel->setFrame(kit::Rect::make(0, 0, kPageWidth, 96));
    });
}

// The flag is read when a format tile is tapped, not now: PDF then reports 13 instead of 5, Images
// 18 instead of 6 and Project 19 instead of 7.
void FMPopup::openInButtonAction()
{
    openIn = true;
    mailButtonAction();
}
