#pragma once

#include "app/editor/ObjectPanelView.h"
#include "kit/foundation/NotificationCenter.h"

#include <array>
#include <memory>
#include <optional>

class LineColorPage;
class LineDrawObject;
class LineToolPage;
class LineUnitPage;
class SpecialButtonItem;
class ValueKeypad;

namespace kit {
class ImageView;
}

// The panel of a dimension line in edit mode: a row of tabs over one page at a time, the value
// keypad first. Every change goes to the line at once; there is no cancel. Closing the panel makes
// the line's colour, shape and unit the defaults for new lines and ends the edit.
//
// Two shared instances exist, one per layout (normal; phone landscape), made through the line's
// panel slots and bound to each line in turn. The line is held weakly: keys pressed after it was
// deleted change nothing.
// Thread: main.
class LineDrawEditingView final : public ObjectPanelView {
public:
    static constexpr double kPageAnimation = 0.05;
    static constexpr double kKeyboardAnimation = 0.2;
    static constexpr double kPadKeyboardShift = 90;

    static std::shared_ptr<LineDrawEditingView> make(bool phoneLandscape);

    // ObjectEditingPanel.
    std::shared_ptr<DrawObject> owner() const override;
    void setOwner(const std::shared_ptr<DrawObject>& owner) override;
    void updateFrame() override;
    void show(const std::shared_ptr<DrawObject>& owner) override;
    void dismiss(const std::shared_ptr<DrawObject>& successor) override;
    bool resignResponder() override { return false; }
    void becomeResponder() override { }

    // The line's colour, shape and unit become the defaults for new lines.
    void commitDefault();
    void returnFromEditMode();
    void goToMainKeyboardView(bool animated);
    // Done closes the panel on the keypad and returns to the keypad elsewhere.
    void doneButtonPressed();
    // A second tap on the shown page's tab returns to the keypad.
    void goToColorView();
    void goToUnitView();
    void goToToolView();

    double frameWidth() const { return width; }
    double frameHeight() const { return height; }
    double btnHeight() const { return rowHeight; }
    bool isIphoneLandscape() const { return landscape; }
    ValueKeypad& keypad();
    LineColorPage& colorPage();
    LineUnitPage& unitPage();
    LineToolPage& toolPage();
    const std::shared_ptr<kit::View>& currentDisplayedView() const { return currentPage; }
    enum Tab { shapeTab, colorTab, textTab, unitTab, toolTab, doneTab };
    SpecialButtonItem& tab(Tab which) { return *tabs.at(which); }

private:
    explicit LineDrawEditingView(bool phoneLandscape);
    void buildBody();
    void buildTabs();
    void refreshTabPictures(const LineDrawObject& line);
    void showPage(const std::shared_ptr<kit::View>& page, bool animated);
    void goToPage(Tab tab, const std::shared_ptr<kit::View>& page, double pageHeight);
    void clearButtons();
    double unitPageHeight() const;
    void colorChosen(int color);
    void unitChosen(std::int64_t unit);
    void observeKeyboard(bool observe);
    void keyboardChanged(bool shown);
    void placeOnPad(int orientation, double keyboardShift);
    void placeOnPhone(int orientation);
    void setPlacement(const kit::Rect& frame, double coveredHeight);
    std::shared_ptr<LineDrawObject> line() const { return edited.lock(); }

    bool landscape;
    double width;
    double rowHeight;
    double height;
    bool keyboardOn = false;
    std::weak_ptr<LineDrawObject> edited;
    std::shared_ptr<kit::View> contentView;
    std::shared_ptr<kit::ImageView> frameImageView;
    std::array<std::shared_ptr<SpecialButtonItem>, 6> tabs;
    std::shared_ptr<ValueKeypad> mainKeyboardView;
    std::shared_ptr<LineColorPage> colorView;
    std::shared_ptr<LineUnitPage> unitView;
    std::shared_ptr<LineToolPage> toolView;
    std::shared_ptr<kit::View> currentPage;
    std::array<std::optional<kit::NotificationCenter::ObserverId>, 2> keyboardObservers;
};
