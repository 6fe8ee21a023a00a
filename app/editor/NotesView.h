#pragma once

#include "app/editor/DraggableView.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/graphics/Image.h"
#include "kit/ui/TextView.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class Button;
class Control;
class Label;
}

// The notes page: a full-screen sheet with a title, a Close button and a ruled paper holding a text
// view in a typewriter face. It is made one screen height below the screen; the editing screen
// drags it up and down through its touch reports (`DraggableViewTouchEvents`) and only takes moves
// in the page's top 15 percent, so that the text below can be scrolled and typed in.
//
// The page keeps the project's notes text: what the text view shows after each change, or what
// `setContentText` put there. Typing asks the open project's canvas for a background save; Close
// hands over to the editing screen's `returnFromNotesView`. The text cannot be changed while
// "parentMode" is on or the open project is read-only.
//
// Thread: main, except `getContentText` (any thread: the text is replaced whole, and a reader keeps
// the text it got).
class NotesView final : public DraggableView, public kit::TextViewDelegate {
public:
    // The margin of the text inside the paper and the time its frame follows the keyboard.
    static constexpr double kTextMargin = 15;
    static constexpr double kTextTop = 30;
    static constexpr double kKeyboardAnimationDuration = 0.25;
    // The part of the page, from its top, that drags it.
    static constexpr float kDragStripFraction = 0.15f;
    static constexpr int kRuledLineCount = 500;

    struct Key {
        explicit Key() = default;
    };

    static std::shared_ptr<NotesView> create();
    explicit NotesView(Key);
    ~NotesView() override;

    // The text, shown at once; null shows an empty page.
    void setContentText(const std::optional<std::string>& text);
    // The stored text, not read back from the text view. Thread: any.
    std::optional<std::string> getContentText() const;

    // The Close button: counts an edited text once, puts the keyboard away and closes the page.
    void doneButtonPressed(kit::Control* sender);
    // The page for exports: the paper with the text at one pixel per point, without the Close button.
    kit::Image screenshotImage();
    kit::Image imageFromLayer();
    // Lays out and redraws every view under `view`.
    static void refreshSubviews(kit::View& view);
    // Redraws the text; an empty page takes the keyboard.
    void forceShowKeyboard();
    // The page does not turn: it stays portrait with the editor.
    void rotateToInterfaceOrientation(int) { }

    const std::shared_ptr<kit::ImageView>& textViewBackgroundImageView() const { return paper; }
    const std::shared_ptr<kit::TextView>& textView() const { return text; }
    const std::shared_ptr<kit::Button>& closeButton() const { return close; }
    const std::shared_ptr<kit::Label>& titleLabel() const { return title; }
    bool noteUpdated() const { return updated; }
    std::int64_t keyboardHeight() const { return keyboard; }

    // Moves reach the editing screen only inside the top strip, and put the keyboard away.
    void touchesMoved(const kit::TouchSet& touches, const kit::Event& event) override;
    void textViewDidChange(kit::TextView& view) override;

private:
    void build();
    void addCloseButton(double statusBar);
    void addRuledLines();
    void keyboardWasShown(const kit::Notification& notification);
    void keyboardWillBeHidden(const kit::Notification& notification);
    void placeTextAboveKeyboard();
    void storeText(std::optional<std::string> text);

    std::shared_ptr<kit::ImageView> background;
    std::shared_ptr<kit::ImageView> paper;
    std::shared_ptr<kit::TextView> text;
    std::shared_ptr<kit::Button> close;
    std::shared_ptr<kit::Label> title;
    std::vector<std::shared_ptr<kit::View>> noScreenshotViewSet;
    bool updated = false;
    std::int64_t keyboard = 0;
    std::vector<kit::NotificationCenter::ObserverId> keyboardObservers;
    mutable std::mutex contentMutex; // guards `contentString`, which is replaced, never changed
    std::shared_ptr<const std::optional<std::string>> contentString
        = std::make_shared<const std::optional<std::string>>();
};
