/*
 * Turns a template array into a file name by walking it once, in order, and appending the text of
 * each element. Texts go in unchanged; anything else is read as a number and looked up as a tag
 * code. Nothing is inserted between elements, so a separator has to be an element of the template
 * itself.
 */
#include "app/foundation/FileNameTemplate.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/DateFormatter.h"

namespace {

std::string fileManagerText(const char* key)
{
    return kit::Bundle::main().localizedString(key, "", "FileManager");
}

// Each tag formats the current moment afresh, so two date tags of one name may straddle a minute.
std::string formattedNow(kit::DateFormatter& formatter, const std::function<kit::Date()>& now)
{
    return formatter.stringFromDate(now());
}

std::string textForTag(std::int64_t code, std::string_view folder, const std::function<kit::Date()>& now)
{
    // A fresh formatter for each tag keeps the styles or pattern set for one tag from affecting
    // the next.
    kit::DateFormatter formatter;
    switch (code) {
    case 10:
        return fileManagerText("Document");
    case 20:
        return fileManagerText("Scan");
    case 30:
        return fileManagerText("Project");
    case 40:
        return std::string(folder);
    case 50:
        formatter.setDateStyle(kit::DateFormatter::Style::medium);
        formatter.setTimeStyle(kit::DateFormatter::Style::none);
        return formattedNow(formatter, now);
    case 60:
        formatter.setDateStyle(kit::DateFormatter::Style::none);
        formatter.setTimeStyle(kit::DateFormatter::Style::shortStyle);
        return formattedNow(formatter, now);
    default:
        break;
    }
    static constexpr const char* kPatterns[] = { "yyyy", "MM", "dd", "HH", "mm", "ss" }; // codes 70 to 120
    // The modulo test rejects codes between the tens, which integer division would otherwise fold
    // together: 90 gives index 2, "dd", and so would 95.
    if (code >= 70 && code <= 120 && code % 10 == 0) {
        formatter.setDateFormat(kPatterns[(code - 70) / 10]);
        return formattedNow(formatter, now);
    }
    return {};
}

} // namespace

std::string fileNameFromTemplate(
    const kit::Value::Array& templateArray, std::string_view folder, const std::function<kit::Date()>& now)
{
    std::string name;
    for (const auto& element : templateArray) {
        if (const auto* text = element.string())
            name += *text;
        else
            name += textForTag(static_cast<std::int64_t>(element.numberValue()), folder, now);
    }
    return name;
}
