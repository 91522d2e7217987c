/*
 * Follows call lists from import to database text and back: a CallImport gathers the lists over
 * successive reads, dx_data_text writes the merged calls and parse_dx_data loads them again. An
 * empty result from read means the list was accepted, while an empty result from parse_dx_data or
 * parse_own_info means the text was refused. Wildcard search and the station's own data are
 * checked apart from that path.
 */
#include "displays/eme/call_import.h"
#include "displays/eme/eme_files.h"

#include "core/base/format.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

// The values index both CallImport::SOURCES and the texts in the first test, so the order has to
// match both.
enum List { ALLCALLS, EME_DTA, DIR_SKD, CALL3 };

/// 277 characters once its line end is a single one.
std::string eme_block(const std::string& call, const std::string& position) {
    return fit_text(fit_text(call, 166) + position, 276) + "\r\n";
}

TEST(CallImport, FourListsBecomeOneSortedDatabase) {
    // A bracket or a small letter ends a call, as in QX2EE(club) and QX3NOx. \end and ZZZZZZ close
    // their lists, so neither QX0NOT is taken, and QX0CUT is dropped for want of a comma after its
    // longitude.
    const std::string lists[] = {
        "QX9ZZ\r\nQX1AB\r\n\r\nQX1\r\n",
        eme_block("QX2EE(club)", "50.0N 10.0E") + eme_block("QX3NOx", "") + eme_block("QX4DL", "10.5s 179W") +
            eme_block("\\end", "") + eme_block("QX0NOT", ""),
        "QX2EE,52.7N,10E,x\r\nQX5SK,45.5S,12.25E,x\r\nQX4DL,10.5S,179.5E,\r\nQX6,0,0,x\r\nQX0CUT,45.5N,12.25W\r\n",
        "// comment\r\nQX1AB,JO65,x\r\nQX5SK,,blank locator\r\nQX7,ZZ99,x\r\nZZZZZZ,,\r\nQX0NOT,JO65,\r\n",
    };
    CallImport import;
    for (const List list : {ALLCALLS, EME_DTA, DIR_SKD, CALL3})
        ASSERT_FALSE(import.read(CallImport::SOURCES[list], lists[list]));

    // East is negative here and 1000.00 stands for no position. JO65 is taken at the middle of its
    // subsquare ll, 55 + 11.5 / 24 = 55.48. Two positions for one call are averaged, even across
    // the date line: 179W and 179.5E (180.5W) give 179.75.
    EXPECT_EQ(dx_data_text(import.database()), "9\n"
                                               "QX1           1000.00 1000.00\n"
                                               "QX1AB         55.48 -12.96\n"
                                               "QX2EE         51.35 -10.00\n"
                                               "QX3NO         1000.00 1000.00\n"
                                               "QX4DL         -10.50 179.75\n"
                                               "QX5SK         -45.50 -12.25\n"
                                               "QX6           1000.00 1000.00\n"
                                               "QX7           1000.00 1000.00\n"
                                               "QX9ZZ         1000.00 1000.00\n"
                                               "9\n");
    // QX4DL's two positions, about 160 km apart, are averaged without being reported.
    EXPECT_EQ(import.conflicts(),
              "QX2EE        299 km   lon -10.00 lat 50.00          [lon -10.00 lat 52.70]\n");
}

TEST(CallImport, DamagedListsAreRefused) {
    std::string too_many;
    // Exactly MAX_CALLS different calls, which is already one too many.
    for (int number = 0; number < MAX_CALLS; ++number)
        too_many += format("Q%d\n", number);
    const struct {
        List list;
        std::string text;
        int code;
    } cases[] = {
        {ALLCALLS, "QX1ABCDEFGHI\n", 1122},     {ALLCALLS, too_many, 1123},
        {DIR_SKD, "QX1ABCDEFGHI,1,1,\n", 1124}, {DIR_SKD, "QX1,1.2345678N,1,\n", 1124},
        {CALL3, "QX1ABCDEFGHI,JO65,\n", 1230},  {CALL3, "QX1,JO65aaa,\n", 1230},
    };
    for (const auto& [list, text, code] : cases)
        EXPECT_EQ(CallImport().read(CallImport::SOURCES[list], text).value_or(ImportFault{}).code, code);
}

TEST(CallImport, WhateverIsImportedCanBeLoaded) {
    CallImport import;
    ASSERT_FALSE(
        import.read(CallImport::SOURCES[DIR_SKD], "Q1\nQ2,1N,1E,\nQ3,999999999,1,\n\xe5Q,nan,inf,\n"));
    // Odd coordinates such as nan, inf and 999999999 pass the import without a fault, so the text
    // written afterwards must still be loadable.
    const auto loaded = parse_dx_data(dx_data_text(import.database()));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), 2U);
    EXPECT_EQ(loaded->front().call, "\xe5Q");
    EXPECT_FALSE(loaded->back().position);
}

TEST(CallDatabase, EveryRowAndColumnOfLocatorsSurvivesTheFile) {
    CallDatabase calls;
    // 4320 steps along the diagonal of the map meet the middle of each subsquare row (1/24 degree)
    // and column (1/12 degree) once. The file's two decimals shift a position by 0.005 degree at
    // most, well within the 0.02 to the nearest edge.
    for (int step = 0; step < 18 * 10 * 24; ++step) {
        const std::string locator = locator_from_lonlat({(step + 0.5) / 24 - 90, (step + 0.5) / 12 - 180});
        calls.push_back({locator, lonlat_from_locator(locator)});
    }
    const auto loaded = parse_dx_data(dx_data_text(calls));
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), calls.size());
    for (const auto& [locator, position] : *loaded)
        ASSERT_EQ(locator_from_lonlat(*position), locator);
}

TEST(CallDatabase, DamagedFilesAreRefused) {
    // An empty database is valid. The count stands before and after the records, and both have to
    // agree with the number of records.
    EXPECT_TRUE(parse_dx_data("0\n0\n"));
    for (const char* text : {"", "\n", "1", "-1\n", "10001\n", "1\nQX1\n", "1\nQX1           1.00\n",
                             "1\nQX1           1.00 2.00", "2\nQX1           1.00 2.00\n2\n"})
        EXPECT_FALSE(parse_dx_data(text)) << text;
}

TEST(CallDatabase, Wildcards) {
    const CallDatabase calls{{"AB"}, {"ABB"}, {"K11QX"}, {"QA1"}, {"QA1B"}, {"QX1"}, {"QX1AB"}};
    const std::pair<const char*, std::string> cases[] = {
        {"qx1*", "QX1 QX1AB "}, {"*1QX", "K11QX "},     {"Q?1", "QA1 QX1 "},    {"AB*B", "ABB "},
        {"AB?", "ABB "},        {"*A*", "AB ABB QA1 "}, {"QX??*?*B", "QX1AB "}, {"QX2", ""},
    };
    for (const auto& [pattern, expected] : cases) {
        std::string found;
        // At most three calls are returned, so *A* stops at QA1 although QA1B and QX1AB match too.
        for (const CallRecord& record : find_calls(calls, normalise_call_pattern(pattern), 3))
            found += record.call + ' ';
        EXPECT_EQ(found, expected) << pattern;
    }
    EXPECT_EQ(normalise_call_pattern("?A?*A"), "?A*A");
}

TEST(OwnInfo, IsCheckedWholeUnlessItIsNotToBeUsed) {
    const auto file = [](int auto_init, const char* latitude) {
        return format(
            "Auto init [%d]\r\nUTC correction [2]\r\nLatitude (+ for N) %s\r\nLongitude (+ for E) [-18.5]\r\n",
            auto_init, latitude);
    };
    const auto station = parse_own_info(file(1, "[59.25]"), true);
    ASSERT_TRUE(station);
    EXPECT_EQ(station->utc_correction, 2);
    EXPECT_EQ(station->latitude, 59.25);
    EXPECT_EQ(station->longitude, -18.5);

    // The same bad latitudes pass when auto init is 0, because the values are then not used.
    for (const char* latitude : {"[95]", "[nan]", "59", "[x]"}) {
        EXPECT_FALSE(parse_own_info(file(1, latitude), true)) << latitude;
        EXPECT_TRUE(parse_own_info(file(0, latitude), true)) << latitude;
    }
    EXPECT_FALSE(parse_own_info(file(1, "[59]") + std::string(4096, ' '), true));
}

} // namespace
} // namespace nivora
