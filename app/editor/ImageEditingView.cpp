/*
 * Edits a picture object: its opacity, content type, whether it can be in front, frame shape and
 * border colour. Each tab's page is built on first use, kept, and filled from the picture on later
 * visits. A handler writes the new value straight to the picture and then updates the buttons or
 * tab that show it. `show` binds the picture and hides the tool bar before the panel enters its
 * host; `dismiss` stores the defaults while the picture is still bound and then reverses those
 * steps. When `picture()` gives null, nothing is written.
 */
#include "app/editor/ImageEditingView.h"

#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/ImageDrawObject.h"
#include "app/drawing/MainDrawView.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ControlEvents.h"

#include <cmath>

namespace {

using editor_services::sd;

// The border colours in page order: Transparent, Red, Orange, Black; Green, Blue, Yellow, White.
constexpr ColorPage::Colors kBorderColors { 9, 1, 2, 0, 4, 5, 3, 7 };
constexpr double kSideButtonWidth = 42;
constexpr double kSideButtonInset = 41;
// The slider runs from 70 to the width less 70. A side button 42 wide and centred at 41 ends at 41
// + 21 = 62, which leaves a gap of 8 before the slider.
constexpr double kSliderInset = 70;

TabbedPanelView::Look imageLook()
{
    // The Border tab starts on colour 1, red; showing a picture puts its own colour there.
    return { 6,
        { { "imageContentTab", "Image", 0, false }, { "colorTabRed", "Border", 1, false },
            { "labelTabShape1", "Shape", 2, false }, { "editDoneTab", "Done", 5, false } },
        47, 32, 66, false, { 1, 2, 3, 5 } };
}

void addLine(kit::View& parent, kit::Point centre, kit::Size size)
{
    // The frame gives only the size; the centre set next places the line by its middle.
    auto line = std::make_shared<kit::View>(kit::Rect { 0, 0, size.width, size.height });
    line->setCenter(centre);
    line->setBackgroundColor(kit::Color::black());
    parent.addSubview(line);
}

// Leaves exactly one button of the pair selected. Both pointers must be set, so the content page
// has to be built before this is called for its pairs.
void choose(const std::array<std::shared_ptr<kit::Button>, 2>& pair, bool first)
{
    pair[0]->setSelected(first);
    pair[1]->setSelected(!first);
}

} // namespace

std::shared_ptr<ImageEditingView> ImageEditingView::make(bool phoneLandscape)
{
    // `buildTabs` takes a weak pointer through `shared_from_this`, so it can run only after this
    // shared pointer owns the panel.
    std::shared_ptr<ImageEditingView> panel(new ImageEditingView(phoneLandscape));
    const std::weak_ptr<ImageEditingView> weak = panel;
    panel->setDismissAction([weak] {
        if (const auto self = weak.lock())
            self->returnFromEditMode();
    });
    panel->buildBody(imageLook());
    panel->buildTabs();
    return panel;
}

ImageEditingView::ImageEditingView(bool phoneLandscape)
    : TabbedPanelView(phoneLandscape,
        phoneLandscape    ? valuePanelLandscapeWidth(sd().screenType())
            : sd().iPad() ? 398
                          : sd().screenWidth(),
        phoneLandscape ? 50 : 60, phoneLandscape ? 250 : 360)
{
}

std::weak_ptr<ImageEditingView> ImageEditingView::weakSelf()
{
    return std::static_pointer_cast<ImageEditingView>(shared_from_this());
}

void ImageEditingView::buildTabs()
{
    // One lambda serves all four tabs by taking the handler as a member pointer. The weak capture
    // keeps a tab's action from holding the panel alive.
    const auto wire = [weak = weakSelf()](SpecialButtonItem& item, void (ImageEditingView::*action)()) {
        item.addTarget(
            [weak, action](kit::Control&) {
                if (const auto self = weak.lock())
                    ((*self).*action)();
            },
            kit::kControlEventTouchUpInside);
    };
    wire(tab(contentTab), &ImageEditingView::goToContentTypeView);
    wire(tab(colorTab), &ImageEditingView::goToColorView);
    wire(tab(shapeTab), &ImageEditingView::goToShapeView);
    wire(tab(doneTab), &ImageEditingView::doneButtonPressed);
}

std::shared_ptr<kit::Button> ImageEditingView::pictureButton(
    const kit::Rect& frame, int tag, void (ImageEditingView::*action)(int))
{
    auto button = std::make_shared<kit::Button>(frame);
    // The tag is kept twice: on the button, where the shape page compares it with the picture's
    // frame type, and in the closure, which hands it to the action.
    button->setTag(tag);
    button->addTarget(
        [weak = weakSelf(), action, tag](kit::Control&) {
            if (const auto self = weak.lock())
                ((*self).*action)(tag);
        },
        kit::kControlEventTouchUpInside);
    return button;
}

const std::shared_ptr<kit::View>& ImageEditingView::getContentTypeView()
{
    // Set before the early return, so the height is applied on each visit and not just when the
    // page is built.
    setHeight(3 * rowHeight);
    if (contentTypeView)
        return contentTypeView;
    const double w = width;
    const double t = rowHeight;
    contentTypeView = std::make_shared<kit::View>(kit::Rect { 0, 0, w, 2 * t });
    slider = makeSlider(kit::Rect { kSliderInset, 0, w - 2 * kSliderInset, t }, kMinimumOpacity, kMaximumOpacity);
    slider->setCenter({ w / 2, t / 2 });
    slider->addTarget(
        [weak = weakSelf()](kit::Control&) {
            if (const auto self = weak.lock())
                self->transparencySliderValueChanged();
        },
        kit::kControlEventValueChanged);
    contentTypeView->addSubview(slider);
    for (int tag = 0; tag < 2; ++tag) {
        // Tag 0 is the left button, which steps the opacity down, and tag 1 the right one, which
        // steps it up; `transparencyButtonPressed` relies on these tags.
        auto button = pictureButton({ 0, 0, kSideButtonWidth, t }, tag, &ImageEditingView::transparencyButtonPressed);
        button->setCenter({ tag == 0 ? kSideButtonInset : w - kSideButtonInset, slider->center().y });
        button->setBackgroundColor(kit::Color::clear());
        button->setImage(sd().imageNamed(tag == 0 ? "imageOpacityButtonMin.png" : "imageOpacityButtonMax.png"),
            kit::kControlStateNormal);
        contentTypeView->addSubview(button);
        opacityButtons[static_cast<std::size_t>(tag)] = button;
    }
    struct Choice {
        const char* picture;
        int index;
        double x;
        void (ImageEditingView::*action)(int);
        std::array<std::shared_ptr<kit::Button>, 2>* pair;
    };
    // Each entry fills one quarter of the second row. `index` serves as both the tag and the slot
    // in the pair. From left to right the order is `labelContent2`, `labelContent1`,
    // `labelPosition1`, `labelPosition2`, so the content pair stands with index 1 on the left.
    const Choice choices[] = {
        { "labelContent1", 0, w / 4, &ImageEditingView::contentTypeSelection, &contentButtons },
        { "labelContent2", 1, 0, &ImageEditingView::contentTypeSelection, &contentButtons },
        { "labelPosition1", 0, w / 2, &ImageEditingView::bringObjectToFront, &positionButtons },
        { "labelPosition2", 1, 3 * w / 4, &ImageEditingView::bringObjectToFront, &positionButtons },
    };
    for (const auto& choice : choices) {
        auto button = pictureButton({ choice.x, t, w / 4, t }, choice.index, choice.action);
        const std::string name = choice.picture;
        // Puts "Selected" before the last character: `labelContent1` becomes
        // `labelContentSelected1`. This works only while the names end in a single digit.
        const std::string selected = name.substr(0, name.size() - 1) + "Selected" + name.substr(name.size() - 1);
        button->setImage(sd().imageNamed(name + ".png"), kit::kControlStateNormal);
        button->setImage(sd().imageNamed(selected + ".png"), kit::kControlStateSelected);
        contentTypeView->addSubview(button);
        (*choice.pair)[static_cast<std::size_t>(choice.index)] = button;
    }
    // With a width of 400 the lines stand at 199, 201, 100 and 300: a double line between the two
    // pairs and a single one inside each. Their middle is at 1.5 rows because the choices run from
    // one row down to two.
    for (const double x : { w / 2 - 1, w / 2 + 1, w / 4, 3 * w / 4 })
        addLine(*contentTypeView, { x, 1.5 * t }, { 1, t });
    addLine(*contentTypeView, { w / 2, t }, { w, 1 });
    return contentTypeView;
}

const std::shared_ptr<kit::View>& ImageEditingView::getColorView()
{
    setHeight(3 * rowHeight);
    if (!colorView) {
        auto page = ColorPage::make(
            width, rowHeight, kChoiceFaded,
            [weak = weakSelf()](int color) {
                if (const auto self = weak.lock())
                    self->changeColorPressed(color);
            },
            kBorderColors);
        colorButtons.clear();
        // Shares ownership of the page's eight buttons, listed in page order.
        for (int index = 0; index < 8; ++index)
            colorButtons.push_back(std::static_pointer_cast<kit::Button>(page->colorButton(index).shared_from_this()));
        addLine(*page, { width / 2, 0 }, { width, 1 });
        colorView = page;
    }
    // Runs on each visit because the page is kept while the picture or its colour may change.
    // `colorView` is held as a plain view; the cast holds because the block above gives it a
    // `ColorPage`.
    if (const auto edited = picture())
        static_cast<ColorPage&>(*colorView).refresh(edited->shapeColor());
    return colorView;
}

const std::shared_ptr<kit::View>& ImageEditingView::getShapeView()
{
    setHeight(3 * rowHeight);
    if (!shapeView) {
        const double w = width;
        const double t = rowHeight;
        shapeView = std::make_shared<kit::View>(kit::Rect { 0, 0, w, 2 * t });
        for (int shape = 0; shape < 3; ++shape) {
            // With a width of 300 the buttons start at 0, 100 and 200 and are two rows tall. Tags
            // count from 0 but picture names from 1, so shape 0 shows `labelShape1.png`.
            auto button = pictureButton({ shape * w / 3, 0, w / 3, 2 * t }, shape, &ImageEditingView::shapeSelection);
            button->setImage(
                sd().imageNamed("labelShape" + std::to_string(shape + 1) + ".png"), kit::kControlStateNormal);
            shapeView->addSubview(button);
            shapeButtons.push_back(button);
        }
        for (const double x : { w / 3, 2 * w / 3 })
            addLine(*shapeView, { x, t }, { 1, 2 * t });
    }
    // Outside the building block, so a kept page shows the frame type of the picture now bound;
    // without a picture the alphas stay as they were.
    if (const auto edited = picture())
        for (const auto& button : shapeButtons)
            button->setAlpha(button->tag() == edited->frameType() ? 1.0 : static_cast<double>(kChoiceFaded));
    return shapeView;
}

std::shared_ptr<DrawObject> ImageEditingView::owner() const
{
    return picture();
}

void ImageEditingView::setOwner(const std::shared_ptr<DrawObject>& owner)
{
    // Null, or an object that is not a picture, leaves the panel with nothing to edit, and `show`
    // then returns before it changes the screen.
    edited = std::dynamic_pointer_cast<ImageDrawObject>(owner);
}

void ImageEditingView::refreshTabPictures()
{
    const auto edited = picture();
    if (!edited)
        return;
    // Frame types count from 0 and picture names from 1: frame type 2 gives `labelTabShape3`.
    tab(shapeTab).addonImageName = "labelTabShape" + std::to_string(edited->frameType() + 1);
    tab(colorTab).addonImageName = "colorTab" + DrawObject::shapeColorName(edited->shapeColor());
    tab(shapeTab).refresh();
    tab(colorTab).refresh();
}

void ImageEditingView::show(const std::shared_ptr<DrawObject>& owner)
{
    setOwner(owner);
    const auto edited = picture();
    if (!edited)
        return;
    refreshTabPictures();
    // Has to come before the two `choose` calls: the first visit makes the buttons, and until then
    // the pairs hold null pointers.
    goToContentTypeView();
    // Content type 0 selects the second button and other values the first. The position pair is
    // likewise turned round: its first button stands for `canBeInFront` being false.
    choose(contentButtons, edited->contentType() != 0);
    choose(positionButtons, !edited->canBeInFront());
    if (const auto host = hostView())
        host->setToolBarShown(false, true);
    showInHost();
}

void ImageEditingView::dismiss(const std::shared_ptr<DrawObject>&)
{
    // Comes first, while the edited picture can still be read; the argument is not used.
    commitDefault();
    if (const auto host = hostView())
        host->setToolBarShown(true, true);
    sd().setCurrentEditingView(nullptr);
    if (currentPage)
        currentPage->removeFromSuperview();
    // Without this reset, the next `show` could find the content page still current, return early
    // from `goToContentTypeView` and leave the slider at the previous picture's value.
    currentPage.reset();
    dismissFromHost();
}

void ImageEditingView::doneButtonPressed()
{
    dismiss(nullptr);
}

void ImageEditingView::commitDefault()
{
    const auto edited = picture();
    if (!edited)
        return;
    // The values go both to the shared default object and to the user defaults. The frame type is
    // stored under the key that ends in "Shape", and the opacity is not among the stored values.
    auto& defaults = sd().defaultImageDrawObject();
    defaults.setShapeColor(edited->shapeColor());
    defaults.setFrameType(edited->frameType());
    defaults.setContentType(edited->contentType());
    defaults.setCanBeInFront(edited->canBeInFront());
    const auto stored = kit::UserDefaults::standard();
    stored->setInteger("defaultQLImageColor", edited->shapeColor());
    stored->setInteger("defaultQLImageShape", edited->frameType());
    stored->setInteger("defaultQLImageContentType", edited->contentType());
    stored->setBool("defaultQLImageCanBeInFront", edited->canBeInFront());
}

void ImageEditingView::clearButtons()
{
    // Done is left out because it ends the edit and has no page to mark as shown.
    for (const auto which : { shapeTab, colorTab, contentTab })
        tab(which).setSelected(false);
}

void ImageEditingView::goToPage(Tab which, const std::shared_ptr<kit::View>& page)
{
    clearButtons();
    tab(which).setSelected(true);
    showPage(page, true);
}

void ImageEditingView::goToContentTypeView()
{
    // The null test matters: before anything is built both pointers can be null and so compare
    // equal, and the page would not be made.
    if (contentTypeView && currentPage == contentTypeView)
        return;
    const auto& page = getContentTypeView();
    // The slider shows opacity while the picture keeps transparency, so a transparency of 0.25
    // puts the slider at 0.75. The page getter above has already made the slider.
    if (const auto edited = picture())
        slider->setValue(1.0 - static_cast<double>(edited->transparency()));
    goToPage(contentTab, page);
}

void ImageEditingView::goToShapeView()
{
    if (shapeView && currentPage == shapeView)
        return;
    goToPage(shapeTab, getShapeView());
}

void ImageEditingView::goToColorView()
{
    // A tap on the Border tab while its page is shown moves on to the shape page; the Image and
    // Shape tabs ignore such a tap.
    if (colorView && currentPage == colorView) {
        goToShapeView();
        return;
    }
    goToPage(colorTab, getColorView());
}

void ImageEditingView::raisePicture()
{
    const auto edited = picture();
    if (!edited)
        return;
    // A picture without a canvas is left where it is, though the value set by the caller stays.
    if (const auto canvas = edited->drawLink())
        canvas->bringDrawObjectToFront(edited);
}

void ImageEditingView::contentTypeSelection(int tag)
{
    const auto edited = picture();
    if (!edited)
        return;
    // The values run against the tags: button 0 sets content type 1 and button 1 sets 0, in step
    // with the selection made in `show`.
    edited->setContentType(tag == 0 ? 1 : 0);
    raisePicture();
    choose(contentButtons, tag == 0);
}

void ImageEditingView::bringObjectToFront(int tag)
{
    const auto edited = picture();
    if (!edited)
        return;
    edited->setCanBeInFront(tag != 0);
    // Either button raises the picture, after the flag has its new value.
    raisePicture();
    choose(positionButtons, tag == 0);
}

void ImageEditingView::transparencySliderValueChanged()
{
    if (const auto edited = picture())
        edited->setTransparency(1.0F - static_cast<float>(slider->value()));
}

void ImageEditingView::transparencyButtonPressed(int tag)
{
    const float lo = static_cast<float>(slider->minimumValue());
    const float hi = static_cast<float>(slider->maximumValue());
    const float v = static_cast<float>(slider->value());
    // The difference in single precision, the product and quotient in double, as the steps have
    // always been counted: 0.55 stays on step 3 rather than rounding up to 4.
    const int step = static_cast<int>(std::trunc(static_cast<double>(v - lo) * 6.5 / static_cast<double>(hi - lo)));
    // The step runs from 0 at the slider's minimum to 6 at its maximum; a value halfway along
    // gives 0.5 * 6.5 = 3.25, so step 3. A press at either end keeps the step.
    int next = step;
    if (tag == 1)
        next = step <= kOpacitySteps - 1 ? step + 1 : step;
    else
        next = step >= 1 ? step - 1 : step;
    // Turns the step back into a slider value: step 0 gives exactly `lo`, and a step equal to
    // `kOpacitySteps` gives the top of the range.
    const float value = lo + static_cast<float>(next) * (hi - lo) / static_cast<float>(kOpacitySteps);
    slider->setValue(value);
    if (const auto edited = picture())
        edited->setTransparency(1.0F - value);
}

void ImageEditingView::changeColorPressed(int color)
{
    const auto edited = picture();
    if (!edited)
        return;
    // The page stays open after a choice, and the Border tab is the only tab refreshed.
    edited->setShapeColor(color);
    tab(colorTab).addonImageName = "colorTab" + DrawObject::shapeColorName(color);
    tab(colorTab).refresh();
}

void ImageEditingView::shapeSelection(int shape)
{
    const auto edited = picture();
    if (!edited)
        return;
    edited->setFrameType(shape);
    // The same rule as in `getShapeView`: tags equal frame types, the chosen button is opaque and
    // the others are faded. The two places must stay alike, or reopening the page would show a
    // different mark.
    for (const auto& button : shapeButtons)
        button->setAlpha(button->tag() == shape ? 1.0 : static_cast<double>(kChoiceFaded));
    tab(shapeTab).addonImageName = "labelTabShape" + std::to_string(shape + 1);
    tab(shapeTab).refresh();
}
