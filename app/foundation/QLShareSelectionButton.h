#pragma once

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// A selectable row of the editor's export selection: an icon at its left (its own picture while
// selected), a title, and a rounded background piece by its place in the group (0 top, 1 middle,
// 2 bottom) that darkens while pressed. Middle and bottom rows draw a one-point line along their
// top edge. Any other position gets no background.
// Thread: main.
class QLShareSelectionButton final : public kit::Button {
public:
    QLShareSelectionButton(const std::optional<kit::Image>& image, const std::optional<kit::Image>& seledtedImage,
        const std::string& title, int position);

    const kit::Label& textLabel() const { return *label; }
    const kit::ImageView* devider() const { return line.get(); }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> label = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> line;
};
