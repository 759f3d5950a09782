// Code 39 (ISO/IEC 16388) and its Full ASCII form.
#include "barcode/BarcodeEngine.h"

#include "barcode/FullAscii.h"

namespace kv::bc {

namespace {

struct Code39Char {
    char ch;
    std::string_view codes; // nine elements, bar first: "5"/"6" narrow/wide bar, "0"/"1" space
    int value;
};

// "*" comes last so that a check value of 0 finds "0", while "*" in a text still has its row.
constexpr Code39Char Code39Table[44] = {
    {'0', "505160605", 0},  {'1', "605150506", 1},  {'2', "506150506", 2},  {'3', "606150505", 3},
    {'4', "505160506", 4},  {'5', "605160505", 5},  {'6', "506160505", 6},  {'7', "505150606", 7},
    {'8', "605150605", 8},  {'9', "506150605", 9},  {'A', "605051506", 10}, {'B', "506051506", 11},
    {'C', "606051505", 12}, {'D', "505061506", 13}, {'E', "605061505", 14}, {'F', "506061505", 15},
    {'G', "505051606", 16}, {'H', "605051605", 17}, {'I', "506051605", 18}, {'J', "505061605", 19},
    {'K', "605050516", 20}, {'L', "506050516", 21}, {'M', "606050515", 22}, {'N', "505060516", 23},
    {'O', "605060515", 24}, {'P', "506060515", 25}, {'Q', "505050616", 26}, {'R', "605050615", 27},
    {'S', "506050615", 28}, {'T', "505060615", 29}, {'U', "615050506", 30}, {'V', "516050506", 31},
    {'W', "616050505", 32}, {'X', "515060506", 33}, {'Y', "615060505", 34}, {'Z', "516060505", 35},
    {'-', "515050606", 36}, {'.', "615050605", 37}, {' ', "516050605", 38}, {'$', "515151505", 39},
    {'/', "515150515", 40}, {'+', "515051515", 41}, {'%', "505151515", 42}, {'*', "515060605", 0},
};

constexpr std::string_view StartStop = Code39Table[43].codes;

const Code39Char *Find(char ch)
{
    for (const Code39Char &row : Code39Table)
        if (row.ch == ch)
            return &row;
    return nullptr;
}

std::string Encode(std::string_view text, bool checksum, std::size_t &dropped)
{
    constexpr std::size_t CharLength = 10; // nine elements and the gap
    std::string codes;
    codes.reserve(CharLength * (text.size() + 2) + CharLength - 1);
    codes += StartStop;
    codes += '0';
    int sum = 0;
    for (char ch : text) {
        // A character Code 39 cannot draw is left out rather than failing the whole label.
        const Code39Char *row = Find(ch);
        if (row == nullptr) {
            ++dropped;
            continue;
        }
        codes += row->codes;
        codes += '0';
        sum += row->value;
    }
    if (checksum) {
        for (const Code39Char &row : Code39Table) {
            if (row.value == sum % 43) {
                codes += row.codes;
                codes += '0';
                break;
            }
        }
    }
    codes += StartStop;
    return codes;
}

} // namespace

EncodeResult EncodeCode39(const BarcodeData &data)
{
    EncodeResult result{{}, data.text};
    result.codes = Encode(data.text, data.checksum, result.dropped);
    return result;
}

// Only the mapped text is encoded: the text shown is what was typed.
EncodeResult EncodeCode39Extended(const BarcodeData &data)
{
    EncodeResult result{{}, data.text};
    result.codes =
        Encode(FullAsciiText(data.text, FullAscii39, result.dropped), data.checksum, result.dropped);
    return result;
}

} // namespace kv::bc
