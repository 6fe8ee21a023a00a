#pragma once

#include "app/editor/TabbedPanelView.h"
#include "kit/ui/Button.h"
#include "kit/ui/Slider.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class ImageDrawObject;

// The panel of a picture in edit mode: tabs Image, Border, Shape and Done over one page at a time,
// the content page first. The content page sets the picture's opacity, how the image fills its
// frame and whether the picture may stand in front of the other objects; the Border page chooses
// the border colour, the Shape page the frame's shape. Every change goes to the picture at once;
// closing the panel makes the picture's style the default for new pictures and ends the edit.
//
// Two shared instances exist, one per layout (normal; phone landscape), bound to each picture in
// turn. The picture is held weakly: a choice after it was deleted changes nothing.
// Thread: main.
class ImageEditingView final : public TabbedPanelView {
public:
    static constexpr float kMinimumOpacity = 0.1F;
    static constexpr float kMaximumOpacity = 1.0F;
    static constexpr int kOpacitySteps = 6;
    static constexpr float kChoiceFaded = 0.7F;

    static std::shared_ptr<ImageEditingView> make(bool phoneLandscape);

    // ObjectEditingPanel.
    std::shared_ptr<DrawObject> owner() const override;
    void setOwner(const std::shared_ptr<DrawObject>& owner) override;
    void show(const std::shared_ptr<DrawObject>& owner) override;
    void dismiss(const std::shared_ptr<DrawObject>& successor) override;
    bool resignResponder() override { return false; }
    void becomeResponder() override { }

    // The picture's border colour and shape, content type and front flag become the defaults for
    // new pictures.
    void commitDefault();
    void goToContentTypeView();
    void goToShapeView();
    // On the colour page already, the Border tab opens the shape page.
    void goToColorView();
    void doneButtonPressed();

    // The page controls, each with the pressed button's tag.
    void contentTypeSelection(int tag);
    void bringObjectToFront(int tag);
    void transparencySliderValueChanged();
    // Tag 1 (maximum) or 0 (minimum): the slider moves one of seven steps between its ends.
    void transparencyButtonPressed(int tag);
    void changeColorPressed(int color);
    void shapeSelection(int shape);

    enum Tab { contentTab, colorTab, shapeTab, doneTab };
    SpecialButtonItem& tab(Tab which) { return tabItem(which); }
    kit::Slider& transperencySlider() { return *slider; }
    kit::Button& contentButton(std::size_t index) { return *contentButtons.at(index); }
    kit::Button& positionButton(std::size_t index) { return *positionButtons.at(index); }
    kit::Button& opacityButton(int tag) { return *opacityButtons.at(static_cast<std::size_t>(tag)); }
    // The colour buttons in page order (tags 9, 1, 2, 0, 4, 5, 3, 7) and the shape buttons.
    const std::vector<std::shared_ptr<kit::Button>>& colorSelectionButtonSet() const { return colorButtons; }
    const std::vector<std::shared_ptr<kit::Button>>& shapeSelectionButtonSet() const { return shapeButtons; }
    // The pages, each made on first use.
    const std::shared_ptr<kit::View>& getContentTypeView();
    const std::shared_ptr<kit::View>& getColorView();
    const std::shared_ptr<kit::View>& getShapeView();

private:
    explicit ImageEditingView(bool phoneLandscape);
    void buildTabs();
    void goToPage(Tab which, const std::shared_ptr<kit::View>& page);
    void clearButtons();
    void refreshTabPictures();
    void raisePicture();
    double padKeyboardShift() const override { return 0; }
    bool padMovesObject() const override { return false; }
    std::shared_ptr<ImageDrawObject> picture() const { return edited.lock(); }
    std::weak_ptr<ImageEditingView> weakSelf();
    std::shared_ptr<kit::Button> pictureButton(const kit::Rect& frame, int tag, void (ImageEditingView::*action)(int));

    std::weak_ptr<ImageDrawObject> edited;
    std::shared_ptr<kit::View> contentTypeView;
    std::shared_ptr<kit::View> colorView;
    std::shared_ptr<kit::View> shapeView;
    std::shared_ptr<kit::Slider> slider;
    std::array<std::shared_ptr<kit::Button>, 2> opacityButtons;
    std::array<std::shared_ptr<kit::Button>, 2> contentButtons;
    std::array<std::shared_ptr<kit::Button>, 2> positionButtons;
    std::vector<std::shared_ptr<kit::Button>> colorButtons;
    std::vector<std::shared_ptr<kit::Button>> shapeButtons;
};
