#pragma once

#include "kit/ui/Button.h"
#include "kit/ui/ScrollView.h"

#include <memory>
#include <vector>

// The owner of a tag bar: the file-name template editor. The bar sends it nothing; the editor
// listens to the tag buttons itself.
class FileNameTagsKeyboardToolbarDelegate {
public:
    virtual ~FileNameTagsKeyboardToolbarDelegate() = default;
};

// The dark strip that rides above the keyboard while a literal piece of the file-name template
// edits, offering the tags the template does not use yet, in the order of their codes. A button
// taken into the template's band leaves the strip by being added there; one given back slides in
// where its code belongs.
// Thread: main.
class FileNameTagsKeyboardToolbar final : public kit::View {
public:
    static constexpr double kHeight = 50;
    static constexpr double kGap = 10;
    static constexpr double kLayoutDuration = 0.2;

    explicit FileNameTagsKeyboardToolbar(std::weak_ptr<FileNameTagsKeyboardToolbarDelegate> delegate);

    // Sorts the buttons by code (their tag) and shows them: a new one is put right after its
    // predecessor, then all slide to their places from x 10, 10 points apart.
    void setTagButtons(std::vector<std::shared_ptr<kit::Button>> buttons);
    const std::vector<std::shared_ptr<kit::Button>>& tagButtons() const { return shown; }
    kit::ScrollView& scrollView() { return *strip; }
    std::shared_ptr<FileNameTagsKeyboardToolbarDelegate> delegate() const { return owner.lock(); }

    void layoutSubviews() override;

private:
    void placeAll();

    std::weak_ptr<FileNameTagsKeyboardToolbarDelegate> owner;
    std::vector<std::shared_ptr<kit::Button>> shown;
    std::shared_ptr<kit::ScrollView> strip;
};
