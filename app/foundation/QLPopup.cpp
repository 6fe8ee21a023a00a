/*
 * Fills a popup panel according to its type (drawing tools, picture sources or a delete question)
 * and runs the export steps of the share pages. There the path goes from mail or open-in to PDF or
 * images; open-in reports its code at once, while mail goes through showExportSelection, where the
 * user may tick what to include. The owner gets that choice as a bit mask before the code is
 * reported. Popups are made with create, which finishes the wiring that the constructor cannot do.
 * Size changes and rotation both end in setContetntOrientation, which places the panel and its
 * surrounding popup together.
 */
#include "app/foundation/QLPopup.h"

#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/Label.h"

#include <numbers>

using popup_resources::kProductTable;
using popup_resources::text;

namespace {

constexpr double kSelectionRowHeight = 41;
constexpr double kSelectionPageDrop = 100; // how far the share pages move up for the selection

} // namespace

std::shared_ptr<QLPopup> QLPopup::create(
    kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<QLPopupDelegate> delegate)
{
    auto popup = std::make_shared<QLPopup>(point, directionUp, type, std::move(customData), std::move(delegate));
    // Needs the finished shared_ptr, which does not exist yet while the constructor runs.
    popup->customPopup().setDelegate(popup);
    return popup;
}

QLPopup::QLPopup(
    kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<QLPopupDelegate> delegate)
    : FMPopup(point, directionUp, type, std::move(customData), delegate)
    , qlOwner(std::move(delegate))
{
    // Other types add no layout here and keep what the base class set up.
    switch (type) {
    case 5:
        buildToolsLayout();
        break;
    case 6:
        buildInsertPictureLayout();
        break;
    case 7:
        buildDeleteLayout();
        break;
    default:
        break;
    }
    updateTheme();
}

// Draws two upright lines, 10 points short of the panel's top and bottom; at a height of 120 they
// are 100 long. The second position is passed in because the layouts space their tiles
// differently: 103 apart for the tools, 104 for the pictures, where the line at 207 fills the gap
// before the tile at 208.
void QLPopup::addTileSeparators(double secondX)
{
    const double height = pannel().frame().size.height - 20;
    addSeparator(pannel(), kit::Rect::make(103, 10, 1, height));
    addSeparator(pannel(), kit::Rect::make(secondX, 10, 1, height));
}

void QLPopup::buildToolsLayout()
{
    resizePanel({ 320, 136 }, { 310, 120 });
    struct Item {
        const char* field;
        const char* icon;
        const char* title;
        int tag;
    };
    const Item items[] = {
        { "toolsCopyButton", "popupBoardButton.png", "Copy to\nclipboard", 23 },
        { "toolsArrowButton", "popupArrowButton.png", "Create\nArrow", 16 },
        { "toolsTextBaloonButton", "popupTxtButton.png", "Text\nBalloon", 17 },
    };
    for (int i = 0; i < 3; ++i) {
        // The tile gets an empty action because the handler needs the sender; it is added as a
        // target below, and the tag tells the three tiles apart.
        auto tile = addTile(pannel(), items[i].field, kit::Rect::make(103 * i, 0, 103, 116), items[i].icon,
            text(items[i].title, kProductTable), {});
        tile->setTag(items[i].tag);
        tile->addTarget([this](kit::Control& sender) { toolSelection(static_cast<FMPopupButton&>(sender)); },
            kit::kControlEventTouchUpInside);
    }
    addTileSeparators(206);
}

void QLPopup::buildInsertPictureLayout()
{
    resizePanel({ 320, 136 }, { 310, 120 });
    takePhotoButton = addTile(pannel(), "takePhotoButton", kit::Rect::make(0, 0, 103, 116), "fm_takePhotoIcon.png",
        text("Take\nPhoto"), call(&FMPopup::takePhotoButtonAction));
    addTile(pannel(), "newDocumentButton", kit::Rect::make(104, 0, 103, 116), "fm_photoLibraryIcon.png",
        text("Import from\nLibrary"), call(&FMPopup::loadFromLibraryButtonAction));
    addTile(pannel(), "lastPhotoButton", kit::Rect::make(208, 0, 103, 116), "fm_imagesIcon.png", text("Last\nPhoto"),
        [this] { lastPhotoButtonAction(); });
    addTileSeparators(207);
}

// Makes an outlined button whose title and border share one colour and adds it to the panel. The
// caller still has to attach the action.
std::shared_ptr<kit::Button> QLPopup::makeDeleteButton(kit::Rect frame, const char* title, kit::Color color)
{
    auto button = std::make_shared<kit::Button>(frame);
    button->setTitle(text(title, kProductTable), kit::kControlStateNormal);
    button->setTitleColor(color, kit::kControlStateNormal);
    button->layer().setCornerRadius(5);
    button->layer().setBorderWidth(1);
    button->layer().setBorderColor(color);
    button->setBackgroundColor(kit::Color::clear());
    pannel().addSubview(button);
    return button;
}

void QLPopup::buildDeleteLayout()
{
    resizePanel({ 320, 126 }, { 310, 110 });
    const double width = pannel().frame().size.width;
    auto question = std::make_shared<kit::Label>(kit::Rect::make(10, 15, width - 20, 25));
    question->setText(text("Delete Object?", kProductTable));
    question->setTextAlignment(kit::TextAlignment::center);
    question->setTextColor(kit::Color::black());
    question->setAdjustsFontSizeToFitWidth(true);
    pannel().addSubview(question);
    // For a panel 310 wide this is 140: Cancel spans 10 to 150 and Delete 160 to 300, which leaves
    // 10 points at the sides and between them.
    const double buttonWidth = width * 0.5 - 15;
    auto cancel = makeDeleteButton(kit::Rect::make(10, 55, buttonWidth, 40), "Cancel", kit::Color::black());
    cancel->addTarget([this](kit::Control&) { cancelDeleteObjectButtonAction(); }, kit::kControlEventTouchUpInside);
    auto remove
        = makeDeleteButton(kit::Rect::make(width * 0.5 + 5, 55, buttonWidth, 40), "Delete", kit::Color::rgb(1, 0, 0));
    remove->addTarget([this](kit::Control&) { deleteObjectButtonAction(); }, kit::kControlEventTouchUpInside);
}

void QLPopup::deleteObjectButtonAction()
{
    // The owner may let go of the popup while it handles the deletion; this reference keeps the
    // object valid for the close that follows.
    auto keepAlive = shared_from_this();
    if (auto owner = qlOwner.lock())
        owner->deleteObject();
    close();
}

void QLPopup::mailButtonAction()
{
    setPannelSize({ 310, 96 });
    kit::View::animate(0.2, [this] { shareScrollView()->setContentOffset({ 0, 0 }); });
}

void QLPopup::openInButtonAction()
{
    // Mail and open-in share the same page, so this flag is what later tells the PDF and images
    // buttons to report directly instead of asking for a selection.
    openIn = true;
    mailButtonAction();
}

void QLPopup::mailPdfButtonAction()
{
    if (openIn)
        report(13);
    else
        showExportSelection(5);
}

void QLPopup::mailImagesButtonAction()
{
    if (openIn)
        report(18);
    else
        showExportSelection(6);
}

std::shared_ptr<QLShareSelectionButton> QLPopup::addSelectionRow(
    const char* title, const char* icon, const char* selectedIcon, int position, double y)
{
    auto& images = StaticDataContainer::shared();
    auto row = std::make_shared<QLShareSelectionButton>(
        images.imageNamed(icon), images.imageNamed(selectedIcon), text(title, kProductTable), position);
    const double width = shareScrollView()->bounds().size.width;
    row->setFrame(kit::Rect::make(10, y, width - 20, kSelectionRowHeight));
    // Rows react on touch down, while the confirm button waits for the touch to be released inside
    // it.
    row->addTarget([this](kit::Control& sender) { switchButtonPressed(static_cast<QLShareSelectionButton&>(sender)); },
        kit::kControlEventTouchDown);
    shareScrollView()->addSubview(row);
    return row;
}

// Asks what to export, or skips the question when neither a zoomed view nor notes are on offer:
// the owner then gets mask 1, the whole project, and the code is reported at once. Otherwise the
// rows are built below the current page and scrolled into view.
void QLPopup::showExportSelection(int code)
{
    const bool zoomed = customFlag("exportZoomed");
    const bool notes = customFlag("exportNotes");
    if (!zoomed && !notes) {
        auto keepAlive = shared_from_this();
        if (auto owner = qlOwner.lock())
            owner->pushExportSelection(1);
        report(code);
        return;
    }
    auto& scroll = *shareScrollView();
    const double width = scroll.bounds().size.width;

    // The heading at 110 lies below the page in view; after the scroll by 100 it appears 10 points
    // from the top.
    auto include = std::make_shared<kit::Label>(kit::Rect::make(10, 110, width - 20, 20));
    include->setText(text("Include", kProductTable) + ":");
    include->setTextAlignment(kit::TextAlignment::left);
    include->setFont(popup_resources::font("HelveticaNeue", 16));
    include->setTextColor(kit::Color::white(45.0 / 255));
    scroll.addSubview(include);

    wholeRow = addSelectionRow("Whole project", "whole.png", "wholeSelected.png", 0, 135);
    // One row starts out selected, so the confirm button can be enabled from the beginning.
    wholeRow->setSelected(true);
    double bottom = wholeRow->frame().maxY();
    if (zoomed) {
        // The position is 0 for the first row, 1 for one in the middle and 2 for the last, so this
        // row's value depends on whether Notes follows it.
        currentViewRow = addSelectionRow("Current view", "detail.png", "detailSelected.png", notes ? 1 : 2, bottom);
        bottom = currentViewRow->frame().maxY();
    }
    if (notes) {
        notesRow = addSelectionRow("Notes", "notes.png", "notesSelected.png", 2, bottom);
        bottom = notesRow->frame().maxY();
    }

    confirm = std::make_shared<kit::Button>(kit::Rect::make(10, bottom + 10, width - 20, kSelectionRowHeight));
    confirm->titleLabel().setFont(popup_resources::font("HelveticaNeue-Light", 16));
    confirm->titleLabel().setAdjustsFontSizeToFitWidth(true);
    confirm->setTitleColor(kit::Color::white(0), kit::kControlStateNormal);
    confirm->setTitleColor(kit::Color::white(0, 0.5), kit::kControlStateDisabled);
    if (auto background = StaticDataContainer::shared().imageNamed("popupThinButton.png"))
        confirm->setBackgroundImage(background->resizable({ 7, 7, 7, 7 }), kit::kControlStateNormal);
    // The code travels in the tag, and endExportSelection reads it back when it reports.
    confirm->setTag(code);
    confirm->setTitle(text(code == 3 ? "Library" : code == 4 ? "Print" : "Mail"), kit::kControlStateNormal);
    confirm->addTarget([this](kit::Control& sender) { endExportSelection(static_cast<kit::Button&>(sender)); },
        kit::kControlEventTouchUpInside);
    scroll.addSubview(confirm);

    // The scroll view is about to grow by 200 to make room for the rows and may stick out of the
    // panel; clipping hides that part.
    pannel().setClipsToBounds(true);
    kit::Rect grown = scroll.frame();
    grown.size.height += 200;
    scroll.setFrame(grown);
    // With one optional row the button ends at 135 + 2 × 41 + 10 + 41 = 268, or 168 after the
    // scroll, within 175. With both it ends at 309, or 209, within 215.
    setPannelSize({ 310, zoomed && notes ? 215.0 : 175.0 });
    kit::View::animate(0.2, [&scroll] { scroll.setContentOffset({ 0, kSelectionPageDrop }); });
}

void QLPopup::switchButtonPressed(QLShareSelectionButton& row)
{
    row.setSelected(!row.selected());
    // The optional rows exist only if they were offered, hence the null checks. Disabling the
    // button when nothing is selected keeps an empty mask from being sent.
    const bool any = (wholeRow && wholeRow->selected()) || (currentViewRow && currentViewRow->selected())
        || (notesRow && notesRow->selected());
    confirm->setEnabled(any);
}

void QLPopup::endExportSelection(kit::Button& button)
{
    // The whole project counts 1, the current view 2 and the notes 4, so whole project plus notes
    // gives 5.
    int mask = wholeRow && wholeRow->selected() ? 1 : 0;
    if (currentViewRow && currentViewRow->selected())
        mask += 2;
    if (notesRow && notesRow->selected())
        mask += 4;
    // Keeps the popup alive through both calls, as the owner could drop it during the first. The
    // mask goes first so that the owner has it when the code arrives.
    auto keepAlive = shared_from_this();
    if (auto owner = qlOwner.lock())
        owner->pushExportSelection(mask);
    report(button.tag());
}

// Animates the panel to a new size in its present rotation. It applies the new size once to read
// the resulting bounds and centre, puts the old ones back, and then animates from old to new.
void QLPopup::setPannelSize(kit::Size size)
{
    kit::View& panel = pannel();
    const kit::Rect rememberedBounds = panel.bounds();
    const kit::Point rememberedCenter = panel.center();
    // The target outline: the new size turned as the panel is now.
    const kit::AffineTransform turn = panel.transform();
    // A frame is only meaningful without a transform, so the turn is taken off while the size is
    // set and put back afterwards.
    panel.setTransform(kit::AffineTransform::identity());
    panel.setFrame(kit::Rect::make(0, 0, size.width, size.height));
    panel.setTransform(turn);
    const kit::Rect targetBounds = panel.bounds();
    const kit::Point targetCenter = panel.center();
    panel.setBounds(rememberedBounds);
    panel.setCenter(rememberedCenter);

    kit::View::animate(0.2, [this, &panel, size, targetBounds, targetCenter] {
        customPopup().setOrigin(
            indicatorPoint(), { 320, size.height + 20 }, StaticDataContainer::shared().screenSize());
        panel.setBounds(targetBounds);
        panel.setCenter(targetCenter);
        setContetntOrientation(StaticDataContainer::shared().curentInterfaceOrientation());
    });
}

// Turns the panel to the interface and fits the popup around it; a blocked popup stays as it is.
// The angle follows the container's current orientation, while the argument chooses between the
// upright and the sideways layout.
void QLPopup::setContetntOrientation(int orientation)
{
    if (blocked)
        return;
    kit::AffineTransform turn;
    switch (StaticDataContainer::shared().curentInterfaceOrientation()) {
    case 2:
        turn = kit::AffineTransform::makeRotation(std::numbers::pi);
        break;
    case 3:
        turn = kit::AffineTransform::makeRotation(std::numbers::pi / 2);
        break;
    case 4:
        turn = kit::AffineTransform::makeRotation(-std::numbers::pi / 2);
        break;
    default:
        break;
    }
    kit::View& panel = pannel();
    // The turn is removed before the centre is set and applied again last. For an orientation
    // outside 1 to 4 the method returns below with the panel left unturned.
    panel.setTransform(kit::AffineTransform::identity());
    const double height = panel.bounds().size.height;
    const bool portrait = orientation == 1 || orientation == 2;
    if (!portrait && orientation != 3 && orientation != 4)
        return;
    const kit::Size screen = StaticDataContainer::shared().screenSize();
    customPopup().setOrigin(
        indicatorPoint(), portrait ? kit::Size { 320, height + 20 } : kit::Size { height + 20, 330 }, screen);
    setPoint(indicatorPoint(), screen);
    // For a panel of 310 × 120 the upright centre is (155, 60). Sideways it is (60, 155), and the
    // quarter turn makes the panel cover 120 × 310 from the same top-left corner.
    panel.setCenter(portrait ? kit::Point { 155, height / 2 } : kit::Point { height / 2, 155 });
    panel.setTransform(turn);
}
