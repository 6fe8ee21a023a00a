#pragma once

// What the unlock screen tells its owner, the file manager screen.
// Thread: main.
class FMPasswordDelegate {
public:
    virtual ~FMPasswordDelegate() = default;
    // The typed password matched; sent once. The screen stays: the owner fades it out and frees it.
    virtual void fmPasswordValidated() = 0;
};
