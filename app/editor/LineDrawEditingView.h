#pragma once

#include "app/editor/ValuePanelView.h"

#include <cstdint>
#include <memory>
#include <string>

class ColorPage;
class LineDrawObject;
class LineToolPage;
class LineUnitPage;
class ShapePage;

// The panel of a dimension line in edit mode: a row of tabs over one page at a time, the value
// keypad first. Every change goes to the line at once; there is no cancel. Closing the panel makes
// the line's colour, shape and unit the defaults for new lines and ends the edit.
//
// Two shared instances exist, one per layout (normal; phone landscape), made through the line's
// panel slots and bound to each line in turn. The line is held weakly: keys pressed after it was
// deleted change nothing.
// Thread: main.
class LineDrawEditingView final : public ValuePanelView {
public:
    static constexpr double kPadKeyboardShift = 90;

    static std::shared_ptr<LineDrawEditingView> make(bool phoneLandscape);

    // ObjectEditingPanel.
    std::shared_ptr<DrawObject> owner() const override;
    void setOwner(const std::shared_ptr<DrawObject>& owner) override;

    // The line's colour, shape and unit become the defaults for new lines.
    void commitDefault() override;
    // A second tap on the shown page's tab returns to the keypad.
    void goToShapeView();
    void goToColorView();
    void goToUnitView();
    void goToToolView();

    ShapePage& shapePage();
    ColorPage& colorPage();
    LineUnitPage& unitPage();
    LineToolPage& toolPage();
    enum Tab { shapeTab, colorTab, textTab, unitTab, toolTab, doneTab };
    SpecialButtonItem& tab(Tab which) { return tabItem(which); }

    // The name the usage events carry for a shape.
    static std::string getShapeStringFromType(int shape);

private:
    explicit LineDrawEditingView(bool phoneLandscape);
    void buildTabs();
    std::unique_ptr<ValueSubject> subject() const override;
    void refreshTabPictures() override;
    void ownerEditing(bool editing) override;
    double unitPageHeight() const;
    void shapeChosen(int shape);
    void positionChosen(int position);
    void colorChosen(int color);
    void unitChosen(std::int64_t unit);
    double padKeyboardShift() const override { return kPadKeyboardShift; }
    std::shared_ptr<LineDrawObject> line() const { return edited.lock(); }
    std::weak_ptr<LineDrawEditingView> weakSelf();

    std::weak_ptr<LineDrawObject> edited;
    std::shared_ptr<ShapePage> shapeView;
    std::shared_ptr<ColorPage> colorView;
    std::shared_ptr<LineUnitPage> unitView;
    std::shared_ptr<LineToolPage> toolView;
};
