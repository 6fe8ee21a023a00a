#pragma once

#include <optional>
#include <string>

class PasswordPattern;

// What the dot pattern input reports to the passcode sheet.
// Thread: main.
class PasswordPatternDelegate {
public:
    virtual ~PasswordPatternDelegate() = default;
    // Sent once at the end of every stroke: the codes of the taken dots in order, none when the
    // stroke took no dot. The dots and lines stay until the sheet calls `patternIsWrong`.
    virtual void passwordPatternPatternSetTo(PasswordPattern& input, const std::optional<std::string>& pattern) = 0;
};
