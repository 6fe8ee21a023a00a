#pragma once

#include "kit/ui/Button.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class LineDrawObject;

// A black line of the panels' page layouts.
void addPanelLine(kit::View& parent, const kit::Rect& frame);

// The colour page of the object panels: eight colours in two rows of four, by default the colour
// indexes 0 to 7 in order; the object's colour at full strength, the others at `fadedAlpha`. A tap
// hands the colour index to `chosen`.
// Thread: main.
class ColorPage final : public kit::View {
public:
    using Colors = std::array<int, 8>;
    static constexpr Colors kIndexOrder { 0, 1, 2, 3, 4, 5, 6, 7 };

    static std::shared_ptr<ColorPage> make(double width, double rowHeight, double fadedAlpha,
        std::function<void(int)> chosen, const Colors& colors = kIndexOrder);
    void refresh(std::int32_t color);
    // The button at a place of the page, row by row.
    kit::Button& colorButton(int index) { return *buttons.at(static_cast<std::size_t>(index)); }

private:
    ColorPage(const kit::Rect& frame, double fadedAlpha);
    double fadedAlpha;
    std::array<std::shared_ptr<kit::Button>, 8> buttons;
};

// The shape page: the object's shapes in the upper rows, then a row of three label positions and
// the flip button. The chosen shape and position at full strength, the others at `fadedAlpha`.
// Thread: main.
class ShapePage final : public kit::View {
public:
    struct Actions {
        std::function<void(int)> shape;
        std::function<void(int)> position;
        std::function<void()> flip;
    };
    // Seven line shapes, four in the first row and three centred in the second.
    static std::shared_ptr<ShapePage> makeForLine(double width, double rowHeight, Actions actions);
    // Three arc shapes, two rows high.
    static std::shared_ptr<ShapePage> makeForArc(double width, double rowHeight, Actions actions);

    void refresh(int shape, int position);
    // The pressed position at full strength, the others faded.
    void markPosition(int position);
    void markShape(int shape);
    kit::Button& shapeButton(std::size_t index) { return *shapes.at(index); }
    kit::Button& positionButton(std::size_t index) { return *positions.at(index); }
    kit::Button& flipButton() { return *flip; }

private:
    ShapePage(const kit::Rect& frame, double fadedAlpha);
    // The positions row at `y` and the flip button after it; `prefix` names the pictures.
    void addPositionRow(double y, double rowHeight, const std::string& prefix, bool asOverlay, const Actions& actions);

    double fadedAlpha;
    std::vector<std::shared_ptr<kit::Button>> shapes;
    std::vector<std::shared_ptr<kit::Button>> positions;
    std::shared_ptr<kit::Button> flip;
};

// The unit page of the angle-arc panel: deg, rad and slope percent ("grad") in one row.
// Thread: main.
class ArcUnitPage final : public kit::View {
public:
    // How strongly the arc panels show the choices not taken.
    static constexpr double kFadedAlpha = 0.7;
    static std::shared_ptr<ArcUnitPage> make(double width, double rowHeight, std::function<void(int)> chosen);
    void refresh(std::int64_t unit);
    kit::Button& unitButton(std::size_t index) { return *units.at(index); }

private:
    explicit ArcUnitPage(const kit::Rect& frame);
    std::array<std::shared_ptr<kit::Button>, 3> units;
};

// The unit page: a row of the units of one group (metric, imperial, Chinese, Japanese) over the
// group bar. A group tap only refills the row; a unit tap hands the unit index to `chosen`.
// Thread: main.
class LineUnitPage final : public kit::View {
public:
    static constexpr double kGroupBarHeight = 21;
    // The unit groups' keys in the product's strings table, by group 0 to 3.
    static constexpr std::array<const char*, 4> kGroupKeys { "METRIC", "IMPERIAL", "CHINESE", "JAPANESE" };

    // `groupTapped` hears of each group tap before the row is refilled.
    static std::shared_ptr<LineUnitPage> make(double width, double rowHeight, double height,
        std::function<void(std::int64_t)> chosen, std::function<void(int)> groupTapped);
    void refresh(const LineDrawObject& line);
    // Marks group `group` and rebuilds the unit row with its units.
    void populateUnitSelectionFieldToUnitIndex(int group);
    const std::vector<std::shared_ptr<kit::Button>>& unitSelectionSet() const { return units; }
    kit::Button& groupButton(int group) { return *groups.at(static_cast<std::size_t>(group)); }

private:
    LineUnitPage(const kit::Rect& frame, double rowHeight, std::function<void(std::int64_t)> chosen,
        std::function<void(int)> groupTapped);
    void build();
    void updateUnitGroupSelectionSetToIndex(int group);

    double rowHeight;
    std::function<void(std::int64_t)> chosen;
    std::function<void(int)> groupTapped;
    std::int64_t lineUnit = 0;
    std::array<std::shared_ptr<kit::Button>, 4> groups;
    std::shared_ptr<kit::View> unitSelectionField;
    std::vector<std::shared_ptr<kit::Button>> units;
};

// The tools page: divide the line into 2, 3, 4, 5, 6 or 8 equal lines, or add a copy of it before its
// start, beside it (two sides) or after its end. `divide` and `duplicate` get the count or direction.
// Thread: main.
class LineToolPage final : public kit::View {
public:
    static constexpr std::array<int, 6> kDivisions { 2, 3, 4, 5, 6, 8 };

    static std::shared_ptr<LineToolPage> make(
        double width, double rowHeight, std::function<void(int)> divide, std::function<void(int)> duplicate);
    kit::Button& divideButton(std::size_t index) { return *dividers.at(index); }
    kit::Button& duplicateButton(std::size_t direction) { return *copies.at(direction); }

private:
    explicit LineToolPage(const kit::Rect& frame);
    std::array<std::shared_ptr<kit::Button>, 6> dividers;
    std::array<std::shared_ptr<kit::Button>, 4> copies;
};
