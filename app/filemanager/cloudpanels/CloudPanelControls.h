#pragma once

#include "app/filemanager/cloudpanels/FMKoofrLoginViewTextField.h"

#include "kit/ui/Label.h"

#include <memory>
#include <string_view>

// The pieces the full-screen cloud forms share, so the sign-in and profile panels look alike.
// Thread: main.
namespace cloud_panels {

// A page title: the looked-up text in white, "HelveticaNeue-Light" 22, centred, shrinking to fit.
std::shared_ptr<kit::Label> titleLabel(std::string_view key);

// A bordered field with the themed icon and the looked-up placeholder in lower case.
std::shared_ptr<FMKoofrLoginViewTextField> textField(
    std::string_view icon, std::string_view placeholderKey, std::weak_ptr<FMKoofrLoginViewTextFieldDelegate> owner);

} // namespace cloud_panels
