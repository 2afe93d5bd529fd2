#pragma once

namespace api {

// The cell of the country's flag in the flag sprite, a row of 16 x 11 pixel cells: x is 16
// times the cell, y 0, width 16 and height 11, except that the square flags of "CH" (11
// wide, 2 to the right) and "NP" (9 wide, 3 to the right) are narrower. The table holds the
// 246 two-letter codes of ISO 3166-1 of 2008; "BL" shows the flag of "FR", "GG", "IM" and
// "JE" that of "GB", "MF" that of "NL". False, and the outs untouched, for any other code.
bool VX_GetFlagImageRect(const char* code, int* x, int* y, int* width, int* height);

// The centre of the country and a map zoom level (1 to 14) that shows it whole. An unknown
// code gives 0, 0 and zoom 1 and returns false. Null outs are skipped.
bool VX_GetCountryCentre(const char* code, float* latitude, float* longitude, int* zoom);

} // namespace api
