/*
 * Lays out the page once in `build`, whose steps build on each other: the Close button's width
 * sets the title's margins, and the text view's font and insets place the ruled lines. After that
 * the page reacts to events. A change in the text view marks the page as edited, stores a copy of
 * the text under a lock and asks for an autosave. Keyboard notifications resize the text's frame,
 * and moves are filtered by height before the base class gets them. Exports draw the paper alone
 * into a bitmap.
 */
#include "app/editor/NotesView.h"

#include "app/canvas/MainDrawCanvas.h"
#include "app/editor/ProjectEditingView.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/ui/Button.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"

namespace {

using editor_services::sd;

constexpr double kPaperSide = 8;
constexpr double kPaperTop = 48;
constexpr double kPaperBottom = 3;
constexpr double kBarTop = 10;
constexpr double kBarHeight = 30;
constexpr double kCloseHeight = 28;
constexpr double kCloseCap = 9;
constexpr double kTextBottom = 30;
constexpr double kPadFontSize = 21;
constexpr double kPhoneFontSize = 19;
constexpr double kRuleOffset = 5;
// The text sits this far inside its container at the top and bottom, as a phone's text view sets it
// by default: each rule, a line height below the one before, then runs under a line's letters
// instead of through the upper part of the next line.
constexpr double kTextInsetVertical = 8;
// The ink: a dark grey, softer than black on the paper.
constexpr int kInk = 21;

std::optional<kit::Image> stretched(std::string_view name)
{
    auto image = sd().imageNamed(name);
    if (image)
        return image->stretchable(0, 0);
    return image;
}

} // namespace

std::shared_ptr<NotesView> NotesView::create()
{
    // `build` needs `shared_from_this`, which works once a `shared_ptr` owns the page; called from
    // the constructor it would throw.
    auto page = std::make_shared<NotesView>(Key {});
    page->build();
    return page;
}

NotesView::NotesView(Key)
    : DraggableView(sd().screenRect())
{
}

NotesView::~NotesView()
{
    for (const auto id : keyboardObservers)
        kit::NotificationCenter::defaultCenter().removeObserver(id);
}

void NotesView::build()
{
    const double width = sd().screenWidth();
    const double height = sd().screenHeight();
    const double statusBar = sd().statusBarHeight();

    // Weak, since the notification centre keeps the observers: a strong pointer in them would keep
    // the page alive, and the destructor that removes them would never run.
    std::weak_ptr<NotesView> weakSelf = std::static_pointer_cast<NotesView>(shared_from_this());
    auto& notifications = kit::NotificationCenter::defaultCenter();
    keyboardObservers.push_back(notifications.addObserver(
        kit::Keyboard::kDidShowNotification, nullptr, [weakSelf](const kit::Notification& notification) {
            if (auto page = weakSelf.lock())
                page->keyboardWasShown(notification);
        }));
    keyboardObservers.push_back(notifications.addObserver(
        kit::Keyboard::kWillHideNotification, nullptr, [weakSelf](const kit::Notification& notification) {
            if (auto page = weakSelf.lock())
                page->keyboardWillBeHidden(notification);
        }));

    background = std::make_shared<kit::ImageView>(bounds());
    background->setImage(stretched("ql_notesBackground.png"));
    background->setUserInteractionEnabled(true);
    addSubview(background);

    paper = std::make_shared<kit::ImageView>(kit::Rect::make(
        kPaperSide, statusBar + kPaperTop, width - 2 * kPaperSide, height - kPaperTop - statusBar - kPaperBottom));
    paper->setImage(stretched("ql_notesPaper.png"));
    paper->setUserInteractionEnabled(true);
    addSubview(paper);

    addCloseButton(statusBar);

    const kit::Size paperSize = paper->bounds().size;
    text = std::make_shared<kit::TextView>(kit::Rect::make(0, 0, paperSize.width, paperSize.height - kTextBottom));
    text->setContentInset({ kTextTop, 0, 10, 0 });
    text->setTextContainerInset({ kTextInsetVertical, kTextMargin, kTextInsetVertical, kTextMargin });
    text->setScrollEnabled(true);
    text->setDelegate(weakSelf);
    text->setTextColor(kit::Color::rgb255(kInk, kInk, kInk));
    text->setBackgroundColor(kit::Color::clear());
    if (auto font = kit::Font::named("AmericanTypewriter", sd().iPad() ? kPadFontSize : kPhoneFontSize))
        text->setFont(*font);
    // Decided once, here: nothing in this class looks at either setting again. With "parentMode"
    // off the editing screen is asked, so it has to exist before the page is built.
    text->setEditable(!kit::UserDefaults::standard()->boolForKey("parentMode") && !sd().editingScreen()->readonly());
    addRuledLines();

    const double closeWidth = close->frame().width();
    // The side margins are equal, so the title stays centred on the page and still clears the
    // button. On a page 375 wide with a button 60 wide it runs from 80 to 295, and the button
    // starts at 305.
    title = std::make_shared<kit::Label>(
        kit::Rect::make(closeWidth + 20, statusBar + kBarTop, width - 2 * (closeWidth + 20), kBarHeight));
    title->setText(popup_resources::text("Notes", popup_resources::kProductTable));
    title->setBackgroundColor(kit::Color::clear());
    title->setTextColor(sd().titleColor());
    title->setFont(sd().titleFont());
    title->setTextAlignment(kit::TextAlignment::center);
    addSubview(title);

    paper->addSubview(text);
    // Made one screen height below the screen, out of sight until it is dragged up.
    setCenter({ center().x, center().y * 3 });
}

void NotesView::addCloseButton(double statusBar)
{
    const std::string caption = popup_resources::text("Close", popup_resources::kFileManagerTable);
    const double captionWidth = sd().sizeOfString(caption, sd().actionButtonFont()).width;
    close = std::make_shared<kit::Button>();
    if (auto blue = sd().imageNamedCached("fm_tbarButtonBlue.png"))
        close->setBackgroundImage(blue->stretchable(kCloseCap, 0), kit::kControlStateNormal);
    close->setTitleColor(sd().actionButtonTitleColor(), kit::kControlStateNormal);
    close->titleLabel().setFont(sd().actionButtonFont());
    close->setTitle(caption, kit::kControlStateNormal);
    // A caption 40 wide on a page of 375 gives a button 60 wide, from 305 to 365, which leaves 10
    // to the page's edge.
    close->setFrame(
        kit::Rect::make(sd().screenWidth() - captionWidth - 30, statusBar + kBarTop, captionWidth + 20, kCloseHeight));
    std::weak_ptr<NotesView> weakSelf = std::static_pointer_cast<NotesView>(shared_from_this());
    close->addTarget(
        [weakSelf](kit::Control& sender) {
            if (auto page = weakSelf.lock())
                page->doneButtonPressed(&sender);
        },
        kit::kControlEventTouchUpInside);
    addSubview(close);
    noScreenshotViewSet.push_back(close);
}

void NotesView::addRuledLines()
{
    const auto line = sd().imageNamedCached("ql_notesLine.png");
    const kit::EdgeInsets& inset = text->textContainerInset();
    const double lineHeight = text->font().lineHeight();
    const double lineWidth = text->bounds().width() - 4 - inset.left - inset.right;
    // Line k of the text ends at 8 + k * lineHeight and its rule lies at 5 + k * lineHeight, 3
    // above that end. With a line height of 22 the first line spans 8 to 30 and its rule is at 27.
    // The font and the insets must be set before this runs, as the positions are worked out from
    // them.
    for (int k = 1; k <= kRuledLineCount; ++k) {
        auto rule
            = std::make_shared<kit::View>(kit::Rect::make(inset.left + 2, k * lineHeight + kRuleOffset, lineWidth, 1));
        rule->setUserInteractionEnabled(false);
        rule->setBackgroundColor(line ? kit::Color::pattern(*line) : kit::Color::clear());
        // Subviews of the text view scroll with its text.
        text->insertSubviewAt(rule, 0);
    }
}

void NotesView::setContentText(const std::optional<std::string>& content)
{
    // Does not itself set `updated` or ask for an autosave, unlike `textViewDidChange`.
    storeText(content);
    text->setText(content.value_or(""));
}

std::optional<std::string> NotesView::getContentText() const
{
    std::shared_ptr<const std::optional<std::string>> current;
    {
        // The lock covers the copy of the pointer. The string is copied after it, from an object
        // that is not changed any more, so a long text does not hold up typing.
        std::lock_guard lock(contentMutex);
        current = contentString;
    }
    return *current;
}

void NotesView::storeText(std::optional<std::string> content)
{
    auto replacement = std::make_shared<const std::optional<std::string>>(std::move(content));
    std::lock_guard lock(contentMutex);
    contentString = std::move(replacement);
}

void NotesView::textViewDidChange(kit::TextView& view)
{
    updated = true;
    // Stored before the autosave is asked for, so that a save reading `getContentText` gets this
    // text and not the one before it.
    storeText(view.text());
    if (const auto screen = sd().projectEditingView(); screen && screen->glView())
        screen->glView()->performAutosaveShouldBeInBackground(true);
}

void NotesView::doneButtonPressed(kit::Control* sender)
{
    // Cleared with the event, so closing again without a new change sends no second one.
    if (updated) {
        sd().tEvent("notes", "noteUpdated", "");
        updated = false;
    }
    text->resignFirstResponder();
    if (const auto screen = sd().projectEditingView())
        screen->returnFromNotesView(sender);
}

void NotesView::touchesMoved(const kit::TouchSet& touches, const kit::Event& event)
{
    if (touches.empty())
        return;
    // Measured in the page's own coordinates, so the strip moves along with the page; on a page
    // 800 high, moves down to about 120 pass. The first touch decides for the whole set.
    const double y = touches.front()->locationInView(this).y;
    if (y > static_cast<double>(kDragStripFraction * static_cast<float>(bounds().height())))
        return;
    DraggableView::touchesMoved(touches, event);
    text->resignFirstResponder();
}

kit::Image NotesView::screenshotImage()
{
    std::vector<bool> wereHidden;
    for (const auto& view : noScreenshotViewSet) {
        // The old state is kept per view, in the order of the set, so a view that was hidden
        // already stays hidden afterwards.
        wereHidden.push_back(view->hidden());
        view->setHidden(true);
    }
    auto image = imageFromLayer();
    for (std::size_t index = 0; index < noScreenshotViewSet.size(); ++index)
        noScreenshotViewSet[index]->setHidden(wereHidden[index]);
    return image;
}

kit::Image NotesView::imageFromLayer()
{
    kit::BitmapContext bitmap(paper->bounds().size, false, 1);
    paper->renderInContext(bitmap.context());
    return bitmap.finishImage();
}

void NotesView::refreshSubviews(kit::View& view)
{
    for (const auto& subview : view.subviews()) {
        subview->setNeedsDisplay();
        subview->setNeedsLayout();
        refreshSubviews(*subview);
    }
}

void NotesView::forceShowKeyboard()
{
    refreshSubviews(*text);
    if (text->text().empty())
        text->becomeFirstResponder();
}

void NotesView::keyboardWasShown(const kit::Notification& notification)
{
    // The fraction of a point is cut off: 335.5 becomes 335.
    keyboard = static_cast<std::int64_t>(kit::Keyboard::endFrame(notification).size.height);
    placeTextAboveKeyboard();
}

void NotesView::keyboardWillBeHidden(const kit::Notification&)
{
    keyboard = 0;
    placeTextAboveKeyboard();
}

void NotesView::placeTextAboveKeyboard()
{
    const kit::Size paperSize = paper->bounds().size;
    const double keyboardHeight = static_cast<double>(keyboard);
    // The height is the paper's less the top margin and the keyboard: a paper of 359 by 729 with a
    // keyboard of 300 gives the text 329 by 399 at (15, 30). A hidden keyboard counts as 0 and
    // gives a height of 699.
    kit::View::animate(kKeyboardAnimationDuration, [this, paperSize, keyboardHeight] {
        text->setFrame(kit::Rect::make(
            kTextMargin, kTextTop, paperSize.width - 2 * kTextMargin, paperSize.height - kTextTop - keyboardHeight));
    });
}
