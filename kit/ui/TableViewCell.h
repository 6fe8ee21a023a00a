#pragma once

#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/View.h"

#include <string>

namespace kit {

enum class TableViewCellSelectionStyle { none = 0, blue = 1, gray = 2 };
enum class TableViewCellAccessoryType { none = 0, disclosureIndicator = 1, detailDisclosureButton = 2, checkmark = 3 };

// One row of a table: a content view holding an optional image and text label (made on first
// use), an accessory at the right and a selection look. A table sets the cell aside by its reuse
// identifier when it scrolls out and hands it back from `dequeueReusableCell`; `prepareForReuse`
// runs then so a subclass can clear what belonged to the previous row.
// Thread: main.
class TableViewCell : public View {
public:
    explicit TableViewCell(std::string reuseIdentifier = {});

    const std::string& reuseIdentifier() const { return identifier; }
    View& contentView() { return *content; }
    Label& textLabel();
    ImageView& imageView();
    const std::shared_ptr<View>& backgroundView() const { return background; }
    void setBackgroundView(std::shared_ptr<View> view);

    TableViewCellSelectionStyle selectionStyle() const { return selection; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { selection = style; }
    TableViewCellAccessoryType accessoryType() const { return accessory; }
    void setAccessoryType(TableViewCellAccessoryType type);
    bool selected() const { return isSelected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool highlighted() const { return isHighlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    virtual void prepareForReuse() { }

    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void drawRect(Context& context, const Rect& rect) override;

private:
    std::string identifier;
    std::shared_ptr<View> content;
    std::shared_ptr<View> background;
    std::shared_ptr<Label> label;
    std::shared_ptr<ImageView> image;
    TableViewCellSelectionStyle selection = TableViewCellSelectionStyle::blue;
    TableViewCellAccessoryType accessory = TableViewCellAccessoryType::none;
    bool isSelected = false;
    bool isHighlighted = false;
};

} // namespace kit
