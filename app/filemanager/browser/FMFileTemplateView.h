#pragma once

#include "app/filemanager/browser/FileNameTagsKeyboardToolbar.h"
#include "app/filemanager/browser/FileTemplateTextFieldButton.h"
#include "app/foundation/FMSettingsButton.h"
#include "kit/foundation/Date.h"
#include "kit/foundation/Value.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The owner of the template editor: the settings screen. The editor sends it nothing; the screen
// asks `getFileNameTemplate` when it closes.
class FMFileTemplateViewDelegate {
public:
    virtual ~FMFileTemplateViewDelegate() = default;
};

// The editor of the default name of new projects, shown on the settings screen's name-template
// page. The template is a band of pieces that alternate literal texts (typed into) and tags
// (coloured buttons, each at most once), beginning and ending with a literal piece; the tags not in
// use wait in a bar above the keyboard. Below the band a preview shows a name made now, and three
// preset rows load ready-made templates. The editor reads "fileNameTemplate" once, as it is made,
// and stores nothing: its owner asks for the result (the stored format: texts and tag codes) and
// stores it.
// Thread: main.
class FMFileTemplateView final : public kit::View,
                                 public FileTemplateTextFieldButtonDelegate,
                                 public FileNameTagsKeyboardToolbarDelegate {
public:
    // The tag codes in the order the bar offers them.
    static constexpr int kTagCodes[] = { 30, 40, 50, 60, 70, 80, 90, 100, 110, 120 };
    static constexpr double kActivationDelay = 0.3;

    // `now` gives the moment for the preview and the preset titles.
    static std::shared_ptr<FMFileTemplateView> create(
        std::weak_ptr<FMFileTemplateViewDelegate> delegate, std::function<kit::Date()> now = kit::Date::now);
    explicit FMFileTemplateView(std::function<kit::Date()> now);

    // The user opened the page: from now on the editor has a result, and 0.3 s later the last
    // piece, when it is a literal one, takes the keyboard.
    void activate();
    bool activated() const { return wasActivated; }
    // None until `activate`; otherwise the pieces in order: a literal piece's text, a tag's code.
    std::optional<kit::Value::Array> getFileNameTemplate() const;

    void loadSavedTemplate();
    void loadPreset(const kit::Value::Array& preset);
    void updatePreviewField();
    std::shared_ptr<kit::Button> getTagButtonForType(int code) const;

    void tagButtonAction(const std::shared_ptr<kit::Button>& button);
    void clearButtonAction();
    void lastButtonAction();
    void template1ButtonAction();
    void template2ButtonAction();
    void template3ButtonAction();

    void layoutSubviews() override;
    void updateTheme();

    void textFiledButtonDidChange(FileTemplateTextFieldButton& piece) override;
    void textFieldButtonDelete(FileTemplateTextFieldButton& piece) override;
    void textFieldButtonDidBecomeActive(FileTemplateTextFieldButton& piece) override;

    // The parts, for the settings screen's layout and for tests.
    const std::vector<std::shared_ptr<kit::Button>>& components() const { return pieces; }
    const std::vector<std::shared_ptr<kit::Button>>& allTagButtons() const { return allTags; }
    const std::vector<std::shared_ptr<kit::Button>>& tagButtons() const { return unusedTags; }
    FileNameTagsKeyboardToolbar& keyboardToolbar() { return *toolbar; }
    kit::ScrollView& inputPannel() { return *band; }
    kit::Button& clearButton() { return *clear; }
    kit::Button& lastButton() { return *last; }
    kit::Label& previewLabel() { return *preview; }
    FMSettingsButton& template1() { return *presetRows[0]; }
    FMSettingsButton& template2() { return *presetRows[1]; }
    FMSettingsButton& template3() { return *presetRows[2]; }
    std::shared_ptr<FileTemplateTextFieldButton> activeTextField() const;

private:
    void build();
    void buildBand();
    void buildTags();
    void buildPreview();
    void buildPresets();
    std::shared_ptr<kit::Button> createTagButtonWithTitle(const std::string& title, int code);
    std::shared_ptr<FileTemplateTextFieldButton> createTextField();
    void removeAllPieces();
    void loadFresh(const kit::Value::Array& preset);
    void layoutPieces();
    void insertPiece(std::shared_ptr<kit::Button> piece, std::size_t index);
    void activateLastPiece();
    std::ptrdiff_t indexOf(const kit::Button& piece) const;
    // Preset 1 "Project date, time", 2 "year-month-day", 3 the folder; 0 the one empty text of clear.
    static kit::Value::Array presetArray(int number);
    // A name made now from `array`, the folder shown as "<Folder>".
    std::string previewText(const kit::Value::Array& array) const;
    kit::Value::Array currentArray() const;

    std::weak_ptr<FMFileTemplateViewDelegate> delegate;
    std::function<kit::Date()> now;
    std::shared_ptr<kit::View> inputPannelBG;
    std::shared_ptr<kit::View> topSeparator;
    std::shared_ptr<kit::View> bottomSeparator;
    std::shared_ptr<kit::ScrollView> band;
    std::shared_ptr<kit::Button> clear;
    std::vector<std::shared_ptr<kit::Button>> pieces;
    std::shared_ptr<kit::Button> last;
    std::shared_ptr<FileNameTagsKeyboardToolbar> toolbar;
    std::vector<std::shared_ptr<kit::Button>> allTags;
    std::vector<std::shared_ptr<kit::Button>> unusedTags;
    std::shared_ptr<kit::ImageView> previewIcon;
    std::shared_ptr<kit::Label> preview;
    std::weak_ptr<FileTemplateTextFieldButton> active;
    std::shared_ptr<FMSettingsButton> presetRows[3];
    bool wasActivated = false;
};
