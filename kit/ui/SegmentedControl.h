#pragma once

#include "kit/ui/Control.h"

#include <string>
#include <vector>

namespace kit {

// A row of equal segments of which one (or none, -1) is selected. Touching down on a segment
// selects it and sends value changed when the choice changed; with `momentary` the segment is
// shown selected only while pressed. Setting the index from the program sends nothing.
// Thread: main.
class SegmentedControl : public Control {
public:
    static constexpr int kNoSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles, Rect frame = {});

    int numberOfSegments() const { return static_cast<int>(titles.size()); }
    const std::string& titleForSegment(int segment) const;
    void setTitle(std::string title, int segment);
    void insertSegment(std::string title, int segment);
    void removeSegment(int segment);
    void setEnabledForSegment(bool enabled, int segment);
    bool isEnabledForSegment(int segment) const;
    int selectedSegmentIndex() const { return selected; }
    void setSelectedSegmentIndex(int index);
    bool momentary() const { return isMomentary; }
    void setMomentary(bool momentary) { isMomentary = momentary; }
    const Color& tintColor() const { return tint; }
    void setTintColor(Color color);

    Rect segmentRect(int segment) const;
    int segmentAt(Point location) const;

    bool beginTracking(Point location) override;
    void endTracking(Point location) override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    std::vector<std::string> titles;
    std::vector<bool> segmentEnabled;
    int selected = kNoSegment;
    bool isMomentary = false;
    Color tint = Color::rgb255(0, 122, 255);
};

} // namespace kit
