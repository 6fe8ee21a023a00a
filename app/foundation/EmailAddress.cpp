#include "app/foundation/EmailAddress.h"

#include <algorithm>

namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLocalCharacter(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

bool isDomainCharacter(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '.' || c == '-';
}

bool allOf(std::string_view text, bool (*accepts)(char))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), accepts);
}

} // namespace

// Neither side of the "@" may hold another "@", and the last label holds no dot, so the pattern
// matches exactly when the text splits at its one "@" and its domain's last dot into these parts.
bool NSStringIsValidEmail(std::string_view text)
{
    const auto at = text.find('@');
    if (at == std::string_view::npos)
        return false;
    const auto local = text.substr(0, at);
    const auto domain = text.substr(at + 1);
    const auto dot = domain.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const auto lastLabel = domain.substr(dot + 1);
    return allOf(local, isLocalCharacter) && allOf(domain.substr(0, dot), isDomainCharacter) && lastLabel.size() >= 2
        && allOf(lastLabel, isAsciiLetter);
}
