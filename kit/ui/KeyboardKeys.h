#pragma once

#include "kit/ui/Keyboard.h"
#include "kit/ui/View.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

class Control;

// The keys of the on-screen keyboard, laid out as a phone lays them out: three rows of letters with
// shift and backspace beside the last, and a bottom row with the page key, the space bar and Return.
// A tapped key types into the first responder that takes text, exactly as the host's real keys do:
// its character, a space, Return as "\n", backspace as a backward delete. Shift makes the next
// letter a capital and then lets go; "123" shows digits and punctuation, "#+=" more symbols, "ABC"
// the letters again. For an e-mail address "@" and "." stand beside the space bar of the letters, as
// every address needs them. Every key is a view of its own, so it highlights under the finger and a tap
// lands on the key it hits.
// Thread: main.
class KeyboardKeys final : public View {
public:
    static constexpr const char* kShiftLabel = "\xE2\x87\xA7"; // ⇧
    static constexpr const char* kBackspaceLabel = "\xE2\x8C\xAB"; // ⌫
    static constexpr const char* kNumbersLabel = "123";
    static constexpr const char* kSymbolsLabel = "#+=";
    static constexpr const char* kLettersLabel = "ABC";
    static constexpr const char* kSpaceLabel = "space";
    static constexpr const char* kReturnLabel = "return";

    KeyboardKeys();

    // The key showing `label` on the page shown now; none when no key there shows it.
    std::shared_ptr<View> key(std::string_view label) const;
    bool shifted() const { return shift; }
    void setKeyboardType(KeyboardType type);

    void layoutSubviews() override;

private:
    enum class Page { letters = 0, numbers = 1, symbols = 2 };
    struct Row {
        std::vector<std::shared_ptr<Control>> left; // function keys at the row's start
        std::vector<std::shared_ptr<Control>> middle; // the characters, centred
        std::vector<std::shared_ptr<Control>> right; // function keys at the row's end
    };

    void buildPage(Page page, const std::array<std::vector<std::string>, 3>& characters);
    std::shared_ptr<Control> makeKey(std::string label, bool function, void (KeyboardKeys::*action)(Control&));
    void showPage(Page page);
    void setShift(bool on);
    // Key actions.
    void typeCharacter(Control& key);
    void typeSpace(Control& key);
    void typeReturn(Control& key);
    void backspace(Control& key);
    void toggleShift(Control& key);
    void turnPage(Control& key);
    void layoutPage(const std::vector<Row>& pageRows);

    std::array<std::shared_ptr<View>, 3> pages;
    std::array<std::vector<Row>, 3> rows;
    std::vector<std::shared_ptr<Control>> emailKeys; // beside the letters' space bar
    Page shown = Page::letters;
    bool shift = false;
};

} // namespace kit
