#include "core/params/par_file.h"
#include "core/params/ui.h"
#include "core/params/ui_file.h"
#include "core/params/user_font_file.h"
#include "core/platform/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace nivora {
namespace {

struct Example {
    int count = 1;
    Shared<float> gain = 1;
    double freq = 1;
    int check = 0;
};

constexpr Field<Example> example_fields[] = {
    {"count", &Example::count, {.min = 1, .max = 9}},
    {"gain", &Example::gain},
    {"freq", &Example::freq},
    {"check", &Example::check, {.exactly = 77}},
};

class ParFile : public testing::Test {
protected:
    TempFolder folder;
    Example record;
    std::vector<Parameter> parameters = bind_fields(record, example_fields);
    const std::string good = "count [3]\ngain [0.5]\nfreq [1296.1]\ncheck [77]\n";
};

TEST_F(ParFile, WhatIsWrittenReadsBackExactly) {
    record = {7, 0.1f, 10368.100000123};
    ASSERT_TRUE(write_par_file("par", parameters));
    EXPECT_TRUE(
        read_text_file("par")->starts_with("count [7]\ngain [0.100000001490116]\nfreq [10368.1000001"));
    record = {};
    ASSERT_TRUE(read_par_file("par", parameters));
    EXPECT_TRUE(within_limits(parameters));
    EXPECT_EQ(record.gain, 0.1f);
    EXPECT_EQ(record.freq, 10368.100000123);
}

TEST_F(ParFile, DamageIsLocatedAndChangesNothing) {
    using enum ParFileResult::Fault;
    const std::tuple<std::string, ParFileResult::Fault, int> cases[] = {
        {good + std::string(4095 - good.size(), ' '), TOO_LARGE, 0},
        {"count [3]\nfreq [1]\ngain [1]\ncheck [77]\n", BAD_LINE, 1},
        {"count [3]\ngain [1]\n\n", PREMATURE_END, 2},
        {"count [3]\ngain [nan]\n", BAD_LINE, 1},
        {"count [3]\ngain\nfreq [1]\n", BAD_LINE, 1},
        {"count [99999999999]\n", BAD_LINE, 0},
        {good.substr(0, good.size() - 3), BAD_LINE, 3},
    };
    for (const auto& [text, fault, line] : cases) {
        const ParFileResult result = parse_parameters(text, parameters);
        EXPECT_EQ(result.fault, fault) << text;
        EXPECT_EQ(result.line, line) << text;
        EXPECT_EQ(record.count, 1);
    }
    EXPECT_TRUE(parse_parameters(good + std::string(4094 - good.size(), ' '), parameters));
    EXPECT_TRUE(
        parse_parameters("count, a note [3]\r\n\r\n gain [ +2]\r\nfreq [1]\r\ncheck [77]\r\n", parameters));
}

TEST_F(ParFile, AFullDiskLeavesTheOldFile) {
    ASSERT_TRUE(replace_file("par", good));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    const rlimit full{20, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &full);
    const bool written = write_par_file("par", parameters);
    setrlimit(RLIMIT_FSIZE, &before);

    EXPECT_FALSE(written);
    EXPECT_EQ(read_text_file("par"), good);
    EXPECT_EQ(list_folder("."), std::vector<std::string>{"par"});
}

TEST_F(ParFile, UserintIsTakenWholeOrNotAtAll) {
    EXPECT_EQ(load_par_userint(), UiFileState::MISSING);
    const UserParameters sound{
        .screen_width_pct = -640, .screen_height_pct = -480, .rx_ad_speed = 96000, .operator_skil = 2};
    const std::tuple<int UserParameters::*, int, UiFileState> cases[] = {
        {&UserParameters::font_scale, 5, UiFileState::GOOD},
        {&UserParameters::font_scale, 6, UiFileState::HAS_ERRORS},
        {&UserParameters::screen_width_pct, 50, UiFileState::HAS_ERRORS},
        {&UserParameters::operator_skil, 0, UiFileState::HAS_ERRORS},
    };
    for (const auto& [field, value, state] : cases) {
        ui = sound;
        ui.*field = value;
        write_par_userint();
        EXPECT_EQ(load_par_userint(), state) << value;
        EXPECT_EQ(ui.rx_ad_speed, state == UiFileState::GOOD ? 96000 : 0);
    }
}

TEST(UserFontFile, TakesAnyOrderButNoBadLine) {
    const auto font = parse_user_font("# mine\n  Weight\t[700]\nFace name [Fixed Sys]\nHeight [-20]\n");
    ASSERT_TRUE(font);
    EXPECT_EQ(format_user_font(*font), "Face name [Fixed Sys]\nHeight [-20]\nWidth [0]\nWeight [700]\n"
                                       "Italic [0]\nChar set [0]\nPitch and family [0]\n");
    EXPECT_FALSE(parse_user_font("Height [-20]\n\nWeight [700]\n"));
    EXPECT_FALSE(parse_user_font("Face name [" + std::string(32, 'a') + "]\n"));
}

} // namespace
} // namespace nivora
