/*
 * Derives the user's locale, languages and measurement system from environment variables. One
 * lookup goes through the variables by precedence and cuts the value down to language and region;
 * the public functions differ in the category they ask for and in what they fall back to when the
 * answer is empty. Nothing is cached, so a changed environment shows at the next call.
 */
#include "kit/foundation/Locale.h"

#include <unicode/locid.h>
#include <unicode/ulocdata.h>

#include <cstdlib>

namespace kit {

namespace {

    // "de_DE.UTF-8@euro" is "de_DE"; "C" and "POSIX" are no choice at all.
    std::string localeName(std::string_view value)
    {
        value = value.substr(0, value.find_first_of(".@"));
        if (value == "C" || value == "POSIX")
            return {};
        return std::string(value);
    }

    std::string localeForCategory(const char* category)
    {
        // The first variable that is set and not empty decides, even if it means no choice:
        // LC_ALL=C with LANG=de_DE gives an empty name, not "de_DE".
        for (const char* variable : { "LC_ALL", category, "LANG" }) {
            const char* value = std::getenv(variable);
            if (value && *value)
                return localeName(value);
        }
        return {};
    }

    std::string languageTag(std::string_view name)
    {
        std::string tag(name);
        for (char& c : tag) {
            if (c == '_')
                c = '-';
        }
        return tag;
    }

} // namespace

std::string currentLocaleIdentifier()
{
    const std::string name = localeForCategory("LC_MESSAGES");
    return name.empty() ? "en_US" : name;
}

std::string currentLocaleCountryCode()
{
    return icu::Locale(currentLocaleIdentifier().c_str()).getCountry();
}

std::vector<std::string> preferredLanguages()
{
    std::vector<std::string> languages;
    // As in gettext, LANGUAGE counts only when a message locale is set; under the C locale it is
    // ignored.
    if (const char* list = std::getenv("LANGUAGE"); list && *list && !localeForCategory("LC_MESSAGES").empty()) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            if (const std::string name = localeName(rest.substr(0, colon)); !name.empty())
                languages.push_back(languageTag(name));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (languages.empty()) {
        const std::string name = localeForCategory("LC_MESSAGES");
        languages.push_back(name.empty() ? "en" : languageTag(name));
    }
    return languages;
}

bool usesMetricSystem(std::string_view localeIdentifier)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::string identifier(localeIdentifier);
    const UMeasurementSystem system = ulocdata_getMeasurementSystem(identifier.c_str(), &status);
    // Whatever is not the US system counts as metric, and so does a failed lookup.
    return U_FAILURE(status) || system != UMS_US;
}

bool localeUsesMetricSystem()
{
    const std::string name = localeForCategory("LC_MEASUREMENT");
    return name.empty() || usesMetricSystem(name); // the C locale measures in metric units
}

} // namespace kit
