// The rename and create panel: building its parts by kind and laying them out.
#include "app/filemanager/browser/FMRenameItemView.h"

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/lock/PasswordCreateView.h"
#include "app/foundation/FMSDCont.h"
#include "app/foundation/HelperFunctions.h"
#include "app/foundation/PopupResources.h"
#include "app/library/FMXml.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/ThreadPool.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Font.h"

#include <cmath>

namespace {

using fm_services::sd;

// The colour squares in code order: none, red, orange, yellow, green, blue, purple, gray.
constexpr std::array<const char*, 8> kSquareImages { "fm_kvadratekClear.png", "fm_kvadratekRdec.png",
    "fm_kvadratekOranz.png", "fm_kvadratekRumen.png", "fm_kvadratekZelen.png", "fm_kvadratekModer.png",
    "fm_kvadratekVijol.png", "fm_kvadratekSiv.png" };
// The square sizes hang together: the phone row is seven steps of 39 plus one square of 30, which
// makes 303. The selection frame is a square with the inset of 6 on both sides, 30 + 12 = 42.
// Change one and the others must follow.
constexpr double kSquare = 30;
constexpr double kTabletSquareStep = 45;
constexpr double kPhoneSquareStep = 39;
constexpr double kPhoneRowWidth = 303;
constexpr double kSelectionInset = 6;
constexpr double kSelectionSize = 42;
constexpr double kCornerButton = 40;
constexpr double kTabletFieldWidth = 350;
constexpr double kTabletFieldHeight = 29;
constexpr double kRenderScale = 3.0;

kit::Color stopRed()
{
    return kit::Color::rgb255(206, 56, 57);
}

} // namespace

// Returns nothing when the image cannot be loaded, and the frame view then simply has no picture.
// Stretching from the fixed caps keeps the frame's edges undistorted at the different picture
// sizes.
std::optional<kit::Image> FMRenameItemView::subfolderFrameImage()
{
    const auto frame = sd().imageNamedCached("fm_subfolderFrame.png");
    return frame ? std::optional(frame->stretchable(48, 20)) : std::nullopt;
}

std::shared_ptr<FMRenameItemView> FMRenameItemView::create(kit::Rect frame, std::shared_ptr<ZEBItemView> item,
    std::shared_ptr<FMFolderView> parentFolder, int type, kit::Rect returnFrame,
    std::weak_ptr<FMRenameItemViewDelegate> delegate)
{
    // Building is a second step because it calls shared_from_this, which works only once a shared
    // pointer owns the panel. A panel made through the constructor alone has no content.
    auto panel = std::make_shared<FMRenameItemView>(
        frame, std::move(item), std::move(parentFolder), type, returnFrame, std::move(delegate));
    panel->build();
    return panel;
}

// The item must not be null, since its colour is read here. The last two initialisers read the
// member itemView, not the parameter, which has been moved from by then; this relies on itemView
// being declared before isFile and chosenColor.
FMRenameItemView::FMRenameItemView(kit::Rect frame, std::shared_ptr<ZEBItemView> item,
    std::shared_ptr<FMFolderView> parentFolder, int type, kit::Rect returnFrame,
    std::weak_ptr<FMRenameItemViewDelegate> delegate)
    : kit::View(frame)
    , kind(type)
    , delegate(std::move(delegate))
    , itemView(std::move(item))
    , parent(std::move(parentFolder))
    , returnRect(returnFrame)
    , isFile(std::dynamic_pointer_cast<FMFileView>(itemView) != nullptr)
    , chosenColor(itemView->titleBGColor())
{
}

// Ends the menu observation and the delayed menu hides, so that neither outlives the panel.
// Renders still running need no such care because they hold the panel weakly.
FMRenameItemView::~FMRenameItemView()
{
    stopWatchingMenu();
    for (const auto& hide : menuHides)
        hide.cancel();
}

// Null when the item is a file, and callers use that as their test for a folder.
std::shared_ptr<FMFolderView> FMRenameItemView::folder() const
{
    return std::dynamic_pointer_cast<FMFolderView>(itemView);
}

// Null for a code outside 0 to 7, and for each code in a sync options panel, whose list of squares
// stays empty.
kit::Button* FMRenameItemView::colorButton(int code) const
{
    if (code < 0 || static_cast<std::size_t>(code) >= colorSquares.size())
        return nullptr;
    return colorSquares[static_cast<std::size_t>(code)].get();
}

// Lays the two pages side by side on a strip twice the panel's width, so moving the strip left by
// one width brings up the passcode page. The parts are made first and placed by one layout pass at
// the end.
void FMRenameItemView::build()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    strip->setFrame(kit::Rect::make(0, 0, 2 * w, h));
    renamePage->setFrame(kit::Rect::make(0, 0, w, h));
    passwordPage->setFrame(kit::Rect::make(w, 0, w, h));
    strip->addSubview(renamePage);
    strip->addSubview(passwordPage);
    addSubview(strip);
    if (auto background = sd().imageNamedCached("fm_background.png"))
        setBackgroundColor(kit::Color::pattern(*background));
    buildPicture();
    if (kind == kSyncOptions) {
        buildSyncButtons();
    } else {
        buildNameField();
    }
    // An empty digest means the folder has no passcode and becomes nullopt, since the lock's look
    // goes by whether a value is present. This has to come before the folder buttons are built,
    // because they show that look at once.
    if (auto shownFolder = folder()) {
        passcode = shownFolder->password().empty() ? std::nullopt : std::optional(shownFolder->password());
        passcodeType = shownFolder->passwordType();
    }
    if (kind != kSyncOptions) {
        buildFolderButtons();
        buildColorButtons();
    }
    layoutSubviews();
    takeKeyboard();
}

// Chooses the large picture by item and device, without putting it into the page; showThumbnail
// does that later. The frame view exists only for sub-folders that are not packages.
void FMRenameItemView::buildPicture()
{
    thumbnail->setContentMode(kit::ContentMode::scaleAspectFit);
    thumbnail->setClipsToBounds(itemView->pictureView().clipsToBounds());
    const auto shownFolder = folder();
    const bool framedSubfolder = shownFolder && shownFolder->isSubfolder() && !shownFolder->isPackage();
    if (framedSubfolder) {
        folderFrame = std::make_shared<kit::ImageView>();
        folderFrame->setImage(subfolderFrameImage());
    }
    if (isFile) {
        // The cast needs no check because isFile was set from a successful dynamic cast of this
        // same item.
        auto& file = static_cast<FMFileView&>(*itemView);
        if (!sd().iPad())
            thumbnail->setImage(file.fullImage());
        else if (file.needsThumbnail()) {
            // The picture at hand fills the place until the sharper render arrives, and stays if
            // the render yields nothing.
            thumbnail->setImage(file.fullImage());
            startRender();
        } else
            thumbnail->setImage(FMFileView::getLargeThumbnailImageForFileType(file.fileType()));
        return;
    }
    if (shownFolder && shownFolder->isSubfolder()) {
        if (sd().iPad())
            startRender(); // the picture stays empty until the render arrives
        else
            thumbnail->setImage(shownFolder->isPackage() ? shownFolder->fullImage() : shownFolder->subFolderImage());
        return;
    }
    thumbnail->setImage(sd().imageNamedCached("fm_folderIconClosedDedire.png"));
}

// Gets a render function from the owner on the main thread, runs it on the global queue and sets
// the result back on the main thread. With no owner the function is empty, yet the block still
// makes the round trip so that the counter returns to its old value.
void FMRenameItemView::startRender()
{
    // The owner's renders must not run on the main thread; what they read is taken here, on it.
    std::weak_ptr<FMRenameItemView> weakPanel = std::static_pointer_cast<FMRenameItemView>(shared_from_this());
    FMRenameItemViewDelegate::ThumbnailRender render;
    if (const auto owner = delegate.lock()) {
        if (isFile)
            render = owner->createThumbnailFromFile(static_cast<FMFileView&>(*itemView).record(), kRenderScale, true);
        else if (auto shownFolder = folder())
            render = owner->createThumbnailForFolder_(shownFolder->record(), kRenderScale, true);
    }
    // Counted before the dispatch, so rendering() is true as soon as this method returns. The
    // blocks share ownership of the counter and can lower it even when the panel is already gone.
    ++*rendersRunning;
    kit::globalQueue().dispatch([weakPanel, render = std::move(render), running = rendersRunning] {
        auto picture = render ? render() : std::nullopt;
        kit::dispatchMain([weakPanel, picture = std::move(picture), running] {
            --*running;
            const auto panel = weakPanel.lock();
            if (panel && picture) // without a picture the shown one stays
                panel->thumbnail->setImage(picture);
        });
    });
}

// Makes both buttons whatever the state is. Layout gives them the same place, and the one that
// does not apply is made fully transparent.
void FMRenameItemView::buildSyncButtons()
{
    const auto shownFolder = folder();
    // A clear bit of value 2 means the folder is in step: permissions 1 gives 1 & 2 = 0, so
    // synching is true, while 3 gives 2, so it is false. An item that is not a folder counts as
    // not synching.
    synching = shownFolder && (shownFolder->permissions() & 2) == 0;
    const auto makeButton = [this](const char* key, kit::Color background, kit::Color titleColor) {
        auto button = std::make_shared<kit::Button>();
        button->setTitle(popup_resources::text(key), kit::kControlStateNormal);
        button->setTitleColor(titleColor, kit::kControlStateNormal);
        button->setBackgroundColor(background);
        button->layer().setCornerRadius(5);
        renamePage->addSubview(button);
        return button;
    };
    stopSync = makeButton("Stop synching", stopRed(), kit::Color::white());
    startSync = makeButton("Start synching", sd().defaultSelectionColor(), kit::Color::black());
    // The handlers capture a plain this because the panel owns the buttons; a shared pointer to
    // the panel would form a cycle and keep it alive.
    stopSync->addTarget([this](kit::Control&) { stopSyncButtonAction(); }, kit::kControlEventTouchUpInside);
    startSync->addTarget([this](kit::Control&) { startSyncButtonAction(); }, kit::kControlEventTouchUpInside);
    (synching ? startSync : stopSync)->setAlpha(0);
}

void FMRenameItemView::buildNameField()
{
    nameField = std::make_shared<kit::TextField>();
    nameField->setBackgroundColor(kit::Color::white());
    nameField->setBorderStyle(kit::TextBorderStyle::none);
    nameField->setTextAlignment(kit::TextAlignment::center);
    nameField->setFont(popup_resources::font("HelveticaNeue", 20));
    nameField->setReturnKeyType(kit::ReturnKeyType::done);
    nameField->setAutocorrectionType(kit::TextAutocorrectionType::no);
    nameField->setClearButtonMode(kit::TextFieldViewMode::always);
    nameField->setPlaceholder(popup_resources::text("Untitled"));
    nameField->setText(itemView->title());
    // Needs a shared pointer to the panel to exist already, which is why this cannot run from the
    // constructor.
    nameField->setDelegate(std::static_pointer_cast<FMRenameItemView>(shared_from_this()));
    renamePage->addSubview(nameField);
}

// The lock depends on the item being a folder and on the passwordsAvailable setting. Share and
// link come only when renaming with an owner that is signed in, so a create panel can have the
// lock alone. Parts not made stay null, and layout tests for that.
void FMRenameItemView::buildFolderButtons()
{
    const auto shownFolder = folder();
    if (shownFolder && kit::UserDefaults::standard()->boolForKey("passwordsAvailable")) {
        lock = std::make_shared<kit::Button>();
        lock->addTarget([this](kit::Control&) { lockButtonAction(); }, kit::kControlEventTouchUpInside);
        renamePage->addSubview(lock);
        showLockLook();
    }
    const auto panelOwner = owner();
    if (kind != kRename || !panelOwner || !panelOwner->isLoggedInToKoofr())
        return;
    const auto cornerButton = [this](const char* image) {
        auto button = std::make_shared<kit::Button>();
        button->setImage(sd().imageNamedCached(image), kit::kControlStateNormal);
        button->setBackgroundColor(kit::Color::clear());
        renamePage->addSubview(button);
        return button;
    };
    // Sharing is judged by the folder's own root, the link below by the root of the folder the
    // item lies in. An item without a parent is looked up with key 0.
    if (shownFolder && !sharedRoot(itemView->xmlKey())) {
        share = cornerButton("fm_sharedFolderIcon.png");
        share->addTarget([this](kit::Control&) { shareButtonAction(); }, kit::kControlEventTouchUpInside);
    }
    if (!sharedRoot(parent ? parent->xmlKey() : 0)) {
        link = cornerButton("fm_linkIcon.png");
        link->addTarget([this](kit::Control&) { linkButtonAction(); }, kit::kControlEventTouchUpInside);
    }
}

// Finds the root above the folder and compares its title without regard to case, so "Shared" and
// "SHARED" both match. Without an owner the answer is false.
bool FMRenameItemView::sharedRoot(std::int64_t folderKey)
{
    const auto panelOwner = owner();
    if (!panelOwner)
        return false;
    const auto* root = panelOwner->getXMLTree().getRootForFolderWithKey(static_cast<int>(folderKey));
    // A root the catalogue does not find counts as not shared.
    return root && kit::lowercased(root->attribute("title")) == "shared";
}

// Sets the look from the presence of a passcode: with one, the unlock icon on red; without one,
// the lock icon on green. The folder picture changes along with it.
void FMRenameItemView::showLockLook()
{
    if (!lock)
        return;
    const bool locked = passcode.has_value();
    lock->setImage(sd().imageNamedCached(locked ? "fm_passwordUnlockIcon.png" : "fm_passwordLockIcon.png"),
        kit::kControlStateNormal);
    lock->setBackgroundColor(locked ? kit::Color::rgb255(206, 56, 57) : kit::Color::rgb255(76, 175, 80));
    thumbnail->setImage(
        sd().imageNamedCached(locked ? "fm_folderIconClosedDedireLocked.png" : "fm_folderIconClosedDedire.png"));
}

void FMRenameItemView::buildColorButtons()
{
    // Squares are appended in code order, so a square's index is its colour code; colorButton
    // relies on this. Each handler copies its own code.
    for (std::size_t code = 0; code < kSquareImages.size(); ++code) {
        auto square = std::make_shared<kit::Button>();
        square->setImage(sd().imageNamedCached(kSquareImages[code]), kit::kControlStateNormal);
        square->addTarget([this, code](kit::Control&) { colorButtonAction(static_cast<int>(code)); },
            kit::kControlEventTouchUpInside);
        renamePage->addSubview(square);
        colorSquares.push_back(std::move(square));
    }
    selectionFrame = kit::ImageView::withImage(sd().imageNamedCached("fm_kvadratekOkvir.png"));
    // The selection frame is added after the squares and covers the chosen one, so it must let
    // touches through.
    selectionFrame->setUserInteractionEnabled(false);
    renamePage->addSubview(selectionFrame);
}

// The order matters: a later subview is drawn above an earlier one, so the picture lies on top of
// its frame.
void FMRenameItemView::showThumbnail()
{
    if (folderFrame)
        renamePage->addSubview(folderFrame);
    renamePage->addSubview(thumbnail);
}

// On a tablet a file's picture is the thumbnail size times 1.5 or 3, while a folder's has a fixed
// height and a width in proportion: a 60 by 80 thumbnail gives 168 by 224 in portrait. On a phone
// the thumbnail's proportions are fitted into a box across the full width.
kit::Rect FMRenameItemView::pictureFrame() const
{
    const double w = bounds().size.width;
    const double thumbW = sd().fmThumbnailWidth();
    const double thumbH = sd().fmThumbnailHeight();
    const bool landscape = sd().landscape();
    if (sd().iPad()) {
        if (isFile) {
            const double scale = landscape ? 1.5 : 3;
            const double pw = thumbW * scale;
            return kit::Rect::make((w - pw) / 2, landscape ? 30 : 100, pw, thumbH * scale);
        }
        const double ph = landscape ? 200 : 224;
        const double pw = thumbW / thumbH * ph;
        return kit::Rect::make((w - pw) / 2, landscape ? 22 : 100, pw, ph);
    }
    const int type = sd().screenType();
    const double y = type == 2 ? 10 : type == 4 ? 45 : 25;
    const double height = type == 2 ? 112 : 124;
    return HelperFunctions::aspectFittedRect(kit::Rect::make(0, 0, thumbW, thumbH), kit::Rect::make(0, y, w, height));
}

// On a tablet a file's field follows the bottom of its picture, while a folder's has a fixed
// height that matches pictureFrame: 22 + 200 leaves a gap of 22 before 244, and 100 + 224 a gap of
// 50 before 374. Changing the folder picture's size means changing these too.
kit::Rect FMRenameItemView::fieldFrame(kit::Rect picture) const
{
    const double w = bounds().size.width;
    const bool landscape = sd().landscape();
    if (sd().iPad()) {
        const double y = isFile ? picture.maxY() + (landscape ? 30 : 55) : (landscape ? 244 : 374);
        return kit::Rect::make((w - kTabletFieldWidth) / 2, y, kTabletFieldWidth, kTabletFieldHeight);
    }
    if (sd().screenType() == 2)
        return kit::Rect::make(0, picture.maxY() + 10, w, 29);
    return kit::Rect::make(0, picture.maxY() + 35, w, 40);
}

// On a tablet the row takes 7 × 45 + 30 = 345 and starts 2 inside the 350 wide field. On a phone
// it is centred in the panel and rounded down to a whole point: a width of 320 gives 8.5, so x is
// 8.
void FMRenameItemView::placeColorRow(kit::Rect field)
{
    if (colorSquares.empty())
        return;
    double x = 0;
    double y = 0;
    double step = kTabletSquareStep;
    if (sd().iPad()) {
        x = field.origin.x + 2;
        y = field.origin.y + 40;
    } else {
        x = std::floor((bounds().size.width - kPhoneRowWidth) / 2);
        y = field.maxY() + (sd().screenType() == 2 ? 10 : 15);
        step = kPhoneSquareStep;
    }
    for (const auto& square : colorSquares) {
        square->setFrame(kit::Rect::make(x, y, kSquare, kSquare));
        x += step;
    }
}

// Computes each frame afresh from the bounds and the orientation, so it can run any number of
// times. The picture comes first because the field hangs from it, and the buttons and colours hang
// from the field.
void FMRenameItemView::layoutSubviews()
{
    const double w = bounds().size.width;
    const double h = bounds().size.height;
    // Keeps the page in view through a new layout: while a passcode is being set, the strip stays
    // one width to the left.
    strip->setFrame(kit::Rect::make(settingPassword ? -w : 0, 0, 2 * w, h));
    renamePage->setFrame(kit::Rect::make(0, 0, w, h));
    passwordPage->setFrame(kit::Rect::make(w, 0, w, h));
    if (passcodeSheet)
        passcodeSheet->setFrame(passwordPage->bounds());
    const kit::Rect picture = pictureFrame();
    thumbnail->setFrame(picture);
    if (folderFrame)
        folderFrame->setFrame(picture);
    // The two sync buttons are made together, so testing one covers both.
    if (stopSync) {
        const kit::Rect place = kit::Rect::make((w - 250) / 2, picture.maxY() + 40, 250, 40);
        stopSync->setFrame(place);
        startSync->setFrame(place);
    }
    // A sync options panel has no name field, and nothing below applies to it.
    if (!nameField)
        return;
    const kit::Rect field = fieldFrame(picture);
    nameField->setFrame(field);
    // With a field from 209 to 559, share stands at 509 and ends 10 short of the field's right
    // edge; the lock moves to 459 when share is there.
    const kit::Rect shareRect = kit::Rect::make(field.maxX() - 50, field.origin.y - 50, kCornerButton, kCornerButton);
    if (share)
        share->setFrame(shareRect);
    if (link)
        link->setFrame(kit::Rect::make(field.origin.x + 10, shareRect.origin.y, kCornerButton, kCornerButton));
    // With the share button there, the lock steps one place to its left.
    if (lock)
        lock->setFrame(share ? shareRect.offsetBy(-50, 0) : shareRect);
    placeColorRow(field);
    // Must follow the placing of the squares, since the selection frame takes its position from
    // the chosen square.
    selectColor(colorPicked ? chosenColor : itemView->titleBGColor());
}

// An unknown code changes nothing, neither the chosen colour nor the frame. A square at (100, 200)
// gets its frame at (94, 194), 42 wide, which leaves 6 on each side.
void FMRenameItemView::selectColor(int code)
{
    const auto* square = colorButton(code);
    if (!square || !selectionFrame)
        return;
    chosenColor = code;
    const kit::Point origin = square->frame().origin;
    selectionFrame->setFrame(
        kit::Rect::make(origin.x - kSelectionInset, origin.y - kSelectionInset, kSelectionSize, kSelectionSize));
}

void FMRenameItemView::colorButtonAction(int code)
{
    // Without this flag the next layout pass would go back to the item's own colour.
    colorPicked = true;
    selectColor(code);
}
