// par_netsend_ip (or par_netsend_ip.txt), the address that the station sends its streams to when the
// network set-up says "send group [-1]".
#include "core/platform/socket.h"
#include "fuzz/fuzz_support.h"
#include "network/settings.h"

#include <cstring>

using namespace nivora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_folder();
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        for (const char* text : {"192.168.1.255\n", "239.255.0.7", "10.0.0.350\r\n", "127.0.0.1 # station"})
            seeds.add(ByteView(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::as_file(SEND_ADDRESS_FILE, data, size);
    const auto address = net_address(GROUP_FROM_FILE, SEND_ADDRESS_FILE);
    if (address && !parse_ip_address(*address))
        std::abort(); // an address is only given when it can be sent to
    return 0;
}
