#pragma once

#include "app/editor/ObjectPanelView.h"
#include "kit/foundation/NotificationCenter.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SpecialButtonItem;

namespace kit {
class ImageView;
class Slider;
}

// What the object panels with a tab row share: the row of tabs over a content area that shows one
// page at a time, the tablet frame, page switching, following the system keyboard, and placement
// at the screen's edge for the interface orientation, turning with the controls. The panel reports
// the height it covers to its object, which moves the view so that the object stays visible.
// Thread: main.
class TabbedPanelView : public ObjectPanelView {
public:
    static constexpr double kPageAnimation = 0.05;
    static constexpr double kKeyboardAnimation = 0.2;

    struct TabLook {
        const char* picture;
        const char* caption;
        int column;
        // The colour tab shows its colour at full strength.
        bool fullStrength;
    };
    struct Look {
        int columns;
        std::vector<TabLook> tabs;
        // Level of the lines under and over the tab row, in 1/255.
        int tabLineLevel;
        // Caps of the tablet frame picture.
        double frameCapLeft;
        double frameCapTop;
        bool blackContent;
        // Columns with a divider on their left.
        std::vector<int> dividers;
    };

    void updateFrame() override;

    double frameWidth() const { return width; }
    double frameHeight() const { return height; }
    double btnHeight() const { return rowHeight; }
    bool isIphoneLandscape() const { return landscape; }
    bool keyboardShown() const { return keyboardOn; }
    const std::shared_ptr<kit::View>& currentDisplayedView() const { return currentPage; }
    SpecialButtonItem& tabItem(std::size_t index) { return *tabs.at(index); }

    // The object leaves edit mode, its handles are drawn at full strength and the canvas leaves
    // edit mode too.
    virtual void returnFromEditMode();

protected:
    TabbedPanelView(bool phoneLandscape, double width, double rowHeight, double height);

    void buildBody(const Look& look);
    // Swaps the shown page; the panel is laid out at once or inside the page animation.
    void showPage(const std::shared_ptr<kit::View>& page, bool animated);
    void setHeight(double pageHeight) { height = pageHeight; }
    void observeKeyboard(bool observe);
    virtual void keyboardChanged(bool shown);
    // How far a tablet panel moves aside in landscape while the keyboard is up.
    virtual double padKeyboardShift() const = 0;
    // Whether a tablet panel in portrait also moves up (down, upside down) by that much.
    virtual bool padPortraitFollowsKeyboard() const { return false; }
    // Whether a tablet panel reports the height it covers, so that its object moves clear of it. A
    // framed label or picture keeps the share of the view it takes when it enters edit mode (the
    // label another while typing): the tablet panel at the canvas's middle moves it no further.
    virtual bool padMovesObject() const { return true; }
    // Images through the theme, stretched.
    static std::optional<kit::Image> stretched(const char* name, double leftCap, double topCap);
    // A slider over `minimum` to `maximum` in the panels' look: the track pictures (tinted blue on
    // the minimum side where they are missing) and the round thumb.
    static std::shared_ptr<kit::Slider> makeSlider(const kit::Rect& frame, double minimum, double maximum);

    bool landscape;
    double width;
    double rowHeight;
    double height;
    bool keyboardOn = false;
    std::shared_ptr<kit::View> contentView;
    std::shared_ptr<kit::ImageView> frameImageView;
    std::vector<std::shared_ptr<SpecialButtonItem>> tabs;
    std::shared_ptr<kit::View> currentPage;

private:
    void placeOnPad(int orientation);
    void placeOnPhone(int orientation);
    // Places the panel; its object hears of `coveredHeight` when there is one.
    void setPlacement(const kit::Rect& frame, std::optional<double> coveredHeight);

    std::array<std::optional<kit::NotificationCenter::ObserverId>, 2> keyboardObservers;
};

// The phone-landscape width of the panels of dimension lines and angle arcs: the screen's long
// side, except that a screen-type-6 phone keeps the 667-point panel rather than its 812 points.
double valuePanelLandscapeWidth(int screenType);
