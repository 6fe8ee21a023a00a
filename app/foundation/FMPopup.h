#pragma once

#include "app/foundation/CustomPopupView.h"
#include "app/foundation/FMPopupButton.h"
#include "kit/foundation/Value.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

class FMPopup;

// The owner of a popup menu. It is told the chosen item once, as a button code, before the popup
// fades out; -1 is a tap outside the panel. Codes a popup can report: -1, 3 to 7, 9, 11, 12, 13,
// 16 to 20, 23 to 26 and 29 to 33; an owner ignores those it does not handle.
class FMPopupDelegate {
public:
    virtual ~FMPopupDelegate() = default;
    virtual void fmPopupDidDismissWithButton(FMPopup& popup, int button) = 0;
    // Asked while an add or clipboard popup is built; true disables the tiles that would change the
    // open folder.
    virtual bool isEditingLocked() { return false; }
};

// The popup menu of the file manager: a transparent full-screen view holding a popover that points
// at the anchor, with a panel of tiles. Types: 0 add (Take Photo, Import from Library, Create
// Folder, and the video tutorials section when asked, see FMPopupTutorials.cpp), 1 share (two pages, see
// FMPopupShare.cpp), 2 clipboard (Copy, Cut, Paste, Duplicate); other types get only the empty frame, for a subclass to
// fill.
//
// Custom data (booleans; a missing key or no data is false): "showTutorialButtons" (type 0),
// "openInPossible", "printPossible", "exportToLibraryPossible" (type 1); for type 2 any value under
// "selectedObjects" or "clipboardObjects" says that something is selected or in the clipboard.
// The user default "parentMode" disables the add tiles.
//
// A chosen tile reports its code to the owner and closes the popup: the popup fades out in 0.25 s
// and removes itself. The owner is not retained; a popup whose owner is gone closes without
// reporting. Each popup reports at most once.
// Thread: main.
class FMPopup : public kit::View, public CustomPopupDelegate {
public:
    using CustomData = std::optional<kit::Value::Dictionary>;

    // Builds the popup; the owner adds it to one of its views.
    static std::shared_ptr<FMPopup> create(
        kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<FMPopupDelegate> delegate);
    FMPopup(
        kit::Point point, bool directionUp, int type, CustomData customData, std::weak_ptr<FMPopupDelegate> delegate);

    // Moves the anchor (after a turn of the screen, for instance); the popup covers the screen.
    void setPoint(kit::Point point, kit::Size screenSize);
    // Fades out and removes the popup; nothing is reported.
    void close();
    // The tile rules' colour and the tiles' look for the current theme.
    virtual void updateTheme();

    void customPopupWillClose(CustomPopupView& popup) override;

    // Tile actions.
    void takePhotoButtonAction() { report(9); }
    void loadFromLibraryButtonAction() { report(11); }
    void newFolderButtonAction() { report(20); }
    void copyButtonAction() { report(23); }
    void cutButtonAction() { report(24); }
    void pasteButtonAction() { report(25); }
    void duplicateButtonAction() { report(26); }
    // Share actions: Send Mail and More... lead to the mail page, whose codes depend on which one did.
    virtual void mailButtonAction();
    virtual void openInButtonAction();
    virtual void printButtonAction() { report(4); }
    virtual void libraryButtonAction() { report(3); }
    void sendBySMSButtonAction() { report(29); }
    void copyToClipboardButtonAction() { report(30); }
    virtual void mailPdfButtonAction() { report(openIn ? 13 : 5); }
    virtual void mailImagesButtonAction() { report(openIn ? 18 : 6); }
    void mailProjectButtonAction() { report(openIn ? 19 : 7); }
    // The add popup's video tutorials section: the header opens and closes it, a row reports its
    // tutorial (33 introduction, 31 Mac, 32 Windows) and remembers that one was chosen.
    bool isTutorialButtonsBold() const;
    void expandTutorialsButtonAction();
    void explainerButtonAction();
    void macTutorialButtonAction();
    void windowsTutorialButtonAction();

    int popType() const { return type; }
    bool directionUp() const { return up; }
    kit::Point indicatorPoint() const { return anchor; }
    bool isOpenIn() const { return openIn; }
    CustomPopupView& customPopup() { return *popover; }
    kit::View& pannel() { return *panel; }
    // A tile by its field name ("takePhotoButton", "copyButton", "mailPdfButton", ...); none when
    // this popup has no such tile.
    std::shared_ptr<FMPopupButton> tile(std::string_view name) const;
    kit::ScrollView* shareScrollView() const { return shareScroll.get(); }
    kit::View* tutorialsPannel() const { return tutorialsSection.get(); }
    kit::Control* tutorialsButton() const { return tutorialsHeader.get(); }
    const kit::View* expandIcon() const { return expandArrow.get(); }
    // The three rows of the tutorials section: introduction, Mac, Windows.
    std::vector<kit::Control*> tutorialRows() const;
    kit::View* animatedArrow() const { return introductionArrow.get(); }

protected:
    // Reports the code to the owner, if it is still there, then closes.
    void report(int code);
    bool customFlag(std::string_view key) const;
    // Places the popover at the anchor with its new size and gives the panel its new size.
    void resizePanel(kit::Size popoverSize, kit::Size panelSize);
    // A tile in `parent` calling `action` (when given) on touch-up-inside.
    std::shared_ptr<FMPopupButton> addTile(kit::View& parent, std::string_view field, kit::Rect frame, const char* icon,
        const std::string& title, std::function<void()> action);
    // A tile action that calls `action` on this popup.
    std::function<void()> call(void (FMPopup::*action)());
    void addSeparator(kit::View& parent, kit::Rect frame);
    std::shared_ptr<FMPopupDelegate> owner() const { return popupOwner.lock(); }
    const CustomData& customData() const { return data; }

    std::shared_ptr<FMPopupButton> takePhotoButton;
    std::shared_ptr<kit::ScrollView> shareScroll;
    bool openIn = false;

private:
    void buildAddLayout();
    void buildClipboardLayout();
    void buildShareLayout();
    void buildTutorialsSection();
    void addTutorialRow(double y, const char* icon, const std::string& title, void (FMPopup::*action)());
    void showIntroductionArrow();
    void hideIntroductionArrow();
    // Reports a tutorial and remembers in the user defaults that one of its kind was chosen.
    void reportTutorial(int code, const char* shownKey);

    std::weak_ptr<FMPopupDelegate> popupOwner;
    int type = 0;
    bool up = false;
    kit::Point anchor;
    CustomData data;
    std::shared_ptr<CustomPopupView> popover;
    std::shared_ptr<kit::View> panel = std::make_shared<kit::View>(kit::Rect::make(0, 0, 310, 200));
    std::shared_ptr<kit::View> shareMainPannel;
    std::vector<std::pair<std::string, std::shared_ptr<FMPopupButton>>> tiles;
    // vSeparator1 to vSeparator4, hSeparator, hSeparator3 to hSeparator5.
    std::vector<std::shared_ptr<kit::View>> separators;
    std::shared_ptr<kit::View> tutorialsSection;
    std::shared_ptr<kit::Control> tutorialsHeader;
    std::shared_ptr<kit::View> expandArrow;
    std::vector<std::shared_ptr<kit::Control>> tutorialButtons;
    std::shared_ptr<kit::View> introductionArrow;
    bool closing = false;
};
