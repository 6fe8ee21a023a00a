/*
 * Builds three pages of keys once, lays all of them out together and shows one at a time by hiding
 * the others. Each tap runs the member function bound to its key in makeKey, and the typing ones
 * send their text to the current first responder. A character key's label is both what it draws
 * and what it types, so shift works by rewriting the labels of the letter page. The rows group the
 * same key objects that the page views hold, so that layout can tell left, middle and right keys
 * apart.
 */
#include "kit/ui/KeyboardKeys.h"

#include "kit/graphics/Context.h"
#include "kit/graphics/TextLayout.h"
#include "kit/ui/Control.h"
#include "kit/ui/EditableText.h"
#include "kit/ui/Responder.h"

#include <algorithm>
#include <cctype>

namespace kit {

namespace {

    const Color kKeyboardGrey = Color::rgb255(209, 212, 217);
    const Color kFunctionKeyGrey = Color::rgb255(172, 179, 188);
    const Color kKeyShadow = Color::rgb255(137, 140, 145);

    // One key: a rounded cap with its label. A character key is white and greys under the finger;
    // a function key is grey and whitens under it, and stays white while it is lit (shift on).
    class KeyboardKeyCap final : public Control {
    public:
        KeyboardKeyCap(std::string label, bool function)
            : text(std::move(label))
            , function(function)
        {
            // The rounded corners and the strips around the cap leave part of the bounds
            // unpainted, so what lies behind must show through.
            setBackgroundColor(Color::clear());
            setOpaque(false);
        }

        const std::string& label() const { return text; }
        void setLabel(std::string label)
        {
            text = std::move(label);
            setNeedsDisplay();
        }
        void setLit(bool on)
        {
            lit = on;
            setNeedsDisplay();
        }

        bool drawsContent() const override { return true; }
        void drawRect(Context& context, const Rect&) override
        {
            // Leaves one point for the shadow: in bounds 46 high the cap covers 0 to 45, and the
            // shadow, one point lower, covers 1 to 46.
            const Rect cap = bounds().insetBy(0, 0.5).offsetBy(0, -0.5);
            context.setFillColor(kKeyShadow);
            context.fillPath(Path::roundedRect(cap.offsetBy(0, 1), 5));
            const bool white = function ? (lit || highlighted()) : !highlighted();
            context.setFillColor(white ? Color::white() : kFunctionKeyGrey);
            context.fillPath(Path::roundedRect(cap, 5));
            TextStyle style;
            // Characters read large, as on a phone; the words on function keys smaller.
            const bool word = characterCount(text) > 1;
            // The height limit takes over on short keys: a single character shrinks once the cap
            // is lower than 40 points (22 / 0.55), a word below about 29.
            style.font = Font::systemFont(std::min(word ? 16.0 : 22.0, cap.height() * 0.55));
            style.alignment = TextAlignment::center;
            style.numberOfLines = 1;
            const double lineHeight = style.font.lineHeight();
            context.drawText(text, Rect::make(cap.minX(), cap.midY() - lineHeight / 2, cap.width(), lineHeight), style);
        }

    protected:
        // The highlight picks the cap's colour in drawRect, so a change of state has to redraw the
        // key.
        void stateDidChange() override { setNeedsDisplay(); }

    private:
        std::string text;
        bool function = false;
        bool lit = false;
    };

    // The cast is unchecked. It holds because every control in the rows, and so every sender of a
    // key action, comes from makeKey, which creates nothing but KeyboardKeyCap.
    KeyboardKeyCap& capOf(Control& key)
    {
        return static_cast<KeyboardKeyCap&>(key);
    }

    // The first responder when it takes text: where every key types.
    Responder* typingTarget()
    {
        // Looked up again on each tap, so typing follows the focus and no pointer to a responder
        // is kept. With no target the key types nothing.
        Responder* responder = Responder::currentFirstResponder();
        return responder && responder->acceptsTextInput() ? responder : nullptr;
    }

    // The letters of the letter page are ASCII, so a byte-wise case change is the whole change.
    std::string cased(std::string letter, bool upper)
    {
        // The character functions are undefined for negative values, which a plain char may hold,
        // hence the casts to unsigned char.
        for (char& c : letter)
            c = static_cast<char>(
                upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
        return letter;
    }

} // namespace

KeyboardKeys::KeyboardKeys()
{
    setBackgroundColor(kKeyboardGrey);
    buildPage(Page::letters,
        { { { "q", "w", "e", "r", "t", "y", "u", "i", "o", "p" }, { "a", "s", "d", "f", "g", "h", "j", "k", "l" },
            { "z", "x", "c", "v", "b", "n", "m" } } });
    buildPage(Page::numbers,
        { { { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0" }, { "-", "/", ":", ";", "(", ")", "$", "&", "@", "\"" },
            { ".", ",", "?", "!", "'" } } });
    buildPage(Page::symbols,
        { { { "[", "]", "{", "}", "#", "%", "^", "*", "+", "=" },
            { "_", "\\", "|", "~", "<", ">", "\xE2\x82\xAC", "\xC2\xA3", "\xC2\xA5", "\xE2\x80\xA2" },
            { ".", ",", "?", "!", "'" } } });
    // Must come after all three buildPage calls: it dereferences every page view and, through
    // setShift, the keys of the letter page.
    showPage(Page::letters);
}

// Appends four rows to the page's entry, three from the given characters and the bottom one, so it
// may run only once for each page. The keys join the page view after all rows are complete.
void KeyboardKeys::buildPage(Page page, const std::array<std::vector<std::string>, 3>& characters)
{
    auto view = std::make_shared<View>();
    view->setBackgroundColor(Color::clear());
    auto& pageRows = rows[static_cast<int>(page)];
    for (const auto& row : characters) {
        Row keys;
        for (const auto& character : row)
            keys.middle.push_back(makeKey(character, false, &KeyboardKeys::typeCharacter));
        pageRows.push_back(std::move(keys));
    }
    // Beside the last row of characters: shift on the letters, the other symbol page on the others.
    pageRows[2].left.push_back(page == Page::letters ? makeKey(kShiftLabel, true, &KeyboardKeys::toggleShift)
            : page == Page::numbers                  ? makeKey(kSymbolsLabel, true, &KeyboardKeys::turnPage)
                                                     : makeKey(kNumbersLabel, true, &KeyboardKeys::turnPage));
    pageRows[2].right.push_back(makeKey(kBackspaceLabel, true, &KeyboardKeys::backspace));
    Row bottom;
    bottom.left.push_back(
        makeKey(page == Page::letters ? kNumbersLabel : kLettersLabel, true, &KeyboardKeys::turnPage));
    // The space bar must stay first in the middle part: layoutPage gives the front key whatever
    // width the keys after it leave.
    bottom.middle.push_back(makeKey(kSpaceLabel, false, &KeyboardKeys::typeSpace));
    if (page == Page::letters) {
        for (const char* character : { "@", "." }) {
            auto key = makeKey(character, false, &KeyboardKeys::typeCharacter);
            // Hidden until setKeyboardType asks for them. They stay in the row either way, and
            // layout passes over them while they are hidden.
            key->setHidden(true);
            bottom.middle.push_back(key);
            emailKeys.push_back(key);
        }
    }
    bottom.right.push_back(makeKey(kReturnLabel, true, &KeyboardKeys::typeReturn));
    pageRows.push_back(std::move(bottom));
    for (const auto& row : pageRows)
        for (const auto* part : { &row.left, &row.middle, &row.right })
            for (const auto& key : *part)
                view->addSubview(key);
    pages[static_cast<int>(page)] = view;
    addSubview(view);
}

// Wraps the member function in a closure that passes the tapped key on, so one action can serve
// many keys and read from the label which one was hit.
std::shared_ptr<Control> KeyboardKeys::makeKey(std::string label, bool function, void (KeyboardKeys::*action)(Control&))
{
    auto key = std::make_shared<KeyboardKeyCap>(std::move(label), function);
    // The keys live inside this view, so they never outlive it.
    key->addTarget([this, action](Control& sender) { (this->*action)(sender); }, kControlEventTouchUpInside);
    return key;
}

// Compares with the label as it stands now: while shift is on, "Q" finds a key and "q" does not.
// Hidden keys are passed over, so "@" is found on the letter page only with the e-mail keyboard.
std::shared_ptr<View> KeyboardKeys::key(std::string_view label) const
{
    for (const auto& candidate : pages[static_cast<int>(shown)]->subviews()) {
        if (auto* cap = dynamic_cast<KeyboardKeyCap*>(candidate.get()); cap && !cap->hidden() && cap->label() == label)
            return candidate;
    }
    return nullptr;
}

void KeyboardKeys::setKeyboardType(KeyboardType type)
{
    for (const auto& key : emailKeys)
        key->setHidden(type != KeyboardType::emailAddress);
    // The space bar gives up or regains the room of these keys, so showing or hiding them needs a
    // new layout.
    setNeedsLayout();
}

void KeyboardKeys::showPage(Page page)
{
    shown = page;
    for (std::size_t index = 0; index < pages.size(); ++index)
        pages[index]->setHidden(static_cast<int>(page) != static_cast<int>(index));
    // Every page turn drops shift, so the letters come back in lower case and shift is never on
    // while another page shows.
    setShift(false);
}

void KeyboardKeys::setShift(bool on)
{
    shift = on;
    auto& letters = rows[static_cast<int>(Page::letters)];
    // Stops before the bottom row, where the change of case would turn the label "space" into
    // "SPACE".
    for (std::size_t row = 0; row < 3; ++row) {
        for (const auto& key : letters[row].middle) {
            auto& cap = capOf(*key);
            cap.setLabel(cased(cap.label(), on));
        }
    }
    // Relies on buildPage having put the shift key first on the left of the third letter row.
    capOf(*letters[2].left.front()).setLit(on);
}

void KeyboardKeys::typeCharacter(Control& key)
{
    // The label shows the capital while shift is on.
    const std::string typed = capOf(key).label();
    // The label was copied before this because setShift rewrites it: with "Q" showing, the copy
    // still types "Q" while the key goes back to "q". Shift lets go even when nothing takes the
    // text.
    if (shift)
        setShift(false);
    if (auto* target = typingTarget())
        target->insertText(typed);
}

void KeyboardKeys::typeSpace(Control&)
{
    if (auto* target = typingTarget())
        target->insertText(" ");
}

void KeyboardKeys::typeReturn(Control&)
{
    if (auto* target = typingTarget())
        target->insertText("\n");
}

void KeyboardKeys::backspace(Control&)
{
    if (auto* target = typingTarget())
        target->deleteBackward();
}

void KeyboardKeys::toggleShift(Control&)
{
    setShift(!shift);
}

void KeyboardKeys::turnPage(Control& key)
{
    // The label names the page the key leads to, so one action serves all the page keys. Anything
    // but "123" and "#+=" leads to the letters.
    const std::string& label = capOf(key).label();
    showPage(label == kNumbersLabel ? Page::numbers : label == kSymbolsLabel ? Page::symbols : Page::letters);
}

void KeyboardKeys::layoutSubviews()
{
    // Hidden pages are laid out as well, so showPage only has to switch visibility.
    for (std::size_t index = 0; index < pages.size(); ++index) {
        pages[index]->setFrame(bounds());
        layoutPage(rows[index]);
    }
}

// Works inwards in each row: left keys advance x, right keys pull end back, and the middle keys
// share what lies between.
void KeyboardKeys::layoutPage(const std::vector<Row>& pageRows)
{
    const Rect box = bounds();
    const double side = 3;
    const double gap = 6;
    const double top = 8;
    // Rows keep a phone's proportions; a taller keyboard (a home indicator below) leaves the rest
    // empty at the bottom rather than stretching the keys.
    const double rowGap = std::min(12.0, box.height() * 0.055);
    // A height of 216 gives a row gap of 11.88 and keys about 42 high. From a height of 232 on,
    // keys stay at 46, and a box too low for the margins gives zero instead of a negative height.
    const double keyHeight = std::clamp((box.height() - top - 4 - 3 * rowGap) / 4, 0.0, 46.0);
    // Sized so that ten keys and nine gaps fill the width: 320 points give (320 - 6 - 54) / 10 =
    // 26.
    const double keyWidth = std::max(0.0, (box.width() - 2 * side - 9 * gap) / 10);
    for (std::size_t index = 0; index < pageRows.size(); ++index) {
        const Row& row = pageRows[index];
        const double y = top + static_cast<double>(index) * (keyHeight + rowGap);
        const bool bottom = index + 1 == pageRows.size();
        // The bottom row's page key and Return are wide, the space bar takes what is left.
        const double leftWidth = bottom ? keyWidth * 2 + gap : keyWidth * 1.35;
        // With letter keys 26 wide, the bottom row gets 58 on the left and 71 on the right; the
        // function keys of the third row get 35.1.
        const double rightWidth = bottom ? keyWidth * 2.5 + gap : keyWidth * 1.35;
        double x = side;
        for (const auto& key : row.left) {
            key->setFrame(Rect::make(x, y, leftWidth, keyHeight));
            x += leftWidth + gap;
        }
        double end = box.width() - side;
        // Placed from the last key backwards, so that the last one ends at the side margin.
        for (auto key = row.right.rbegin(); key != row.right.rend(); ++key) {
            end -= rightWidth;
            (*key)->setFrame(Rect::make(end, y, rightWidth, keyHeight));
            end -= gap;
        }
        const auto count = static_cast<double>(row.middle.size());
        // An empty middle has no front key to stretch and would divide by zero in the width below.
        if (count == 0)
            continue;
        // At a width of 320 the space bar runs from x = 67 to end = 240, 173 wide. With "@" and
        // "." showing, each takes 26 and a gap, end falls to 176 and the space bar is 109 wide.
        if (bottom) {
            // Characters beside the space bar keep a letter's width; the space bar takes the rest.
            for (auto key = row.middle.rbegin(); key + 1 != row.middle.rend(); ++key) {
                if ((*key)->hidden())
                    continue;
                end -= keyWidth;
                (*key)->setFrame(Rect::make(end, y, keyWidth, keyHeight));
                end -= gap;
            }
            row.middle.front()->setFrame(Rect::make(x, y, std::max(0.0, end - x), keyHeight));
            continue;
        }
        // A short row between function keys gets wider keys, as a phone's punctuation row does.
        const double width = count <= 5 ? std::min(keyWidth * 1.45, (end - x - (count - 1) * gap) / count) : keyWidth;
        // Centres the row in the whole box, not between its function keys. At 320 points nine
        // letters take 282 and start at 19; five punctuation keys widen to 37.7, take 212.5 and
        // start at 53.75.
        double at = box.midX() - (count * width + (count - 1) * gap) / 2;
        for (const auto& key : row.middle) {
            key->setFrame(Rect::make(at, y, width, keyHeight));
            at += width + gap;
        }
    }
}

} // namespace kit
