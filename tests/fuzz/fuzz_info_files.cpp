// help.nvr and errors.nvr as the program looks for them: a copy in the working folder comes before its own.
// The first two bytes of an input are the number of the entry asked for, the first picks the file too.
#include "core/screen/info_file.h"
#include "fuzz/fuzz_support.h"

using namespace nivora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::work_folder();
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        const std::string help = "    58\n[1]\nKeyboard commands\n  A line\r\n[2]\nSecond\n[1234]\nLast";
        seeds.add(Bytes{0, 1});
        seeds.add(1, help);
        seeds.add(Bytes{1, 2});
        seeds.add(3, std::string_view("    76\n[1056]\nThere is not enough memory.\n[1259]\nAnother\n"));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const InfoFile file = data[0] & 1 ? ERRORS_FILE : HELP_FILE;
    const int number = (data[0] >> 1) | data[1] << 7;
    fuzz::as_file(file.name, data + 2, size - 2);
    const std::vector<std::string> lines = info_entry(file, number);
    if (lines.empty())
        std::abort(); // the screen always gets a text, if only why there is none
    for (const std::string& line : lines)
        if (line.find('\n') != std::string::npos)
            std::abort();
    return 0;
}
