/*
 * Drives the edit panel of a dimension line: tabs switch between lazily built pages, and each page
 * reports taps through callbacks into the panel. A callback locks the weakly held panel, fetches
 * the line and does nothing if either is gone; otherwise the change is written straight to the
 * line. Choosing a shape, colour or unit also redraws the tab pictures and returns to the keypad,
 * while a label position or a flip leaves the page open. The go-to methods refresh a page from the
 * line before showing it, so a page kept from an earlier line shows current marks.
 */
#include "app/editor/LineDrawEditingView.h"

#include "app/drawing/DefaultDrawObject.h"
#include "app/drawing/LineDrawObject.h"
#include "app/editor/LinePanelPages.h"
#include "app/editor/ProjectEditingView.h"
#include "app/editor/SpecialButtonItem.h"
#include "app/editor/ValueKeypad.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ControlEvents.h"

namespace {

using editor_services::sd;

// The tabs stand in the order of the Tab enum, and each entry's number equals its enum value, for
// example 3 for unitTab. The pictures are starting ones: refreshTabPictures replaces those of the
// shape, colour and unit tabs once a line is bound.
TabbedPanelView::Look lineLook()
{
    return { 6,
        { { "arrowTab0", "Shape", 0, false }, { "colorTabYellow", "Color", 1, true },
            { "specialTextTab", "Text", 2, false }, { "arrowTab0", "Unit", 3, false },
            { "sliceCloneTab", "Tools", 4, false }, { "editDoneTab", "Done", 5, false } },
        20, 16, 34, true, { 1, 2, 3, 4, 5 } };
}

} // namespace

std::shared_ptr<LineDrawEditingView> LineDrawEditingView::make(bool phoneLandscape)
{
    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<LineDrawEditingView> panel(new LineDrawEditingView(phoneLandscape));
    // The panel stores this action itself; a shared pointer in it would make the panel own itself
    // and never be freed.
    const std::weak_ptr<LineDrawEditingView> weak = panel;
    panel->setDismissAction([weak] {
        if (const auto self = weak.lock())
            self->returnFromEditMode();
    });
    panel->buildBody(lineLook());
    panel->buildTabs();
    return panel;
}

// Landscape is tested first, so the landscape layout gets its own width on any device; 398 applies
// to a tablet in the normal layout, and other screens are filled from side to side.
LineDrawEditingView::LineDrawEditingView(bool phoneLandscape)
    : ValuePanelView(phoneLandscape,
        phoneLandscape    ? valuePanelLandscapeWidth(sd().screenType())
            : sd().iPad() ? 398
                          : sd().screenWidth(),
        phoneLandscape ? 50 : 60, phoneLandscape ? 250 : 300,
        { textTab, doneTab, { shapeTab, colorTab, textTab, unitTab, toolTab } }, false)
{
}

// Works once a shared pointer owns the panel, so it must not be called from the constructor. The
// static cast is sound because the class is final and this object is one.
std::weak_ptr<LineDrawEditingView> LineDrawEditingView::weakSelf()
{
    return std::static_pointer_cast<LineDrawEditingView>(shared_from_this());
}

std::string LineDrawEditingView::getShapeStringFromType(int shape)
{
    // Indexed by the shape's number: 4 gives "Vector", while -1 or 7 gives an empty string.
    static constexpr std::array<const char*, 7> kNames { "Normal", "FlippedArrows", "LineArrows", "PlusArrows",
        "Vector", "Segmented", "SegmentedArrows" };
    return shape >= 0 && shape < 7 ? kNames[static_cast<std::size_t>(shape)] : "";
}

void LineDrawEditingView::buildTabs()
{
    wireTab(shapeTab, &LineDrawEditingView::goToShapeView);
    wireTab(colorTab, &LineDrawEditingView::goToColorView);
    wireTab(textTab, &LineDrawEditingView::goToTextView);
    wireTab(unitTab, &LineDrawEditingView::goToUnitView);
    wireTab(toolTab, &LineDrawEditingView::goToToolView);
    wireTab(doneTab, &LineDrawEditingView::doneButtonPressed);
}

std::shared_ptr<DrawObject> LineDrawEditingView::owner() const
{
    return line();
}

// An owner of another kind, or null, leaves the panel without a line, and the handlers then do
// nothing.
void LineDrawEditingView::setOwner(const std::shared_ptr<DrawObject>& owner)
{
    const auto next = std::dynamic_pointer_cast<LineDrawObject>(owner);
    // Must come before the assignment: during this call owner() still returns the previous line.
    ownerChanging(next != line());
    edited = next;
}

std::unique_ptr<ValueSubject> LineDrawEditingView::subject() const
{
    return lineValueSubject(line());
}

// Built on first use and kept. The panel owns the page and the page owns these callbacks, so they
// hold the panel weakly to avoid a cycle.
ShapePage& LineDrawEditingView::shapePage()
{
    if (!shapeView) {
        const auto weak = weakSelf();
        shapeView = ShapePage::makeForLine(width, rowHeight,
            { [weak](int shape) {
                 if (const auto self = weak.lock())
                     self->shapeChosen(shape);
             },
                [weak](int position) {
                    if (const auto self = weak.lock())
                        self->positionChosen(position);
                },
                [weak] {
                    // Flipping changes no mark on the page and no tab picture, so it goes directly
                    // to the line without a handler of its own.
                    const auto self = weak.lock();
                    if (const auto edited = self ? self->line() : nullptr)
                        edited->flip();
                } });
    }
    return *shapeView;
}

ColorPage& LineDrawEditingView::colorPage()
{
    if (!colorView) {
        colorView = ColorPage::make(width, rowHeight, 0.6, [weak = weakSelf()](int color) {
            if (const auto self = weak.lock())
                self->colorChosen(color);
        });
    }
    return *colorView;
}

LineUnitPage& LineDrawEditingView::unitPage()
{
    if (!unitView) {
        const auto weak = weakSelf();
        unitView = LineUnitPage::make(
            width, rowHeight, unitPageHeight(),
            [weak](std::int64_t unit) {
                if (const auto self = weak.lock())
                    self->unitChosen(unit);
            },
            [](int group) {
                // Guards the index into the four group keys. The callback just reports the tap;
                // the page refills its unit row itself.
                if (group >= 0 && group < 4)
                    sd().tEvent(FMSDCont::kDocumentEditorEvents, "lineMesureUnitSetChanged",
                        LineUnitPage::kGroupKeys[static_cast<std::size_t>(group)]);
            });
    }
    return *unitView;
}

LineToolPage& LineDrawEditingView::toolPage()
{
    if (!toolView) {
        // Every tool first stores the defaults, so the lines it makes look like the edited one.
        const auto withLine = [weak = weakSelf()](void (LineDrawObject::*tool)(std::int64_t)) {
            return [weak, tool](int argument) {
                const auto self = weak.lock();
                // This shared pointer keeps the line alive until the tool returns, even if the
                // tool drops the line from its drawing.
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

void LineDrawEditingView::goToShapeView()
{
    const auto edited = line();
    if (!edited)
        return;
    // shapePage() has to run before shapeView is passed on, since it creates the page on first
    // use.
    shapePage().refresh(static_cast<int>(edited->lineShape()), static_cast<int>(edited->labelPosition()));
    // Three rows of buttons, the two points of the double rule above the positions, and one row
    // for the tabs.
    goToPage(shapeTab, shapeView, 4 * rowHeight + 2);
}

void LineDrawEditingView::goToColorView()
{
    const auto edited = line();
    if (!edited)
        return;
    colorPage().refresh(edited->shapeColor());
    goToPage(colorTab, colorView, 3 * rowHeight);
}

void LineDrawEditingView::goToUnitView()
{
    const auto edited = line();
    if (!edited)
        return;
    // Refreshing also goes back to the group of the line's unit, so a group that was browsed
    // without choosing is not kept.
    unitPage().refresh(*edited);
    goToPage(unitTab, unitView, unitPageHeight());
}

// Needs no line: the page shows nothing taken from it, and the tool callbacks check for one when
// tapped.
void LineDrawEditingView::goToToolView()
{
    goToPage(toolTab, std::static_pointer_cast<kit::View>(toolPage().shared_from_this()), 3 * rowHeight);
}

// One unit row, the 21-point group bar and the tab row; a tablet gets two points more. Creating
// and showing the page both use this height, and the page places its bar by it, so the two must
// agree.
double LineDrawEditingView::unitPageHeight() const
{
    return 2 * rowHeight + (sd().iPad() ? 23 : 21);
}

void LineDrawEditingView::shapeChosen(int shape)
{
    const auto edited = line();
    if (!edited)
        return;
    // Sent on each tap, even when the shape tapped is the one the line already has.
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "lineShapeChanged", getShapeStringFromType(shape));
    edited->setLineShape(static_cast<LineShape>(shape));
    refreshTabPictures();
    goToMainKeyboardView(false);
}

void LineDrawEditingView::positionChosen(int position)
{
    const auto edited = line();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "lineLabelPositionChanged", getLabelPositionStringFromType(position));
    edited->setLabelPosition(static_cast<LineLabelPosition>(position));
    // Moves the mark by hand because the page stays open and is not refreshed from the line.
    shapePage().markPosition(position);
}

void LineDrawEditingView::colorChosen(int color)
{
    const auto edited = line();
    if (!edited)
        return;
    sd().tEvent(FMSDCont::kDocumentEditorEvents, "lineColorChanged", DrawObject::shapeColorName(color));
    edited->setShapeColor(color);
    refreshTabPictures();
    goToMainKeyboardView(false);
}

// The typed parts stay as they are: they are read in the new unit, not converted.
void LineDrawEditingView::unitChosen(std::int64_t unit)
{
    const auto edited = line();
    if (!edited)
        return;
    edited->setMetricIndex(unit);
    // Must follow the change, as the tab's picture name is read back from the line.
    refreshTabPictures();
    goToMainKeyboardView(false);
}

// Builds picture names from the line's current values: shape 2 gives "arrowTab2" and unit 5 gives
// "unitTab5". A new shape or unit therefore needs a picture of that name.
void LineDrawEditingView::refreshTabPictures()
{
    const auto edited = line();
    if (!edited)
        return;
    tab(shapeTab).addonImageName = "arrowTab" + std::to_string(static_cast<int>(edited->lineShape()));
    tab(colorTab).addonImageName = "colorTab" + DrawObject::shapeColorName(edited->shapeColor());
    tab(unitTab).addonImageName = "unitTab" + std::to_string(edited->metricIndex());
    for (const auto which : { shapeTab, colorTab, unitTab })
        tab(which).refresh();
}

void LineDrawEditingView::ownerEditing(bool editing)
{
    if (const auto edited = line())
        edited->setInEditMode(editing);
}

// Stores the three values twice: in the shared default object, for this run of the app, and in the
// user defaults, which outlast it. The label position is not among them.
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
    // Saved settings are found by these keys; renaming one would orphan the value already stored
    // under it.
    const auto stored = kit::UserDefaults::standard();
    stored->setInteger("defaultQLArrowColor", edited->shapeColor());
    stored->setInteger("defaultQLArrowShape", shape);
    stored->setInteger("defaultQLArrowMetricIndex", edited->metricIndex());
}
