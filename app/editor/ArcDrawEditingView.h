#pragma once

#include "app/editor/ValuePanelView.h"

#include <cstdint>
#include <memory>
#include <string>

class ArcDrawObject;
class ArcUnitPage;
class ColorPage;
class ShapePage;

// The panel of an angle arc in edit mode: tabs Shape, Color, Text, Unit and Done over one page at
// a time, the value keypad first. The arc shows the angle it measures from its legs until a key is
// pressed; deleting a typed value down past its last character brings the measured angle back.
// Every change goes to the arc at once; closing the panel makes the arc's colour, shape and unit
// the defaults for new arcs and ends the edit.
//
// Two shared instances exist, one per layout (normal; phone landscape), made through the arc's
// panel slots and bound to each arc in turn. The arc is held weakly: a choice after it was deleted
// changes nothing.
// Thread: main.
class ArcDrawEditingView final : public ValuePanelView {
public:
    static constexpr double kPadKeyboardShift = 90;

    static std::shared_ptr<ArcDrawEditingView> make(bool phoneLandscape);

    // ObjectEditingPanel.
    std::shared_ptr<DrawObject> owner() const override;
    void setOwner(const std::shared_ptr<DrawObject>& owner) override;

    // The arc's colour, shape and unit become the defaults for new arcs.
    void commitDefault() override;
    // A second tap on the shown page's tab returns to the keypad.
    void goToShapeView();
    void goToColorView();
    void goToUnitView();

    ShapePage& shapePage();
    ColorPage& colorPage();
    ArcUnitPage& unitPage();
    enum Tab { shapeTab, colorTab, textTab, unitTab, doneTab };
    SpecialButtonItem& tab(Tab which) { return tabItem(which); }

    // The name the usage events carry for a shape.
    static std::string getShapeStringFromType(int shape);

private:
    explicit ArcDrawEditingView(bool phoneLandscape);
    void buildTabs();
    std::unique_ptr<ValueSubject> subject() const override;
    void refreshTabPictures() override;
    double padKeyboardShift() const override { return kPadKeyboardShift; }
    void shapeChosen(int shape);
    void positionChosen(int position);
    void colorChosen(int color);
    void unitChosen(int unit);
    std::shared_ptr<ArcDrawObject> arc() const { return edited.lock(); }
    std::weak_ptr<ArcDrawEditingView> weakSelf();

    std::weak_ptr<ArcDrawObject> edited;
    std::shared_ptr<ShapePage> shapeView;
    std::shared_ptr<ColorPage> colorView;
    std::shared_ptr<ArcUnitPage> unitView;
};
