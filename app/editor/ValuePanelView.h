#pragma once

#include "app/editor/TabbedPanelView.h"
#include "app/editor/ValueTextPage.h"

#include <memory>
#include <string>
#include <vector>

class ValueKeypad;

// What the panels of dimension lines and angle arcs share: the value keypad as first page, the
// text page with the symbol pad, switching between the pages by their tabs (a second tap on the
// shown page's tab and Done on any other page return to the keypad; Done on the keypad closes the
// panel), and showing and closing. Each panel adds its own pages, tab pictures and defaults.
// Thread: main.
class ValuePanelView : public TabbedPanelView, public ValueTextPage::Host {
public:
    void show(const std::shared_ptr<DrawObject>& owner) override;
    void dismiss(const std::shared_ptr<DrawObject>& successor) override;
    // The text field that had the keyboard is remembered and gives it up; true when there was one.
    bool resignResponder() override;
    void becomeResponder() override;

    // ValueTextPage::Host.
    double frameHeight() const override { return TabbedPanelView::frameHeight(); }
    void setPageHeight(double pageHeight, bool layOut) override;
    bool keyboardOn() const override { return keyboardShown(); }
    void textUpdated() override;

    // The object's style becomes the default for new objects of its kind.
    virtual void commitDefault() = 0;
    void goToMainKeyboardView(bool animated);
    void doneButtonPressed();
    void goToTextView();

    ValueKeypad& keypad();
    ValueTextPage& textPage();

    // The name the usage events carry for a label placement.
    static std::string getLabelPositionStringFromType(int position);

protected:
    struct Tabs {
        std::size_t text;
        std::size_t done;
        // The tabs that open pages, unselected on every page switch.
        std::vector<std::size_t> pages;
    };
    // `emptyShowsUnit`: the text page shows the unit also for an empty value.
    ValuePanelView(bool phoneLandscape, double width, double rowHeight, double height, Tabs tabs, bool emptyShowsUnit);

    virtual std::unique_ptr<ValueSubject> subject() const = 0;
    // The tab pictures follow the object's style and unit.
    virtual void refreshTabPictures() = 0;
    virtual void ownerEditing(bool) { }
    // The keypad stops a held backspace when the owner changes.
    void ownerChanging(bool changes);
    // Shows `page` under tab `tab`, or the keypad when it is shown already.
    void goToPage(std::size_t tab, const std::shared_ptr<kit::View>& page, double pageHeight);
    void clearButtons();
    void wireTab(std::size_t tab, void (ValuePanelView::*action)());
    template <typename Panel> void wireTab(std::size_t tab, void (Panel::*action)())
    {
        wireTab(tab, static_cast<void (ValuePanelView::*)()>(action));
    }

private:
    Tabs tabIndexes;
    bool emptyShowsUnit;
    std::shared_ptr<ValueKeypad> mainKeyboardView;
    std::shared_ptr<ValueTextPage> textView;
};
