#include "app/foundation/FoundationFirstRunDefaults.h"

#include "kit/foundation/UserDefaults.h"

void writeFoundationFirstRunDefaults(kit::UserDefaults& defaults)
{
    constexpr int kFolderNameTag = 40;
    defaults.setInteger("gui_theme", 3);
    defaults.setInteger("ql_export_quality", 2);
    defaults.setObject("fileNameTemplate", kit::Value::Array { "", kFolderNameTag, "" });
}
