// Building, layout and look of the file-name template editor.
#include "app/filemanager/browser/FMFileTemplateView.h"

#include "app/foundation/FMSDCont.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/RunLoop.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBandY = 30;
constexpr double kBandHeight = 50;
constexpr double kClearWidth = 40;
// How far a literal piece's frame reaches over its neighbours on each side; layoutPieces takes it
// off twice when it advances.
constexpr double kPieceOverlap = 15;
constexpr double kTagHeight = 35;
constexpr double kRowHeight = 44;
constexpr double kRowsGap = 25;
const kit::Color kBandColor = kit::Color::rgb255(63, 62, 68);
const kit::Color kHairlineColor = kit::Color::rgb255(90, 89, 95);

kit::Font tagFont()
{
    return popup_resources::font("HelveticaNeue-Light", 16);
}

std::shared_ptr<kit::View> hairline()
{
    auto line = std::make_shared<kit::View>();
    line->setBackgroundColor(kHairlineColor);
    line->setUserInteractionEnabled(false);
    return line;
}

} // namespace

// Building is kept out of the constructor because it calls shared_from_this, which works only once
// a shared_ptr owns the editor.
std::shared_ptr<FMFileTemplateView> FMFileTemplateView::create(
    std::weak_ptr<FMFileTemplateViewDelegate> delegate, std::function<kit::Date()> now)
{
    auto editor = std::make_shared<FMFileTemplateView>(std::move(now));
    editor->delegate = std::move(delegate);
    editor->build();
    return editor;
}

FMFileTemplateView::FMFileTemplateView(std::function<kit::Date()> clock)
    : View(kit::Rect::make(0, 0, 320, 300))
    , now(std::move(clock))
{
    setBackgroundColor(kit::Color::clear());
}

// The order matters. Tags and toolbar must exist before the saved template is loaded, since
// loading looks up tag buttons, hands the toolbar to each literal piece and refreshes the preview.
// updateTheme walks the tags and preset rows, so it follows them.
void FMFileTemplateView::build()
{
    buildBand();
    buildTags();
    buildPreview();
    buildPresets();
    updateTheme();
    loadSavedTemplate();
}

void FMFileTemplateView::buildBand()
{
    inputPannelBG = std::make_shared<kit::View>();
    inputPannelBG->setBackgroundColor(kBandColor);
    inputPannelBG->setUserInteractionEnabled(false);
    addSubview(inputPannelBG);
    topSeparator = hairline();
    addSubview(topSeparator);
    bottomSeparator = hairline();
    addSubview(bottomSeparator);

    band = std::make_shared<kit::ScrollView>();
    band->setBackgroundColor(kit::Color::clear());
    band->setShowsHorizontalScrollIndicator(false);
    band->setShowsVerticalScrollIndicator(false);
    addSubview(band);

    // The editor owns these buttons and they own their actions, so a strong capture would form a
    // cycle that keeps the editor alive for good.
    std::weak_ptr<FMFileTemplateView> weak = std::static_pointer_cast<FMFileTemplateView>(shared_from_this());
    clear = std::make_shared<kit::Button>();
    clear->setImage(FMSDCont::shared().imageNamed("fm_searchFieldClearIconWhite.png"), kit::kControlStateNormal);
    clear->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->clearButtonAction();
        },
        kit::kControlEventTouchUpInside);
    addSubview(clear);

    // An untitled, clear button that layoutPieces puts after the last piece, so that a tap on the
    // empty rest of the band reaches lastButtonAction.
    last = std::make_shared<kit::Button>();
    last->setBackgroundColor(kit::Color::clear());
    last->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->lastButtonAction();
        },
        kit::kControlEventTouchUpInside);
    band->addSubview(last);
}

void FMFileTemplateView::buildTags()
{
    // Parallel to kTagCodes: both must keep the same length and order. Index 2, for example, pairs
    // "Date" with code 50.
    static const char* const kTitles[]
        = { "Project", "Folder", "Date", "Time", "Year", "Month", "Day", "Hours", "Minutes", "Seconds" };
    for (std::size_t i = 0; i < std::size(kTagCodes); ++i)
        allTags.push_back(createTagButtonWithTitle(popup_resources::text(kTitles[i]), kTagCodes[i]));
    // allTags keeps the full set in its fixed order for the editor's lifetime; unusedTags is the
    // part of it that is not in the band.
    unusedTags = allTags;
    toolbar = std::make_shared<FileNameTagsKeyboardToolbar>(std::weak_ptr<FileNameTagsKeyboardToolbarDelegate>(
        std::static_pointer_cast<FMFileTemplateView>(shared_from_this())));
    toolbar->setTagButtons(unusedTags);
}

std::shared_ptr<kit::Button> FMFileTemplateView::createTagButtonWithTitle(const std::string& title, int code)
{
    auto button = std::make_shared<kit::Button>();
    // The code travels in the button's tag: getTagButtonForType finds the button by it and
    // currentArray writes it into the result.
    button->setTag(code);
    button->setTitle(title, kit::kControlStateNormal);
    button->setTitleColor(kit::Color::white(), kit::kControlStateNormal);
    button->titleLabel().setFont(tagFont());
    button->layer().setCornerRadius(5);
    const double width = FMSDCont::shared().sizeOfString(title, tagFont()).width + 20;
    button->setFrame(kit::Rect::make(0, 0, width, kTagHeight));
    std::weak_ptr<FMFileTemplateView> weak = std::static_pointer_cast<FMFileTemplateView>(shared_from_this());
    // Weak as well, because the button holds this action and would otherwise own itself.
    std::weak_ptr<kit::Button> weakButton = button;
    button->addTarget(
        [weak, weakButton](kit::Control&) {
            auto self = weak.lock();
            auto tapped = weakButton.lock();
            if (self && tapped)
                self->tagButtonAction(tapped);
        },
        kit::kControlEventTouchUpInside);
    return button;
}

void FMFileTemplateView::buildPreview()
{
    previewIcon = std::make_shared<kit::ImageView>();
    previewIcon->setContentMode(kit::ContentMode::center);
    addSubview(previewIcon);
    preview = std::make_shared<kit::Label>();
    preview->setFont(popup_resources::font("HelveticaNeue-Light", 16));
    addSubview(preview);
}

void FMFileTemplateView::buildPresets()
{
    const int positions[]
        = { FMSettingsButton::kPositionFirst, FMSettingsButton::kPositionMiddle, FMSettingsButton::kPositionLast };
    // Entry i belongs to preset i + 1 and to positions[i], so the three lists must stay in step.
    void (FMFileTemplateView::*const actions[])() = { &FMFileTemplateView::template1ButtonAction,
        &FMFileTemplateView::template2ButtonAction, &FMFileTemplateView::template3ButtonAction };
    std::weak_ptr<FMFileTemplateView> weak = std::static_pointer_cast<FMFileTemplateView>(shared_from_this());
    const bool iPad = FMSDCont::shared().iPad();
    for (std::size_t i = 0; i < 3; ++i) {
        // The row's title is a sample name worked out once, here; updateTheme and layout do not
        // renew it. The frame is provisional, as layoutSubviews sets the real one.
        auto row = FMSettingsButton::create(kit::Rect::make(0, 0, bounds().width(), kRowHeight), std::nullopt,
            previewText(presetArray(static_cast<int>(i) + 1)), 0, {});
        row->setPosition(positions[i]);
        if (iPad)
            row->setRounded(true);
        row->addTarget(
            [weak, action = actions[i]](kit::Control&) {
                if (auto self = weak.lock())
                    (self.get()->*action)();
            },
            kit::kControlEventTouchUpInside);
        addSubview(row);
        presetRows[i] = std::move(row);
    }
}

void FMFileTemplateView::updateTheme()
{
    FMSDCont& sd = FMSDCont::shared();
    for (const auto& button : allTags)
        button->setBackgroundColor(sd.defaultSelectionColor());
    previewIcon->setImage(sd.imageNamed("fm_nameTemplateIcon.png"));
    // The band is dark in every theme; the preview lies on the page's own background, so on the
    // light themes it is drawn in their dark text colour to stay readable.
    const bool dark = sd.guiTheme() >= 2;
    preview->setTextColor(dark ? kit::Color::white(1, 0.85) : kit::Color::rgb255(65, 65, 65).withAlpha(0.85));
    for (const auto& row : presetRows)
        row->updateTheme();
}

void FMFileTemplateView::layoutSubviews()
{
    const double w = bounds().width();
    // The background spans the full width while the scrolling band stops 40 short of it, so pieces
    // never scroll beneath the clear button.
    inputPannelBG->setFrame(kit::Rect::make(0, kBandY, w, kBandHeight));
    topSeparator->setFrame(kit::Rect::make(0, kBandY - 0.5, w, 0.5));
    bottomSeparator->setFrame(kit::Rect::make(0, kBandY + kBandHeight, w, 0.5));
    band->setFrame(kit::Rect::make(0, kBandY, w - kClearWidth, kBandHeight));
    clear->setFrame(kit::Rect::make(w - kClearWidth, kBandY, kClearWidth, kBandHeight));
    // Must follow the band's new frame, because the scroll limit is worked out from the band's
    // width.
    layoutPieces();
    previewIcon->setFrame(kit::Rect::make(10, 80, 45, 45));
    preview->setFrame(kit::Rect::make(55, 87.5, w - 60, 30));
    const bool iPad = FMSDCont::shared().iPad();
    // The preview ends at 117.5, so the rows start at 142.5, 186.5 and 230.5 and the last one ends
    // at 274.5.
    double y = preview->frame().maxY() + kRowsGap;
    for (const auto& row : presetRows) {
        row->setFrame(iPad ? kit::Rect::make(30, y, w - 60, kRowHeight) : kit::Rect::make(0, y, w, kRowHeight));
        y += kRowHeight;
    }
}

// Places the pieces from left to right, keeping their widths and centring them vertically. Literal
// frames reach 15 over each neighbour. For a literal 40 wide, a tag 60 wide and another literal 40
// wide, the frames start at -10, 15 and 60, x ends at 85 and the content is 90 wide. Run it after
// any change to the pieces or their widths.
void FMFileTemplateView::layoutPieces()
{
    double x = 5;
    for (const auto& piece : pieces) {
        kit::Rect box = piece->frame();
        box.origin.y = (kBandHeight - box.height()) / 2;
        if (dynamic_cast<FileTemplateTextFieldButton*>(piece.get())) {
            box.origin.x = x - kPieceOverlap;
            x += std::round(box.width() - 2 * kPieceOverlap);
            // In front, so that the overlapping edges lie above the neighbouring tags. A closing
            // literal also reaches 10 past the content width, over the start of the trailing
            // button.
            band->bringSubviewToFront(*piece);
        } else {
            box.origin.x = x;
            x += std::round(box.width());
        }
        piece->setFrame(box);
    }
    const double contentWidth = pieces.empty() ? 10 : x + 5;
    band->setContentSize({ contentWidth, kBandHeight });
    // Shorter content (a piece deleted, the band sized after loading) leaves no empty scroll room.
    const double farthest = std::max(0.0, contentWidth - band->bounds().width());
    if (band->contentOffset().x > farthest)
        band->setContentOffset({ farthest, 0 });
    // Lies wholly beyond the content size, so its 1000 points catch taps without adding scroll
    // room.
    last->setFrame(kit::Rect::make(contentWidth, 0, 1000, kBandHeight));
}

void FMFileTemplateView::activate()
{
    // Set at once and not after the delay, so getFileNameTemplate has a result even if the page
    // closes within 0.3 s.
    wasActivated = true;
    // Weak, so the pending call does not prolong the editor's life; if the editor has gone by
    // then, nothing happens.
    std::weak_ptr<FMFileTemplateView> weak = std::static_pointer_cast<FMFileTemplateView>(shared_from_this());
    kit::RunLoop::main().schedule(kActivationDelay, [weak] {
        if (auto self = weak.lock())
            self->activateLastPiece();
    });
}
