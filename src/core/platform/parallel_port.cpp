#include "core/platform/parallel_port.h"

#include "core/platform/files.h"

#include <cstdlib>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace nivora {
namespace {

class PpdevPort final : public ParallelPort {
public:
    explicit PpdevPort(int descriptor) : descriptor_(descriptor) {}
    ~PpdevPort() override {
        ::close(descriptor_);
    } // which releases the port and leaves its lines as they are

    bool claim() const { return ::ioctl(descriptor_, PPCLAIM) == 0; }

    std::optional<std::uint8_t> read(Register which) override {
        const auto request = which == DATA ? PPRDATA : which == STATUS ? PPRSTATUS : PPRCONTROL;
        std::uint8_t byte = 0;
        return ::ioctl(descriptor_, request, &byte) == 0 ? std::optional(byte) : std::nullopt;
    }

    void write(Register which, std::uint8_t byte) override {
        if (which != STATUS)
            ::ioctl(descriptor_, which == DATA ? PPWDATA : PPWCONTROL, &byte);
    }

private:
    int descriptor_;
};

} // namespace

std::unique_ptr<ParallelPort> ParallelPort::open(int base_address) {
    const std::string ports = "/proc/sys/dev/parport/";
    for (const std::string& name : list_folder(ports)) {
        const auto addresses = read_text_file(ports + name + "/base-addr", 64);
        if (!addresses || std::strtol(addresses->c_str(), nullptr, 10) != base_address)
            continue;
        const int descriptor = ::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        if (auto port = std::make_unique<PpdevPort>(descriptor); port->claim())
            return port;
    }
    return nullptr;
}

} // namespace nivora
