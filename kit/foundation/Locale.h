#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The user's locale as the environment gives it (LC_ALL, then the category's own variable, then
// LANG; "C" or "POSIX" count as no choice). Read on every call. Thread: any.

// The locale for texts and formats as an ICU identifier ("de_DE"); "en_US" when none is set.
std::string currentLocaleIdentifier();
// The region of that locale ("DE" for "de_DE"); empty when the locale names none.
std::string currentLocaleCountryCode();

// The user's languages, most preferred first, as language tags ("de-DE", "en"): LANGUAGE's
// colon-separated list, else the message locale; ["en"] when nothing is set.
std::vector<std::string> preferredLanguages();

// Whether the locale measures in metric units (LC_MEASUREMENT's locale for the user's).
bool usesMetricSystem(std::string_view localeIdentifier);
bool localeUsesMetricSystem();

} // namespace kit
