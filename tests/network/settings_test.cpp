#include "core/platform/files.h"
#include "network/settings.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace nivora {
namespace {

TEST(NetworkSettings, AFileComesBackUnlessItBreaksARule) {
    const TempFolder folder;
    const NetworkSettings settings{3, -1, 50010, NET_SEND_FFT1 | NET_SEND_BASEB24, NET_RECEIVE_RAW18};
    ASSERT_TRUE(write_par_network(settings));
    EXPECT_EQ(read_par_network(), settings);

    const std::string good = *read_text_file("par_network");
    const auto reads_with = [&](const std::string& old_text, const std::string& new_text) {
        replace_file("par_network",
                     std::string(good).replace(good.find(old_text), old_text.size(), new_text));
        return read_par_network() == settings;
    };
    EXPECT_TRUE(reads_with("send_baseb16 [0]", "send_baseb16 [3]"));
    EXPECT_FALSE(reads_with("send_raw [0]", "send_raw [3]") || read_par_network());
    EXPECT_FALSE(reads_with("receive_fft1 [0]", "receive_fft1 [524288]") || read_par_network());
    EXPECT_FALSE(reads_with("[131072]", "[196608]") || read_par_network());
    EXPECT_FALSE(reads_with("send_fft2 [0]", "send_fft2 [1]") || read_par_network());
    EXPECT_FALSE(reads_with("[50010]", "[49999]") || read_par_network());
    EXPECT_FALSE(reads_with("[2231122]", "[2231123]") || read_par_network());
    replace_file("par_network", good.substr(0, good.find("1122")));
    EXPECT_FALSE(read_par_network());
}

TEST(NetworkSettings, AnAddressFileMustHoldFourNumbers) {
    const TempFolder folder;
    EXPECT_EQ(net_address(7, "ip"), "239.255.0.7");
    EXPECT_FALSE(net_address(GROUP_FROM_FILE, "ip"));
    replace_file("ip.txt", "10.0.0.035\r\n");
    EXPECT_EQ(net_address(GROUP_FROM_FILE, "ip"), "10.0.0.035");
    for (const char* text : {"10.0.0", "10.0.0.256", "1..2.3", "11111111111111111111111.1.1.1", "host"}) {
        replace_file("ip", text);
        EXPECT_FALSE(net_address(GROUP_FROM_FILE, "ip")) << text;
    }
}

} // namespace
} // namespace nivora
