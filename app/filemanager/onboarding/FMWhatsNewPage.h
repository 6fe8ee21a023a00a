#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

// One page of the what's-new pager: a title over a picture fitted below it. The page record's
// description is accepted by the pager and never shown.
// Thread: main.
class FMWhatsNewPage final : public kit::View {
public:
    FMWhatsNewPage(const std::string& title, std::optional<kit::Image> image);

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::Label> title = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> picture = std::make_shared<kit::ImageView>();
};
