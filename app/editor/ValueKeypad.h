#pragma once

#include "app/editor/ValueSubject.h"
#include "kit/foundation/Dispatch.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"

#include <array>
#include <functional>
#include <memory>

// The value keypad of the dimension-line and angle-arc panels: digits, the fraction key (which
// starts the next part of the typed value and shows the mark that part will follow) and a backspace
// that repeats, faster and faster, while held. Keys change the object's typed value directly; there
// is no buffer. On an arc the first key ends computed mode, and deleting the last typed character
// brings the measured angle back. Normal layout 3 columns × 4 rows, phone landscape 4 × 3.
// Thread: main.
class ValueKeypad final : public kit::View {
public:
    static constexpr int kBackspaceTag = 10;
    static constexpr int kFractionTag = 11;
    static constexpr double kFirstRepeatSpeed = 5.0;
    static constexpr double kMaxRepeatSpeed = 31.0;

    static std::shared_ptr<ValueKeypad> make(double width, double rowHeight, bool landscape, ValueSubjectSource subject);

    void keyButtonPressed(int tag);
    // The object shows its text again and the two special keys follow its value.
    void textUpdated();

    // The backspace auto-repeat: a deletion at once, then at 1/5 s, 1/6 s ... down to 1/31 s.
    void beginBackspaceRepeat();
    void endBackspaceRepeat();
    bool repeating() const { return longPressDown; }

    kit::Button& key(int tag) { return *keys.at(static_cast<std::size_t>(tag)); }
    kit::Label& fractionTitle() { return *specialLabels[0].upper; }
    kit::Label& fractionDescription() { return *specialLabels[0].lower; }
    kit::Label& backspaceTitle() { return *specialLabels[1].upper; }
    kit::Label& backspaceDescription() { return *specialLabels[1].lower; }

private:
    struct SpecialLabels {
        std::shared_ptr<kit::Label> upper;
        std::shared_ptr<kit::Label> lower;
    };
    ValueKeypad(const kit::Rect& frame, ValueSubjectSource subject);
    void build(double rowHeight, bool landscape);
    std::shared_ptr<kit::Button> makeKey(int tag, const kit::Rect& frame);
    void makeSpecial(kit::Button& key, SpecialLabels& labels, double upperFontSize, const std::string& upper,
        const std::string& lower);
    void pressLook(int slot, bool down);
    void forceBackspaceDown();
    void updateBackspaceKey(const ValueSubject& subject);
    void updateFractionKey(const ValueSubject& subject);

    ValueSubjectSource subject;
    std::array<std::shared_ptr<kit::Button>, 12> keys;
    std::array<SpecialLabels, 2> specialLabels; // fraction, backspace
    bool longPressDown = false;
    double longPressDownSpeed = kFirstRepeatSpeed;
    kit::DispatchToken repeat;
};
