#include "app/editor/LineDrawEditingView.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/editor/ValueKeypad.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"

namespace {

StaticDataContainer& sd()
{
    return StaticDataContainer::shared();
}

std::optional<kit::Image> stretched(const char* name, double leftCap, double topCap)
{
    const auto image = sd().imageNamed(name);
    return image ? std::optional(image->stretchable(leftCap, topCap)) : std::nullopt;
}

// The phone-landscape panel spans the screen's long side, but a screen-type-6 phone keeps the
// 667-point panel rather than its full 812 points.
double landscapeWidth(int screenType)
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

struct TabLook {
    const char* picture;
    const char* caption;
};
constexpr std::array<TabLook, 6> kTabLooks { { { "arrowTab0", "Shape" }, { "colorTabYellow", "Color" },
    { "specialTextTab", "Text" }, { "arrowTab0", "Unit" }, { "sliceCloneTab", "Tools" }, { "editDoneTab", "Done" } } };

kit::Rect rectOfOrigin(kit::Point origin, double width, double height)
{
    return { origin.x, origin.y, width, height };
}

} // namespace

std::shared_ptr<LineDrawEditingView> LineDrawEditingView::make(bool phoneLandscape)
{
    std::shared_ptr<LineDrawEditingView> panel(new LineDrawEditingView(phoneLandscape));
    const std::weak_ptr<LineDrawEditingView> weak = panel;
    panel->setDismissAction([weak] {
        if (const auto self = weak.lock())
            self->returnFromEditMode();
    });
    panel->buildBody();
    return panel;
}

LineDrawEditingView::LineDrawEditingView(bool phoneLandscape)
    : ObjectPanelView({})
    , landscape(phoneLandscape)
    , width(phoneLandscape ? landscapeWidth(sd().screenType()) : sd().iPad() ? 398 : sd().screenWidth())
    , rowHeight(phoneLandscape ? 50 : 60)
    , height(phoneLandscape ? 250 : 300)
{
    setFrame({ 0, 0, width, height });
}

void LineDrawEditingView::buildBody()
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
    if (!landscape)
        content->setBackgroundColor(kit::Color::black());
    contentView = content;
    addSubview(contentView);
    buildTabs();
    const auto divider = sd().imageNamed("editPopTabDevider.png");
    for (int i = 1; i < 6; ++i) {
        auto view = std::make_shared<kit::ImageView>(kit::Rect { 0, 0, divider ? divider->size().width : 1, rowHeight });
        view->setImage(divider);
        view->setCenter({ i * width / 6, rowHeight / 2 });
        addSubview(view);
    }
    const auto tabLine = [this](double y) {
        auto line = std::make_shared<kit::View>(kit::Rect { 0, y, width, 1 });
        line->setBackgroundColor(kit::Color::rgb255(20, 20, 20));
        line->setOpaque(true);
        addSubview(line);
    };
    tabLine(rowHeight - 1);
    if (!sd().iPad()) {
        tabLine(0);
        return;
    }
    frameImageView = std::make_shared<kit::ImageView>(kit::Rect { -6, -27, width + 12, height + 44 });
    frameImageView->setImage(stretched("editFrame.png", 16, 34));
    addSubview(frameImageView);
    sendSubviewToBack(*frameImageView);
}

void LineDrawEditingView::buildTabs()
{
    const std::weak_ptr<LineDrawEditingView> weak = std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        auto item = SpecialButtonItem::make({ static_cast<double>(i) * width / 6, 0, width / 6, rowHeight });
        item->setBackgroundImage(stretched("editPopBarButtonBackgroundSelected.png", 3, 3), kit::kControlStateHighlighted);
        // The colour tab shows its colour at full strength.
        item->buttonFadeAlphaFactor = i == colorTab ? 1.0 : 0.8;
        item->addonImageName = kTabLooks[i].picture;
        item->addonLabelText = popup_resources::text(kTabLooks[i].caption, popup_resources::kProductTable);
        item->refresh();
        addSubview(item);
        tabs[i] = item;
    }
    const auto wire = [&weak](SpecialButtonItem& item, void (LineDrawEditingView::*action)()) {
        item.addTarget(
            [weak, action](kit::Control&) {
                if (const auto self = weak.lock())
                    ((*self).*action)();
            },
            kit::kControlEventTouchUpInside);
    };
    wire(*tabs[colorTab], &LineDrawEditingView::goToColorView);
    wire(*tabs[unitTab], &LineDrawEditingView::goToUnitView);
    wire(*tabs[toolTab], &LineDrawEditingView::goToToolView);
    wire(*tabs[doneTab], &LineDrawEditingView::doneButtonPressed);
}

std::shared_ptr<DrawObject> LineDrawEditingView::owner() const
{
    return line();
}

void LineDrawEditingView::setOwner(const std::shared_ptr<DrawObject>& owner)
{
    const auto next = std::dynamic_pointer_cast<LineDrawObject>(owner);
    // A held backspace must not go on deleting in the next line's value.
    if (mainKeyboardView && next != line())
        mainKeyboardView->endBackspaceRepeat();
    edited = next;
}

ValueKeypad& LineDrawEditingView::keypad()
{
    if (!mainKeyboardView) {
        const std::weak_ptr<LineDrawEditingView> weak = std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
        mainKeyboardView = ValueKeypad::make(width, rowHeight, landscape, [weak] {
            const auto self = weak.lock();
            return self ? self->line() : nullptr;
        });
    }
    return *mainKeyboardView;
}

LineColorPage& LineDrawEditingView::colorPage()
{
    if (!colorView) {
        const std::weak_ptr<LineDrawEditingView> weak = std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
        colorView = LineColorPage::make(width, rowHeight, [weak](int color) {
            if (const auto self = weak.lock())
                self->colorChosen(color);
        });
    }
    return *colorView;
}

LineUnitPage& LineDrawEditingView::unitPage()
{
    if (!unitView) {
        const std::weak_ptr<LineDrawEditingView> weak = std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
        unitView = LineUnitPage::make(width, rowHeight, unitPageHeight(), [weak](std::int64_t unit) {
            if (const auto self = weak.lock())
                self->unitChosen(unit);
        });
    }
    return *unitView;
}

LineToolPage& LineDrawEditingView::toolPage()
{
    if (!toolView) {
        const std::weak_ptr<LineDrawEditingView> weak = std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
        // Every tool first stores the defaults, so the lines it makes look like the edited one.
        const auto withLine = [weak](void (LineDrawObject::*tool)(std::int64_t)) {
            return [weak, tool](int argument) {
                const auto self = weak.lock();
                const auto edited = self ? self->line() : nullptr;
                if (!edited)
                    return;
                self->commitDefault();
                ((*edited).*tool)(argument);
            };
        };
        toolView = LineToolPage::make(width, rowHeight, withLine(&LineDrawObject::segmentToArrowCount),
            withLine(&LineDrawObject::duplicateArrowToTagDirection));
    }
    return *toolView;
}

void LineDrawEditingView::goToToolView()
{
    goToPage(toolTab, std::static_pointer_cast<kit::View>(toolPage().shared_from_this()), 3 * rowHeight);
}

void LineDrawEditingView::goToColorView()
{
    const auto edited = line();
    if (!edited)
        return;
    colorPage().refresh(*edited);
    goToPage(colorTab, colorView, 3 * rowHeight);
}

void LineDrawEditingView::goToUnitView()
{
    const auto edited = line();
    if (!edited)
        return;
    unitPage().refresh(*edited);
    goToPage(unitTab, unitView, unitPageHeight());
}

double LineDrawEditingView::unitPageHeight() const
{
    return 2 * rowHeight + (sd().iPad() ? 23 : 21);
}

void LineDrawEditingView::goToPage(Tab tab, const std::shared_ptr<kit::View>& page, double pageHeight)
{
    if (currentPage == page) {
        goToMainKeyboardView(true);
        return;
    }
    clearButtons();
    tabs[tab]->setSelected(true);
    height = pageHeight;
    showPage(page, true);
}

void LineDrawEditingView::clearButtons()
{
    for (const auto tab : { shapeTab, colorTab, textTab, unitTab, toolTab })
        tabs[tab]->setSelected(false);
}

void LineDrawEditingView::colorChosen(int color)
{
    const auto edited = line();
    if (!edited)
        return;
    edited->setShapeColor(color);
    refreshTabPictures(*edited);
    goToMainKeyboardView(false);
}

// The typed parts stay as they are: they are read in the new unit, not converted.
void LineDrawEditingView::unitChosen(std::int64_t unit)
{
    const auto edited = line();
    if (!edited)
        return;
    edited->setMetricIndex(unit);
    refreshTabPictures(*edited);
    goToMainKeyboardView(false);
}

void LineDrawEditingView::refreshTabPictures(const LineDrawObject& line)
{
    tabs[shapeTab]->addonImageName = "arrowTab" + std::to_string(static_cast<int>(line.lineShape()));
    tabs[colorTab]->addonImageName = "colorTab" + DrawObject::shapeColorName(line.shapeColor());
    tabs[unitTab]->addonImageName = "unitTab" + std::to_string(line.metricIndex());
    for (const auto tab : { shapeTab, colorTab, unitTab })
        tabs[tab]->refresh();
}

void LineDrawEditingView::show(const std::shared_ptr<DrawObject>& owner)
{
    setOwner(owner);
    const auto edited = line();
    if (!edited)
        return;
    refreshTabPictures(*edited);
    goToMainKeyboardView(false);
    if (const auto host = hostView())
        host->setToolBarShown(false, true);
    keypad().textUpdated();
    showInHost();
    observeKeyboard(true);
    edited->setInEditMode(true);
}

void LineDrawEditingView::dismiss(const std::shared_ptr<DrawObject>&)
{
    if (mainKeyboardView)
        mainKeyboardView->endBackspaceRepeat();
    commitDefault();
    if (const auto host = hostView())
        host->setToolBarShown(true, true);
    sd().setCurrentEditingView(nullptr);
    const auto edited = line();
    dismissFromHost();
    observeKeyboard(false);
    if (edited)
        edited->setInEditMode(false);
}

void LineDrawEditingView::commitDefault()
{
    const auto edited = line();
    if (!edited)
        return;
    const auto shape = static_cast<std::int32_t>(edited->lineShape());
    auto& defaults = sd().defaultLineDrawObject();
    defaults.setShapeColor(edited->shapeColor());
    defaults.setLineShape(shape);
    defaults.setMetricIndex(edited->metricIndex());
    const auto stored = kit::UserDefaults::standard();
    stored->setInteger("defaultQLArrowColor", edited->shapeColor());
    stored->setInteger("defaultQLArrowShape", shape);
    stored->setInteger("defaultQLArrowMetricIndex", edited->metricIndex());
}

void LineDrawEditingView::returnFromEditMode()
{
    if (const auto edited = line()) {
        edited->returnFromEditMode();
        edited->setControlPointDrawStrenght(1.0F);
    }
    if (const auto canvas = std::dynamic_pointer_cast<MainDrawCanvas>(sd().mainDrawView()))
        canvas->returnFromEditMode();
}

void LineDrawEditingView::goToMainKeyboardView(bool animated)
{
    if (currentPage && currentPage == mainKeyboardView)
        return;
    clearButtons();
    height = rowHeight * (landscape ? 4 : 5);
    showPage(std::static_pointer_cast<kit::View>(keypad().shared_from_this()), animated);
    keypad().textUpdated();
}

void LineDrawEditingView::doneButtonPressed()
{
    if (currentPage == mainKeyboardView)
        dismiss(nullptr);
    else
        goToMainKeyboardView(true);
}

void LineDrawEditingView::showPage(const std::shared_ptr<kit::View>& page, bool animated)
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

void LineDrawEditingView::observeKeyboard(bool observe)
{
    auto& center = kit::NotificationCenter::defaultCenter();
    for (auto& observer : keyboardObservers)
        if (observer) {
            center.removeObserver(*observer);
            observer.reset();
        }
    if (!observe)
        return;
    const std::weak_ptr<LineDrawEditingView> weak = std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
    const auto follow = [weak](bool shown) {
        return [weak, shown](const kit::Notification&) {
            if (const auto self = weak.lock())
                self->keyboardChanged(shown);
        };
    };
    keyboardObservers[0] = center.addObserver(kit::Keyboard::kWillShowNotification, nullptr, follow(true));
    keyboardObservers[1] = center.addObserver(kit::Keyboard::kWillHideNotification, nullptr, follow(false));
}

void LineDrawEditingView::keyboardChanged(bool shown)
{
    keyboardOn = shown;
    kit::View::animate(kKeyboardAnimation, [this] { updateFrame(); });
}

void LineDrawEditingView::updateFrame()
{
    const int orientation = sd().curentInterfaceOrientation();
    if (orientation < 1 || orientation > 4)
        return;
    if (const auto host = hostView())
        setTransform(host->getCurrentOrientationTransform());
    contentView->setFrame({ 0, rowHeight, width, height - rowHeight });
    if (sd().iPad()) {
        frameImageView->setFrame({ -6, -27, width + 12, height + 44 });
        placeOnPad(orientation, keyboardOn ? kPadKeyboardShift : 0);
    } else {
        placeOnPhone(orientation);
    }
}

void LineDrawEditingView::placeOnPad(int orientation, double k)
{
    const auto canvas = sd().mainDrawView();
    const kit::Size size = canvas ? canvas->bounds().size : sd().screenSize();
    const double cw = size.width;
    const double ch = size.height;
    switch (orientation) {
    case 1:
        setPlacement(rectOfOrigin({ cw / 2 - width / 2, ch / 2 }, width, height), ch / 2);
        break;
    case 2:
        setPlacement(rectOfOrigin({ cw / 2 - width / 2, ch / 2 - height }, width, height), ch / 2);
        break;
    case 3:
        setPlacement(rectOfOrigin({ cw / 2 - height + k, ch / 2 - width / 2 }, height, width), cw / 2 + k);
        break;
    default:
        setPlacement(rectOfOrigin({ cw / 2 - k, ch / 2 - width / 2 }, height, width), cw / 2 + k);
        break;
    }
}

void LineDrawEditingView::placeOnPhone(int orientation)
{
    const kit::Size screen = sd().screenSize();
    double k = 0;
    if (keyboardOn)
        if (const auto host = hostView()) {
            const kit::Size keyboard = host->lastKeyboardSize();
            k = orientation <= 2 ? keyboard.height : keyboard.width;
        }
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

void LineDrawEditingView::setPlacement(const kit::Rect& frame, double coveredHeight)
{
    // The panel turns with the controls, so its frame is set through its bounds and centre.
    setBounds({ 0, 0, width, height });
    kit::View::setCenter({ frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2 });
    if (const auto edited = line())
        edited->adjustTransitionAccordingToFrameHeight(coveredHeight);
}
