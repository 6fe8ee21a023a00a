#pragma once

#include "app/filemanager/browser/FMDisplayViewDelegate.h"
#include "app/filemanager/browser/FMDisplayViewOrderButton.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/View.h"

#include <cstdint>
#include <memory>

// The strip at the top of the files view that switches grid and list (two icon buttons at the
// right end) and chooses the order: Custom, Name or Date, the last two either way. On a phone the
// active sort button fills the strip and a tap on it slides all three out as equal segments; a tap
// on a segment chooses it. On a tablet the three stand side by side. Every change goes to the
// delegate (held weakly, as it is not owned) with the panel's display type, sort key and
// direction. The panel starts hidden, its content above its clipped bounds.
// Thread: main.
class FMDisplayView final : public kit::View, public FMDisplayViewOrderButtonwDelegate {
public:
    static constexpr double kSlide = 0.25;

    static std::shared_ptr<FMDisplayView> create(kit::Rect frame, std::int32_t displayType, std::int32_t orderBy,
        std::int32_t orderDirection, std::weak_ptr<FMDisplayViewDelegate> delegate);

    void show();
    void hide();
    bool isShown() const { return shown; }
    void setIsShown(bool isShown) { shown = isShown; }
    void layoutSubviews() override;
    void updateTheme();
    void listButtonAction();
    void gridButtonAction();
    void FMDisplayViewOrderButtonAction(FMDisplayViewOrderButton& button) override;

    std::int32_t displayType() const { return display; }
    std::int32_t orderBy() const { return order; }
    std::int32_t orderDirection() const { return direction; }
    kit::View& pannel() { return *content; }
    kit::View& orderPannel() { return *orders; }
    kit::Button& listButton() { return *list; }
    kit::Button& gridButton() { return *grid; }
    FMDisplayViewOrderButton& customOrderButton() { return *custom; }
    FMDisplayViewOrderButton& nameOrderButton() { return *name; }
    FMDisplayViewOrderButton& dateOrderButton() { return *date; }

    FMDisplayView(kit::Rect frame, std::int32_t displayType, std::int32_t orderBy, std::int32_t orderDirection,
        std::weak_ptr<FMDisplayViewDelegate> delegate);

private:
    void build();
    // The width of one segment and of the button that fills the strip, for the panel's width.
    double segment() const;
    double filling() const;
    // Places the three sort buttons so that `active` fills the strip (phones).
    void slideTo(const FMDisplayViewOrderButton& active);
    void report(bool animated);

    std::weak_ptr<FMDisplayViewDelegate> delegate;
    std::shared_ptr<kit::View> content;
    std::shared_ptr<kit::ImageView> background = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::View> orders;
    std::shared_ptr<kit::Button> list;
    std::shared_ptr<kit::Button> grid;
    std::shared_ptr<FMDisplayViewOrderButton> custom;
    std::shared_ptr<FMDisplayViewOrderButton> name;
    std::shared_ptr<FMDisplayViewOrderButton> date;
    std::int32_t display = 0;
    std::int32_t order = 0;
    std::int32_t direction = 0;
    bool shown = false;
};
