// The editing rules of the file-name template editor: loading, tags, deleting, presets and the
// preview.
#include "app/filemanager/browser/FMFileTemplateView.h"

#include "app/foundation/FileNameTemplate.h"
#include "app/foundation/PopupResources.h"
#include "kit/foundation/UserDefaults.h"

#include <algorithm>

namespace {

constexpr double kVisibleMargin = 5;

} // namespace

// Strings are literal pieces and numbers are tag codes. The empty strings at both ends give the
// user a place to type before the first tag and after the last.
kit::Value::Array FMFileTemplateView::presetArray(int number)
{
    switch (number) {
    case 1:
        return { "", 30, " ", 50, ", ", 60, "" };
    case 2:
        return { "", 70, "-", 80, "-", 90, "" };
    case 3:
        return { "", 40, "" };
    default:
        return { "" };
    }
}

std::string FMFileTemplateView::previewText(const kit::Value::Array& array) const
{
    return fileNameFromTemplate(array, "<" + popup_resources::text("Folder") + ">", now);
}

// The reverse of loadPreset: the piece's class decides whether its text or its tag code is
// written, so loading the result again gives the same band.
kit::Value::Array FMFileTemplateView::currentArray() const
{
    kit::Value::Array array;
    for (const auto& piece : pieces) {
        if (const auto* literal = dynamic_cast<const FileTemplateTextFieldButton*>(piece.get()))
            array.emplace_back(literal->text());
        else
            array.emplace_back(piece->tag());
    }
    return array;
}

std::optional<kit::Value::Array> FMFileTemplateView::getFileNameTemplate() const
{
    if (!wasActivated)
        return std::nullopt;
    return currentArray();
}

std::shared_ptr<kit::Button> FMFileTemplateView::getTagButtonForType(int code) const
{
    const auto found = std::find_if(allTags.begin(), allTags.end(), [code](const auto& b) { return b->tag() == code; });
    return found == allTags.end() ? nullptr : *found;
}

// A piece that has left the band may still be alive elsewhere, so it counts only while it is among
// the pieces. tagButtonAction relies on this when it casts the index to an unsigned type.
std::shared_ptr<FileTemplateTextFieldButton> FMFileTemplateView::activeTextField() const
{
    auto piece = active.lock();
    return piece && indexOf(*piece) >= 0 ? piece : nullptr;
}

// Compares addresses, not contents, since two literal pieces may hold the same text. Gives -1 for
// a piece that is not in the band.
std::ptrdiff_t FMFileTemplateView::indexOf(const kit::Button& piece) const
{
    const auto found
        = std::find_if(pieces.begin(), pieces.end(), [&piece](const auto& p) { return p.get() == &piece; });
    return found == pieces.end() ? -1 : found - pieces.begin();
}

std::shared_ptr<FileTemplateTextFieldButton> FMFileTemplateView::createTextField()
{
    return FileTemplateTextFieldButton::create(toolbar,
        std::weak_ptr<FileTemplateTextFieldButtonDelegate>(
            std::static_pointer_cast<FMFileTemplateView>(shared_from_this())));
}

// An index past the end appends. This only adds the piece, so the caller must run layoutPieces
// afterwards.
void FMFileTemplateView::insertPiece(std::shared_ptr<kit::Button> piece, std::size_t index)
{
    band->addSubview(piece);
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(std::min(index, pieces.size())), std::move(piece));
}

void FMFileTemplateView::loadSavedTemplate()
{
    const auto stored = kit::UserDefaults::standard()->objectForKey("fileNameTemplate");
    if (!stored)
        return;
    const auto* array = stored->array();
    // A stored value that is not an array is loaded as an empty template.
    loadFresh(array ? *array : kit::Value::Array {});
}

// Appends to what is already in the band; loadFresh empties it first. Each tag placed leaves
// unusedTags, and the toolbar is told once at the end.
void FMFileTemplateView::loadPreset(const kit::Value::Array& preset)
{
    for (const auto& entry : preset) {
        if (const auto* text = entry.string()) {
            auto piece = createTextField();
            insertPiece(piece, pieces.size());
            // The text is set once the piece is in the band, because textFiledButtonDidChange
            // scrolls only to pieces it finds there.
            piece->setText(*text);
            continue;
        }
        auto tag = getTagButtonForType(static_cast<int>(entry.numberValue()));
        // A code no tag carries is left out, and so is a repeat: one button cannot stand twice.
        if (!tag || indexOf(*tag) >= 0)
            continue;
        insertPiece(tag, pieces.size());
        std::erase(unusedTags, tag);
    }
    toolbar->setTagButtons(unusedTags);
    layoutPieces();
    updatePreviewField();
}

void FMFileTemplateView::removeAllPieces()
{
    for (const auto& piece : pieces)
        piece->removeFromSuperview();
    pieces.clear();
    active.reset();
    // Brings back the original tag order, which deletions may have changed. The toolbar still
    // shows the old set until loadPreset, called next by loadFresh, updates it.
    unusedTags = allTags;
}

void FMFileTemplateView::loadFresh(const kit::Value::Array& preset)
{
    removeAllPieces();
    loadPreset(preset);
}

void FMFileTemplateView::activateLastPiece()
{
    if (pieces.empty())
        return;
    if (auto literal = std::dynamic_pointer_cast<FileTemplateTextFieldButton>(pieces.back()))
        literal->activate();
}

// Inserts the tag and a new empty literal after the active piece, or at the end when none is
// active. Adding both keeps texts and tags alternating: with "a" active in {"a", 30, "b"}, tapping
// 50 gives {"a", 50, "", 30, "b"}. A tag already in the band is ignored.
void FMFileTemplateView::tagButtonAction(const std::shared_ptr<kit::Button>& button)
{
    if (indexOf(*button) >= 0)
        return;
    auto keepAlive = shared_from_this();
    auto literal = createTextField();
    if (auto current = activeTextField()) {
        const auto at = static_cast<std::size_t>(indexOf(*current));
        insertPiece(button, at + 1);
        insertPiece(literal, at + 2);
    } else {
        insertPiece(button, pieces.size());
        insertPiece(literal, pieces.size());
    }
    std::erase(unusedTags, button);
    toolbar->setTagButtons(unusedTags);
    literal->setText("");
    literal->activate();
    layoutPieces();
    updatePreviewField();
}

// Removes a literal together with the tag before it, including any text the literal still holds.
// Deleting "b" from {"a", 30, "b", 50, "c"} leaves {"a", 50, "c"}. The first literal has no tag
// before it, so nothing happens there.
void FMFileTemplateView::textFieldButtonDelete(FileTemplateTextFieldButton& piece)
{
    const auto at = indexOf(piece);
    if (at < 2)
        return;
    auto keepAlive = shared_from_this();
    // Holds the piece past the erase below; the caller's reference could otherwise dangle while
    // its own callback is still running.
    auto removed = pieces[static_cast<std::size_t>(at)];
    auto tag = pieces[static_cast<std::size_t>(at - 1)];
    // The piece before takes the keyboard first, so the keyboard stays up while the deleted one goes.
    if (auto before = std::dynamic_pointer_cast<FileTemplateTextFieldButton>(pieces[static_cast<std::size_t>(at - 2)]))
        before->activate();
    removed->removeFromSuperview();
    tag->removeFromSuperview();
    pieces.erase(pieces.begin() + at - 1, pieces.begin() + at + 1);
    // The tag returns at the end of the bar, not at its original place.
    unusedTags.push_back(tag);
    layoutPieces();
    toolbar->setTagButtons(unusedTags);
    updatePreviewField();
}

void FMFileTemplateView::textFiledButtonDidChange(FileTemplateTextFieldButton& piece)
{
    // Comes first because the frame read below must already reflect the new text.
    layoutPieces();
    // Before the owner gives the editor its frame the band has no width to scroll in.
    if (indexOf(piece) >= 0 && band->bounds().width() > 0) {
        // The caret stands at the piece's end, so a piece wider than the band shows its end.
        const kit::Rect box = piece.frame();
        const double right = box.maxX() + kVisibleMargin;
        // In a band 280 wide, a piece from 100 to 500 asks for 225 to 505, exactly one band width
        // at its end. A piece from 100 to 150 asks for 100 to 155 and is shown whole.
        const double left = std::max(box.minX(), right - band->bounds().width());
        band->scrollRectToVisible(kit::Rect::make(left, box.minY(), right - left, box.height()), true);
    }
    updatePreviewField();
}

// Remembers where the next tag will go. The reference is weak, so it does not keep a removed piece
// alive.
void FMFileTemplateView::textFieldButtonDidBecomeActive(FileTemplateTextFieldButton& piece)
{
    if (indexOf(piece) >= 0)
        active = std::static_pointer_cast<FileTemplateTextFieldButton>(piece.shared_from_this());
}

void FMFileTemplateView::updatePreviewField()
{
    preview->setText(previewText(currentArray()));
}

void FMFileTemplateView::clearButtonAction()
{
    // Preset 0 is one empty text: every tag goes back to the bar and a single literal piece is
    // left to take the keyboard.
    loadFresh(presetArray(0));
    activateLastPiece();
}

void FMFileTemplateView::lastButtonAction()
{
    activateLastPiece();
}

void FMFileTemplateView::template1ButtonAction()
{
    // Replaces whatever the band held, and the closing empty literal then takes the keyboard so
    // typing continues after the last tag.
    loadFresh(presetArray(1));
    activateLastPiece();
}

void FMFileTemplateView::template2ButtonAction()
{
    loadFresh(presetArray(2));
    activateLastPiece();
}

void FMFileTemplateView::template3ButtonAction()
{
    loadFresh(presetArray(3));
    activateLastPiece();
}
