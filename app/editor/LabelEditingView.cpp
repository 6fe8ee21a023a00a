/*
 * Builds the panel of a framed label and carries the user's choices from its controls to the bound
 * label. make sets up the tabs and the four pages once; show then binds a label, fills the
 * controls from it and opens the text page, while dismiss keeps the label's style as the default
 * and takes the panel away. The tab handlers go through goToPage, which shows one page or falls
 * back to the text page. The choice handlers lock the weakly held label and write to it only if it
 * still exists. The text view's callbacks keep the label's text, keyboardOn and the panel's frame
 * in step.
 */
#include "app/editor/LabelEditingView.h"

#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/LabelDrawObject.h"
#include "app/drawing/LabelWithFrameDrawObject.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/ImageView.h"

#include <cmath>

namespace {

using editor_services::sd;

// Alpha of the shapes and colours that are not chosen; the chosen one is drawn at 1.
constexpr double kChoiceFaded = 0.7;
// The same for the style and family rows of the font page.
constexpr double kFontFaded = 0.6;
constexpr double kMinFontSize = 5;
constexpr double kMaxFontSize = 75;
// Six intervals give seven sizes for the minus and plus buttons: 5, about 16.7, 28.3, 40, 51.7,
// 63.3 and 75.
constexpr int kSizeSteps = 6;

// The tabs stand in the order of the Tab enum, because tab() hands the enum value to tabItem. The
// shape and colour pictures named here are those for frame type 0 and colour 0, until
// refreshTabPictures puts in the label's own.
TabbedPanelView::Look labelLook()
{
    return { 6,
        { { "labelTabShape1", "Shape", 0, false }, { "labelFontTab", "Font", 1, false },
            { "labelTabColor0", "Color", 2, false }, { "editDoneTab", "Done", 5, false } },
        47, 32, 66, false, { 1, 2, 3, 5 } };
}

// The phone-landscape panel spans a 568-point phone and is 480 points wide on every other phone.
double landscapeWidth()
{
    if (sd().iPad())
        return 768;
    return sd().iPhone5() ? 568 : 480;
}

// Buttons are matched by tag, not by position. A chosen value that no button carries fades the
// whole row.
void mark(const std::vector<std::shared_ptr<kit::Button>>& buttons, std::int64_t chosen, double faded)
{
    for (const auto& button : buttons)
        button->setAlpha(button->tag() == chosen ? 1.0 : faded);
}

// Replaces the first "%d" by the value: "labelShape%d.png" with 1 gives "labelShape1.png". The
// format must contain "%d", since the position found is used without a check.
std::string formatted(const std::string& format, int value)
{
    const auto at = format.find("%d");
    return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

} // namespace

// The body is built here and not in the constructor, because the handlers need weakSelf, and
// shared_from_this works only once a shared_ptr owns the panel.
std::shared_ptr<LabelEditingView> LabelEditingView::make(bool phoneLandscape)
{
    std::shared_ptr<LabelEditingView> panel(new LabelEditingView(phoneLandscape));
    // The panel keeps this action, so a strong pointer in it would make the panel own itself and
    // never be freed.
    const std::weak_ptr<LabelEditingView> weak = panel;
    panel->setDismissAction([weak] {
        if (const auto self = weak.lock())
            self->returnFromEditMode();
    });
    // buildBody comes first: buildTabs attaches handlers to the tab items made from the look.
    panel->buildBody(labelLook());
    panel->buildTabs();
    return panel;
}

LabelEditingView::LabelEditingView(bool phoneLandscape)
    : TabbedPanelView(phoneLandscape,
        phoneLandscape    ? landscapeWidth()
            : sd().iPad() ? 398
                          : sd().screenWidth(),
        phoneLandscape ? 50 : 60, phoneLandscape ? 250 : 360)
{
}

// Must not be called from the constructor, where no shared_ptr owns the object yet. The cast down
// is sound because the pointer comes from this very object.
std::weak_ptr<LabelEditingView> LabelEditingView::weakSelf()
{
    return std::static_pointer_cast<LabelEditingView>(shared_from_this());
}

// Takes the frame type counted from 0, as the shape buttons' tags are. A value outside 0 to 2
// gives an empty name instead of reading past the table.
std::string LabelEditingView::getShapeStringFromType(int shape)
{
    // "lipse" is the label the usage reports have always carried for the ellipse.
    static constexpr std::array<const char*, 3> kNames { "Rect", "RoundedRect", "lipse" };
    return shape >= 0 && shape < 3 ? kNames[static_cast<std::size_t>(shape)] : "";
}

// The index is the frame colour, which is also the tag of the colour button; values outside 0 to 3
// give an empty name.
std::string LabelEditingView::getColorFromType(int color)
{
    static constexpr std::array<const char*, 4> kNames { "Black", "Grey", "Blue", "Red" };
    return color >= 0 && color < 4 ? kNames[static_cast<std::size_t>(color)] : "";
}

void LabelEditingView::buildTabs()
{
    // Each handler holds the panel weakly and locks it on the tap, so a tab owned by the panel
    // does not keep the panel alive.
    const auto wire = [weak = weakSelf()](SpecialButtonItem& item, void (LabelEditingView::*action)()) {
        item.addTarget(
            [weak, action](kit::Control&) {
                if (const auto self = weak.lock())
                    ((*self).*action)();
            },
            kit::kControlEventTouchUpInside);
    };
    wire(tab(shapeTab), &LabelEditingView::goToShapeView);
    wire(tab(fontTab), &LabelEditingView::goToFontView);
    wire(tab(colorTab), &LabelEditingView::goToColorView);
    wire(tab(doneTab), &LabelEditingView::doneButtonPressed);
    buildTextPage();
    buildShapePage();
    buildColorPage();
    buildFontPage();
}

// Divides the panel's width evenly, so count must be above zero. A width of 480 with three buttons
// gives cells of 160 at 0, 160 and 320. The tags run from 0 and are what the action receives;
// pictureOffset shifts only the picture's number, as for the shapes, whose pictures count from 1
// while their tags count from 0.
std::vector<std::shared_ptr<kit::Button>> LabelEditingView::pictureRow(kit::View& page, double y, double rowHeight,
    int count, const std::string& pictureFormat, int pictureOffset, void (LabelEditingView::*action)(int))
{
    std::vector<std::shared_ptr<kit::Button>> buttons;
    const double cell = width / count;
    for (int tag = 0; tag < count; ++tag) {
        auto button = std::make_shared<kit::Button>(kit::Rect { tag * cell, y, cell, rowHeight });
        button->setTag(tag);
        button->setImage(sd().imageNamed(formatted(pictureFormat, tag + pictureOffset)), kit::kControlStateNormal);
        button->addTarget(
            [weak = weakSelf(), action, tag](kit::Control&) {
                if (const auto self = weak.lock())
                    ((*self).*action)(tag);
            },
            kit::kControlEventTouchUpInside);
        page.addSubview(button);
        buttons.push_back(button);
        // The line is one point wide and centred on the border between two cells, at 159.5 for a
        // border at 160. The first button has no left neighbour and so gets none.
        if (tag > 0)
            addPanelLine(page, { tag * cell - 0.5, y, 1, rowHeight });
    }
    return buttons;
}

void LabelEditingView::buildTextPage()
{
    // One row on a phone, two on an iPad. textPageHeight gives the panel one row more than this,
    // so the two must change together.
    const double pageHeight = (sd().iPad() ? 2 : 1) * rowHeight;
    textPage = std::make_shared<kit::View>(kit::Rect { 0, 0, width, pageHeight });
    auto background = std::make_shared<kit::ImageView>(kit::Rect { 0, 0, width, pageHeight });
    background->setImage(sd().imageNamed("labelTextViewBackground.png"));
    background->setContentMode(kit::ContentMode::scaleToFill);
    textPage->addSubview(background);
    textField = std::make_shared<kit::TextView>(kit::Rect { 0, 0, width, pageHeight });
    textField->setBackgroundColor(kit::Color::clear());
    textField->setTextAlignment(kit::TextAlignment::center);
    textField->setTextColor(kit::Color::white());
    textField->setFont(kit::Font::systemFont(sd().iPad() ? 16 : 13));
    // As delegate the panel hears of each text change and of the keyboard focus coming and going,
    // which drives the textView methods at the end.
    textField->setDelegate(std::static_pointer_cast<LabelEditingView>(shared_from_this()));
    textPage->addSubview(textField);
}

void LabelEditingView::buildShapePage()
{
    shapePage = std::make_shared<kit::View>(kit::Rect { 0, 0, width, 2 * rowHeight });
    shapeButtons
        = pictureRow(*shapePage, 0, 2 * rowHeight, 3, "labelShape%d.png", 1, &LabelEditingView::shapeSelection);
}

void LabelEditingView::buildColorPage()
{
    colorPage = std::make_shared<kit::View>(kit::Rect { 0, 0, width, 2 * rowHeight });
    colorButtons
        = pictureRow(*colorPage, 0, 2 * rowHeight, 4, "labelColor%d.png", 0, &LabelEditingView::changeColorPressed);
}

// Three rows, top to bottom: the size slider between its two buttons, the four styles, the three
// families.
void LabelEditingView::buildFontPage()
{
    fontPage = std::make_shared<kit::View>(kit::Rect { 0, 0, width, 3 * rowHeight });
    // The 46 points left free on each side hold the size buttons: 42 wide and centred 25 from the
    // edge, the left one spans 4 to 46 and ends where the slider begins.
    slider = makeSlider(kit::Rect { 46, 0, width - 92, rowHeight }, kMinFontSize, kMaxFontSize);
    slider->addTarget(
        [weak = weakSelf()](kit::Control&) {
            if (const auto self = weak.lock())
                self->sliderValueChanged();
        },
        kit::kControlEventValueChanged);
    fontPage->addSubview(slider);
    for (int tag = 0; tag < 2; ++tag) {
        auto button = std::make_shared<kit::Button>(kit::Rect { 0, 0, 42, rowHeight });
        button->setCenter({ tag == 0 ? 25 : width - 25, rowHeight / 2 });
        button->setTag(tag);
        button->setBackgroundColor(kit::Color::clear());
        button->setImage(
            sd().imageNamed(tag == 0 ? "labelFontSizeMin.png" : "labelFontSizeMax.png"), kit::kControlStateNormal);
        button->addTarget(
            [weak = weakSelf(), tag](kit::Control&) {
                if (const auto self = weak.lock())
                    self->fontSizeButtonPressed(tag);
            },
            kit::kControlEventTouchUpInside);
        fontPage->addSubview(button);
        // Stored in tag order, since fontSizeButton uses the tag as the index.
        sizeButtons.push_back(button);
    }
    modeButtons
        = pictureRow(*fontPage, rowHeight, rowHeight, 4, "labelFontMode%d.png", 0, &LabelEditingView::fontModePressed);
    familyButtons = pictureRow(
        *fontPage, 2 * rowHeight, rowHeight, 3, "labelFontType%d.png", 0, &LabelEditingView::fontSwapPressed);
    // One line under the slider row, and a double line between styles and families. With rows of
    // 50 the pair covers 98.5 to 99.5 and 100.5 to 101.5, leaving a gap of one point.
    for (const double y : { rowHeight, 2 * rowHeight - 1, 2 * rowHeight + 1 })
        addPanelLine(*fontPage, { 0, y - 0.5, width, 1 });
}

std::shared_ptr<DrawObject> LabelEditingView::owner() const
{
    return label();
}

// An object that is not a framed label turns into null in the cast and leaves the panel bound to
// nothing.
void LabelEditingView::setOwner(const std::shared_ptr<DrawObject>& owner)
{
    const auto next = std::dynamic_pointer_cast<LabelWithFrameDrawObject>(owner);
    // A focus request made for the last label must not reach the next one's text.
    if (next != label())
        cancelFocusRequest();
    edited = next;
}

double LabelEditingView::textPageHeight() const
{
    return (sd().iPad() ? 3 : 2) * rowHeight;
}

// Frame types count from 0 but the shape pictures from 1: type 2 shows labelTabShape3. Colours
// need no shift. The names must be set before refresh is called.
void LabelEditingView::refreshTabPictures()
{
    // This local hides the member of the same name. It is a strong reference, so the label cannot
    // go away before the method ends; the other methods follow the same pattern.
    const auto edited = label();
    if (!edited)
        return;
    tab(shapeTab).addonImageName = "labelTabShape" + std::to_string(edited->frameType() + 1);
    tab(colorTab).addonImageName = "labelTabColor" + std::to_string(edited->frameColor());
    tab(shapeTab).refresh();
    tab(colorTab).refresh();
}

void LabelEditingView::show(const std::shared_ptr<DrawObject>& owner)
{
    setOwner(owner);
    const auto edited = label();
    if (!edited)
        return;
    refreshTabPictures();
    slider->setValue(edited->label()->fontSize());
    // Does nothing when the text page is already current, as after a close from that page; the
    // delayed request below then is what asks for the keyboard.
    goToMainTextViewView(false);
    textField->setText(edited->text());
    // setOwner cancels only when the label changes. Showing the same label again would otherwise
    // leave the earlier request running beside the new one.
    cancelFocusRequest();
    focusRequest = kit::dispatchAfter(kFocusDelay, [weak = weakSelf()] {
        if (const auto self = weak.lock())
            self->textField->becomeFirstResponder();
    });
    if (const auto host = hostView())
        host->setToolBarShown(false, true);
    showInHost();
}

// Called whether or not a request is pending; the token is emptied so that an old request is not
// cancelled again later.
void LabelEditingView::cancelFocusRequest()
{
    focusRequest.cancel();
    focusRequest = {};
}

// The successor is not used. The label stays bound throughout, so commitDefault can still read its
// style and textViewDidEndEditing can still reach it.
void LabelEditingView::dismiss(const std::shared_ptr<DrawObject>&)
{
    // A focus request still pending would raise the keyboard over the canvas.
    cancelFocusRequest();
    if (const auto edited = label())
        edited->setControlPointDrawStrenght(1.0F);
    textField->resignFirstResponder();
    commitDefault();
    if (const auto host = hostView())
        host->setToolBarShown(true, true);
    sd().setCurrentEditingView(nullptr);
    dismissFromHost();
}

bool LabelEditingView::resignResponder()
{
    // Read before the focus is given up, because afterwards the answer would be lost.
    const bool hadFocus = textField->isFirstResponder();
    textField->resignFirstResponder();
    return hadFocus;
}

void LabelEditingView::becomeResponder()
{
    textField->becomeFirstResponder();
}

void LabelEditingView::setTextToTextField(const std::string& text)
{
    textField->setText(text);
}

// Writes to two places: the shared default object takes colours, frame and font for this run, the
// user defaults only the colours and the frame type. With no label left, both keep their old
// values.
void LabelEditingView::commitDefault()
{
    const auto edited = label();
    if (!edited)
        return;
    auto& defaults = sd().defaultLabelDrawObject();
    defaults.setShapeColor(edited->shapeColor());
    defaults.setFrameColor(edited->frameColor());
    defaults.setFrameType(edited->frameType());
    defaults.setLabelFontType(edited->fontType());
    defaults.setLabelFontMode(edited->fontMode());
    // Font family and style are not stored: after a restart new labels take the stored defaults.
    const auto stored = kit::UserDefaults::standard();
    stored->setInteger("defaultQLLabelColor", edited->shapeColor());
    stored->setInteger("defaultQLLabelShape", edited->frameType());
    stored->setInteger("defaultQLLabelFrameColor", edited->frameColor());
}

// Done is left out because it has no page and is never marked as selected.
void LabelEditingView::clearButtons()
{
    for (const auto which : { shapeTab, fontTab, colorTab })
        tab(which).setSelected(false);
}

// The text page has no tab of its own, so no tab is selected while it shows. When it is already
// current the method returns early and does not ask for the keyboard.
void LabelEditingView::goToMainTextViewView(bool animated)
{
    if (currentPage == textPage)
        return;
    clearButtons();
    setHeight(textPageHeight());
    showPage(textPage, animated);
    textField->becomeFirstResponder();
}

// pageHeight is the height of the whole panel, which the callers give as one row more than the
// page itself. The old selection is cleared first so that at most one tab is lit.
void LabelEditingView::goToPage(Tab which, const std::shared_ptr<kit::View>& page, double pageHeight)
{
    if (currentPage == page) {
        goToMainTextViewView(true);
        return;
    }
    clearButtons();
    tab(which).setSelected(true);
    setHeight(pageHeight);
    showPage(page, true);
}

// The marks are set on every visit, since the page is built once and may still show the choice of
// the label edited before.
void LabelEditingView::goToShapeView()
{
    if (const auto edited = label())
        mark(shapeButtons, edited->frameType(), kChoiceFaded);
    goToPage(shapeTab, shapePage, 3 * rowHeight);
}

void LabelEditingView::goToColorView()
{
    if (const auto edited = label())
        mark(colorButtons, edited->frameColor(), kChoiceFaded);
    goToPage(colorTab, colorPage, 3 * rowHeight);
}

void LabelEditingView::goToFontView()
{
    if (const auto edited = label()) {
        // A family outside 0 to 2 or a style outside 0 to 3 has no button. It is set to 0 in the
        // label itself, so each row has one lit button and commitDefault does not pass the odd
        // value on.
        if (edited->fontType() < 0 || edited->fontType() > 2)
            edited->setFontType(0);
        if (edited->fontMode() < 0 || edited->fontMode() > 3)
            edited->setFontMode(0);
        mark(modeButtons, edited->fontMode(), kFontFaded);
        mark(familyButtons, edited->fontType(), kFontFaded);
        slider->setValue(edited->label()->fontSize());
    }
    goToPage(fontTab, fontPage, 4 * rowHeight);
}

void LabelEditingView::doneButtonPressed()
{
    // goToPage does not give up the focus, so the text view may still hold it on another page.
    // There goToMainTextViewView asks for it again.
    textField->resignFirstResponder();
    if (currentPage == textPage)
        dismiss(nullptr);
    else
        goToMainTextViewView(true);
}

// The label must take the shape before refreshTabPictures, which reads it back. Shape 2 is
// reported as "lipse" and shows labelTabShape3. The panel then returns to the text page, whereas
// the font handlers stay on theirs so that several choices can follow each other.
void LabelEditingView::shapeSelection(int shape)
{
    const auto edited = label();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "labelFrameShapeChanged", getShapeStringFromType(shape));
    edited->setFrameType(shape);
    mark(shapeButtons, shape, kChoiceFaded);
    refreshTabPictures();
    goToMainTextViewView(false);
}

// Same order as in shapeSelection: colour 3 is reported as "Red", set on the label, and only then
// read back for the tab picture labelTabColor3.
void LabelEditingView::changeColorPressed(int color)
{
    const auto edited = label();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "labelFrameColorChanged", getColorFromType(color));
    edited->setFrameColor(color);
    mark(colorButtons, color, kChoiceFaded);
    refreshTabPictures();
    goToMainTextViewView(false);
    edited->controlPointTargetEdit();
}

void LabelEditingView::sliderValueChanged()
{
    if (const auto edited = label())
        edited->setFontSize(slider->value());
}

void LabelEditingView::fontSizeButtonPressed(int tag)
{
    const double lo = slider->minimumValue();
    const double hi = slider->maximumValue();
    // The factor is 6.5 and not 6 so that a value set by these buttons falls clearly inside its
    // own step: step 3 is size 40, and 35 * 6.5 / 70 = 3.25 gives 3, with no risk of rounding down
    // to 2. The maximum gives 6.5 and thus step 6.
    const int step = static_cast<int>(std::trunc((slider->value() - lo) * 6.5 / (hi - lo)));
    int next = step;
    if (tag == 1)
        next = step <= kSizeSteps - 1 ? step + 1 : step;
    else
        next = step >= 1 ? step - 1 : 0;
    // Lands on an exact step even from a size chosen by dragging: 20 is in step 1, so larger gives
    // 28.3 and smaller gives 5. At either end the step stays put, so the value never leaves the
    // slider's range.
    slider->setValue(lo + (hi - lo) / kSizeSteps * next);
    if (const auto edited = label())
        edited->setFontSize(slider->value());
}

void LabelEditingView::fontModePressed(int mode)
{
    const auto edited = label();
    if (!edited)
        return;
    mark(modeButtons, mode, kFontFaded);
    edited->setFontMode(mode);
    // Comes after setFontMode, so the fonts are refreshed with the new style; fontSwapPressed
    // keeps the same order for the family.
    edited->refreshFonts();
}

void LabelEditingView::fontSwapPressed(int family)
{
    const auto edited = label();
    if (!edited)
        return;
    mark(familyButtons, family, kFontFaded);
    edited->setFontType(family);
    edited->refreshFonts();
}

void LabelEditingView::textViewDidChange(kit::TextView& view)
{
    if (const auto edited = label()) {
        edited->setText(view.text());
        edited->controlPointTargetEdit();
    }
}

void LabelEditingView::textViewDidBeginEditing(kit::TextView&)
{
    // Set before the animation, so that updateFrame runs with the new keyboard state.
    keyboardOn = true;
    if (const auto edited = label())
        edited->switchTransitionToPercentage(kTypingPercentage);
    kit::View::animate(kPageAnimation, [this] { updateFrame(); });
}

// Undoes textViewDidBeginEditing: the label goes from 60 back to 30 percent and the frame is laid
// out without the keyboard. A label deleted meanwhile is skipped, but the panel's frame is still
// updated.
void LabelEditingView::textViewDidEndEditing(kit::TextView&)
{
    keyboardOn = false;
    if (const auto edited = label())
        edited->switchTransitionToPercentage(kRestingPercentage);
    kit::View::animate(kPageAnimation, [this] { updateFrame(); });
}
