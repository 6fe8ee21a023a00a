/*
 * Draws one document as a grid tile or a list row and keeps the record behind it in step with what
 * is shown. The setters write into the record first and then update the matching label, sticker or
 * flag, so the views can be rebuilt from the record's values. Subviews are created once, and the
 * two layout methods move them between the grid and list arrangements. Entering edit mode adds the
 * check mark and the rename background, and leaving it takes them away. The alpha of the date
 * label doubles as state, because the grid layout reads it to size the rename button.
 */
#include "app/filemanager/browser/FMFileView.h"

#include "app/filemanager/browser/ModifiedDateText.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/TouchGlow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Minus nine degrees, shared by the sticker and its copy so that both lean alike.
constexpr double kStickerTurn = -std::numbers::pi / 20;

// Returns the text after the last dot, without the dot: "a/plan.tar.gz" gives "gz". The result is
// empty when there is no dot, when the dot is the first character, or when it belongs to a
// directory, as in "a.b/plan".
std::string extensionOf(const std::string& name)
{
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of('/');
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash))
        return {};
    return name.substr(dot + 1);
}

using fm_services::textWidth;

} // namespace

std::shared_ptr<FMFileView> FMFileView::create(std::weak_ptr<ZEBItemViewDelegate> owner)
{
    // The view has to be owned by a shared_ptr, because the rename handler calls
    // shared_from_this().
    return std::make_shared<FMFileView>(std::move(owner));
}

FMFileView::FMFileView(std::weak_ptr<ZEBItemViewDelegate> owner)
    : ZEBItemView(
        kit::Rect::make(0, 0, FMSDCont::shared().fmFileWidth(), FMSDCont::shared().fmFileHeight()), std::move(owner))
{
    // The subviews have to be set up before updateTheme() colours them.
    build();
    updateTheme();
}

void FMFileView::build()
{
    setBackgroundColor(kit::Color::clear());
    // The order of the addSubview calls is the stacking order: the colour tag lies at the back and
    // the rename button, added last, covers the labels so that it receives their taps.
    addSubview(backgroundColor);
    imageView->setContentMode(kit::ContentMode::scaleAspectFill);
    imageView->setClipsToBounds(true);
    imageView->setBackgroundColor(kit::Color::clear());
    addSubview(imageView);
    titleLabel->setFont(popup_resources::font("HelveticaNeue-Light", 14));
    titleLabel->setBackgroundColor(kit::Color::clear());
    titleLabel->setNumberOfLines(1);
    titleLabel->setLineBreakMode(kit::LineBreakMode::truncateMiddle);
    addSubview(titleLabel);
    for (const auto& label : { dateLabel, sizeLabel }) {
        label->setFont(popup_resources::font("HelveticaNeue-Light", 12));
        label->setBackgroundColor(kit::Color::clear());
        addSubview(label);
    }
    dateLabel->setTextAlignment(kit::TextAlignment::center);
    sizeLabel->setTextAlignment(kit::TextAlignment::right);
    // The size belongs to the list, so it starts hidden until layoutSubviewsForList() shows it.
    sizeLabel->setAlpha(0);
    rename->setBackgroundColor(kit::Color::clear());
    kit::TouchGlow::setShowsTouchWhenHighlighted(*rename, true);
    rename->addTarget(
        [this](kit::Control&) {
            // Holds the view for the length of the call, since the owner may let go of it while
            // handling the rename.
            auto keepAlive = shared_from_this();
            if (auto container = itemOwner())
                container->renameItem(*this);
        },
        kit::kControlEventTouchUpInside);
    addSubview(rename);
    // Shows the generic icon until a real thumbnail is supplied.
    setImage(std::nullopt);
}

// Runs the setters in a fixed order. The path goes in before the thumbnail path, because
// setFilePath() decides whether a thumbnail path is kept at all.
void FMFileView::fill(const FileItem& item)
{
    setModifiedDate(item.modifiedDate);
    if (item.fileSize)
        setFileSize(*item.fileSize);
    setXmlKey(item.xmlKey);
    setFilePath(item.filePath);
    setTitle(item.title);
    // Repeated on purpose of the title: on a new view the first call finds the title empty and
    // shows nothing, while this one can join title and extension.
    setFilePath(item.filePath);
    setThumbnailPath(item.thumbnailPath);
    setNote(item.note);
    setTitleBGColor(item.titleBGColor);
    setCurlAngle(item.curlAngle);
    setCustomData(item.customData);
    setKoofrHash(item.koofrHash);
}

void FMFileView::setModifiedDate(const std::string& modified)
{
    file.modifiedDate = modified;
    dateLabel->setText(modifiedDateText(modified, kit::Date::now()));
}

void FMFileView::setFileSize(std::uint64_t bytes)
{
    file.fileSize = bytes;
    sizeLabel->setText(HelperFunctions::convertByteSizeToString(bytes));
}

// Reads the sticker and not the record, so it is empty exactly when there is no sticker or the
// sticker has no text.
std::string FMFileView::note() const
{
    return noteView ? noteView->text() : std::string();
}

// Keeps the rule that a sticker exists only while the note has text. An empty note removes the
// sticker, and a later one creates it afresh.
void FMFileView::setNote(const std::string& text)
{
    file.note = text;
    if (text.empty()) {
        if (noteView)
            noteView->removeFromSuperview();
        noteView = nullptr;
        return;
    }
    if (!noteView) {
        // The first position comes from the current thumbnail frame; the next layout pass moves
        // the sticker through placeSticker().
        const kit::Rect thumbnail = imageView->frame();
        noteView = NoteSticker::create({ thumbnail.origin.x + 2, thumbnail.origin.y - 8 }, true);
        noteView->setTransform(kit::AffineTransform::makeRotation(kStickerTurn));
        addSubview(noteView);
    }
    noteView->setText(text);
    noteView->setAlpha(1);
}

// With whole set, the entire sticker fades. Otherwise just its paper and text do, and whatever
// else the sticker draws stays visible.
void FMFileView::hideNoteView(bool whole)
{
    if (!noteView)
        return;
    if (whole) {
        noteView->setAlpha(0);
        return;
    }
    noteView->paper().setAlpha(0);
    noteView->textView().setAlpha(0);
}

// Undoes both forms of hideNoteView(), which is why it restores all three alphas.
void FMFileView::showNoteView()
{
    if (!noteView)
        return;
    noteView->setAlpha(1);
    noteView->paper().setAlpha(1);
    noteView->textView().setAlpha(1);
}

// Returns a separate sticker that is not yet in any view, or null without a note. Its turn, scale
// and list centre repeat those in placeSticker(), so change them together.
std::shared_ptr<NoteSticker> FMFileView::getNoteViewCopy() const
{
    if (!noteView)
        return nullptr;
    const kit::Rect thumbnail = imageView->frame();
    auto copy = noteView->copyWithoutClip({ thumbnail.origin.x + 2, thumbnail.origin.y - 8 });
    if (listLayout()) {
        copy->setTransform(kit::AffineTransform::makeRotation(kStickerTurn).scaled(0.35, 0.35));
        copy->setCenter({ 17, 12 });
    } else {
        copy->setTransform(kit::AffineTransform::makeRotation(kStickerTurn));
    }
    return copy;
}

// Changes the alpha alone. The rename button takes its new height at the next grid layout.
void FMFileView::showDate(bool show)
{
    dateLabel->setAlpha(show ? 1 : 0);
}

int FMFileView::getFileTypeByExtension(std::string_view)
{
    return 20;
}

bool FMFileView::needsThumbnailFromType(int)
{
    return true;
}

// Type 0 is the one type with a picture here, so a document's own type, 20, yields none.
std::optional<kit::Image> FMFileView::getThumbnailImageForFileType(int fileType)
{
    return fileType == 0 ? FMSDCont::shared().imageNamedCached("fm_unknownIcon.png") : std::nullopt;
}

std::optional<kit::Image> FMFileView::getLargeThumbnailImageForFileType(int fileType)
{
    return fileType == 0 ? FMSDCont::shared().imageNamedCached("fm_unknownIconLarge.png") : std::nullopt;
}

// The type, the thumbnail flag and the shown title all derive from the path, so they are refreshed
// together.
void FMFileView::setFilePath(const std::string& name)
{
    file.filePath = name;
    type = getFileTypeByExtension(extensionOf(name));
    thumbnailNeeded = needsThumbnailFromType(type);
    showPathExtension();
}

void FMFileView::setThumbnailPath(const std::string& name)
{
    file.thumbnailPath = thumbnailNeeded ? name : std::string();
}

// Builds the visible title without touching the record: title "plan" with path "a/plan.pdf" shows
// "plan.pdf" when the preference is on, and "plan" when it is off. The preference is read on each
// call.
void FMFileView::showPathExtension()
{
    if (file.title.empty())
        return;
    const std::string extension = extensionOf(file.filePath);
    const bool withExtension = !extension.empty() && kit::UserDefaults::standard()->boolForKey("showPathExtensions");
    const std::string shown = withExtension ? file.title + "." + extension : file.title;
    showTitleText(shown);
}

void FMFileView::setImage(std::optional<kit::Image> image)
{
    // Asks for type 0 explicitly, because the document's own type has no icon.
    imageView->setImage(image ? std::move(image) : getThumbnailImageForFileType(0));
}

void FMFileView::setShade(bool shade)
{
    const double alpha = shade ? 0.5 : 1;
    imageView->setAlpha(alpha);
    titleLabel->setAlpha(alpha);
    if (noteView)
        noteView->setAlpha(alpha);
    // The date is dimmed by colour, since its alpha already says whether it is shown.
    dateLabel->setTextColor(shade ? kit::Color::white(0.5) : kit::Color::white(2.0 / 3));
}

// Reads listLayout(), so the layout methods must set that flag before they call it. The transform
// is replaced and not added to, so repeated layouts do not accumulate turn or scale.
void FMFileView::placeSticker()
{
    if (!noteView)
        return;
    if (listLayout()) {
        noteView->setTransform(kit::AffineTransform::makeRotation(kStickerTurn).scaled(0.35, 0.35));
        noteView->setCenter({ 17, 12 });
    } else {
        noteView->setTransform(kit::AffineTransform::makeRotation(kStickerTurn));
        noteView->setCenter({ 37.5, 27 });
    }
}

void FMFileView::layoutSubviewsForGrid()
{
    setListLayout(false);
    FMSDCont& sd = FMSDCont::shared();
    const double w = bounds().size.width;
    const double tw = sd.fmThumbnailDisplayWidth();
    const double th = sd.fmThumbnailDisplayHeight();
    imageView->setFrame(kit::Rect::make((w - tw) / 2, 4, tw, th));
    const kit::Rect t = imageView->frame();
    // A 320-point screen with 4 files in a row gives 70; a 1024-point screen with 4 gives 246,
    // which is capped at 180.
    const double titleWidth = std::min(sd.screenWidth() / sd.numFilesInRow() - 10, 180.0);
    titleLabel->setFrame(kit::Rect::make(t.midX() - titleWidth / 2, t.maxY() + 2, titleWidth, 19));
    titleLabel->setTextAlignment(kit::TextAlignment::center);
    const kit::Rect title = titleLabel->frame();
    // The tag follows the text with 6 points to spare on either side: text of 60 gives 72, and
    // text of 200 stops at 120.
    const double tagWidth = std::min(textWidth(*titleLabel) + 12, 120.0);
    backgroundColor->setFrame(kit::Rect::make((w - tagWidth) / 2, title.origin.y + 17, tagWidth, 2));
    sizeLabel->setFrame(kit::Rect { sizeLabel->frame().origin, {} });
    sizeLabel->setAlpha(0);
    dateLabel->setFrame(kit::Rect::make(0.5, title.origin.y + 18 + (sd.iPhone5() ? 2 : 0), w, 18));
    dateLabel->setTextAlignment(kit::TextAlignment::center);
    // With the date visible the button spans title and date: 18 + 18 = 36 points, or 38 with the
    // iPhone5() offset. With it hidden the height is 19 + 5 = 24.
    const double renameHeight
        = dateLabel->alpha() > 0 ? std::trunc(dateLabel->frame().maxY() - title.origin.y) : title.size.height + 5;
    rename->setFrame(kit::Rect::make(title.origin.x - 2, title.origin.y, title.size.width + 4, renameHeight));
    rename->setBackgroundImage(inEditMode() ? renameBackground(false) : std::nullopt, kit::kControlStateNormal);
    placeSticker();
    applyProgress();
    ZEBItemView::layoutSubviewsForGrid();
}

void FMFileView::layoutSubviewsForList()
{
    setListLayout(true);
    FMSDCont& sd = FMSDCont::shared();
    const double w = bounds().size.width;
    imageView->setFrame(kit::Rect::make(5, 4, 41, 32));
    // The cap keeps a long title clear of the right-hand columns: a 1024-point iPad screen allows
    // 756 points, other devices 200.
    const double cap = sd.iPad() ? sd.screenWidth() - 268 : 200;
    const double measured = textWidth(*titleLabel);
    titleLabel->setFrame(kit::Rect::make(56, 10, std::min(measured + 5, cap), 19));
    titleLabel->setTextAlignment(kit::TextAlignment::left);
    const kit::Rect title = titleLabel->frame();
    // Text measuring 120 gets a 125-point label and a 124-point tag; text measuring 300 under a
    // cap of 200 gets 200 for both. The height is carried over from the current frame.
    backgroundColor->setFrame(kit::Rect::make(title.origin.x - 2, title.origin.y + 18,
        std::min(measured + 4, title.size.width), backgroundColor->frame().size.height));
    sizeLabel->setFrame(kit::Rect::make(w - 180, 5, 175, 18));
    // In edit mode the rename background occupies the right end of the row, where the size would
    // stand.
    sizeLabel->setAlpha(inEditMode() ? 0 : 1);
    dateLabel->setFrame(kit::Rect::make(w - 180, 26, 175, 18));
    dateLabel->setTextAlignment(kit::TextAlignment::right);
    rename->setFrame(kit::Rect::make(w - 48, 5, 48, 40));
    rename->setBackgroundImage(inEditMode() ? renameBackground(true) : std::nullopt, kit::kControlStateNormal);
    placeSticker();
    applyProgress();
    ZEBItemView::layoutSubviewsForList();
}

void FMFileView::wobbleBegan()
{
    rename->setBackgroundImage(renameBackground(listLayout()), kit::kControlStateNormal);
    sizeLabel->setAlpha(0);
    // Edit mode may begin again while the mark is still there, and a second one must not be added.
    if (checkImageView)
        return;
    kit::ImageView& check = addCheckMark();
    const kit::Size size = check.bounds().size;
    // In the grid the mark sits 4 points inside the lower left corner of the thumbnail: a bottom
    // edge at 100 and a mark 20 high give y = 76.
    const kit::Rect t = imageView->frame();
    const kit::Point origin
        = listLayout() ? kit::Point { 2, 18 } : kit::Point { t.origin.x + 4, t.maxY() - size.height - 4 };
    check.setFrame(kit::Rect { origin, size });
}

void FMFileView::wobbleEnded()
{
    rename->setBackgroundImage(std::nullopt, kit::kControlStateNormal);
    // The grid keeps the size hidden, so it returns in the list alone.
    if (listLayout()) {
        sizeLabel->setAlpha(1);
        sizeLabel->setFrame(kit::Rect::make(bounds().size.width - 180, 5, 175, 18));
    }
    removeCheckMark();
}

void FMFileView::updateTheme()
{
    updateCheckMarkPicture();
    const int theme = FMSDCont::shared().guiTheme();
    switch (theme) {
    case 0:
        titleLabel->setTextColor(kit::Color::rgb255(65, 65, 65));
        dateLabel->setTextColor(kit::Color::rgb255(126, 126, 126));
        break;
    case 1:
        titleLabel->setTextColor(kit::Color::rgb255(9, 79, 108));
        dateLabel->setTextColor(kit::Color::rgb255(134, 140, 141));
        break;
    default:
        titleLabel->setTextColor(kit::Color::rgb255(200, 200, 200));
        dateLabel->setTextColor(kit::Color::rgb255(134, 140, 141));
        break;
    }
    // Copies the date colour, so it has to follow the switch.
    sizeLabel->setTextColor(dateLabel->textColor());
    if (listLayout() && inEditMode())
        rename->setBackgroundImage(renameBackground(true), kit::kControlStateNormal);
}
