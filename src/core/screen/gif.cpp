/*
 * Turns a picture of palette indices into a GIF in memory. `encode_gif` renumbers the colours in
 * use from 0 up, and `append_header` writes the colour table in that same order, so a symbol is
 * simply a position in the table. `append_image` has `compress_lzw` turn the symbols into codes of
 * growing width, which `BitPacker` joins into bytes. The picture must have at least one pixel,
 * since the compressor starts from the first.
 */
#include "core/screen/gif.h"

#include "core/screen/colours.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace nivora {

namespace {

constexpr int PALETTE_BITS = 6;
constexpr int MAX_CODE_BITS = 12;
constexpr std::size_t MAX_SUB_BLOCK = 255;

/// Bits needed to tell `count` values apart; at least one.
int gif_bits(int count) {
    return std::max(1, static_cast<int>(std::bit_width(static_cast<unsigned>(count - 1))));
}

/// Packs codes from the lowest bit of each byte upwards.
class BitPacker {
public:
    void put(int code, int width) {
        pending_ |= static_cast<std::uint32_t>(code) << pending_bits_;
        for (pending_bits_ += width; pending_bits_ >= 8; pending_bits_ -= 8, pending_ >>= 8)
            bytes_.push_back(pending_ & 0xFF);
    }

    Bytes finish() {
        // Seven zero bits push out a partial byte: 3 bits left over become 10, and one byte goes
        // out. With nothing left over, 7 bits are too few and no stray byte is added.
        put(0, 7);
        return std::move(bytes_);
    }

private:
    Bytes bytes_;
    std::uint32_t pending_ = 0;
    int pending_bits_ = 0;
};

Bytes compress_lzw(ByteView symbols, int symbol_bits) {
    const int clear_code = 1 << symbol_bits;
    const int end_code = clear_code + 1;
    std::unordered_map<int, int> strings; // a string's code, from the code of its head and its last symbol
    int width = symbol_bits + 1;
    BitPacker packer;
    packer.put(clear_code, width);

    int current = symbols.front();
    const auto emit_current = [&] {
        packer.put(current, width);
        // The string about to be stored decides the width of the next code. With 2-bit symbols the
        // strings start at 6 and codes have 3 bits; once code 8 is given out, 8 >> 3 is 1 and the
        // width becomes 4. A decoder widens at the same point.
        const int next_code = end_code + 1 + static_cast<int>(strings.size());
        if (next_code >> width)
            ++width;
        return next_code;
    };
    for (const std::uint8_t symbol : symbols.subspan(1)) {
        const int key = current << 8 | symbol;
        if (const auto known = strings.find(key); known != strings.end()) {
            current = known->second;
            continue;
        }
        strings.emplace(key, emit_current());
        // Code 4096 would need 13 bits, one more than GIF allows. The clear code still goes out in
        // 12, and the table starts afresh.
        if (width > MAX_CODE_BITS) {
            packer.put(clear_code, MAX_CODE_BITS);
            strings.clear();
            width = symbol_bits + 1;
        }
        current = symbol;
    }
    emit_current();
    packer.put(end_code, std::min(width, MAX_CODE_BITS));
    return packer.finish();
}

void append_size(Bytes& file, int width, int height) {
    append_le<std::uint16_t>(file, width);
    append_le<std::uint16_t>(file, height);
}

void append_header(Bytes& file, int width, int height, ByteView colours, int table_bits) {
    constexpr int HAS_COLOUR_TABLE = 0x80;
    for (const char letter : std::string_view("GIF87a"))
        file.push_back(letter);
    append_size(file, width, height);
    file.push_back(HAS_COLOUR_TABLE | (PALETTE_BITS - 1) << 4 | (table_bits - 1));
    append_le<std::uint16_t>(file, 0); // background colour and aspect

    // The table's size is a power of two: 5 colours take 8 entries, so 15 of its 24 bytes are
    // filled here and the resize pads the rest.
    const std::size_t table_end = file.size() + (3 << table_bits);
    for (const std::uint8_t colour : colours) {
        const auto [red, green, blue] = nvr_get_palette(colour);
        for (const int component : {red, green, blue})
            file.push_back(component * 255 / ((1 << PALETTE_BITS) - 1));
    }
    file.resize(table_end);
}

void append_image(Bytes& file, int width, int height, ByteView symbols, int symbol_bits) {
    file.push_back(',');
    append_size(file, 0, 0); // its place
    append_size(file, width, height);
    file.push_back(0); // no table of its own, not interlaced
    file.push_back(symbol_bits);
    const Bytes data = compress_lzw(symbols, symbol_bits);
    for (std::size_t start = 0; start < data.size(); start += MAX_SUB_BLOCK) {
        const std::size_t length = std::min(MAX_SUB_BLOCK, data.size() - start);
        file.push_back(length);
        file.insert(file.end(), data.data() + start, data.data() + start + length);
    }
    file.push_back(0);
}

} // namespace

Bytes encode_gif(int width, int height, ByteView pixels) {
    std::array<bool, 256> used{};
    for (const std::uint8_t colour : pixels)
        used[colour] = true;
    Bytes colours;
    std::array<std::uint8_t, 256> symbol_of{};
    for (int colour = 0; colour < 256; ++colour)
        if (used[colour]) {
            symbol_of[colour] = colours.size();
            colours.push_back(colour);
        }
    Bytes symbols(pixels.size());
    std::ranges::transform(pixels, symbols.begin(), [&](std::uint8_t colour) { return symbol_of[colour]; });

    const int table_bits = gif_bits(static_cast<int>(colours.size()));
    Bytes file;
    append_header(file, width, height, colours, table_bits);
    // GIF's compression starts at 2 bits even for a picture of two colours, whose colour table
    // needs just 1.
    append_image(file, width, height, symbols, std::max(table_bits, 2));
    file.push_back(';');
    return file;
}

} // namespace nivora
