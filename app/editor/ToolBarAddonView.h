#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <memory>
#include <optional>
#include <string>

// The face of a tool-bar button: a picture above a caption, sized to the button. The tool bar's
// looks put the picture at the top edge; the edit looks of the object panels centre it on the
// upper third. The face ignores touches, so they reach the button under it.
// Thread: main.
class ToolBarAddonView final : public kit::View {
public:
    static constexpr double kDefaultFontSize = 11;

    static std::shared_ptr<ToolBarAddonView> getAddonViewWithImageName(
        const std::string& imageName, const std::optional<std::string>& text, kit::Size size);
    static std::shared_ptr<ToolBarAddonView> getAddonViewWithImageName(
        const std::string& imageName, const std::optional<std::string>& text, kit::Size size, double fontSize);
    static std::shared_ptr<ToolBarAddonView> getEditAddonViewWithImageName(
        const std::string& imageName, const std::optional<std::string>& text, kit::Size size);
    static std::shared_ptr<ToolBarAddonView> getEditAddonViewWithImageName(
        const std::string& imageName, const std::optional<std::string>& text, kit::Size size, double fontSize);

    explicit ToolBarAddonView(const kit::Rect& frame);

    kit::ImageView& iv() { return *picture; }
    kit::Label& lbl() { return *caption; }

private:
    // Where the picture's centre lies: at the top edge, or at the given height.
    struct Placement {
        bool atTop;
        double centreY;
    };
    static std::shared_ptr<ToolBarAddonView> make(const std::string& imageName, const std::optional<std::string>& text,
        kit::Size size, double fontSize, Placement placement);

    std::shared_ptr<kit::ImageView> picture;
    std::shared_ptr<kit::Label> caption;
};
