#pragma once

// Full ASCII forms of Code 39 and Code 93: every character code 0..127 as one or two characters
// of the symbology's own character set. Each symbology has its own table, as its standard gives
// it: Code 93 draws "$", "%", "+", "-", "." and "/" as themselves, and shifts with its four
// dedicated characters ($) (%) (/) (+), written "[", "]", "{", "}".

#include <string>
#include <string_view>

namespace kv::bc {

using FullAsciiTable = std::string_view[128];

// Code 39 form of the codes 0..127. "-" and "." take their shifted forms "/M" and "/N".
inline constexpr FullAsciiTable FullAscii39 = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "/M", "/N", "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T",
};

// Code 93 form of the codes 0..127.
inline constexpr FullAsciiTable FullAscii93 = {
    "]U", "[A", "[B", "[C", "[D", "[E", "[F", "[G", "[H", "[I", "[J", "[K", "[L", "[M", "[N", "[O",
    "[P", "[Q", "[R", "[S", "[T", "[U", "[V", "[W", "[X", "[Y", "[Z", "]A", "]B", "]C", "]D", "]E",
    " ",  "{A", "{B", "{C", "$",  "%",  "{F", "{G", "{H", "{I", "{J", "+",  "{L", "-",  ".",  "/",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "{Z", "]F", "]G", "]H", "]I", "]J",
    "]V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "]K", "]L", "]M", "]N", "]O",
    "]W", "}A", "}B", "}C", "}D", "}E", "}F", "}G", "}H", "}I", "}J", "}K", "}L", "}M", "}N", "}O",
    "}P", "}Q", "}R", "}S", "}T", "}U", "}V", "}W", "}X", "}Y", "}Z", "]P", "]Q", "]R", "]S", "]T",
};

// `text` in the Full ASCII form of `table`. Codes above 127 have no form and are dropped; their
// number goes to `dropped`.
inline std::string FullAsciiText(std::string_view text, const FullAsciiTable &table, std::size_t &dropped)
{
    std::string mapped;
    mapped.reserve(2 * text.size());
    for (char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code > 127)
            ++dropped;
        else
            mapped += table[code];
    }
    return mapped;
}

} // namespace kv::bc
