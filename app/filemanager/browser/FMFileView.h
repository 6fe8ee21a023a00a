#pragma once

#include "app/filemanager/browser/NoteSticker.h"
#include "app/filemanager/browser/ZEBItemView.h"
#include "app/library/CatalogueItems.h"
#include "kit/ui/Button.h"

#include <cstdint>
#include <memory>
#include <string>

// The item view of one document: a tile of the grid or a 46-point row of the list, showing the
// thumbnail, the title with its colour tag, the modified date, in the list the size, a note
// sticker when the document has a note, the check mark and rename affordance in edit mode and the
// progress of a cloud transfer. It shows one catalogue record (`record()`); its setters update
// that record and change no stored data.
// Thread: main.
class FMFileView final : public ZEBItemView {
public:
    static std::shared_ptr<FMFileView> create(std::weak_ptr<ZEBItemViewDelegate> owner);
    // Fills the item from a catalogue record in the order the file manager screen uses.
    void fill(const FileItem& item);
    const FileItem& record() const { return file; }

    void setModifiedDate(const std::string& modified);
    const std::string& modifiedDate() const { return file.modifiedDate; }
    void setFileSize(std::uint64_t bytes);
    std::uint64_t fileSize() const { return file.fileSize.value_or(0); }
    void setNote(const std::string& note);
    std::string note() const override;
    void hideNoteView(bool whole);
    void showNoteView();
    NoteSticker* getNoteView() const { return noteView.get(); }
    std::shared_ptr<NoteSticker> getNoteViewCopy() const;
    void showDate(bool show);
    void setFilePath(const std::string& name);
    const std::string& filePath() const { return file.filePath; }
    void setThumbnailPath(const std::string& name);
    const std::string& thumbnailPath() const { return file.thumbnailPath; }
    int fileType() const { return type; }
    bool needsThumbnail() const { return thumbnailNeeded; }
    void setCurlAngle(std::int64_t angle) { file.curlAngle = static_cast<int>(angle); }
    std::int64_t curlAngle() const { return file.curlAngle; }
    void setCustomData(const std::string& data) { file.customData = data; }
    const std::string& customData() const { return file.customData; }
    void setKoofrHash(const std::string& hash) { file.koofrHash = hash; }
    const std::string& koofrHash() const { return file.koofrHash; }
    void setIsCopying(bool copying) { isCopying = copying; }
    bool copying() const { return isCopying; }

    // None shows the generic document icon.
    void setImage(std::optional<kit::Image> image) override;
    void setShade(bool shade) override;

    void layoutSubviewsForGrid() override;
    void layoutSubviewsForList() override;
    void updateTheme() override;

    kit::Label& modifiedDateLabel() { return *dateLabel; }
    kit::Label& fileSizeLabel() { return *sizeLabel; }
    kit::Button& renameButton() { return *rename; }

    // Every document is a project document (20); type 0 is the generic icon's.
    static int getFileTypeByExtension(std::string_view extension);
    static bool needsThumbnailFromType(int type);
    static std::optional<kit::Image> getThumbnailImageForFileType(int type);
    static std::optional<kit::Image> getLargeThumbnailImageForFileType(int type);

    explicit FMFileView(std::weak_ptr<ZEBItemViewDelegate> owner);

protected:
    std::string& titleField() override { return file.title; }
    int& titleBGColorField() override { return file.titleBGColor; }
    int& xmlKeyField() override { return file.xmlKey; }
    void showPathExtension() override;
    void wobbleBegan() override;
    void wobbleEnded() override;

private:
    void build();
    void placeSticker();
    bool inEditMode() const { return wobbling() != 0; }

    FileItem file;
    std::shared_ptr<kit::Label> dateLabel = std::make_shared<kit::Label>();
    std::shared_ptr<kit::Label> sizeLabel = std::make_shared<kit::Label>();
    std::shared_ptr<NoteSticker> noteView;
    std::shared_ptr<kit::Button> rename = std::make_shared<kit::Button>();
    bool thumbnailNeeded = true;
    bool isCopying = false;
    int type = 20;
};
