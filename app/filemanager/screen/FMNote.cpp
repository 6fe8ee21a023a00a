/*
 * Shows a note on a ruled sheet, editable or read-only, and hands its text to the owner when
 * closed. `create` constructs the view and then runs `build`, which makes the subviews that the
 * other methods rely on. The keyboard handlers keep `keyboardShownHeight` current; `textFrame`
 * turns it into the space left for the text, both in a full layout and in the keyboard animation.
 */
#include "app/filemanager/screen/FMNote.h"

#include "app/foundation/FMSDCont.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Keyboard.h"

#include <algorithm>

namespace {

using fm_services::sd;

// The typewriter face of the paper, 20 points; the system face where it is not installed.
kit::Font noteFont()
{
    return kit::Font::named("AmericanTypewriter", 20).value_or(kit::Font::systemFont(20));
}

// A missing picture gives an empty optional, so the views are still built, only without that
// image. The left cap keeps its width while the rest stretches; 0 sets no cap.
std::optional<kit::Image> stretchedPicture(std::string_view name, double leftCap, bool cached)
{
    auto image = cached ? sd().imageNamedCached(name) : sd().imageNamed(name);
    return image ? std::optional(image->stretchable(leftCap, 0)) : std::nullopt;
}

std::string closeTitle()
{
    return kit::Bundle::main().localizedString("Close", {}, "FileManager");
}

} // namespace

std::shared_ptr<FMNote> FMNote::create(
    kit::Rect frame, const std::string& titleText, bool readonly, std::weak_ptr<FMNoteDelegate> delegate)
{
    // Two steps because `build` calls `shared_from_this`, which does not work until the
    // constructor has finished and a `shared_ptr` owns the note.
    auto note = std::make_shared<FMNote>(frame, readonly);
    note->build(titleText, std::move(delegate));
    return note;
}

FMNote::FMNote(kit::Rect frame, bool readonly)
    : kit::View(frame)
    , readonly(readonly)
{
}

FMNote::~FMNote()
{
    auto& center = kit::NotificationCenter::defaultCenter();
    center.removeObserver(showObserver);
    center.removeObserver(hideObserver);
}

void FMNote::build(const std::string& titleText, std::weak_ptr<FMNoteDelegate> delegate)
{
    owner = std::move(delegate);
    observeKeyboard();
    const bool tablet = sd().iPad();

    notepad = std::make_shared<kit::ImageView>();
    notepad->setImage(stretchedPicture("fm_notesBackground.png", 0, false));
    if (tablet) {
        notepad->layer().setBorderColor(kit::Color::white(1.0 / 3));
        notepad->layer().setBorderWidth(1);
        notepad->layer().setCornerRadius(5);
        notepad->setClipsToBounds(true);
    }
    addSubview(notepad);

    closer = std::make_shared<kit::Button>();
    closer->setBackgroundImage(stretchedPicture("fm_tbarButtonBlue.png", 9, true), kit::kControlStateNormal);
    closer->setTitle(closeTitle(), kit::kControlStateNormal);
    closer->setTitleColor(sd().actionButtonTitleColor(), kit::kControlStateNormal);
    closer->titleLabel().setFont(sd().actionButtonFont());
    // Buttons belong to the note and keep their handlers, so a strong pointer there would keep the
    // note alive for good.
    std::weak_ptr<FMNote> weak = std::static_pointer_cast<FMNote>(shared_from_this());
    closer->addTarget(
        [weak](kit::Control&) {
            if (auto self = weak.lock())
                self->close();
        },
        kit::kControlEventTouchUpInside);
    addSubview(closer);

    // Only phones get this button; on a tablet `keyboardHider` stays null, which is why the other
    // methods test it.
    if (!tablet) {
        keyboardHider = std::make_shared<kit::Button>();
        keyboardHider->setImage(sd().imageNamed("fm_hideKeyboard.png"), kit::kControlStateNormal);
        keyboardHider->addTarget(
            [weak](kit::Control&) {
                if (auto self = weak.lock())
                    self->hideKeyboardButtonAction();
            },
            kit::kControlEventTouchUpInside);
        // Starts invisible; `followKeyboard` fades it in and out with the keyboard.
        keyboardHider->setAlpha(0);
        addSubview(keyboardHider);
    }

    title = std::make_shared<kit::Label>();
    title->setText(titleText);
    title->setTextAlignment(kit::TextAlignment::center);
    title->setTextColor(sd().titleColor());
    title->setFont(sd().titleFont());
    title->setBackgroundColor(kit::Color::clear());
    addSubview(title);

    text = std::make_shared<kit::TextView>();
    text->setBackgroundColor(kit::Color::clear());
    text->setFont(noteFont());
    text->setDelegate(std::static_pointer_cast<kit::TextViewDelegate>(std::static_pointer_cast<FMNote>(shared_from_this())));
    // Either the caller's flag or the stored "parentMode" makes the note read-only. The setting is
    // read once, so a change while the note is open has no effect on it.
    text->setEditable(!readonly && !kit::UserDefaults::standard()->boolForKey("parentMode"));

    paper = std::make_shared<kit::ImageView>();
    paper->setImage(stretchedPicture("fm_notesPaper.png", 0, false));
    // The sheet is a child of the notepad, the text a child of the note itself. `textFrame`
    // therefore adds the notepad's origin to the sheet's.
    notepad->addSubview(paper);

    const auto line = sd().imageNamedCached("fm_notesLine.png");
    ruledLines.reserve(kLineCount);
    for (int i = 0; i < kLineCount; ++i) {
        auto ruled = std::make_shared<kit::View>();
        if (line)
            ruled->setBackgroundColor(kit::Color::pattern(*line));
        // As children of the text view the lines scroll with it; sending each to the back keeps
        // them behind the writing.
        text->addSubview(ruled);
        text->sendSubviewToBack(*ruled);
        ruledLines.push_back(std::move(ruled));
    }
    addSubview(text);
    setNeedsLayout();
}

void FMNote::observeKeyboard()
{
    std::weak_ptr<FMNote> weak = std::static_pointer_cast<FMNote>(shared_from_this());
    auto& center = kit::NotificationCenter::defaultCenter();
    // Shrinking the text waits until the keyboard is fully up, while growing it back starts as the
    // keyboard leaves.
    showObserver = center.addObserver(
        kit::Keyboard::kDidShowNotification, nullptr, [weak](const kit::Notification& notification) {
            if (auto self = weak.lock())
                self->keyboardWasShown(notification);
        });
    hideObserver = center.addObserver(
        kit::Keyboard::kWillHideNotification, nullptr, [weak](const kit::Notification& notification) {
            if (auto self = weak.lock())
                self->keyboardWillBeHidden(notification);
        });
}

void FMNote::setNoteText(const std::string& note)
{
    text->setText(note);
}

void FMNote::close()
{
    // The owner may release the note inside `fmNoteClose`; this keeps it, and the text passed
    // along, valid during the call. If the owner is gone, only the keyboard is dismissed.
    auto keepAlive = shared_from_this();
    text->resignFirstResponder();
    if (auto delegate = owner.lock())
        delegate->fmNoteClose(*this, text->text());
}

void FMNote::hideKeyboardButtonAction()
{
    text->resignFirstResponder();
}

void FMNote::keyboardWasShown(const kit::Notification& notification)
{
    keyboardShownHeight = static_cast<std::int64_t>(kit::Keyboard::endFrame(notification).height());
    followKeyboard(1);
}

void FMNote::keyboardWillBeHidden(const kit::Notification&)
{
    keyboardShownHeight = 0;
    followKeyboard(0);
}

// Nothing but the text's frame and the hide button depends on the keyboard, so no full layout pass
// is needed.
void FMNote::followKeyboard(double hideButtonAlpha)
{
    kit::View::animate(kit::Keyboard::kAnimationDuration, [this, hideButtonAlpha] {
        text->setFrame(textFrame());
        if (keyboardHider)
            keyboardHider->setAlpha(hideButtonAlpha);
    });
}

// Uses the same title and font as the button, so the frames in `layoutSubviews` fit any
// translation.
double FMNote::closeTitleWidth() const
{
    return sd().sizeOfString(closeTitle(), sd().actionButtonFont()).width;
}

kit::Rect FMNote::notepadFrame() const
{
    const kit::Size size = sd().iPad() ? kit::Size { 600, 700 } : kit::Size { sd().screenWidth(), sd().screenHeight() };
    const kit::Point centre = center();
    return kit::Rect::make(centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height);
}

// Reads the sheet's current frame, so the sheet must be laid out first.
kit::Rect FMNote::textFrame() const
{
    const kit::Rect bg = notepadFrame();
    const kit::Rect sheet = paper->frame();
    const double y = bg.minY() + sheet.minY() + 10;
    double height = sheet.height() - 10;
    const double room = sd().screenHeight() - static_cast<double>(keyboardShownHeight);
    // On a 320 by 568 screen with a status bar of 20 the text starts at 78 and is 486 high, ending
    // at 564. A keyboard of 216 leaves room down to 352, so the height becomes 274. If no room is
    // left, the clamp below gives 0 instead of a negative height.
    if (y + height > room)
        height = room - y;
    return kit::Rect::make(bg.minX() + 15, y, bg.width() - 30, std::max(height, 0.0));
}

void FMNote::layoutSubviews()
{
    const double statusBar = sd().statusBarHeight();
    const double closeWidth = closeTitleWidth();
    const bool tablet = sd().iPad();
    const kit::Rect bg = notepadFrame();
    notepad->setFrame(bg);
    // A title 40 wide gives a button of 60 that ends 6 points inside the notepad's right edge.
    closer->setFrame(kit::Rect::make(bg.maxX() - (closeWidth + 26), bg.minY() + 10 + statusBar, closeWidth + 20, 28));
    if (keyboardHider)
        keyboardHider->setFrame(kit::Rect::make(4, 0, 54, 49));
    paper->setFrame(kit::Rect::make(8, statusBar + 48, bg.width() - 16, bg.height() - 48 - 4 - statusBar));
    // Must follow the sheet's frame, which `textFrame` reads, and precede the ruled lines, which
    // take their width from the text.
    text->setFrame(textFrame());
    // The margins are equal on both sides, so the title stays centred. On a tablet they grow with
    // the close button: a 40-point title leaves 71 each side, clear of the button, which takes up
    // 66.
    title->setFrame(kit::Rect::make(bg.minX() + (tablet ? closeWidth + 31 : 35), bg.minY() + 10 + statusBar,
        tablet ? bg.width() - 2 * closeWidth - 62 : bg.width() - 70, 28));
    // The lines sit under the baselines and scroll with the text.
    const double lineHeight = text->font().lineHeight();
    const double width = text->frame().width() - 4;
    // With a line height of 24 the lines fall at 29, 53, 77 and so on. Their number is fixed by
    // `kLineCount`, however long the note is.
    for (int i = 0; i < kLineCount; ++i)
        ruledLines[static_cast<std::size_t>(i)]->setFrame(kit::Rect::make(2, (i + 1) * lineHeight + 5, width, 1));
}
