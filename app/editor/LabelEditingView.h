#pragma once

#include "app/editor/TabbedPanelView.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Button.h"
#include "kit/ui/Slider.h"
#include "kit/ui/TextView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LabelWithFrameDrawObject;

// The panel of a framed label in edit mode: tabs Shape, Font, Color and Done over one page at a
// time, the label's text with the keyboard first. The other pages choose the frame's shape and
// colour, and the font's size, style and family. Every change goes to the label at once; closing
// the panel makes the label's style the default for new framed labels and ends the edit.
//
// Two shared instances exist, one per layout (normal; phone landscape), bound to each label in
// turn. The label is held weakly: a choice after it was deleted changes nothing.
// Thread: main.
class LabelEditingView final : public TabbedPanelView, public kit::TextViewDelegate {
public:
    static constexpr double kPadKeyboardShift = 120;
    // The text view asks for the keyboard this long after the panel opened.
    static constexpr double kFocusDelay = 1.0;
    static constexpr double kTypingPercentage = 60;
    static constexpr double kRestingPercentage = 30;

    static std::shared_ptr<LabelEditingView> make(bool phoneLandscape);

    // ObjectEditingPanel.
    std::shared_ptr<DrawObject> owner() const override;
    void setOwner(const std::shared_ptr<DrawObject>& owner) override;
    void show(const std::shared_ptr<DrawObject>& owner) override;
    void dismiss(const std::shared_ptr<DrawObject>& successor) override;
    // True when the text view had the keyboard; it gives it up.
    bool resignResponder() override;
    void becomeResponder() override;
    void setTextToTextField(const std::string& text) override;

    // The label's colours, frame and font become the defaults for new framed labels.
    void commitDefault();
    // Back to the text page, which takes the keyboard.
    void goToMainTextViewView(bool animated);
    // A second tap on the shown page's tab returns to the text page.
    void goToShapeView();
    void goToFontView();
    void goToColorView();
    // Done closes the panel on the text page and returns to it elsewhere.
    void doneButtonPressed();

    void shapeSelection(int shape);
    void changeColorPressed(int color);
    void sliderValueChanged();
    // Moves the size one of six steps between the slider's ends: 1 larger, 0 smaller.
    void fontSizeButtonPressed(int tag);
    void fontModePressed(int mode);
    void fontSwapPressed(int family);

    // kit::TextViewDelegate.
    void textViewDidChange(kit::TextView& view) override;
    void textViewDidBeginEditing(kit::TextView& view) override;
    void textViewDidEndEditing(kit::TextView& view) override;

    // The names the usage events carry.
    static std::string getShapeStringFromType(int shape);
    static std::string getColorFromType(int color);

    enum Tab { shapeTab, fontTab, colorTab, doneTab };
    SpecialButtonItem& tab(Tab which) { return tabItem(which); }
    kit::TextView& mainTextField() { return *textField; }
    kit::Slider& fontSlider() { return *slider; }
    const std::shared_ptr<kit::View>& mainTextViewView() const { return textPage; }
    const std::shared_ptr<kit::View>& shapeView() const { return shapePage; }
    const std::shared_ptr<kit::View>& colorView() const { return colorPage; }
    const std::shared_ptr<kit::View>& fontView() const { return fontPage; }
    kit::Button& shapeButton(std::size_t index) { return *shapeButtons.at(index); }
    kit::Button& colorButton(std::size_t index) { return *colorButtons.at(index); }
    kit::Button& fontModeButton(std::size_t index) { return *modeButtons.at(index); }
    kit::Button& fontTypeButton(std::size_t index) { return *familyButtons.at(index); }
    kit::Button& fontSizeButton(int tag) { return *sizeButtons.at(static_cast<std::size_t>(tag)); }

private:
    explicit LabelEditingView(bool phoneLandscape);
    void buildTabs();
    void buildTextPage();
    void buildShapePage();
    void buildColorPage();
    void buildFontPage();
    // A row of `count` picture buttons; `action` gets the tag.
    std::vector<std::shared_ptr<kit::Button>> pictureRow(kit::View& page, double y, double height, int count,
        const std::string& pictureFormat, int pictureOffset, void (LabelEditingView::*action)(int));
    void goToPage(Tab tab, const std::shared_ptr<kit::View>& page, double pageHeight);
    void clearButtons();
    double textPageHeight() const;
    void refreshTabPictures();
    void cancelFocusRequest();
    double padKeyboardShift() const override { return kPadKeyboardShift; }
    bool padPortraitFollowsKeyboard() const override { return true; }
    bool padMovesObject() const override { return false; }
    std::shared_ptr<LabelWithFrameDrawObject> label() const { return edited.lock(); }
    std::weak_ptr<LabelEditingView> weakSelf();

    std::weak_ptr<LabelWithFrameDrawObject> edited;
    std::shared_ptr<kit::View> textPage;
    std::shared_ptr<kit::View> shapePage;
    std::shared_ptr<kit::View> colorPage;
    std::shared_ptr<kit::View> fontPage;
    std::shared_ptr<kit::TextView> textField;
    std::shared_ptr<kit::Slider> slider;
    std::vector<std::shared_ptr<kit::Button>> shapeButtons;
    std::vector<std::shared_ptr<kit::Button>> colorButtons;
    std::vector<std::shared_ptr<kit::Button>> modeButtons;
    std::vector<std::shared_ptr<kit::Button>> familyButtons;
    std::vector<std::shared_ptr<kit::Button>> sizeButtons;
    kit::DispatchToken focusRequest;
};
