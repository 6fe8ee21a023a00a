#pragma once

#include "app/foundation/FMPopup.h"
#include "app/foundation/QLShareSelectionButton.h"
#include "kit/ui/Button.h"

#include <memory>

// The owner of an editor popup. Before any export code (3, 4, 5 or 6) it is told which pictures to
// export as a mask: 1 the whole drawing, 2 the current zoomed view, 4 the notes page.
class QLPopupDelegate : public FMPopupDelegate {
public:
    virtual void pushExportSelection(int mask) = 0;
    // "Delete" of the delete confirmation (type 7).
    virtual void deleteObject() = 0;
};

// The editor's popup menu. Besides the file manager's types it builds 5 (options of a measurement
// tool's result: codes 23, 16, 17), 6 (insert a picture: 9, 11, 12) and 7 (confirm deleting the
// edited object: "Delete" calls the owner's `deleteObject`, "Cancel" closes without a word). Its
// share popup (type 1) asks which pictures to export before print, photo library, mail PDF and
// mail images, when the custom data offers "exportZoomed" or "exportNotes"; the mask always
// reaches the owner before the code. Opening in another application exports without asking.
//
// The editor's screen stays in portrait and turns its controls: `setContetntOrientation` turns the
// panel for the current interface orientation and places the popover around it again, unless
// `blockTransform` is set.
// Thread: main.
class QLPopup final : public FMPopup {
public:
    static std::shared_ptr<QLPopup> create(
        kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<QLPopupDelegate> delegate);
    QLPopup(
        kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<QLPopupDelegate> delegate);

    // Interface orientation 1 to 4; any other value leaves the panel unturned.
    void setContetntOrientation(int orientation);
    // Resizes the panel and the popover in a 0.2 s animation.
    void setPannelSize(kit::Size size);
    bool blockTransform() const { return blocked; }
    void setBlockTransform(bool block) { blocked = block; }

    // The export-selection step for a code of 3, 4, 5 or 6.
    void showExportSelection(int code);
    void toolSelection(FMPopupButton& tile) { report(tile.tag()); }
    void lastPhotoButtonAction() { report(12); }
    void mailButtonAction() override;
    void openInButtonAction() override;
    void mailPdfButtonAction() override;
    void mailImagesButtonAction() override;
    void printButtonAction() override { showExportSelection(4); }
    void libraryButtonAction() override { showExportSelection(3); }
    void cancelDeleteObjectButtonAction() { close(); }
    void deleteObjectButtonAction();
    void switchButtonPressed(QLShareSelectionButton& row);
    void endExportSelection(kit::Button& button);

    QLShareSelectionButton* wholeProjectButton() const { return wholeRow.get(); }
    QLShareSelectionButton* currentViewButton() const { return currentViewRow.get(); }
    QLShareSelectionButton* notesButton() const { return notesRow.get(); }
    kit::Button* goButton() const { return confirm.get(); }

private:
    void buildToolsLayout();
    void buildInsertPictureLayout();
    void buildDeleteLayout();
    void addTileSeparators(double secondX);
    std::shared_ptr<QLShareSelectionButton> addSelectionRow(
        const char* title, const char* icon, const char* selectedIcon, int position, double y);
    std::shared_ptr<kit::Button> makeDeleteButton(kit::Rect frame, const char* title, kit::Color color);

    std::weak_ptr<QLPopupDelegate> qlOwner;
    std::shared_ptr<QLShareSelectionButton> wholeRow;
    std::shared_ptr<QLShareSelectionButton> currentViewRow;
    std::shared_ptr<QLShareSelectionButton> notesRow;
    std::shared_ptr<kit::Button> confirm;
    bool blocked = false;
};
