#pragma once

#include "app/filemanager/screen/FMNoteDelegate.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextView.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A document's note as a lined notepad over the whole screen (600 × 700 and centred on a
// tablet): the title at the top, Close, and the text in a typewriter face on ruled paper whose
// lines scroll with it. The text never reaches under the keyboard; on a phone a button hides the
// keyboard while it is up. Read-only (a locked folder, parent mode) it shows the note and takes no
// typing. The owner is told of Close and removes the view.
// Thread: main.
class FMNote final : public kit::View, public kit::TextViewDelegate {
public:
    static constexpr int kLineCount = 500;

    static std::shared_ptr<FMNote> create(
        kit::Rect frame, const std::string& title, bool readonly, std::weak_ptr<FMNoteDelegate> delegate);
    ~FMNote() override;

    void setNoteText(const std::string& text);
    // Close: ends editing and hands the text to the owner.
    void close();
    void hideKeyboardButtonAction();
    void keyboardWasShown(const kit::Notification& notification);
    void keyboardWillBeHidden(const kit::Notification& notification);
    void layoutSubviews() override;

    kit::TextView& noteText() { return *text; }
    kit::ImageView& background() { return *notepad; }
    kit::ImageView& textBackground() { return *paper; }
    kit::Button& closeButton() { return *closer; }
    kit::Label& titleLabel() { return *title; }
    // None on a tablet.
    kit::Button* hideKeyboardButton() { return keyboardHider.get(); }
    const std::vector<std::shared_ptr<kit::View>>& lines() const { return ruledLines; }
    std::int64_t keyboardHeight() const { return keyboardShownHeight; }

    FMNote(kit::Rect frame, bool readonly);

private:
    void build(const std::string& titleText, std::weak_ptr<FMNoteDelegate> owner);
    void observeKeyboard();
    // Where the text goes now: inside the paper, and above the keyboard when one is up.
    kit::Rect textFrame() const;
    kit::Rect notepadFrame() const;
    double closeTitleWidth() const;
    // The keyboard came or went: the text moves in the keyboard's time, the hide button with it.
    void followKeyboard(double hideButtonAlpha);

    std::weak_ptr<FMNoteDelegate> owner;
    std::shared_ptr<kit::ImageView> notepad;
    std::shared_ptr<kit::Button> closer;
    std::shared_ptr<kit::TextView> text;
    std::shared_ptr<kit::ImageView> paper;
    std::shared_ptr<kit::Label> title;
    std::vector<std::shared_ptr<kit::View>> ruledLines;
    std::int64_t keyboardShownHeight = 0;
    std::shared_ptr<kit::Button> keyboardHider;
    bool readonly = false;
    kit::NotificationCenter::ObserverId showObserver = 0;
    kit::NotificationCenter::ObserverId hideObserver = 0;
};
