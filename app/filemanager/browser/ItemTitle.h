#pragma once

#include <string>
#include <string_view>

// Titles come from outside (typed names, other computers, the cloud drive): the text a title
// label shows has its line and paragraph breaks and other control characters turned into
// blanks, and malformed UTF-8 into U+FFFD, so it always lays out as one line. Thread: any.
std::string oneLineTitle(std::string_view title);
