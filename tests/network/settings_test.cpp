/*
 * Checks, in a temporary folder, what the network settings code makes of its files. Settings
 * written to par_network must read back equal, and a text that breaks a rule must give no settings
 * at all. Addresses follow the same idea: a group number either makes the address itself or sends
 * the lookup to a file, and a file that is there but wrong is reported as text.
 */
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

    // The unharmed text, from which reads_with starts afresh, so that one edit does not carry over
    // into the next. The old text must occur in it, or replace() throws.
    const std::string good = *read_text_file("par_network");
    const auto reads_with = [&](const std::string& old_text, const std::string& new_text) {
        replace_file("par_network",
                     std::string(good).replace(good.find(old_text), old_text.size(), new_text));
        return read_par_network() == settings;
    };
    EXPECT_TRUE(reads_with("send_baseb16 [0]", "send_baseb16 [3]"));
    // A false from reads_with could also mean other settings; the second read makes sure that
    // there are none.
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
    // Too few numbers, one above 255, an empty one, one too long for an int, and no number. The
    // good ip.txt is still there, but a bad ip is not passed over for it.
    for (const char* text : {"10.0.0", "10.0.0.256", "1..2.3", "11111111111111111111111.1.1.1", "host"}) {
        replace_file("ip", text);
        EXPECT_FALSE(net_address(GROUP_FROM_FILE, "ip")) << text;
    }
}

TEST(NetworkSettings, OnlyAnAddressFileThatIsThereAndWrongStopsSending) {
    const TempFolder folder;
    const NetworkSettings from_file{.send_group = GROUP_FROM_FILE, .send = NET_SEND_RAW16};
    const struct {
        const char* file;
        const char* text; ///< nullptr: no file
        int group;
        const char* fault;
    } cases[] = {
        {SEND_ADDRESS_FILE, nullptr, GROUP_FROM_FILE, nullptr}, // the default group, as documented
        {SEND_ADDRESS_FILE, "10.0.0.35\n", GROUP_FROM_FILE, nullptr},
        {SEND_ADDRESS_FILE, "10.0.0.350\n", 3, nullptr}, // not used
        {SEND_ADDRESS_FILE, "10.0.0.350\n", GROUP_FROM_FILE,
         "par_netsend_ip holds no address: \"10.0.0.350\""},
        {"par_netsend_ip.txt", "host\x01\r\n", GROUP_FROM_FILE,
         "par_netsend_ip.txt holds no address: \"host?\""},
    };
    for (const auto& [file, text, group, fault] : cases) {
        // The address may come from either name, so a file left by the case before could decide
        // this one.
        remove_file(SEND_ADDRESS_FILE), remove_file(SEND_ADDRESS_FILE + std::string(".txt"));
        if (text)
            replace_file(file, text);
        NetworkSettings netpar = from_file;
        netpar.send_group = group;
        EXPECT_EQ(send_address_fault(netpar), fault ? std::optional<std::string>(fault) : std::nullopt)
            << file << " " << (text ? text : "(none)");
    }
}

} // namespace
} // namespace nivora
