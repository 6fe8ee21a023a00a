#pragma once

#include <string_view>

// The address test of the sign-up and sharing forms: the whole text must be one address, letters,
// digits and "._%+-" before the "@", a domain of letters, digits, dots and hyphens, and a last
// label of two or more letters ("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}"). Nothing may stand
// before or after it, not even a space. Only ASCII counts: any other character refuses the text.
// Thread: any.
bool NSStringIsValidEmail(std::string_view text);
