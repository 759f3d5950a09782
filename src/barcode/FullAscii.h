#pragma once

// Full ASCII forms of Code 39 and Code 93: every character code 0..127 as one or two characters
// of the symbology's own 43-character set. Code 93 uses the Code 39 table with its four
// dedicated shift characters in place of "$", "%", "/" and "+".

#include <string>
#include <string_view>

namespace kv::bc {

// Code 39 form of the codes 0..127. "-" and "." take their shifted forms "/M" and "/N".
inline constexpr std::string_view FullAscii39[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    " ",  "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "/M", "/N", "/O",
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "A",  "B",  "C",  "D",  "E",  "F",  "G",  "H",  "I",  "J",  "K",  "L",  "M",  "N",  "O",
    "P",  "Q",  "R",  "S",  "T",  "U",  "V",  "W",  "X",  "Y",  "Z",  "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T",
};

enum class FullAsciiShifts {
    Code39, // "$" "%" "/" "+"
    Code93, // "[" "]" "{" "}": the ($) (%) (/) (+) characters of Code 93
};

// `text` in Full ASCII form. Codes above 127 have no form and are dropped.
inline std::string FullAsciiText(std::string_view text, FullAsciiShifts shifts)
{
    std::string mapped;
    mapped.reserve(2 * text.size());
    for (char ch : text) {
        const auto code = static_cast<unsigned char>(ch);
        if (code > 127)
            continue;
        const std::string_view form = FullAscii39[code];
        if (form.size() == 1) {
            mapped += form[0];
            continue;
        }
        char shift = form[0];
        if (shifts == FullAsciiShifts::Code93) {
            switch (shift) {
            case '$':
                shift = '[';
                break;
            case '%':
                shift = ']';
                break;
            case '/':
                shift = '{';
                break;
            default:
                shift = '}';
                break;
            }
        }
        mapped += shift;
        mapped += form[1];
    }
    return mapped;
}

} // namespace kv::bc
