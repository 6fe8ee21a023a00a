#pragma once

#include "kit/graphics/Image.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

namespace kit {

class ImageView;
class Label;

// A short confirmation over a view ("Copied", "Saved"): a picture above a caption on a dark rounded
// panel in the middle of its parent. It fades in, stays a while, fades out and leaves its parent,
// keeping itself alive until then.
// Thread: main.
class HeadsUpNotice final : public View {
public:
    static constexpr double kFadeDuration = 0.3;
    static constexpr double kPanelSize = 120;

    HeadsUpNotice(std::optional<Image> picture, const std::string& caption);

    // Centres itself in `parent`, fades in and, `seconds` after it began to show, fades out and leaves.
    void showIn(View& parent, double seconds);

    const std::shared_ptr<ImageView>& pictureView() const { return picture; }
    const std::shared_ptr<Label>& captionLabel() const { return caption; }

private:
    std::shared_ptr<ImageView> picture;
    std::shared_ptr<Label> caption;
    std::shared_ptr<View> keepAlive;
};

} // namespace kit
