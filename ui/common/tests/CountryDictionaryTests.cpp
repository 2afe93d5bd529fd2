/*
 * Checks a dictionary of countries grouped under their first letter, the lookup of a country by
 * name, and the order of two countries. The first test walks every group and pins the totals, some
 * group sizes and a few entries. The second runs names through the lookup, which answers with a
 * null pointer when none matches.
 */
#include "ui/common/CountryDictionary.h"

#include "ui/common/tests/QStringPrinter.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ui::countryDictionary;
using ui::countryWithName;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(Countries, TwentyFiveLettersAndTwoHundredFortySixCountries) {
    const ui::CountryDictionary countries = countryDictionary();
    EXPECT_EQ(countries.size(), 25U);
    // A letter without countries has no entry at all, rather than an empty list.
    EXPECT_EQ(countries.count(U("X")), 0U);

    std::size_t total = 0;
    std::set<QString> codes;
    for (const auto& [letter, list] : countries) {
        total += list.size();
        for (const ui::QuorvaneCountry& country : list) {
            EXPECT_TRUE(country.name().toUpper().startsWith(letter))
                << country.name().toStdString();
            EXPECT_EQ(country.code().size(), 2) << country.name().toStdString();
            codes.insert(country.code());
        }
    }
    EXPECT_EQ(total, 246U);
    // The set drops duplicates, so a count equal to the total shows that no code is used twice.
    EXPECT_EQ(codes.size(), 246U);
    EXPECT_EQ(codes.count(U("GB")), 0U);

    ASSERT_EQ(countries.at(U("O")).size(), 1U);
    EXPECT_EQ(countries.at(U("O"))[0].name(), U("Oman"));
    const auto& a = countries.at(U("A"));
    ASSERT_EQ(a.size(), 16U);
    EXPECT_EQ(a.front().name(), U("Afghanistan"));
    EXPECT_EQ(a[13].name(), U("Austrailia"));
    EXPECT_EQ(a.back().code(), U("AZ"));
    EXPECT_EQ(countries.at(U("S")).size(), 32U);
    EXPECT_EQ(countries.at(U("M")).size(), 23U);
}

TEST(Countries, LookupByNameIgnoresCaseOnly) {
    const ui::CountryDictionary countries = countryDictionary();
    struct Case {
        const char* name;
        const char* code; // null: not found
    };
    // Accents, spaces and length count: a name without its ô, with a leading space or cut short is
    // not found. A code such as UK is no name either.
    const Case cases[] = {
        {"thailand", "TH"},         {"United Kingdom", "UK"},
        {"united kingdom", "UK"},   {"Côte d'Ivoire", "CI"},
        {"CÔTE D'IVOIRE", "CI"},    {"Curaçao", "CW"},
        {"Réunion", "RE"},          {"Saint Barthélemy", "BL"},
        {"Solomon Islands", "SB"},  {"Korea, Republic of", "KR"},
        {"Cote d'Ivoire", nullptr}, {"UK", nullptr},
        {"Britain", nullptr},       {"Thai", nullptr},
        {"Xanadu", nullptr},        {"", nullptr},
        {" Oman", nullptr},
    };
    for (const Case& c : cases) {
        const ui::QuorvaneCountry* found = countryWithName(countries, U(c.name));
        if (c.code == nullptr) {
            EXPECT_EQ(found, nullptr) << c.name;
        } else {
            // Ends the test here on a null result, before the next check would read through it.
            ASSERT_NE(found, nullptr) << c.name;
            EXPECT_EQ(found->code(), U(c.code)) << c.name;
        }
    }
}

TEST(Countries, CompareOrdersByNameIgnoringCase) {
    const ui::QuorvaneCountry chad(U("Chad"), U("TD")), chile(U("chile"), U("CL"));
    EXPECT_LT(chad.compare(chile), 0);
    EXPECT_GT(chile.compare(chad), 0);
    // Only the name is compared: the codes TD and XX differ, yet the result is 0.
    EXPECT_EQ(chad.compare(ui::QuorvaneCountry(U("CHAD"), U("XX"))), 0);
}

} // namespace
