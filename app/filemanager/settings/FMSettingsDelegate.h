#pragma once

#include "kit/foundation/Value.h"
#include "kit/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

// What the settings screen asks of and tells its owner, the file manager screen.
// Thread: main.
class FMSettingsDelegate {
public:
    virtual ~FMSettingsDelegate() = default;
    // A group page opened on a phone (YES) or the screen went back to its categories (NO).
    virtual void showSettingsBackButton(bool show) = 0;
    virtual void showSettingsSaveButton(bool show) = 0;
    // The help document sized for the area; empty loads nothing.
    virtual std::string getHelpURL(double width, double height) = 0;
    // A row stored its value under `name`, or a command row was used; `customData` only for the
    // cloud sign-in.
    virtual void settingChanged(const std::string& name, const kit::Value& customData = {}) = 0;
    virtual bool isLoggedInToKoofr() = 0;
    // Answers for the wanted keys, each only when known.
    virtual kit::Value::Dictionary getCustomValues(const kit::Value::Dictionary& wanted) = 0;
    // Shows the feedback mail composer modally, animated; the composer leaves by itself when done.
    virtual void presentMailComposer(std::shared_ptr<kit::ViewController> composer) = 0;
    // The signed-in user's profile panel.
    virtual void showKoofrUserSettings() = 0;
    virtual std::uint64_t getAvailableStorageSpace() = 0;
    virtual std::uint64_t getUsedStorage() = 0;
};
