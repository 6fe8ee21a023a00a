#pragma once

#include "kit/foundation/Date.h"
#include "kit/foundation/Value.h"

#include <functional>
#include <string>
#include <string_view>

// Thread: any. Builds a name from a template: texts are taken literally, numbers are tag codes
// (10 "Document", 20 "Scan", 30 "Project" from the "FileManager" strings table, 40 the folder,
// 50 the medium date, 60 the short time, 70 to 120 year, month, day, hour, minute and second in
// the user's locale); other codes add nothing. `now` is read once for every date tag.
std::string fileNameFromTemplate(
    const kit::Value::Array& templateArray, std::string_view folder, const std::function<kit::Date()>& now);
