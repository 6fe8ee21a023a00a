/*
 * Works out a grid of four cells for a folder's picture and paints the children into it. The
 * layout is computed once from the unit, and pictureFrame and labelFrame only read it, so one
 * layout serves every cell. The composer asks it for both frames of each child, draws the picture
 * layers and then the title, and returns the finished bitmap.
 */
#include "app/filemanager/screen/FolderThumbnail.h"

#include "app/foundation/HelperFunctions.h"
#include "kit/graphics/BitmapContext.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/TextLayout.h"

#include <algorithm>

namespace {

int whole(double value)
{
    return static_cast<int>(value);
}

} // namespace

// Members are set in the order they are declared, and later ones use earlier ones, so that order
// must be kept. With unit 1 the band is 13 and the gap 2, the cells are 60 by 42 (85 halved, cut),
// and the largest picture is 56 by 34.
FolderThumbnailLayout::FolderThumbnailLayout(double unit)
    : unit(unit)
    , canvas { 120 * unit, 100 * unit }
    , band(whole(13 * unit))
    , gap(whole(2 * unit))
    , cellWidth(whole(120 * unit) / 2)
    , cellHeight(whole(100 * unit - band - gap) / 2)
    , pictureWidth(whole(cellWidth - 4 * unit))
    , pictureHeight(whole(cellHeight - 8 * unit))
    , fitted(HelperFunctions::aspectFittedRect(
          kit::Rect::make(0, 0, 120, 100), kit::Rect::make(0, 0, pictureWidth, pictureHeight)))
{
}

// With unit 1, index 3 is column 1, row 1, so its cell starts at x 60, y 55, and the picture is
// inset by 2 plus the fitted origin. The gap only lowers the cells' height and is not added
// between the rows.
kit::Rect FolderThumbnailLayout::pictureFrame(int index) const
{
    const int column = index % 2;
    const int row = index / 2;
    const int offset = (cellWidth - pictureWidth) / 2;
    return kit::Rect::make(column * cellWidth + offset + fitted.origin.x, band + row * cellHeight + fitted.origin.y,
        fitted.size.width, fitted.size.height);
}

kit::Rect FolderThumbnailLayout::labelFrame(int index) const
{
    const auto picture = pictureFrame(index);
    return kit::Rect::make(
        picture.origin.x, picture.origin.y + picture.size.height + unit, picture.size.width, 5 * unit);
}

kit::Image composeFolderThumbnail(
    const FolderThumbnailLayout& layout, const std::vector<FolderThumbnailChild>& children, double fontScale)
{
    kit::BitmapContext bitmap(layout.canvas, false, 1);
    auto& context = bitmap.context();
    kit::TextStyle label;
    label.font
        = kit::Font::named("HelveticaNeue-Bold", 9 * fontScale).value_or(kit::Font::boldSystemFont(9 * fontScale));
    label.color = kit::Color::rgb255(104, 105, 105);
    label.alignment = kit::TextAlignment::center;
    label.numberOfLines = 1;
    const int count = std::min<int>(4, static_cast<int>(children.size()));
    for (int index = 0; index < count; ++index) {
        const auto& child = children[static_cast<std::size_t>(index)];
        const auto pictureFrame = layout.pictureFrame(index);
        // Later layers cover earlier ones, and those that are absent are skipped; a child with
        // none still gets its title.
        for (const auto* picture : { &child.picture, &child.overlay, &child.onTop })
            if (*picture)
                context.drawImage(**picture, pictureFrame);
        // A label centres its line on its frame and lets it run over a frame too low for it.
        const auto frame = layout.labelFrame(index);
        // For a line higher than the frame the offset is negative: a frame of 5 and a line of 11
        // start the text 3 higher.
        const double lineHeight = label.font.lineHeight();
        context.drawText(child.title,
            kit::Rect::make(
                frame.origin.x, frame.origin.y + (frame.size.height - lineHeight) / 2, frame.size.width, lineHeight),
            label);
    }
    return bitmap.finishImage();
}
