/*
 * Writes the starting values of three settings without looking at what is stored, so a call after
 * the first start replaces the user's choices.
 */
#include "app/foundation/FoundationFirstRunDefaults.h"

#include "kit/foundation/UserDefaults.h"

kit::Value defaultFileNameTemplate()
{
    constexpr int kFolderNameTag = 40;
    return kit::Value(kit::Value::Array { "", kFolderNameTag, "" });
}

void writeFoundationFirstRunDefaults(kit::UserDefaults& defaults)
{
    defaults.setInteger("gui_theme", 3);
    defaults.setInteger("ql_export_quality", 2);
    defaults.setObject("fileNameTemplate", defaultFileNameTemplate());
}
