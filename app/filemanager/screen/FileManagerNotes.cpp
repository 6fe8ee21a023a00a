/*
 * Plays the turn between a document's small note icon and the full-screen notepad as two faces
 * that rotate together, a half turn apart. openNote builds the shade, the icon copy and the
 * notepad, poses the notepad over the icon and starts one flip on each. fmNoteClose stores the
 * text and starts the reverse pair. One flip of each pair carries a tag and reports its end to
 * animationDidStop, which settles the opened notepad or takes the whole set down. flipOpen stays
 * true from the opening until that teardown and keeps a second note out.
 */
#include "app/filemanager/screen/FileManagerNotes.h"

#include "app/filemanager/browser/FMFileView.h"
#include "app/filemanager/browser/FMFolderView.h"
#include "app/filemanager/browser/NoteSticker.h"
#include "app/filemanager/screen/FileManagerViewController.h"
#include "app/foundation/FMSDCont.h"
#include "app/library/DocumentLibrary.h"

#include <any>
#include <numbers>

namespace {

// Both directions use this one key, so a closing flip takes the place of the opening flip on the
// same layer. The two values below are tags: animationDidStop tests only whether one is present,
// to learn which direction has ended.
constexpr const char* kFlipKey = "flip";
constexpr const char* kOpeningValue = "noteThumbnailview";
constexpr const char* kClosingValue = "closeNoteView";

using fm_services::sd;

kit::Rect screenFrame()
{
    return kit::Rect::make(0, 0, sd().screenWidth(), sd().screenHeight());
}

// Without `from` the animation gets no start value. The flips use that for scale and translation,
// where openNote has already posed the notepad's layer.
std::shared_ptr<kit::BasicAnimation> part(const char* keyPath, std::optional<double> from, double to)
{
    auto animation = std::make_shared<kit::BasicAnimation>(keyPath);
    if (from)
        animation->fromValue = *from;
    animation->toValue = to;
    return animation;
}

// The translation that carries a rectangle scaled about its centre by (sx, sy) from `from` onto `to`.
kit::Point offsetOnto(const kit::Rect& from, const kit::Rect& to, double sx, double sy)
{
    // Scaling about the centre moves the left edge out by half the growth, which is added back
    // here. With `from` at x 100 and 50 wide, and `to` at x 0 and 400 wide, sx is 8 and the shift
    // is -100 + 175 = 75, which takes the centre from 125 to 200.
    return { to.minX() - from.minX() + from.width() * (sx - 1) / 2,
        to.minY() - from.minY() + from.height() * (sy - 1) / 2 };
}

std::shared_ptr<kit::AnimationGroup> groupOf(double duration, std::vector<std::shared_ptr<kit::Animation>> parts)
{
    auto group = std::make_shared<kit::AnimationGroup>();
    // All parts share the group's length and curve; otherwise tilt, turn and growth would drift
    // apart, and so would the two faces.
    for (auto& animation : parts)
        animation->duration = duration;
    group->animations = std::move(parts);
    group->duration = duration;
    group->timingFunction = kit::TimingFunction::easeInEaseOut();
    // The end pose has to stay on the layer after the flip. Without these two settings the icon,
    // whose own transform is never moved to the end pose, would drop back to its starting look.
    group->fillMode = kit::FillMode::forwards;
    group->removedOnCompletion = false;
    return group;
}

} // namespace

FileManagerNotes::FileManagerNotes(FileManagerViewController& owner, DocumentLibrary& documents)
    : screen(owner)
    , library(documents)
{
}

std::shared_ptr<kit::AnimationGroup> FileManagerNotes::flipAnimationWithDuration(
    double duration, bool onTop, kit::Rect from, kit::Rect to)
{
    // The face on top travels from `from` to `to`. The one beneath is already laid out at full
    // size, so it ends at scale 1 and shifted by `to`'s origin, which is zero for the screen frame
    // openNote passes.
    const double sx = onTop ? to.width() / from.width() : 1;
    const double sy = onTop ? to.height() / from.height() : 1;
    const kit::Point shift = onTop ? offsetOnto(from, to, sx, sy) : to.origin;
    constexpr double pi = std::numbers::pi;
    // The top face turns from 0 to -pi while the other turns from pi to 0. They stay half a turn
    // apart and are both edge-on midway, where one gives way to the other.
    return groupOf(duration,
        { part("transform.rotation.z", kTilt, 0), part("transform.rotation.y", onTop ? 0 : pi, onTop ? -pi : 0),
            part("transform.scale.x", std::nullopt, sx), part("transform.scale.y", std::nullopt, sy),
            part("transform.translation.x", std::nullopt, shift.x),
            part("transform.translation.y", std::nullopt, shift.y) });
}

std::shared_ptr<kit::AnimationGroup> FileManagerNotes::flipBackAnimationWithDuration(
    double duration, bool onTop, kit::Rect from, kit::Rect to, double toScale)
{
    constexpr double pi = std::numbers::pi;
    std::vector<std::shared_ptr<kit::Animation>> parts {
        part("transform.rotation.z", 0, kTilt),
        part("transform.rotation.y", onTop ? 0 : -pi, onTop ? pi : 0),
    };
    // Here the top face is the notepad, shrinking from the whole screen onto the icon's rectangle.
    if (onTop) {
        const double sx = to.width() / from.width();
        const double sy = to.height() / from.height();
        const kit::Point shift = offsetOnto(from, to, sx, sy);
        parts.push_back(part("transform.scale.x", std::nullopt, sx));
        parts.push_back(part("transform.scale.y", std::nullopt, sy));
        parts.push_back(part("transform.translation.x", std::nullopt, shift.x));
        parts.push_back(part("transform.translation.y", std::nullopt, shift.y));
    } else {
        // The face that ends visible starts where the opening left it: scaled over `from`, its
        // centre on `from`'s.
        parts.push_back(part("transform.scale.x", from.width() / to.width(), toScale));
        // The icon's view kept its small size, so covering the card takes a scale above 1. A card
        // 400 wide over an icon 50 wide starts at 8 and ends at `toScale`.
        parts.push_back(part("transform.scale.y", from.height() / to.height(), toScale));
        parts.push_back(part("transform.translation.x", from.midX() - to.midX(), 0));
        parts.push_back(part("transform.translation.y", from.midY() - to.midY(), 0));
    }
    return groupOf(duration, std::move(parts));
}

bool FileManagerNotes::listDisplay() const
{
    return screen.getDisplayType() == 1;
}

kit::Rect FileManagerNotes::cardFrame() const
{
    // In list display an 800 by 600 screen gives a card at (200, 150) that is 400 by 300.
    const kit::Rect whole = screenFrame();
    if (!listDisplay())
        return whole;
    return kit::Rect::make(whole.width() / 4, whole.height() / 4, whole.width() / 2, whole.height() / 2);
}

kit::Rect FileManagerNotes::iconFrame() const
{
    // Built from centre and bounds, which the flip's transform leaves alone, so the result also
    // holds while the icon is turned or scaled.
    const kit::Point centre = icon->center();
    const kit::Size size = icon->bounds().size;
    return kit::Rect::make(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
}

void FileManagerNotes::openNote(ZEBItemView& tapped)
{
    auto document = std::dynamic_pointer_cast<FMFileView>(tapped.shared_from_this());
    // Both this check and the one for a missing icon copy come before anything is changed, so a
    // refused tap leaves no shade or state behind.
    if (flipOpen || !document)
        return;
    auto copy = document->getNoteViewCopy();
    if (!copy)
        return;
    kit::View& root = *screen.view();
    icon = copy;

    shade = std::make_shared<kit::View>(screenFrame());
    shade->setBackgroundColor(kit::Color::black());
    shade->setAlpha(0);
    root.addSubview(shade);
    fadeShade(kShadeAlpha);

    flipOpen = true;
    item = document;
    item->hideNoteView(true);

    // The icon goes where the item's own icon shows on the screen.
    ZEBItemsView& pane = screen.filesView();
    // List display scrolls down and the other display scrolls sideways, so just one axis is
    // corrected. An icon centred at x 90 in an item at x 400, in a pane at x 0 scrolled by 320,
    // lands at 170.
    const kit::Point scrolled = listDisplay() ? kit::Point { 0, pane.verticalScrollView().contentOffset().y }
                                              : kit::Point { pane.contentOffset().x, 0 };
    const kit::Point inItem = icon->center();
    icon->setCenter({ inItem.x + item->frame().minX() + pane.frame().minX() - scrolled.x,
        inItem.y + item->frame().minY() + pane.frame().minY() - scrolled.y });
    root.addSubview(icon);

    note = FMNote::create(screenFrame(), item->title(), screen.isEditingLocked(), weak_from_this());
    note->setNoteText(item->note());
    root.addSubview(note);

    // The notepad starts as the icon looks: its size, its tilt, its place.
    const double iconScale = listDisplay() ? kListIconScale : 1;
    // Taken only after the icon has been moved to screen coordinates, since iconFrame reads its
    // centre.
    const kit::Rect shown = iconFrame();
    const kit::Point offset = { shown.midX() - note->center().x, shown.midY() - note->center().y };
    // The notepad keeps its full-screen bounds and is shrunk by its transform alone. An icon 50
    // wide in list display on a screen 1000 wide gives 50 * 0.35 / 1000 = 0.0175.
    note->layer().setTransform(kit::TransformParts { .translationX = offset.x,
        .translationY = offset.y,
        .scaleX = shown.width() * iconScale / note->bounds().width(),
        .scaleY = shown.height() * iconScale / note->bounds().height(),
        .rotationZ = kTilt }
                                   .compose());
    // A face that shows its back must vanish, or the notepad would be seen mirrored over the icon
    // in the first half of the turn.
    for (kit::View* face : { static_cast<kit::View*>(icon.get()), static_cast<kit::View*>(note.get()) }) {
        face->layer().setDoubleSided(false);
        face->layer().setZPosition(kLayerDepth);
    }

    auto turnAway = flipAnimationWithDuration(kFlipDuration, true, shown, cardFrame());
    // The tag goes on before startFlip takes the group over.
    turnAway->setValue(std::weak_ptr<kit::View>(icon), kOpeningValue);
    startFlip(*icon, std::move(turnAway), true);
    startFlip(*note, flipAnimationWithDuration(kFlipDuration, false, shown, screenFrame()), false);
}

void FileManagerNotes::fmNoteClose(FMNote& closed, const std::string& text)
{
    // Ignores a notepad other than the current one, and a call after the teardown has released the
    // item.
    if (&closed != note.get() || !item)
        return;
    // One close per note: the notepad is on its way back.
    note->closeButton().setEnabled(false);
    store(text);
    fadeShade(0);
    auto turnAway = flipBackAnimationWithDuration(kFlipDuration, true, screenFrame(), iconFrame(), 1);
    turnAway->setValue(std::weak_ptr<kit::View>(note), kClosingValue);
    startFlip(*note, std::move(turnAway), true);
    startFlip(*icon,
        flipBackAnimationWithDuration(
            kFlipDuration, false, cardFrame(), iconFrame(), listDisplay() ? kListIconScale : 1),
        false);
}

void FileManagerNotes::storeOpenNote()
{
    // A disabled Close button means fmNoteClose has already stored the text, so it is not stored a
    // second time during the closing flip.
    if (flipOpen && note && item && note->closeButton().enabled())
        store(note->noteText().text());
}

void FileManagerNotes::layout()
{
    const kit::Rect whole = screenFrame();
    // Through bounds and centre: the notepad may be turning over.
    for (kit::View* view : { shade.get(), static_cast<kit::View*>(note.get()) })
        if (view) {
            view->setBounds({ 0, 0, whole.width(), whole.height() });
            view->setCenter({ whole.midX(), whole.midY() });
        }
}

void FileManagerNotes::store(const std::string& text)
{
    item->setNote(text);
    // The tile's own icon stays hidden while the copy stands in for it; animationDidStop shows it
    // again.
    item->hideNoteView(true);
    if (const auto& folder = screen.folder())
        library.storeNote(static_cast<int>(item->xmlKey()), static_cast<int>(folder->xmlKey()),
            CatalogueFileFields::of(item->record()), text);
}

void FileManagerNotes::startFlip(kit::View& view, std::shared_ptr<kit::AnimationGroup> flip, bool reportsEnd)
{
    // Only the perspective term is replaced; the pose openNote set is taken apart and put back
    // around it.
    kit::TransformParts parts = kit::TransformParts::decompose(view.layer().transform());
    parts.m34 = kPerspective;
    view.layer().setTransform(parts.compose());
    if (reportsEnd) {
        // The closure is kept by the group it reports on, so it holds a plain pointer to that
        // group, as a shared one would keep the group alive for good. The weak pointer lets this
        // object go while a flip still runs.
        std::weak_ptr<FileManagerNotes> weakSelf = weak_from_this();
        const kit::Animation* reported = flip.get();
        flip->completion = [weakSelf, reported](bool finished) {
            if (auto self = weakSelf.lock())
                self->animationDidStop(*reported, finished);
        };
    }
    view.layer().addAnimation(std::move(flip), kFlipKey);
}

void FileManagerNotes::fadeShade(double alpha)
{
    // The copy keeps the shade alive for the animation even if the member is released first.
    auto faded = shade;
    kit::View::animate(kFlipDuration, [faded, alpha] { faded->setAlpha(alpha); });
}

void FileManagerNotes::animationDidStop(const kit::Animation& animation, bool finished)
{
    if (animation.valueForKey(kOpeningValue)) {
        // A flip cut short (Close during the opening) leaves the notepad to the closing flip.
        if (finished && note)
            note->layer().setTransform(kit::Transform3D::identity());
        return;
    }
    if (!animation.valueForKey(kClosingValue) || !note)
        return;
    // Letting go of the views and the item must not destroy this object halfway through. Unlike
    // the opening, the closing cleans up whether or not the flip finished, because flipOpen would
    // otherwise stay true and block every later note.
    auto keepAlive = shared_from_this();
    note->removeFromSuperview();
    note.reset();
    icon->removeFromSuperview();
    icon.reset();
    item->showNoteView();
    item.reset();
    flipOpen = false;
    shade->removeFromSuperview();
    shade.reset();
}

void FileManagerViewController::openNote(ZEBItemView& item)
{
    notes->openNote(item);
}
