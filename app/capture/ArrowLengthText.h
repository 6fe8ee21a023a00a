#pragma once

#include <string>

// The label of an AR measuring line: `millimetres` rounded to a whole millimetre (halves away from
// zero) and written in the unit last set on a dimension line, the settings key
// "defaultQLArrowMetricIndex" (system × 4 + unit; a missing key reads as 0). Index 3 and indexes
// outside 0…15 give the empty text. Feet and inches are written in unreduced 32nds; a fraction that
// rounds to a whole inch carries into the inches (and twelve inches into the feet), and a length
// without a fraction writes its whole inches, as the dimension lines do.
// Thread: main (reads the settings).
std::string arrowLengthText(double millimetres);

// The same for an explicit unit index: for callers that already hold it.
std::string arrowLengthText(double millimetres, long long metricIndex);
