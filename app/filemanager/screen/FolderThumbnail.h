#pragma once

#include "kit/graphics/Geometry.h"
#include "kit/graphics/Image.h"

#include <optional>
#include <string>
#include <vector>

// The grid of a folder's picture: a band on top, then two rows of two cells, each holding one
// child's picture (the 120 × 100 thumbnail shape, fitted and centred) with its title below. All
// lengths are whole numbers in units of `unit` (the screen scale times the asked scale), cut toward
// zero. Thread: any (value).
struct FolderThumbnailLayout {
    explicit FolderThumbnailLayout(double unit);

    double unit = 1;
    kit::Size canvas; // 120 × 100 units
    int band = 0; // M
    int gap = 0; // u
    int cellWidth = 0; // c
    int cellHeight = 0; // d
    int pictureWidth = 0; // e: the largest picture
    int pictureHeight = 0; // g
    kit::Rect fitted; // R: the thumbnail shape in (0, 0, e, g)

    // Child 0 to 3: column index mod 2, row index div 2.
    kit::Rect pictureFrame(int index) const;
    kit::Rect labelFrame(int index) const;
};

// One child as the folder's picture shows it: its picture (a document's thumbnail, or the
// sub-folder frame), an overlay picture, a picture over both (a sub-folder's own picture) and its
// title.
struct FolderThumbnailChild {
    std::optional<kit::Image> picture;
    std::optional<kit::Image> overlay;
    std::optional<kit::Image> onTop;
    std::string title;
};

// Draws the first four children on a transparent canvas of the layout's size, one pixel per unit;
// titles in "HelveticaNeue-Bold" at 9 × `fontScale` points, grey RGB (104, 105, 105), centred.
// Thread: any (Pango and Cairo on the calling thread).
kit::Image composeFolderThumbnail(
    const FolderThumbnailLayout& layout, const std::vector<FolderThumbnailChild>& children, double fontScale);
