#pragma once

#include "kit/ui/View.h"

#include <optional>

namespace kit {

// How a picture is placed in a larger or smaller view; the platform's codes.
enum class ContentMode {
    scaleToFill = 0,
    scaleAspectFit = 1,
    scaleAspectFill = 2,
    redraw = 3,
    center = 4,
    top = 5,
    bottom = 6,
    left = 7,
    right = 8,
    topLeft = 9,
    topRight = 10,
    bottomLeft = 11,
    bottomRight = 12,
};

// Where an image of `imageSize` points is drawn in `bounds` for the mode. Fill modes stretch;
// aspect fit shows all of it, centred; aspect fill covers the bounds, centred, and is cut at them;
// the others keep the image's size and pin it to a side or corner.
Rect imageRectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds);

// Shows one image (or its highlighted variant while highlighted) by its content mode, at its own
// scale: an @2x image of 40 pixels is 20 points. Stretchable images stretch their middle only; one
// that fills the view as it is (stretched to the bounds, not shaded) is drawn as the frame is
// composed, so its edges fall on the screen's own pixels wherever the view stands.
// Takes no touches unless told.
// Thread: main.
class ImageView : public View {
public:
    explicit ImageView(Rect frame = {});
    // Framed at the origin with the image's size.
    static std::shared_ptr<ImageView> withImage(std::optional<Image> image);

    const std::optional<Image>& image() const { return picture; }
    void setImage(std::optional<Image> image);
    const std::optional<Image>& highlightedImage() const { return highlightedPicture; }
    void setHighlightedImage(std::optional<Image> image);
    bool highlighted() const { return isHighlighted; }
    void setHighlighted(bool highlighted);
    // Darkens the picture where it has ink by this much black (0 to 1), as a pressed button shows.
    double shade() const { return darkness; }
    void setShade(double shade);
    ContentMode contentMode() const { return mode; }
    void setContentMode(ContentMode contentMode);

    Size sizeThatFits(Size) const;

    bool drawsContent() const override { return !showsAsContents(); }
    void drawRect(Context& context, const Rect& rect) override;

private:
    const std::optional<Image>& shownImage() const;
    bool showsAsContents() const;
    // Puts the shown image on the screen again after any change to what is shown or how.
    void shownImageChanged();

    std::optional<Image> picture;
    std::optional<Image> highlightedPicture;
    bool isHighlighted = false;
    double darkness = 0;
    ContentMode mode = ContentMode::scaleToFill;
};

} // namespace kit
