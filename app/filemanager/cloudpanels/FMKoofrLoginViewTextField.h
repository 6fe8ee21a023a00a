#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

class FMKoofrLoginViewTextField;

// What a cloud form hears of its bordered fields: the wrapper, not its inner field, is named.
class FMKoofrLoginViewTextFieldDelegate {
public:
    virtual ~FMKoofrLoginViewTextFieldDelegate() = default;
    virtual bool textFieldShouldReturn(FMKoofrLoginViewTextField& field) = 0;
    virtual void textFieldDidBeginEditing(FMKoofrLoginViewTextField& field) = 0;
    virtual void textFieldDidEndEditing(FMKoofrLoginViewTextField& field) = 0;
};

// A rounded, bordered text field with an icon at its left, as the cloud forms use it: white text
// on a clear ground, no capitals or corrections, a dim placeholder. Its owner sets the frame.
// Thread: main.
class FMKoofrLoginViewTextField final : public kit::View, public kit::TextFieldDelegate {
public:
    static std::shared_ptr<FMKoofrLoginViewTextField> initWithIcon(std::optional<kit::Image> icon,
        const std::string& placeholderText, std::weak_ptr<FMKoofrLoginViewTextFieldDelegate> delegate);
    FMKoofrLoginViewTextField();

    void setSecureTextEntry(bool secure) { textField->setSecureTextEntry(secure); }
    void setKeyboardType(kit::KeyboardType type) { textField->setKeyboardType(type); }
    void setAutcapitalizationType(kit::TextAutocapitalizationType type)
    {
        textField->setAutocapitalizationType(type);
    }
    bool becomeFirstResponder() override { return textField->becomeFirstResponder(); }
    bool resignFirstResponder() override { return textField->resignFirstResponder(); }
    // Whether the inner field holds the focus.
    bool isFirstResponder() const { return textField->isFirstResponder(); }
    const std::string& text() const { return textField->text(); }
    void setText(std::string text) { textField->setText(std::move(text)); }

    kit::TextField& field() { return *textField; }
    const kit::ImageView& iconView() const { return *icon; }

    void layoutSubviews() override;

    bool textFieldShouldReturn(kit::TextField&) override;
    void textFieldDidBeginEditing(kit::TextField&) override;
    void textFieldDidEndEditing(kit::TextField&) override;

private:
    std::weak_ptr<FMKoofrLoginViewTextFieldDelegate> delegate;
    std::shared_ptr<kit::ImageView> icon = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::TextField> textField = std::make_shared<kit::TextField>();
};
