// File-name templates of the class-level services.
#include "app/foundation/FMSDCont.h"

#include "app/foundation/FMSDContValues.h"
#include "app/foundation/FileNameTemplate.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/UserDefaults.h"

// Passes the clock function itself, not a time already read.
std::string FMSDCont::fileNameFromTemplateArray(const kit::Value::Array& templateArray, std::string_view folder)
{
    return fileNameFromTemplate(templateArray, folder, kit::Date::now);
}

std::string FMSDCont::defaultFileName(std::string_view folder)
{
    std::optional<kit::Value::Array> templateArray;
    {
        // The lock covers only reading and copying the template. The name is built from the copy
        // afterwards, so `reloadFileNameTemplate` can run meanwhile.
        auto& values = fmsdContValues();
        std::lock_guard lock(values.templateMutex);
        // A missing template is not cached: the next call looks again.
        if (!values.cachedTemplate) {
            auto stored = kit::UserDefaults::standard()->objectForKey("fileNameTemplate");
            // A stored value that is not an array counts as missing.
            if (stored && stored->array())
                values.cachedTemplate = *stored->array();
        }
        templateArray = values.cachedTemplate;
    }
    if (templateArray) {
        auto name = fileNameFromTemplateArray(*templateArray, folder);
        if (!name.empty())
            return name;
    }
    // Reached without a template, or when the template yields an empty name.
    return kit::Bundle::main().localizedString("Project", "", "FileManager");
}

void FMSDCont::reloadFileNameTemplate()
{
    // Only drops the cached copy; the stored template is read at the next `defaultFileName`.
    auto& values = fmsdContValues();
    std::lock_guard lock(values.templateMutex);
    values.cachedTemplate.reset();
}
