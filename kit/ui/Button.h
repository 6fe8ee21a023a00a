#pragma once

#include "kit/ui/Control.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"

#include <map>
#include <optional>
#include <string>

namespace kit {

// A custom button: per-state title, title colour, image and background image; a state without a
// value of its own shows the normal state's. The background image is stretched over the bounds
// (stretchable images keep their caps); the image and the title sit side by side, centred in the
// bounds less `contentEdgeInsets`, each then moved by its own insets: across by half of its left
// inset less its right one (left x with right −x moves it x), and down to the middle of the
// content less its insets. While highlighted without a highlighted image of its own, the image is
// drawn darkened; while disabled without a disabled image, it is drawn faded.
// Thread: main.
class Button : public Control {
public:
    explicit Button(Rect frame = {});

    void setTitle(std::optional<std::string> title, unsigned state);
    std::optional<std::string> titleForState(unsigned state) const;
    void setTitleColor(std::optional<Color> color, unsigned state);
    Color titleColorForState(unsigned state) const;
    void setImage(std::optional<Image> image, unsigned state);
    std::optional<Image> imageForState(unsigned state) const;
    void setBackgroundImage(std::optional<Image> image, unsigned state);
    std::optional<Image> backgroundImageForState(unsigned state) const;

    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    std::optional<Image> currentImage() const { return imageForState(state()); }

    // The parts, made on first use; their font, line and shrinking settings are the caller's.
    Label& titleLabel();
    ImageView& imageView();

    const EdgeInsets& contentEdgeInsets() const { return contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& titleEdgeInsets() const { return titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    const EdgeInsets& imageEdgeInsets() const { return imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return darkensImage; }
    void setAdjustsImageWhenHighlighted(bool adjusts);

    Size sizeThatFits(Size size) const;

    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

protected:
    void stateDidChange() override;

private:
    template <typename Value>
    static std::optional<Value> lookup(const std::map<unsigned, Value>& table, unsigned state);
    void updateParts();

    std::map<unsigned, std::string> titles;
    std::map<unsigned, Color> titleColors;
    std::map<unsigned, Image> images;
    std::map<unsigned, Image> backgroundImages;
    std::shared_ptr<Label> title;
    std::shared_ptr<ImageView> picture;
    EdgeInsets contentInsets;
    EdgeInsets titleInsets;
    EdgeInsets imageInsets;
    bool darkensImage = true;
};

} // namespace kit
