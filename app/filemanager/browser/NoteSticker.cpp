/*
 * Builds the sticker as a stack of subviews: paper first, text over it, the optional clip on top.
 * The constructor leaves the paper and text pointers null and create fills them, so a sticker must
 * come from create before its text or paper is used.
 */
#include "app/filemanager/browser/NoteSticker.h"

#include "app/foundation/FMSDCont.h"

NoteSticker::NoteSticker(kit::Rect frame)
    : kit::View(frame)
{
}

double NoteSticker::side()
{
    return FMSDCont::shared().iPad() ? 69 : 62;
}

std::shared_ptr<NoteSticker> NoteSticker::create(kit::Point origin, bool withClip)
{
    const double s = side();
    auto sticker = std::make_shared<NoteSticker>(kit::Rect::make(origin.x, origin.y, s, s));
    sticker->setBackgroundColor(kit::Color::clear());
    sticker->setUserInteractionEnabled(false);
    sticker->noteBackground = std::make_shared<kit::ImageView>(kit::Rect::make(0, 0, s, s));
    sticker->noteBackground->setImage(FMSDCont::shared().imageNamedCached("fm_note.png"));
    sticker->addSubview(sticker->noteBackground);
    // The text box spans the paper's width but stays 56 points high, whichever side length
    // applies.
    sticker->noteText = std::make_shared<kit::TextView>(kit::Rect::make(0, 0, s, 56));
    sticker->noteText->setFont(kit::Font::systemFont(6));
    sticker->noteText->setBackgroundColor(kit::Color::clear());
    sticker->noteText->setEditable(false);
    sticker->noteText->setUserInteractionEnabled(false);
    sticker->addSubview(sticker->noteText);
    if (withClip) {
        auto clip = std::make_shared<kit::ImageView>(kit::Rect::make(6, 0, s, s));
        clip->setImage(FMSDCont::shared().imageNamedCached("fm_paperClip.png"));
        sticker->addSubview(clip);
    }
    return sticker;
}

std::shared_ptr<NoteSticker> NoteSticker::copyWithoutClip(kit::Point origin) const
{
    // Starts from a fresh sticker, then carries over the frames, paper colour, picture and text,
    // since these may have changed after creation.
    auto copy = create(origin, false);
    copy->noteBackground->setFrame(noteBackground->frame());
    copy->noteBackground->setBackgroundColor(noteBackground->backgroundColor());
    copy->noteBackground->setImage(noteBackground->image());
    copy->noteText->setFrame(noteText->frame());
    copy->noteText->setText(noteText->text());
    return copy;
}
