// par_userfont, which names the system font of the screen.
#include "core/params/user_font_file.h"
#include "fuzz/fuzz_support.h"

using namespace nivora;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::Seeds::write_if_asked([](fuzz::Seeds& seeds) {
        // The seed goes through the program's own formatter, so fuzzing starts from text in the
        // form it writes.
        const UserFont font{.face = "DejaVu Sans Mono", .height = -14, .weight = 700, .italic = 1};
        const std::string text = format_user_font(font);
        seeds.add(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto font = parse_user_font(fuzz::as_text(data, size));
    // Refusing the text is a valid result; only accepted fonts are checked further.
    if (!font)
        return 0;
    // Checked before the round trip, which alone would not show a name that is too long.
    if (font->face.size() > MAX_FACE_NAME)
        std::abort();
    // The file the program writes back says the same.
    const auto again = parse_user_font(format_user_font(*font));
    if (!again || again->face != font->face || again->height != font->height || again->weight != font->weight)
        std::abort();
    return 0;
}
