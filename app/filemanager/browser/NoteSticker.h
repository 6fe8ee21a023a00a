#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/TextView.h"

#include <memory>
#include <string>

// The small note a document tile wears at its thumbnail's top-left corner: a square of paper
// ("fm_note.png") with the note's text in 6-point type and, on the item's own sticker, a paper
// clip ("fm_paperClip.png"). It takes no touches: the item routes taps in its corner.
// Thread: main.
class NoteSticker final : public kit::View {
public:
    // S × S at `origin`, S being 69 points on a tablet and 62 otherwise.
    static std::shared_ptr<NoteSticker> create(kit::Point origin, bool withClip);
    static double side();

    void setText(const std::string& text) { noteText->setText(text); }
    const std::string& text() const { return noteText->text(); }
    kit::ImageView& paper() { return *noteBackground; }
    kit::TextView& textView() { return *noteText; }
    // A detached sticker with the same paper and text and no clip, for the screen's animation.
    std::shared_ptr<NoteSticker> copyWithoutClip(kit::Point origin) const;

    explicit NoteSticker(kit::Rect frame);

private:
    std::shared_ptr<kit::ImageView> noteBackground;
    std::shared_ptr<kit::TextView> noteText;
};
