#pragma once

// The number a measured result is shown as: above 1 in magnitude, two decimals with halves rounded
// up for positive values (negative ones are cut toward zero); up to 1, three significant digits;
// 0 stays 0. `StaticDataContainer::roundedStringWithValue` writes it with "%g", which turns large
// and small numbers into exponent notation; whoever carries a result on as a number takes it from
// here, never from that text.
// Thread: any.
double roundedValue(double value);
