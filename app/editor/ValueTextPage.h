#pragma once

#include "app/editor/ValueSubject.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

#include <array>
#include <memory>
#include <string>

// The text page of the dimension-line and angle-arc panels: a prefix and a suffix field around the
// value with its unit, each with a button that opens the symbol pad under the fields. The pad types
// special characters into the field its button belongs to; it and the system keyboard take turns.
// Every change goes to the object at once.
// Thread: main.
class ValueTextPage final : public kit::View, public kit::TextFieldDelegate {
public:
    // The panel the page lives in.
    class Host {
    public:
        virtual ~Host() = default;
        virtual double frameHeight() const = 0;
        // The page asks for this panel height; `layOut` lays the panel out at once.
        virtual void setPageHeight(double height, bool layOut) = 0;
        virtual bool keyboardOn() const = 0;
        // The object shows its new texts; the keypad follows.
        virtual void textUpdated() = 0;
    };

    static constexpr double kFieldsRowHeight = 45;
    static constexpr double kPageHeight = 38;
    static constexpr int kBackspaceSymbol = 11;
    static constexpr std::array<const char*, 12> kSymbols { "∅", "⌖", "±", "~", "⊥", "✂", "<", ">", "⚠", "ɑ", " ",
        "⌫" };

    // `emptyShowsUnit`: an empty value still shows its unit (" deg"), as an arc does.
    static std::shared_ptr<ValueTextPage> make(
        double width, double rowHeight, ValueSubjectSource subject, Host& host, bool emptyShowsUnit);

    // The fields and the value label from the object.
    void refresh();
    // Copies both fields to the object and relabels it.
    void updateOwnersPrefixAndSuffix();

    // The symbol button `tag` (0 prefix, 1 suffix) opens the pad for its field.
    void extraSymbolButtonPressed(int tag);
    void symbolPadButtonPressed(int tag);
    void removeSymbolPadView();
    void textfieldSelection(const kit::TextField& field);
    bool symbolPadShown() const { return symbolPadView && symbolPadView->superview() == this; }
    // The field that had the keyboard is remembered, and both give it up.
    bool resignResponder();
    // The remembered field takes the keyboard again.
    void becomeResponder();

    kit::TextField& prefixTextfield() { return *prefix; }
    kit::TextField& suffixTextfield() { return *suffix; }
    kit::TextField* currentTextfield() { return current; }
    kit::Label& textViewTextLabel() { return *valueLabel; }
    kit::Button& symbolButton(int tag) { return *symbolButtons.at(static_cast<std::size_t>(tag)); }
    kit::Button& symbolKey(int tag) { return *symbolKeys.at(static_cast<std::size_t>(tag)); }

    // kit::TextFieldDelegate.
    void textFieldDidBeginEditing(kit::TextField& field) override;
    bool textFieldShouldReturn(kit::TextField& field) override;

private:
    ValueTextPage(
        const kit::Rect& frame, double rowHeight, ValueSubjectSource subject, Host& host, bool emptyShowsUnit);
    void build();
    std::shared_ptr<kit::TextField> makeField(int tag, double x, double width, const std::string& placeholder);
    kit::View& getSymbolPad();

    double rowHeight;
    ValueSubjectSource subject;
    Host& host;
    bool emptyShowsUnit;
    std::shared_ptr<kit::TextField> prefix;
    std::shared_ptr<kit::TextField> suffix;
    kit::TextField* current = nullptr;
    std::shared_ptr<kit::Label> valueLabel;
    std::array<std::shared_ptr<kit::Button>, 2> symbolButtons;
    std::shared_ptr<kit::View> symbolPadView;
    std::array<std::shared_ptr<kit::Button>, 12> symbolKeys;
    // Which field had the keyboard when it was taken away.
    bool prefixHadFocus = false;
    bool suffixHadFocus = false;
};
