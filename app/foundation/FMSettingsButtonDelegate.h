#pragma once

#include <string>

class FMSettingsButton;

// What a settings row reports to the settings screen: switch flips and text-field edits. A tap on
// the row itself is the owner's own touch-up-inside action, as on any button.
// Thread: main.
class FMSettingsButtonDelegate {
public:
    virtual ~FMSettingsButtonDelegate() = default;
    // The user flipped the switch of a switch row; `isOn` is its new state.
    virtual void toggledSwitchForButton(FMSettingsButton& row, bool isOn) = 0;
    // The row's text field ended editing, for any reason; `text` is its current text.
    virtual void textFieldDidEndEditingForButton(FMSettingsButton& row, const std::string& text) = 0;
    // Return was typed; the field already gave up the keyboard and reported its end of editing.
    virtual void textFieldShouldReturnForButton(FMSettingsButton& row, const std::string& text) = 0;
};
