/*
 * Builds the arc's panel and carries each choice made on its pages to the arc. `make` constructs
 * the panel, then builds its body and wires the tabs; a page is made on its first visit and
 * refreshed from the arc whenever its tab opens it. A chosen shape, colour or unit is reported as
 * a usage event, set on the arc and shown on the tabs, and then the keypad returns. Each handler
 * locks the arc afresh and stops when it is gone.
 */
#include "app/editor/ArcDrawEditingView.h"

#include "app/drawing/ArcDrawObject.h"
#include "app/drawing/DefaultDrawObject.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"

namespace {

using editor_services::sd;

TabbedPanelView::Look arcLook()
{
    return { 5,
        { { "angleTab0", "Shape", 0, false }, { "colorTabYellow", "Color", 1, true },
            { "specialTextTab", "Text", 2, false }, { "angleTab0", "Unit", 3, false },
            { "editDoneTab", "Done", 4, false } },
        20, 32, 66, false, { 1, 2, 3, 4 } };
}

} // namespace

std::shared_ptr<ArcDrawEditingView> ArcDrawEditingView::make(bool phoneLandscape)
{
    // The tabs are wired after construction because `weakSelf` needs `shared_from_this`, which
    // throws until a shared pointer owns the panel.
    std::shared_ptr<ArcDrawEditingView> panel(new ArcDrawEditingView(phoneLandscape));
    const std::weak_ptr<ArcDrawEditingView> weak = panel;
    // The panel keeps this action, so a strong pointer captured here would form a cycle and the
    // panel would not be freed.
    panel->setDismissAction([weak] {
        if (const auto self = weak.lock())
            self->returnFromEditMode();
    });
    panel->buildBody(arcLook());
    panel->buildTabs();
    return panel;
}

// `phoneLandscape` is tested first: it takes the width made for the screen type, while the other
// layout is 398 wide on an iPad and as wide as the screen elsewhere.
ArcDrawEditingView::ArcDrawEditingView(bool phoneLandscape)
    : ValuePanelView(phoneLandscape,
        phoneLandscape    ? valuePanelLandscapeWidth(sd().screenType())
            : sd().iPad() ? 398
                          : sd().screenWidth(),
        phoneLandscape ? 50 : 60, phoneLandscape ? 250 : 360,
        { textTab, doneTab, { shapeTab, colorTab, textTab, unitTab } }, true)
{
}

std::weak_ptr<ArcDrawEditingView> ArcDrawEditingView::weakSelf()
{
    return std::static_pointer_cast<ArcDrawEditingView>(shared_from_this());
}

std::string ArcDrawEditingView::getShapeStringFromType(int shape)
{
    static constexpr std::array<const char*, 3> kNames { "Normal", "Arrows", "ArrowsTransperent" };
    // An index outside 0 to 2 gives an empty name instead of reading past the array; 1 gives
    // "Arrows".
    return shape >= 0 && shape < 3 ? kNames[static_cast<std::size_t>(shape)] : "";
}

void ArcDrawEditingView::buildTabs()
{
    wireTab(shapeTab, &ArcDrawEditingView::goToShapeView);
    wireTab(colorTab, &ArcDrawEditingView::goToColorView);
    wireTab(textTab, &ArcDrawEditingView::goToTextView);
    wireTab(unitTab, &ArcDrawEditingView::goToUnitView);
    wireTab(doneTab, &ArcDrawEditingView::doneButtonPressed);
}

std::shared_ptr<DrawObject> ArcDrawEditingView::owner() const
{
    return arc();
}

void ArcDrawEditingView::setOwner(const std::shared_ptr<DrawObject>& owner)
{
    // An object of another kind casts to null, which leaves the panel without an arc.
    const auto next = std::dynamic_pointer_cast<ArcDrawObject>(owner);
    // Called before `edited` is replaced, so `arc()` still answers the previous arc during the
    // call; setting the same arc again passes false.
    ownerChanging(next != arc());
    edited = next;
}

std::unique_ptr<ValueSubject> ArcDrawEditingView::subject() const
{
    return arcValueSubject(arc());
}

ShapePage& ArcDrawEditingView::shapePage()
{
    if (!shapeView) {
        // The page is owned by the panel and keeps these callbacks, so they hold the panel weakly
        // and check it on each call.
        const auto weak = weakSelf();
        shapeView = ShapePage::makeForArc(width, rowHeight,
            { [weak](int shape) {
                 if (const auto self = weak.lock())
                     self->shapeChosen(shape);
             },
                [weak](int position) {
                    if (const auto self = weak.lock())
                        self->positionChosen(position);
                },
                [weak] {
                    const auto self = weak.lock();
                    if (const auto edited = self ? self->arc() : nullptr)
                        edited->flip();
                } });
    }
    return *shapeView;
}

ColorPage& ArcDrawEditingView::colorPage()
{
    if (!colorView) {
        colorView = ColorPage::make(width, rowHeight, ArcUnitPage::kFadedAlpha, [weak = weakSelf()](int color) {
            if (const auto self = weak.lock())
                self->colorChosen(color);
        });
    }
    return *colorView;
}

ArcUnitPage& ArcDrawEditingView::unitPage()
{
    if (!unitView) {
        unitView = ArcUnitPage::make(width, rowHeight, [weak = weakSelf()](int unit) {
            if (const auto self = weak.lock())
                self->unitChosen(unit);
        });
    }
    return *unitView;
}

void ArcDrawEditingView::goToShapeView()
{
    const auto edited = arc();
    if (!edited)
        return;
    // `shapePage()` has to run before `goToPage`: it fills `shapeView`, which is still null on the
    // first visit.
    shapePage().refresh(static_cast<int>(edited->arcShape()), static_cast<int>(edited->labelPosition()));
    // The height is counted in rows: with a row height of 50, four rows and 2 more make 202.
    goToPage(shapeTab, shapeView, 4 * rowHeight + 2);
}

void ArcDrawEditingView::goToColorView()
{
    const auto edited = arc();
    if (!edited)
        return;
    colorPage().refresh(edited->shapeColor());
    goToPage(colorTab, colorView, 3 * rowHeight);
}

void ArcDrawEditingView::goToUnitView()
{
    const auto edited = arc();
    if (!edited)
        return;
    unitPage().refresh(edited->metricIndex());
    goToPage(unitTab, unitView, 2 * rowHeight);
}

void ArcDrawEditingView::shapeChosen(int shape)
{
    const auto edited = arc();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "arcShapeChanged", getShapeStringFromType(shape));
    edited->setArcShape(static_cast<ArcShape>(shape));
    // The mark is moved by hand because the page was last refreshed when its tab opened it.
    shapePage().markShape(shape);
    refreshTabPictures();
    goToMainKeyboardView(false);
}

void ArcDrawEditingView::positionChosen(int position)
{
    const auto edited = arc();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "arcLabelPositionChanged", getLabelPositionStringFromType(position));
    edited->setLabelPosition(static_cast<ArcLabelPosition>(position));
    // Unlike the other choices, this one leaves the page open, and no tab picture changes because
    // none shows the position.
    shapePage().markPosition(position);
    // Comes after the new position is set, so the check works on that position and not on the old
    // one.
    edited->checkTextPosition();
}

void ArcDrawEditingView::colorChosen(int color)
{
    const auto edited = arc();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "arcColorChanged", DrawObject::shapeColorName(color));
    edited->setShapeColor(color);
    refreshTabPictures();
    goToMainKeyboardView(false);
}

// In computed mode the arc measures its angle again in the new unit.
void ArcDrawEditingView::unitChosen(int unit)
{
    const auto edited = arc();
    if (!edited)
        return;
    // The event carries the title on the chosen button, or an empty string when the button has
    // none.
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "arcUnitChanged",
        unitPage().unitButton(static_cast<std::size_t>(unit)).currentTitle().value_or(""));
    edited->setMetricIndex(unit);
    unitPage().refresh(unit);
    refreshTabPictures();
    goToMainKeyboardView(false);
    // Sent last, once the new index is stored; an angle measured before that would still be in the
    // old unit.
    edited->controlPointTargetEdit();
}

void ArcDrawEditingView::refreshTabPictures()
{
    const auto edited = arc();
    if (!edited)
        return;
    // Picture names are put together from the arc's values: shape 2 gives `angleTab2` and metric
    // index 1 gives `angleUnitTab1`. The names are set before `refresh` is called on the three
    // tabs.
    tab(shapeTab).addonImageName = "angleTab" + std::to_string(static_cast<int>(edited->arcShape()));
    tab(colorTab).addonImageName = "colorTab" + DrawObject::shapeColorName(edited->shapeColor());
    tab(unitTab).addonImageName = "angleUnitTab" + std::to_string(edited->metricIndex());
    for (const auto which : { shapeTab, colorTab, unitTab })
        tab(which).refresh();
}

void ArcDrawEditingView::commitDefault()
{
    const auto edited = arc();
    if (!edited)
        return;
    const auto shape = static_cast<std::int32_t>(edited->arcShape());
    // Each value goes to two places, the shared default object in memory and the user defaults
    // under a fixed key. A property added to one needs adding to the other, and a renamed key no
    // longer finds the value stored under the old one.
    auto& defaults = sd().defaultArcDrawObject();
    defaults.setShapeColor(edited->shapeColor());
    defaults.setArcShape(shape);
    defaults.setMetricIndex(edited->metricIndex());
    const auto stored = kit::UserDefaults::standard();
    stored->setInteger("defaultQLArcColor", edited->shapeColor());
    stored->setInteger("defaultQLArcShape", shape);
    stored->setInteger("defaultQLArcMetricIndex", edited->metricIndex());
}
