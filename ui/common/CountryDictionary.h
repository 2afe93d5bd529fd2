#pragma once

#include "ui/common/QuorvaneCountry.h"

#include <QString>

#include <map>
#include <vector>

namespace ui {

// The countries of the country menus keyed by their upper-case initial ("A" to "Z" without
// "X"), each letter's countries in menu order.
using CountryDictionary = std::map<QString, std::vector<QuorvaneCountry>>;

// A new dictionary of the 246 countries built into the program.
[[nodiscard]] CountryDictionary countryDictionary();

// The country whose name equals the given one apart from case, or null (an empty name
// included). The pointer is valid while the dictionary lives unchanged.
[[nodiscard]] const QuorvaneCountry* countryWithName(const CountryDictionary& countries,
                                                     const QString& name);

} // namespace ui
