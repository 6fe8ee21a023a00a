/*
 * Lays out the prefix field, value label and suffix field in one row and moves text between them
 * and the edited object. The object is fetched anew through the subject source for each refresh or
 * update, and nothing happens when there is none. Typing and symbol keys both end in
 * updateOwnersPrefixAndSuffix, which writes the object first and then tells the host. The symbol
 * pad is built on first use and kept, and `current` says which field its keys change.
 */
#include "app/editor/ValueTextPage.h"

#include "app/editor/LinePanelPages.h"
#include "app/foundation/PopupResources.h"
#include "app/foundation/StaticDataContainer.h"
#include "kit/ui/ControlEvents.h"
#include "kit/ui/ImageView.h"

namespace {

std::optional<kit::Image> picture(const char* name)
{
    return StaticDataContainer::shared().imageNamed(name);
}

std::optional<kit::Image> stretched(const char* name, double leftCap, double topCap)
{
    const auto image = picture(name);
    return image ? std::optional(image->stretchable(leftCap, topCap)) : std::nullopt;
}

// Drops the last character (one Unicode scalar value) of UTF-8 text.
void dropLastCharacter(std::string& text)
{
    // Continuation bytes have the form 10xxxxxx, so bytes are removed until one without that form,
    // the lead byte, has gone too. For "∅" (E2 88 85) the loop drops 85 and 88, then E2, and
    // returns. Empty text is left as it is.
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0U) != 0x80U)
            return;
    }
}

} // namespace

std::shared_ptr<ValueTextPage> ValueTextPage::make(
    double width, double rowHeight, ValueSubjectSource subject, Host& host, bool emptyShowsUnit)
{
    // The constructor is private, hence `new` instead of make_shared. Building waits until the
    // shared pointer exists, because build() and makeField() call shared_from_this().
    std::shared_ptr<ValueTextPage> page(
        new ValueTextPage({ 0, 0, width, kPageHeight }, rowHeight, std::move(subject), host, emptyShowsUnit));
    page->build();
    return page;
}

ValueTextPage::ValueTextPage(
    const kit::Rect& frame, double rowHeight, ValueSubjectSource subject, Host& host, bool emptyShowsUnit)
    : kit::View(frame)
    , rowHeight(rowHeight)
    , subject(std::move(subject))
    , host(host)
    , emptyShowsUnit(emptyShowsUnit)
{
}

void ValueTextPage::build()
{
    const double width = frame().size.width;
    const double q = width / 4;
    prefix = makeField(0, 38, q - 23, "prefix");
    suffix = makeField(1, width - q + 17, q - 22, "suffix");
    // The page owns the buttons and they own their handlers, so a strong pointer here would form a
    // cycle and keep the page alive for good.
    const std::weak_ptr<ValueTextPage> weak = std::static_pointer_cast<ValueTextPage>(shared_from_this());
    for (int tag = 0; tag < 2; ++tag) {
        // At a width of 320, q is 80: the buttons start at 5 and 225, the prefix field spans 38 to
        // 95 and the suffix field 257 to 315.
        auto button = std::make_shared<kit::Button>(kit::Rect { tag == 0 ? 5 : width - q - 15, 4, 34, 36 });
        button->setTag(tag);
        button->setBackgroundImage(picture("extraSymbolsButton.png"), kit::kControlStateNormal);
        button->setBackgroundImage(picture("extraSymbolsButtonDown.png"), kit::kControlStateSelected);
        button->addTarget(
            [weak, tag](kit::Control&) {
                if (const auto self = weak.lock())
                    self->extraSymbolButtonPressed(tag);
            },
            kit::kControlEventTouchUpInside);
        addSubview(button);
        symbolButtons[static_cast<std::size_t>(tag)] = button;
    }
    // The room between the two fields, less 2 points on each side.
    valueLabel = std::make_shared<kit::Label>(kit::Rect { 0, 0, width - 2 * q - 34, kFieldsRowHeight });
    // At a width of 320 the label is 126 wide and centred on 160, so it spans 97 to 223, between
    // the prefix field's end at 95 and the suffix button's start at 225.
    valueLabel->setCenter({ width / 2, kFieldsRowHeight / 2 });
    valueLabel->setFont(kit::Font::systemFont(18));
    valueLabel->setAdjustsFontSizeToFitWidth(true);
    // Long values shrink from 18 points to no less than 18 x 5/9 = 10.
    valueLabel->setMinimumScaleFactor(static_cast<double>(5.0F / 9.0F));
    valueLabel->setTextAlignment(kit::TextAlignment::center);
    valueLabel->setBackgroundColor(kit::Color::clear());
    valueLabel->setShadowColor(kit::Color::black());
    valueLabel->setShadowOffset({ 1, -1 });
    valueLabel->setTextColor(kit::Color::white());
    addSubview(valueLabel);
}

std::shared_ptr<kit::TextField> ValueTextPage::makeField(
    int tag, double x, double width, const std::string& placeholder)
{
    auto background = std::make_shared<kit::ImageView>(kit::Rect { x, 4, width, 36 });
    background->setImage(stretched("extraSymbolTFBackground.png", 5, 10));
    // Added before the field, so the picture lies behind the text.
    addSubview(background);
    auto field = std::make_shared<kit::TextField>(kit::Rect { x, 4, width, 36 });
    field->setBackgroundColor(kit::Color::clear());
    field->setTag(tag);
    field->setReturnKeyType(kit::ReturnKeyType::done);
    field->setTextAlignment(kit::TextAlignment::center);
    field->setTextColor(kit::Color::white());
    field->setAdjustsFontSizeToFitWidth(true);
    field->setPlaceholder(popup_resources::text(placeholder, popup_resources::kProductTable));
    field->setDelegate(std::static_pointer_cast<ValueTextPage>(shared_from_this()));
    const std::weak_ptr<ValueTextPage> weak = std::static_pointer_cast<ValueTextPage>(shared_from_this());
    field->addTarget(
        [weak](kit::Control&) {
            if (const auto self = weak.lock())
                self->updateOwnersPrefixAndSuffix();
        },
        kit::kControlEventEditingChanged);
    addSubview(field);
    return field;
}

void ValueTextPage::refresh()
{
    const auto edited = subject();
    if (!edited)
        return;
    const auto text = edited->text();
    // A lone "?" is shown without a unit. Text "12" with unit "cm" gives "12 cm", and empty text
    // gives either a space and the unit or nothing, depending on emptyShowsUnit.
    if (text == "?")
        valueLabel->setText("?");
    else if (!text.empty() || emptyShowsUnit)
        valueLabel->setText(text + " " + edited->unitText());
    else
        valueLabel->setText("");
    prefix->setText(edited->prefixText());
    suffix->setText(edited->sufixText());
}

void ValueTextPage::updateOwnersPrefixAndSuffix()
{
    const auto edited = subject();
    if (!edited)
        return;
    // Both texts are written whichever field changed, since the object takes them as a pair.
    edited->setPrefixAndSuffix(prefix->text(), suffix->text());
    host.textUpdated();
}

void ValueTextPage::textfieldSelection(const kit::TextField& field)
{
    // Goes by the tag given in makeField, so `current` points to one of the page's own fields,
    // which live as long as the page.
    current = field.tag() != 0 ? suffix.get() : prefix.get();
}

void ValueTextPage::extraSymbolButtonPressed(int tag)
{
    // Set before the fields give up the keyboard below. Resigning does not clear it, so the pad
    // still knows its field.
    current = tag != 0 ? suffix.get() : prefix.get();
    auto& pad = getSymbolPad();
    setFrame({ frame().origin.x, frame().origin.y, frame().size.width, 5 * rowHeight });
    addSubview(pad.shared_from_this());
    // With the keyboard down there is no hide to wait for, so the layout must be asked for here.
    if (!host.keyboardOn())
        host.setPageHeight(host.frameHeight(), true);
    // The pad takes the system keyboard's place; its will-hide lays the panel out again.
    prefix->resignFirstResponder();
    suffix->resignFirstResponder();
}

kit::View& ValueTextPage::getSymbolPad()
{
    // Requested on every opening, also when the pad already exists. With rows of 50 this is 245,
    // while textFieldDidBeginEditing asks for 95: the difference is the pad's three rows.
    host.setPageHeight(4 * rowHeight + kFieldsRowHeight, false);
    if (symbolPadView)
        return *symbolPadView;
    const double width = frame().size.width;
    const double keyWidth = width / 4;
    symbolPadView = std::make_shared<kit::View>(kit::Rect { 0, kFieldsRowHeight, width, 3 * rowHeight });
    const std::weak_ptr<ValueTextPage> weak = std::static_pointer_cast<ValueTextPage>(shared_from_this());
    for (int tag = 0; tag < 12; ++tag) {
        // Keys fill the pad row by row, four to a row: tag 6 lands in column 2 of row 1, and the
        // backspace key, tag 11, at the bottom right.
        const int column = tag % 4;
        const int row = tag / 4;
        auto key = std::make_shared<kit::Button>(kit::Rect { column * keyWidth, row * rowHeight, keyWidth, rowHeight });
        key->setTag(tag);
        key->setBackgroundImage(stretched("keyboardButton.png", 4, 4), kit::kControlStateNormal);
        key->setBackgroundImage(stretched("keyboardButtonPressed.png", 4, 4), kit::kControlStateHighlighted);
        key->setTitleColor(kit::Color::white().withAlpha(0.8), kit::kControlStateNormal);
        key->setTitleColor(kit::Color::black(), kit::kControlStateHighlighted);
        key->setTitle(kSymbols[static_cast<std::size_t>(tag)], kit::kControlStateNormal);
        key->titleLabel().setFont(popup_resources::font("HelveticaNeue-Light", 24));
        key->addTarget(
            [weak, tag](kit::Control&) {
                if (const auto self = weak.lock())
                    self->symbolPadButtonPressed(tag);
            },
            kit::kControlEventTouchUpInside);
        symbolPadView->addSubview(key);
        symbolKeys[static_cast<std::size_t>(tag)] = key;
        if (column > 0)
            addPanelLine(*symbolPadView, { column * keyWidth, row * rowHeight, 1, rowHeight });
    }
    for (int row = 0; row < 3; ++row)
        addPanelLine(*symbolPadView, { 0, row * rowHeight, width, 1 });
    return *symbolPadView;
}

void ValueTextPage::symbolPadButtonPressed(int tag)
{
    // No field has been chosen yet, so there is nowhere to type.
    if (!current)
        return;
    std::string text = current->text();
    // The last entry of kSymbols is only the key's caption and is not typed. Other tags index the
    // table directly and must lie in 0 to 11.
    if (tag == kBackspaceSymbol)
        dropLastCharacter(text);
    else
        text += kSymbols[static_cast<std::size_t>(tag)];
    current->setText(text);
    updateOwnersPrefixAndSuffix();
}

void ValueTextPage::removeSymbolPadView()
{
    // The frame goes back to the host's height even if the pad was never built.
    setFrame({ frame().origin.x, frame().origin.y, frame().size.width, host.frameHeight() });
    if (symbolPadView)
        symbolPadView->removeFromSuperview();
}

void ValueTextPage::textFieldDidBeginEditing(kit::TextField& field)
{
    // The system keyboard takes the pad's place.
    host.setPageHeight(rowHeight + kFieldsRowHeight, false);
    removeSymbolPadView();
    textfieldSelection(field);
}

bool ValueTextPage::textFieldShouldReturn(kit::TextField& field)
{
    // Nothing is saved here, because each edit has already gone to the object.
    field.resignFirstResponder();
    return false;
}

bool ValueTextPage::resignResponder()
{
    // Both flags must be read before either field resigns, or the focus would be lost to
    // becomeResponder. Each call overwrites them, so a call made while neither field has the
    // keyboard forgets the earlier one.
    prefixHadFocus = prefix->isFirstResponder();
    suffixHadFocus = suffix->isFirstResponder();
    prefix->resignFirstResponder();
    suffix->resignFirstResponder();
    return prefixHadFocus || suffixHadFocus;
}

void ValueTextPage::becomeResponder()
{
    if (prefixHadFocus)
        prefix->becomeFirstResponder();
    else if (suffixHadFocus)
        suffix->becomeFirstResponder();
}
