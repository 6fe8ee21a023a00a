#pragma once

#include "app/foundation/CircleProgressView.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <memory>
#include <optional>
#include <string>

// The full-screen overlay of long work (archives, imports, exports): the caller's picture at its
// own size in the middle over one shade that covers the whole overlay, a progress ring over the
// picture's top-left corner and one line of text 20 points below it, coloured by the GUI theme
// it was made in. It takes every touch on its frame, so nothing below it can be used while it is
// shown. The caller adds it, fades it in and out, and removes it. Thread: main.
class ZipProgressView final : public kit::View {
public:
    ZipProgressView(kit::Rect frame, std::optional<kit::Image> image);

    void setText(const std::string& text) { label->setText(text); }
    // Percent 0 to 100, walked to by the ring.
    void setProgress(double percent) { ring->setProgress(percent); }
    int numFiles() const { return fileCount; }
    void setNumFiles(int count) { fileCount = count; }
    int currentFile() const { return fileIndex; }
    // Moves the ring to `current` of `numFiles` steps; with no steps it stays empty.
    void setCurrentFile(int current);

    const kit::ImageView& zipProgressImage() const { return *picture; }
    const kit::View& shade() const { return *shadeView; }
    const kit::Label& textLabel() const { return *label; }
    const CircleProgressView& circleProgressView() const { return *ring; }

    void layoutSubviews() override;

private:
    std::shared_ptr<kit::View> shadeView = std::make_shared<kit::View>();
    std::shared_ptr<kit::ImageView> picture;
    std::shared_ptr<kit::Label> label = std::make_shared<kit::Label>();
    std::shared_ptr<CircleProgressView> ring;
    int fileCount = 0;
    int fileIndex = 0;
};
