// The Si570 board as the real libusb-1.0 reaches it through the kernel's usbfs, emulated by umockdev.
// The emulated board decodes each control transfer as the firmware would and answers it.

#include "core/params/device_codes.h"
#include "core/params/fg.h"
#include "core/params/ui.h"
#include "core/screen/fonts.h"
#include "core/screen/frame_buffer.h"
#include "hardware/libraries/libusb.h"
#include "hardware/si570/si570.h"
#include "hardware/si570/si570_parms.h"
#include "hardware/tx_control.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <deque>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <umockdev.h>
#include <vector>

namespace nivora {
namespace {

// Bus 1, device 2: has to agree with the node, BUSNUM and DEVNUM in the device's description
// below.
constexpr const char* DEVNODE = "/dev/bus/usb/001/002";

// Vendor-specific class, 16c0:05dc, strings 1 to 3, one configuration with one interface.
constexpr const char* DESCRIPTORS = "12011001FF000008C016DC05000101020301"
                                    "09021200010100803209040000000000FF0000";

// In umockdev's format P is the path in sysfs, N the device node with its content, E a udev
// property, A a text attribute and H a binary one in hex. The descriptors appear twice because
// they can be read from the node as well as from sysfs.
const std::string DEVICE = std::string("P: /devices/pci0000:00/0000:00:14.0/usb1/1-1\n"
                                       "N: bus/usb/001/002=") +
                           DESCRIPTORS +
                           "\n"
                           "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                           "E: DEVNAME=/dev/bus/usb/001/002\nE: BUSNUM=001\nE: DEVNUM=002\n"
                           "E: PRODUCT=16c0/5dc/100\n"
                           "A: busnum=1\nA: devnum=2\nA: idVendor=16c0\nA: idProduct=05dc\n"
                           "A: bConfigurationValue=1\nA: bNumConfigurations=1\nA: speed=12\n"
                           "H: descriptors=" +
                           DESCRIPTORS + "\n";

std::string hex(const guint8* bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Room for a space, two digits and the terminating zero.
        char pair[4];
        std::snprintf(pair, sizeof pair, i ? " %02x" : "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

/// What the board's firmware makes of the control transfers it gets.
struct Board {
    // Guards the three lists between the ioctl handler and the test. The handler holds it while
    // calling decode and answer, which therefore must not lock it again.
    std::mutex lock;
    std::vector<std::string> packets;    ///< set-up packet, then " | " and the data of an OUT transfer
    std::vector<std::string> heard;      ///< decoded: "lo <MHz>", "ptt <0|1>"
    // Each entry holds a reference of its own, given up when the URB is reaped.
    std::deque<UMockdevIoctlData*> done; ///< URBs to be reaped

    /// Fills the reply of an IN transfer; the number of bytes it holds.
    static int answer(int request, int value, guint8* reply, int length) {
        if (request == 0x06) { // GET_DESCRIPTOR of a string
            // Has to be 0 to 3, the strings that the device descriptor names. Index 0 asks for the
            // list of languages, answered with 0x0409, US English.
            const int index = value & 0xFF;
            const char* strings[] = {"", "www.obdev.at", "KT4WQX-I2C", "PE0FKO-0"};
            std::vector<guint8> text{0, 3};
            if (index == 0)
                text.insert(text.end(), {0x09, 0x04});
            else
                for (const char* c = strings[index]; *c; ++c)
                    text.insert(text.end(), {static_cast<guint8>(*c), 0});
            // The first byte is the length of the whole descriptor, known only now: eight
            // characters of two bytes and the two header bytes make 18. The host may ask for
            // fewer, and then gets the beginning.
            text[0] = static_cast<guint8>(text.size());
            const int count = std::min<int>(length, static_cast<int>(text.size()));
            std::copy_n(text.begin(), count, reply);
            return count;
        }
        if (request == 0x50 && length >= 1) {
            reply[0] = 0x22; // both key inputs up
            return 1;
        }
        // Any other request is refused; the caller turns this into a stalled transfer.
        return -1;
    }

    void decode(const guint8* setup, const guint8* data) {
        const int type = setup[0], request = setup[1];
        const int value = setup[2] | setup[3] << 8, length = setup[6] | setup[7] << 8;
        if (type == 0x40 && request == 0x32 && length == 4) {
            // Four bytes, lowest first, in units of 2^-21 MHz: 66 66 86 03 is 59139686, or 28.2
            // MHz. The top byte is made unsigned before the shift so that it can't run into the
            // sign of an int.
            const unsigned steps = data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24;
            char text[32];
            std::snprintf(text, sizeof text, "lo %.4f", steps / double(1 << 21));
            heard.push_back(text);
        } else if (type == 0xC0 && request == 0x50) {
            heard.push_back("ptt " + std::to_string(value));
        }
    }

    // Emulates the kernel's side of an asynchronous transfer: submitting a URB carries it out at
    // once and queues it, and a later reap hands it back. TRUE means that the request has been
    // completed here.
    gboolean handle(UMockdevIoctlClient* client) {
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const std::scoped_lock hold(lock);
        GError* error = nullptr;
        if (request == USBDEVFS_SUBMITURB) {
            // The argument is a pointer in the client's memory, and so is the buffer within the
            // URB; each has to be resolved before it can be read.
            UMockdevIoctlData* urb_data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), &error);
            auto* urb = urb_data ? reinterpret_cast<usbdevfs_urb*>(urb_data->data) : nullptr;
            UMockdevIoctlData* buffer =
                urb ? umockdev_ioctl_data_resolve(urb_data, offsetof(usbdevfs_urb, buffer),
                                                  urb->buffer_length, &error)
                    : nullptr;
            // A failure shows as a null pointer, so the message isn't needed and is freed.
            g_clear_error(&error);
            // A control transfer begins with eight set-up bytes; with fewer there is nothing to
            // decode.
            if (!buffer || urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < 8) {
                umockdev_ioctl_client_complete(client, -1, EINVAL);
                return TRUE;
            }
            guint8* setup = buffer->data;
            const int length = setup[6] | setup[7] << 8;
            const bool in = setup[0] & 0x80;
            // For an IN transfer the bytes behind the set-up packet are still to be filled by
            // answer, so only the packet is noted.
            packets.push_back(hex(setup, 8) + (in ? "" : " | " + hex(setup + 8, length)));
            decode(setup, setup + 8);
            const int count = in ? answer(setup[1], setup[2] | setup[3] << 8, setup + 8, length) : length;
            // -EPIPE is how usbfs reports a stall. The submission itself still succeeds, and the
            // host learns of the stall on reaping.
            urb->status = count < 0 ? -EPIPE : 0;
            // Counts the data only, without the eight set-up bytes.
            urb->actual_length = std::max(count, 0);
            // The reference keeps the URB alive after this ioctl has returned, until it is reaped.
            done.push_back(umockdev_ioctl_data_ref(urb_data));
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        if (request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY) {
            // Answered at once for the blocking form as well; the handler never waits for a
            // transfer.
            if (done.empty()) {
                umockdev_ioctl_client_complete(client, -1, EAGAIN);
                return TRUE;
            }
            UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), &error);
            g_clear_error(&error);
            // The client gets back the address of its own URB, by which it recognises the
            // transfer.
            if (target)
                umockdev_ioctl_data_set_ptr(target, 0, done.front());
            umockdev_ioctl_data_unref(done.front());
            done.pop_front();
            umockdev_ioctl_client_complete(client, target ? 0 : -1, target ? 0 : EFAULT);
            return TRUE;
        }
        if (request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_RELEASEINTERFACE) {
            umockdev_ioctl_client_complete(client, 0, 0);
            return TRUE;
        }
        // Leaves every other ioctl to umockdev.
        return FALSE;
    }

    static gboolean on_ioctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        return static_cast<Board*>(self)->handle(client);
    }

    // Empties the list, so each check sees only what has come since the one before.
    std::vector<std::string> take_heard() {
        const std::scoped_lock hold(lock);
        return std::exchange(heard, {});
    }
};

struct Si570Usb : testing::Test {
    Si570Usb() {
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        create_frame_buffer(1024, 768);
        select_font_size(2);
        GError* error = nullptr;
        // The message is read only if the check fails; after a success the error is still null.
        EXPECT_TRUE(umockdev_testbed_add_from_string(testbed, DEVICE.c_str(), &error)) << error->message;
        g_signal_connect(handler, "handle-ioctl", G_CALLBACK(Board::on_ioctl), &board);
        EXPECT_TRUE(umockdev_testbed_attach_ioctl(testbed, DEVNODE, handler, &error)) << error->message;

        // Read first and written back, so that only the library's version differs from what the
        // reader supplies.
        Si570Parameters parameters = read_par_si570();
        parameters.libusb_version = LIBUSB_VERSION_1;
        write_par_si570(parameters); // multiplier 4, no offset
        ui.tx_soundcard_radio = RADIO_SI570;
        ui.transceiver_mode = 2;
        // With the multiplier of 4 the oscillator belongs at 28.4 MHz for sending and at 28.2 MHz
        // for receiving on 7.05.
        si570_tx_freq = 7.1;
        fg.center_freq = 7.05;
    }

    ~Si570Usb() override {
        // Closing still sends a PTT command, so it has to come before the handler is detached.
        close_si570();
        umockdev_testbed_detach_ioctl(testbed, DEVNODE, nullptr);
        g_object_unref(handler);
        g_object_unref(testbed);
    }

    TempFolder folder;
    UMockdevTestbed* testbed = umockdev_testbed_new();
    UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
    Board board;
};

TEST_F(Si570Usb, SendsTheOscillatorAsTheBoardExpectsIt) {
    ASSERT_TRUE(umockdev_in_mock_environment());
    set_si570_frequency();
    EXPECT_EQ(board.take_heard(), (std::vector<std::string>{"ptt 0", "lo 28.2000"}));
    // Taken only after take_heard has returned, as that function locks the same mutex.
    const std::scoped_lock hold(board.lock);
    EXPECT_EQ(board.packets.back(), "40 32 55 07 00 00 04 00 | 66 66 86 03");
}

TEST_F(Si570Usb, KeysOnlyOnTheTransmitFrequencyAlsoAfterARestart) {
    using Heard = std::vector<std::string>;
    for (int run = 0; run < 2; ++run) {
        // The round before has left the receiver on 7.0.
        fg.center_freq = 7.05;
        set_si570_frequency();
        ASSERT_EQ(board.take_heard(), (Heard{"ptt 0", "lo 28.2000"})) << run;
        switch_tx_rx(1);
        fg.center_freq = 7.0; // a retune while keyed waits for the switch back
        set_si570_frequency();
        switch_tx_rx(0);
        // The oscillator moves before the PTT goes on and returns only after it is off. The retune
        // to 7.0 shows up just once, at the end, as 4 * 7.0 = 28.0.
        EXPECT_EQ(board.take_heard(), (Heard{"lo 28.4000", "ptt 1", "ptt 0", "lo 28.0000"})) << run;
        close_si570(); // as at the end of a run: the next opens the board afresh
        EXPECT_EQ(board.take_heard(), Heard{"ptt 0"});
    }
}

} // namespace
} // namespace nivora
