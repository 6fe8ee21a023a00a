#pragma once

#include "app/filemanager/browser/FMSearchFilesViewDelegate.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"

#include <cstdint>
#include <memory>

// One row of the search results: the picture (with an overlay kept empty), the title, the date, and
// at the right a go-to-folder button over the title of the folder holding the result. The button
// asks the owner to open that folder. Thread: main.
class CustomSearchViewCell final : public kit::TableViewCell {
public:
    static std::shared_ptr<CustomSearchViewCell> create(
        std::weak_ptr<FMSearchFilesViewDelegate> owner, const std::string& reuseIdentifier);
    CustomSearchViewCell(std::weak_ptr<FMSearchFilesViewDelegate> owner, const std::string& reuseIdentifier);

    void openFolder();
    void layoutSubviews() override;
    void updateTheme();

    kit::Button& folderThumbnail() { return *folderButton; }
    kit::ImageView& fileThumbnail() { return *picture; }
    kit::ImageView& fileThumbnailOverlay() { return *overlay; }
    kit::Label& fileTitle() { return *title; }
    kit::Label& modifiedDate() { return *date; }
    kit::Label& folderTitle() { return *folderLabel; }
    kit::ImageView& background() { return *backgroundImage; }
    std::int64_t folderKey() const { return holdingFolderKey; }
    void setFolderKey(std::int64_t key) { holdingFolderKey = key; }

private:
    void build();

    std::weak_ptr<FMSearchFilesViewDelegate> owner;
    std::shared_ptr<kit::Button> folderButton = std::make_shared<kit::Button>();
    std::shared_ptr<kit::ImageView> picture = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::ImageView> overlay = std::make_shared<kit::ImageView>();
    std::shared_ptr<kit::Label> title = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Label> date = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Label> folderLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::ImageView> backgroundImage = std::make_shared<kit::ImageView>();
    std::int64_t holdingFolderKey = 0;
};
