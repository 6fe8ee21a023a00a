#pragma once

#include "kit/ui/Button.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class LineDrawObject;

// The colour page of the dimension-line panel: eight colours in two rows of four; the line's colour
// at full strength, the others faded. A tap hands the colour index to `chosen`.
// Thread: main.
class LineColorPage final : public kit::View {
public:
    static std::shared_ptr<LineColorPage> make(double width, double rowHeight, std::function<void(int)> chosen);
    void refresh(const LineDrawObject& line);
    kit::Button& colorButton(int index) { return *buttons.at(static_cast<std::size_t>(index)); }

private:
    explicit LineColorPage(const kit::Rect& frame);
    std::array<std::shared_ptr<kit::Button>, 8> buttons;
};

// The unit page: a row of the units of one group (metric, imperial, Chinese, Japanese) over the
// group bar. A group tap only refills the row; a unit tap hands the unit index to `chosen`.
// Thread: main.
class LineUnitPage final : public kit::View {
public:
    static constexpr double kGroupBarHeight = 21;

    static std::shared_ptr<LineUnitPage> make(
        double width, double rowHeight, double height, std::function<void(std::int64_t)> chosen);
    void refresh(const LineDrawObject& line);
    // Marks group `group` and rebuilds the unit row with its units.
    void populateUnitSelectionFieldToUnitIndex(int group);
    const std::vector<std::shared_ptr<kit::Button>>& unitSelectionSet() const { return units; }
    kit::Button& groupButton(int group) { return *groups.at(static_cast<std::size_t>(group)); }

private:
    LineUnitPage(const kit::Rect& frame, double rowHeight, std::function<void(std::int64_t)> chosen);
    void build();
    void updateUnitGroupSelectionSetToIndex(int group);

    double rowHeight;
    std::function<void(std::int64_t)> chosen;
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
