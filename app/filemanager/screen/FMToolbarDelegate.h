#pragma once

namespace kit {
class Button;
class TextField;
}

// What the file manager tool bar sends its owner, the file manager screen: every button with
// itself, each text change of the search field, every change of state, and the question whether
// editing is locked. Every message is required. Thread: main.
class FMToolbarDelegate {
public:
    virtual ~FMToolbarDelegate() = default;

    virtual void onToolbarAdd(kit::Button& button) = 0;
    virtual void onToolbarBrivola(kit::Button& button) = 0;
    virtual void onToolbarEdit(kit::Button& button) = 0;
    virtual void onToolbarDone(kit::Button& button) = 0;
    virtual void onToolbarCancel(kit::Button& button) = 0;
    virtual void onToolbarCancelSearch(kit::Button& button) = 0;
    virtual void onToolbarCloseSettings(kit::Button& button) = 0;
    virtual void onToolbarBackSettings(kit::Button& button) = 0;
    virtual void onToolbarSaveSettings(kit::Button& button) = 0;
    virtual void onToolbarTrash(kit::Button& button) = 0;
    virtual void onToolbarShare(kit::Button& button) = 0;
    virtual void onToolbarClipboard(kit::Button& button) = 0;
    virtual void onToolbarCopyIndicator(kit::Button& button) = 0;
    virtual void onToolbarCloudIndicator(kit::Button& button) = 0;
    virtual void searchFieldChanged(kit::TextField& field) = 0;
    virtual void toolbarStateChanged(int state) = 0;
    virtual bool isEditingLocked() = 0;
};
