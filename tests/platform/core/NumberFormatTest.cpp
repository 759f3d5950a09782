// Tests of the number and date formatting stand-ins. Expected values come from Free Pascal
// (fpc 3.2.2 SysUtils: FormatFloat, FloatToStr, StrToFloat, FormatDateTime with a
// TFormatSettings of DecimalSeparator ',' and ThousandSeparator '.'), run as small programs.
#include "platform/core/NumberFormat.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QProcess>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <limits>

using namespace kv;

namespace {

// Every formatting test passes these settings explicitly, so its results do not depend on the
// process-wide settings that other tests change.
FormatSettings brazil()
{
    return FormatSettings{}; // the defaults: ',' and '.'
}

// One formatFloat case: the pattern, the value and the exact text expected.
struct FloatRow {
    const char *pattern;
    double value;
    const char *expected;
};

// FormatFloat(pattern, value) from fpc, for the money patterns of FormatMoney and the rules of
// the numeric pattern syntax (required and optional digits, grouping anywhere, literals among
// the digits, sections, scientific notation, the fallback to the general format). Halves round
// on the decimal typed, as the class library documents: 1,005 and 2,675 with two places give
// 1,01 and 2,68 (fpc rounds the binary value just below them and writes 1,00 and 2,67).
const FloatRow FormatFloatRows[] = {
    {"R$#,##0.00;-R$#,##0.00", 0, "R$0,00"},
    {"R$#,##0.00;-R$#,##0.00", 0.5, "R$0,50"},
    {"R$#,##0.00;-R$#,##0.00", -0.5, "-R$0,50"},
    {"R$#,##0.00;-R$#,##0.00", 1234.5, "R$1.234,50"},
    {"R$#,##0.00;-R$#,##0.00", -1234.567, "-R$1.234,57"},
    {"R$#,##0.00;-R$#,##0.00", 1e6, "R$1.000.000,00"},
    {"R$#,##0.00;-R$#,##0.00", 0.004, "R$0,00"},
    {"R$#,##0.00;-R$#,##0.00", -0.004, "-R$0,00"},
    {"R$#,##0.00;-R$#,##0.00", 99.995, "R$100,00"},
    {"R$#,##0.00;-R$#,##0.00", 1.005, "R$1,01"},
    {"R$#,##0.00;-R$#,##0.00", 2.675, "R$2,68"},
    {"R$#,##0.00;-R$#,##0.00", 0.125, "R$0,13"},
    {"R$#,##0.00;-R$#,##0.00", 2.5, "R$2,50"},
    {"R$#,##0.00;-R$#,##0.00", 12, "R$12,00"},
    {"R$#,##0.00;-R$#,##0.00", 1e16, "R$10.000.000.000.000.000,00"},
    {"R$#,##0.00;-R$#,##0.00", 1e17, "1E17"},
    {"#,##;-#,##", 0, ""},
    {"#,##;-#,##", 0.5, "1"},
    {"#,##;-#,##", -0.5, "-1"},
    {"#,##;-#,##", 1234.5, "1.235"},
    {"#,##;-#,##", -1234.567, "-1.235"},
    {"#,##;-#,##", 1e6, "1.000.000"},
    {"#,##;-#,##", 0.004, ""},
    {"#,##;-#,##", -0.004, "-"},
    {"#,##;-#,##", 99.995, "100"},
    {"#,##;-#,##", 1.005, "1"},
    {"#,##;-#,##", 0.125, ""},
    {"#,##;-#,##", 2.5, "3"},
    {"#,##;-#,##", 12, "12"},
    {"#,##;-#,##", 1e16, "10.000.000.000.000.000"},
    {"#,##;-#,##", 1e17, "1E17"},
    {"#,###0.000;-#,###0.000", 0, "0,000"},
    {"#,###0.000;-#,###0.000", 0.5, "0,500"},
    {"#,###0.000;-#,###0.000", -0.5, "-0,500"},
    {"#,###0.000;-#,###0.000", 1234.5, "1.234,500"},
    {"#,###0.000;-#,###0.000", -1234.567, "-1.234,567"},
    {"#,###0.000;-#,###0.000", 1e6, "1.000.000,000"},
    {"#,###0.000;-#,###0.000", 0.004, "0,004"},
    {"#,###0.000;-#,###0.000", -0.004, "-0,004"},
    {"#,###0.000;-#,###0.000", 99.995, "99,995"},
    {"#,###0.000;-#,###0.000", 1.005, "1,005"},
    {"#,###0.000;-#,###0.000", 0.125, "0,125"},
    {"#,###0.000;-#,###0.000", 2.5, "2,500"},
    {"#,###0.000;-#,###0.000", 12, "12,000"},
    {"#,###0.000;-#,###0.000", 1e16, "10.000.000.000.000.000,000"},
    {"#,###0.000;-#,###0.000", 1e17, "1E17"},
    {"#,##0.00%;-#,##0.00%", 0, "0,00%"},
    {"#,##0.00%;-#,##0.00%", 0.5, "0,50%"},
    {"#,##0.00%;-#,##0.00%", -0.5, "-0,50%"},
    {"#,##0.00%;-#,##0.00%", 1234.5, "1.234,50%"},
    {"#,##0.00%;-#,##0.00%", -1234.567, "-1.234,57%"},
    {"#,##0.00%;-#,##0.00%", 1e6, "1.000.000,00%"},
    {"#,##0.00%;-#,##0.00%", 0.004, "0,00%"},
    {"#,##0.00%;-#,##0.00%", -0.004, "-0,00%"},
    {"#,##0.00%;-#,##0.00%", 99.995, "100,00%"},
    {"#,##0.00%;-#,##0.00%", 1.005, "1,01%"},
    {"#,##0.00%;-#,##0.00%", 0.125, "0,13%"},
    {"#,##0.00%;-#,##0.00%", 2.5, "2,50%"},
    {"#,##0.00%;-#,##0.00%", 12, "12,00%"},
    {"#,##0.00%;-#,##0.00%", 1e16, "10.000.000.000.000.000,00%"},
    {"#,##0.00%;-#,##0.00%", 1e17, "1E17"},
    {"##.00;-##.00", 0, ",00"},
    {"##.00;-##.00", 0.5, ",50"},
    {"##.00;-##.00", -0.5, "-,50"},
    {"##.00;-##.00", 1234.5, "1234,50"},
    {"##.00;-##.00", -1234.567, "-1234,57"},
    {"##.00;-##.00", 1e6, "1000000,00"},
    {"##.00;-##.00", 0.004, ",00"},
    {"##.00;-##.00", -0.004, "-,00"},
    {"##.00;-##.00", 99.995, "100,00"},
    {"##.00;-##.00", 1.005, "1,01"},
    {"##.00;-##.00", 0.125, ",13"},
    {"##.00;-##.00", 2.5, "2,50"},
    {"##.00;-##.00", 12, "12,00"},
    {"##.00;-##.00", 1e16, "10000000000000000,00"},
    {"##.00;-##.00", 1e17, "1E17"},
    {"#,#0.0;-#,#0.0", 0, "0,0"},
    {"#,#0.0;-#,#0.0", 0.5, "0,5"},
    {"#,#0.0;-#,#0.0", -0.5, "-0,5"},
    {"#,#0.0;-#,#0.0", 1234.5, "1.234,5"},
    {"#,#0.0;-#,#0.0", -1234.567, "-1.234,6"},
    {"#,#0.0;-#,#0.0", 1e6, "1.000.000,0"},
    {"#,#0.0;-#,#0.0", 0.004, "0,0"},
    {"#,#0.0;-#,#0.0", -0.004, "-0,0"},
    {"#,#0.0;-#,#0.0", 99.995, "100,0"},
    {"#,#0.0;-#,#0.0", 1.005, "1,0"},
    {"#,#0.0;-#,#0.0", 0.125, "0,1"},
    {"#,#0.0;-#,#0.0", 2.5, "2,5"},
    {"#,#0.0;-#,#0.0", 12, "12,0"},
    {"#,#0.0;-#,#0.0", 1e16, "10.000.000.000.000.000,0"},
    {"#,#0.0;-#,#0.0", 1e17, "1E17"},
    {"#%;-#%", 0, "%"},
    {"#%;-#%", 0.5, "1%"},
    {"#%;-#%", -0.5, "-1%"},
    {"#%;-#%", 1234.5, "1235%"},
    {"#%;-#%", -1234.567, "-1235%"},
    {"#%;-#%", 1e6, "1000000%"},
    {"#%;-#%", 0.004, "%"},
    {"#%;-#%", -0.004, "-%"},
    {"#%;-#%", 99.995, "100%"},
    {"#%;-#%", 1.005, "1%"},
    {"#%;-#%", 0.125, "%"},
    {"#%;-#%", 2.5, "3%"},
    {"#%;-#%", 12, "12%"},
    {"#%;-#%", 1e16, "10000000000000000%"},
    {"#%;-#%", 1e17, "1E17"},
    {"0,##;-0.##", 0, "000"},
    {"0,##;-0.##", 0.5, "001"},
    {"0,##;-0.##", -0.5, "-0,5"},
    {"0,##;-0.##", 1234.5, "1.235"},
    {"0,##;-0.##", -1234.567, "-1234,57"},
    {"0,##;-0.##", 1e6, "1.000.000"},
    {"0,##;-0.##", 0.004, "000"},
    {"0,##;-0.##", -0.004, "-0,00"},
    {"0,##;-0.##", 99.995, "100"},
    {"0,##;-0.##", 1.005, "001"},
    {"0,##;-0.##", 0.125, "000"},
    {"0,##;-0.##", 2.5, "003"},
    {"0,##;-0.##", 12, "012"},
    {"0,##;-0.##", 1e16, "10.000.000.000.000.000"},
    {"0,##;-0.##", 1e17, "1E17"},
    {"0.##", 0, "0"},
    {"0.##", 0.5, "0,5"},
    {"0.##", 1234.5, "1234,5"},
    {"0.##", -1234.567, "-1234,57"},
    {"0.##", 0.004, "0,00"},
    {"0.##", -0.004, "-0,00"},
    {"0.##", 1e17, "1E17"},
    {"0.##", -1e17, "-1E17"},
    {"0.##", 1234567890123456.7, "1234567890123456,8"},
    {"0.##", 1e-20, "0,00"},
    {"#.###", 0, ""},
    {"#.###", 0.5, ",5"},
    {"#.###", 1234.5, "1234,5"},
    {"#.###", -1234.567, "-1234,567"},
    {"#.###", 0.004, ",004"},
    {"#.###", 0.0004, ",000"},
    {"0.00", 0, "0,00"},
    {"0.00", 0.5, "0,50"},
    {"0.00", 1234.5, "1234,50"},
    {"0.00", -1234.567, "-1234,57"},
    {"0.00", 0.004, "0,00"},
    {"0.00", 0.0004, "0,00"},
    {"0", 0, "0"},
    {"0", 0.5, "1"},
    {"0", -0.5, "-1"},
    {"0", 1234.5, "1235"},
    {"0", -0.004, "-0"},
    {"0", 2.5, "3"},
    {"0", 1e16, "10000000000000000"},
    {"#", 0, ""},
    {"#", 0.5, "1"},
    {"#", 0.004, ""},
    {"#", -0.004, "-"},
    {"#", 2.5, "3"},
    {"0000", 0, "0000"},
    {"0000", 0.5, "0001"},
    {"0000", 1234.5, "1235"},
    {"0000", -1234.567, "-1235"},
    {"0000", 0.004, "0000"},
    {"0000", 0.0004, "0000"},
    {"00,00.00", 0, "0.000,00"},
    {"00,00.00", 0.5, "0.000,50"},
    {"00,00.00", 1234.5, "1.234,50"},
    {"00,00.00", -1234.567, "-1.234,57"},
    {"00,00.00", 0.004, "0.000,00"},
    {"00,00.00", 0.0004, "0.000,00"},
    {"#0.0#", 0, "0,0"},
    {"#0.0#", 0.5, "0,5"},
    {"#0.0#", 1234.5, "1234,5"},
    {"#0.0#", -1234.567, "-1234,57"},
    {"#0.0#", 0.004, "0,00"},
    {"#0.0#", 0.0004, "0,00"},
    {"0.#0", 0, "0,00"},
    {"0.#0", 0.5, "0,50"},
    {"0.#0", 1234.5, "1234,50"},
    {"0.#0", -1234.567, "-1234,57"},
    {"0.#0", 0.004, "0,00"},
    {"0.#0", 0.0004, "0,00"},
    {"0.", 0, "0"},
    {"0.", 0.5, "1"},
    {"0.", 1234.5, "1235"},
    {"0.", -1234.567, "-1235"},
    {"0.", 0.004, "0"},
    {"0.", 0.0004, "0"},
    {".0", 0, ",0"},
    {".0", 0.5, ",5"},
    {".0", 1234.5, "1234,5"},
    {".0", -1234.567, "-1234,6"},
    {".0", 0.004, ",0"},
    {".0", 0.0004, ",0"},
    {".##", 0, ""},
    {".##", 0.5, ",5"},
    {".##", 1234.5, "1234,5"},
    {".##", -1234.567, "-1234,57"},
    {".##", 0.004, ",00"},
    {".##", 0.0004, ",00"},
    {"#.#,#", 0, ""},
    {"#.#,#", 0.5, ",5"},
    {"#.#,#", 1234.5, "1.234,5"},
    {"#.#,#", -1234.567, "-1.234,57"},
    {"#.#,#", 0.004, ",00"},
    {"#.#,#", 0.0004, ",00"},
    {"0.0.0", 0, "0,00"},
    {"0.0.0", 0.5, "0,50"},
    {"0.0.0", 1234.5, "1234,50"},
    {"0.0.0", -1234.567, "-1234,57"},
    {"0.0.0", 0.004, "0,00"},
    {"0.0.0", 0.0004, "0,00"},
    {"0.00;(0.00);zz", 0, "zz"},
    {"0.00;(0.00);zz", -0.5, "(0,50)"},
    {"0.00;(0.00);zz", 1234.5, "1234,50"},
    {"0.00;(0.00);zz", 0.004, "0,00"},
    {"0.00;(0.00);zz", -0.004, "(0,00)"},
    {"0;0;0;0", 0, "0"},
    {"0;0;0;0", -0.5, "1"},
    {"0;0;0;0", 1234.5, "1235"},
    {"#\"x\"#", 0, "x"},
    {"#\"x\"#", 0.5, "x1"},
    {"#\"x\"#", 1234.5, "123x5"},
    {"#\"x\"#", -1234.567, "-123x5"},
    {"#\"x\"#", 0.004, "x"},
    {"#\"x\"#", 0.0004, "x"},
    {"0\".\"0", 0, "0.0"},
    {"0\".\"0", 0.5, "0.1"},
    {"0\".\"0", 1234.5, "123.5"},
    {"0\".\"0", -1234.567, "-123.5"},
    {"0\".\"0", 0.004, "0.0"},
    {"0\".\"0", 0.0004, "0.0"},
    {"#,#\"x\"##", 0, "x"},
    {"#,#\"x\"##", 0.5, "x1"},
    {"#,#\"x\"##", 1234.5, "1.2x35"},
    {"#,#\"x\"##", -1234.567, "-1.2x35"},
    {"#,#\"x\"##", 0.004, "x"},
    {"#,#\"x\"##", 0.0004, "x"},
    {"0.0\"x\"#\"y\"#", 0, "0,0xy"},
    {"0.0\"x\"#\"y\"#", 0.5, "0,5xy"},
    {"0.0\"x\"#\"y\"#", 1234.5, "1234,5xy"},
    {"0.0\"x\"#\"y\"#", -1234.567, "-1234,5x6y7"},
    {"0.0\"x\"#\"y\"#", 0.004, "0,0x0y4"},
    {"0.0\"x\"#\"y\"#", 0.0004, "0,0x0y0"},
    {"a#b.#c", 0, "abc"},
    {"a#b.#c", 0.5, "ab,5c"},
    {"a#b.#c", 1234.5, "a1234b,5c"},
    {"a#b.#c", -1234.567, "-a1234b,6c"},
    {"a#b.#c", 0.004, "ab,0c"},
    {"a#b.#c", 0.0004, "ab,0c"},
    {"\"a\"#,##0.00\"b\"", 0, "a0,00b"},
    {"\"a\"#,##0.00\"b\"", 0.5, "a0,50b"},
    {"\"a\"#,##0.00\"b\"", 1234.5, "a1.234,50b"},
    {"\"a\"#,##0.00\"b\"", -1234.567, "-a1.234,57b"},
    {"\"a\"#,##0.00\"b\"", 0.004, "a0,00b"},
    {"\"a\"#,##0.00\"b\"", 0.0004, "a0,00b"},
    {"x\"a;b\"0", 0, "xa;b0"},
    {"x\"a;b\"0", 0.5, "xa;b1"},
    {"x\"a;b\"0", 1234.5, "xa;b1235"},
    {"x\"a;b\"0", -1234.567, "-xa;b1235"},
    {"x\"a;b\"0", 0.004, "xa;b0"},
    {"x\"a;b\"0", 0.0004, "xa;b0"},
    {"'q'0.0", 0, "q0,0"},
    {"'q'0.0", 0.5, "q0,5"},
    {"'q'0.0", 1234.5, "q1234,5"},
    {"'q'0.0", -1234.567, "-q1234,6"},
    {"'q'0.0", 0.004, "q0,0"},
    {"'q'0.0", 0.0004, "q0,0"},
    {"\"abc", 0, "abc"},
    {"\"abc", 0.5, "abc"},
    {"\"abc", 1234.5, "abc"},
    {"\"abc", -1234.567, "-abc"},
    {"\"abc", 0.004, "abc"},
    {"\"abc", 0.0004, "abc"},
    {"0-0", 0, "0-0"},
    {"0-0", 0.5, "0-1"},
    {"0-0", 1234.5, "123-5"},
    {"0-0", -1234.567, "-123-5"},
    {"0-0", 0.004, "0-0"},
    {"0-0", 0.0004, "0-0"},
    {"abc", 0, "abc"},
    {"abc", 0.5, "abc"},
    {"abc", 1234.5, "abc"},
    {"abc", -1234.567, "-abc"},
    {"abc", 0.004, "abc"},
    {"abc", 0.0004, "abc"},
    {"0.00E+00", 0, "0,00E+00"},
    {"0.00E+00", 0.5, "5,00E-01"},
    {"0.00E+00", -1234.567, "-1,23E+03"},
    {"0.00E+00", 99.995, "1,00E+02"},
    {"0.00E+00", 0.0004, "4,00E-04"},
    {"0.00E+00", 1e17, "1,00E+17"},
    {"0.00E+00", 1e-20, "1,00E-20"},
    {"#.##E-0", 0, "0E0"},
    {"#.##E-0", 0.5, "5E-1"},
    {"#.##E-0", 1234.5, "1,23E3"},
    {"#.##E-0", -1234.567, "-1,23E3"},
    {"#.##E-0", 0.004, "4E-3"},
    {"#.##E-0", 0.0004, "4E-4"},
    {"0.0e+0", 0, "0,0e+0"},
    {"0.0e+0", 0.5, "5,0e-1"},
    {"0.0e+0", 1234.5, "1,2e+3"},
    {"0.0e+0", -1234.567, "-1,2e+3"},
    {"0.0e+0", 0.004, "4,0e-3"},
    {"0.0e+0", 0.0004, "4,0e-4"},
    {"##0.0E+000", 0, "000,0E+000"},
    {"##0.0E+000", 0.5, "500,0E-003"},
    {"##0.0E+000", 1234.5, "123,5E+001"},
    {"##0.0E+000", 1e16, "100,0E+014"},
    {"##0.##E+00", 0, "000E+00"},
    {"##0.##E+00", 1234.5, "123,45E+01"},
    {"##0.##E+00", 1.005, "100,5E-02"},
    {"##0.##E+00", 0.0004, "400E-06"},
    {"#,##0.00E+00", 0, "0.000,00E+00"},
    {"#,##0.00E+00", 0.5, "5.000,00E-04"},
    {"#,##0.00E+00", 1234.5, "1.234,50E+00"},
    {"#,##0.00E+00", -1234.567, "-1.234,57E+00"},
    {"#,##0.00E+00", 0.004, "4.000,00E-06"},
    {"#,##0.00E+00", 0.0004, "4.000,00E-07"},
    {".00E+00", 0, ",00E+00"},
    {".00E+00", 0.5, ",50E+00"},
    {".00E+00", 1234.5, ",12E+04"},
    {".00E+00", -1234.567, "-,12E+04"},
    {".00E+00", 0.004, ",40E-02"},
    {".00E+00", 0.0004, ",40E-03"},
    {"0.0E+00000", 0, "0,0E+0000"},
    {"0.0E+00000", 0.5, "5,0E-0001"},
    {"0.0E+00000", 1234.5, "1,2E+0003"},
    {"0.0E+00000", -1234.567, "-1,2E+0003"},
    {"0.0E+00000", 0.004, "4,0E-0003"},
    {"0.0E+00000", 0.0004, "4,0E-0004"},
    {"0.0E", 0, "0,0E"},
    {"0.0E", 0.5, "0,5E"},
    {"0.0E", 1234.5, "1234,5E"},
    {"0.0E", -1234.567, "-1234,6E"},
    {"0.0E", 0.004, "0,0E"},
    {"0.0E", 0.0004, "0,0E"},
    {"0.0E+", 0, "0,0E+"},
    {"0.0E+", 0.5, "0,5E+"},
    {"0.0E+", 1234.5, "1234,5E+"},
    {"0.0E+", -1234.567, "-1234,6E+"},
    {"0.0E+", 0.004, "0,0E+"},
    {"0.0E+", 0.0004, "0,0E+"},
    {"", 0, "0"},
    {"", 0.5, "0,5"},
    {"", -1234.567, "-1234,567"},
    {"", 0.0004, "0,0004"},
    {"", 1e16, "1E16"},
    {"", 1e17, "1E17"},
    {"", 1e-20, "1E-20"},
    {"#,##0.###", 0, "0"},
    {"#,##0.###", 0.5, "0,5"},
    {"#,##0.###", 1234.5, "1.234,5"},
    {"#,##0.###", -1234.567, "-1.234,567"},
    {"#,##0.###", 0.004, "0,004"},
    {"#,##0.###", 0.0004, "0,000"},
};

} // namespace

// Worked example, "R$#,##0.00;-R$#,##0.00" with -1234.567. The value is negative, so the second
// section formats its magnitude, and 1234.567 rounds to two places as 1234,57. The pattern's ','
// asks for groups of three with the settings' '.', and the section's own '-' supplies the sign:
// -R$1.234,57.
TEST(NumberFormat, FormatFloatMatchesTheClassLibrary)
{
    const FormatSettings fs = brazil();
    // With "#,##;-#,##", zero shows nothing because every digit is optional, while -0.004 keeps
    // its section's '-' even though its digits round away. "0.00;(0.00);zz" picks the section by
    // the unrounded value, so -0.004 gives (0,00) and only true zero gives zz. 1e16 still follows
    // the pattern, but 1e17 falls back to the general format, 1E17.
    for (const FloatRow &row : FormatFloatRows)
        EXPECT_EQ(formatFloat(QString::fromUtf8(row.pattern), row.value, fs), QString::fromUtf8(row.expected))
            << "pattern \"" << row.pattern << "\" value " << row.value;
}

TEST(NumberFormat, FormatFloatEmptySectionsFallBackToThePositiveOne)
{
    // Documented class-library rule (fpc differs here and writes the general format): an empty
    // negative section means the positive section with a minus sign, an empty zero section the
    // positive section; an empty positive section the general format.
    const FormatSettings fs = brazil();
    EXPECT_EQ(formatFloat("0.00;;z", -0.5, fs), "-0,50");
    EXPECT_EQ(formatFloat("0.00;;z", 0, fs), "z");
    EXPECT_EQ(formatFloat("0.00;", -1234.567, fs), "-1234,57");
    EXPECT_EQ(formatFloat("0.00;-0.00;", 0, fs), "0,00");
    // The positive section is empty, so 0.5 takes the general format and gives 0,5, while -0.5 has
    // its own section and gives -0,50.
    EXPECT_EQ(formatFloat(";-0.00", 0.5, fs), "0,5");
    EXPECT_EQ(formatFloat(";-0.00", -0.5, fs), "-0,50");
}

// The pattern's ',' and '.' only mark grouping and the decimal point; the characters written come
// from the settings, swapped here.
TEST(NumberFormat, FormatFloatUsesTheGivenSeparators)
{
    FormatSettings fs;
    fs.decimalSeparator = u'.';
    fs.thousandSeparator = u',';
    EXPECT_EQ(formatFloat("R$#,##0.00;-R$#,##0.00", 1234567.891, fs), "R$1,234,567.89");
    EXPECT_EQ(formatFloat("0.00E+00", 1234.5, fs), "1.23E+03");
    // A blank works as a thousands separator too: -1234.5 gives -1 234.50.
    fs.thousandSeparator = u' ';
    EXPECT_EQ(formatFloat("#,##0.00", -1234.5, fs), "-1 234.50");
}

// NaN and the infinities ignore the pattern and print as fixed words, with a sign only for minus
// infinity.
TEST(NumberFormat, FormatFloatNonFiniteValues)
{
    const FormatSettings fs = brazil();
    EXPECT_EQ(formatFloat("0.00", std::numeric_limits<double>::quiet_NaN(), fs), "NAN");
    EXPECT_EQ(formatFloat("0.00", std::numeric_limits<double>::infinity(), fs), "INF");
    EXPECT_EQ(formatFloat("0.00", -std::numeric_limits<double>::infinity(), fs), "-INF");
    EXPECT_EQ(formatFloat("0.00;(0.00);z", -0.0, fs), "z"); // minus zero is zero
}

// General format: up to 15 significant digits, fixed notation while they fit and exponent form
// otherwise. 999999999999999.9 rounds at 15 digits to 1000000000000000, whose 16 integer digits
// give 1E15, while 123456789012345 has 15 and stays fixed. Below 1, 0.00001 is still fixed but
// 0.000001 becomes 1E-6. Rounding to 15 digits is also why 0.1 + 0.2 prints as 0,3.
TEST(NumberFormat, FloatToStrGeneralFormat)
{
    const FormatSettings fs = brazil();
    const struct {
        double value;
        const char *expected;
    } rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.1, "0,1"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {1e20, "1E20"},
        {1.5e-7, "1,5E-7"},
        {123456789012345678.0, "1,23456789012346E17"},
        {1e15, "1E15"},
        {1e14, "100000000000000"},
        {123456789012345, "123456789012345"},
        {1234567890123456, "1,23456789012346E15"},
        {999999999999999.9, "1E15"},
        {0.0001, "0,0001"},
        {0.00001, "0,00001"}, // still fixed
        {0.000001, "1E-6"},
        {0.0000099999, "9,9999E-6"},
        {0.00012345, "0,00012345"},
        {0.1 + 0.2, "0,3"},
        {-1234.5, "-1234,5"},
        {12345.678, "12345,678"},
        {1.7976931348623157e308, "1,79769313486232E308"},
        {5e-324, "4,94065645841247E-324"},
        {330149876985224495104.0, "3,30149876985225E20"}, // 17 places first, then 15
        {-98030594344.70305, "-98030594344,703"},
        {1e100, "1E100"},
        {1.25e-100, "1,25E-100"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(floatToStr(row.value, fs), QString::fromUtf8(row.expected)) << row.value;
    // floatToStrGeneral takes the digit count and the decimal separator directly. 0.125 at two
    // digits rounds its exact half up to 0.13, and 0.1 at 17 digits shows the tail of its binary
    // value.
    EXPECT_EQ(floatToStrGeneral(0.125, 2, u'.'), "0.13");
    EXPECT_EQ(floatToStrGeneral(1.25e-6, 2, u','), "1,3E-6");
    EXPECT_EQ(floatToStrGeneral(0.1, 17, u','), "0,10000000000000001");
}

// The argument counts ten-thousandths: 12345678 is 1234,5678, and 120000 is exactly 12, written
// without a fraction. Both int64 extremes print in full, including the minimum, whose magnitude
// has no positive int64 counterpart.
TEST(NumberFormat, CurrToStrShowsEveryDigit)
{
    const FormatSettings fs = brazil();
    EXPECT_EQ(currToStr(12345678, fs), "1234,5678");
    EXPECT_EQ(currToStr(-1, fs), "-0,0001");
    EXPECT_EQ(currToStr(120000, fs), "12");
    EXPECT_EQ(currToStr(1000000000000000000LL, fs), "100000000000000");
    EXPECT_EQ(currToStr(std::numeric_limits<int64_t>::max(), fs), "922337203685477,5807");
    EXPECT_EQ(currToStr(std::numeric_limits<int64_t>::min(), fs), "-922337203685477,5808");
    EXPECT_EQ(currToStr(0, fs), "0");
}

// Accepted: blanks, tabs and a newline around the number, a sign, an exponent, a missing integer
// or fraction part, and an underflow such as 1e-400, which reads as 0.
TEST(NumberFormat, StrToFloatAcceptsWhatTheClassLibraryAccepts)
{
    const FormatSettings fs = brazil();
    const struct {
        const char *text;
        double value;
    } good[] = {
        {"1,5", 1.5},   {" 1,5", 1.5}, {"1,5 ", 1.5},  {" 1,5 ", 1.5},     {"\t1,5\t", 1.5},   {"+1,5", 1.5},
        {"-1,5", -1.5}, {"1e3", 1000}, {"1E+3", 1000}, {"1,5e-3", 0.0015}, {",5", 0.5},        {"5,", 5},
        {"-,5", -0.5},  {"00012", 12}, {"1e-400", 0},  {"0,1", 0.1},       {"1234,5", 1234.5}, {"\n2", 2},
    };
    for (const auto &row : good) {
        // -99 marks the variable untouched; a success must replace it.
        double value = -99;
        EXPECT_TRUE(tryStrToFloat(QString::fromUtf8(row.text), value, fs)) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
        EXPECT_EQ(strToFloat(QString::fromUtf8(row.text), fs), row.value) << row.text;
    }
    // Rejected: '.' as a decimal point and grouping under ',' settings, hexadecimal, a bare or
    // overflowing exponent such as 1e400, blanks inside the number, and currency text.
    const char *bad[] = {"1.5",  "1.234,5", "",   " ",     "-",   "+",   "abc",   "1,5x",    "1 5",
                         "0x10", "$10",     "1e", "1e400", "- 1", "--1", "1,2,3", "1,5E3,2", "R$ 1,5"};
    for (const char *text : bad) {
        // A failure must leave the output variable exactly as it was.
        double value = -99;
        EXPECT_FALSE(tryStrToFloat(QString::fromUtf8(text), value, fs)) << text;
        EXPECT_EQ(value, -99) << text;
    }
    // With '.' as the decimal separator the roles swap: 1.5 reads, and strToFloat throws
    // EConvertError for 1,5.
    FormatSettings point;
    point.decimalSeparator = u'.';
    EXPECT_EQ(strToFloat("1.5", point), 1.5);
    EXPECT_THROW(strToFloat("1,5", point), EConvertError);
}

TEST(NumberFormat, StrToFloatErrorMessage)
{
    try {
        strToFloat("abc", brazil());
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid floating point value");
    }
}

// Leading blanks and tabs are allowed, but trailing ones are not: "12 " and "5\t" fail below.
TEST(NumberFormat, StrToInt)
{
    const struct {
        const char *text;
        int32_t value;
    } good[] = {
        {"12", 12},
        {" 12", 12},
        {"+12", 12},
        {"-12", -12},
        {"$1F", 31},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int32_t>::min()},
        {"012", 12},
        {"-$10", -16},
        {"\t5", 5},
        {"$FFFFFFFF", -1},
    };
    // $ and 0x both mark hexadecimal, and a sign may come before $, so -$10 is -16.
    for (const auto &row : good) {
        int32_t value = -99;
        EXPECT_TRUE(tryStrToInt(QString::fromUtf8(row.text), value)) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
    }
    // Hexadecimal takes up to 32 bits and lands in the signed range, so $FFFFFFFF above is -1,
    // while $100000000 needs 33 bits and fails. Decimal text must fit int32 itself, so 2147483648
    // fails.
    const char *bad[] = {"12 ",        "1,5",         "",           " ",   "-",   "1e3", "- 1", "#12",
                         "2147483648", "-2147483649", "$100000000", "5\t", "abc", "$"};
    for (const char *text : bad) {
        int32_t value = -99;
        EXPECT_FALSE(tryStrToInt(QString::fromUtf8(text), value)) << text;
        EXPECT_EQ(value, -99) << text;
    }
    try {
        strToInt("abc");
        FAIL() << "no exception";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), "'abc' is not a valid integer value");
    }
}

namespace {

// A date-time counted as whole days since 30 December 1899, plus the time of day as a fraction of
// 86,400,000 ms. For example encode(1899, 12, 31, 12) is 1 + 43,200,000 / 86,400,000 = 1.5.
double encode(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0)
{
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
    return days + (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
}

// Settings of the fpc runs: other separators, so that "/" and ":" are seen to be replaced,
// and the English names fpc has by default.
FormatSettings fpcDates()
{
    FormatSettings fs;
    fs.dateSeparator = u'-';
    fs.timeSeparator = u'.';
    // Split on single blanks into twelve month names and seven day names, with Sunday first.
    fs.shortMonthNames = QStringLiteral("Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec").split(u' ');
    fs.longMonthNames = QStringLiteral("January February March April May June July August September "
                                       "October November December")
                            .split(u' ');
    fs.shortDayNames = QStringLiteral("Sun Mon Tue Wed Thu Fri Sat").split(u' ');
    fs.longDayNames = QStringLiteral("Sunday Monday Tuesday Wednesday Thursday Friday Saturday").split(u' ');
    return fs;
}

} // namespace

TEST(NumberFormat, FormatDateTimeMatchesTheClassLibrary)
{
    const FormatSettings fs = fpcDates();
    // a is at midnight; b and c carry times down to milliseconds.
    const double a = encode(2024, 3, 5);
    const double b = encode(2024, 12, 25, 14, 7, 9, 45);
    const double c = encode(1999, 7, 4, 9, 5, 3, 999);
    const struct {
        const char *format;
        double days;
        const char *expected;
    } rows[] = {
        {"c", a, "05-03-2024"},
        {"c", b, "25-12-2024 14.07.09"},
        {"c", 0, "30-12-1899"},
        {"c", -1.5, "29-12-1899 12.00.00"},
        {"c", encode(2001, 1, 1, 0, 0, 0, 1), "01-01-2001"},
        {"d/m/y", a, "5-3-24"},
        {"dd/mm/yy", c, "04-07-99"},
        {"ddd dddd", a, "Tue Tuesday"},
        {"ddd dddd", c, "Sun Sunday"},
        {"ddddd", b, "25-12-2024"},
        {"mmm mmmm", c, "Jul July"},
        {"yyy yyyyy y", a, "2024 2024 24"},
        {"h:n:s", b, "14.7.9"},
        {"hh:nn:ss.zzz", b, "14.07.09.045"},
        {"hh:nn:ss.zzz", c, "09.05.03.999"},
        {"h:m", c, "9.5"},
        {"hh mm", b, "14 12"}, // a blank ends the hour: months
        {"hh \"mm\" mm", b, "14 mm 12"},
        {"h:mm:ss", c, "9.05.03"},
        {"mm:ss", b, "12.09"},
        {"z", b, "45"},
        {"am/pm h", b, "pm 2"},
        {"h am/pm", a, "12 am"},
        {"h a/p", c, "9 a"},
        {"h AMPM", b, "2 PM"},
        {"t", b, "14.07"},
        {"tt", c, "09.05.03"},
        {"'lit'd", c, "lit4"},
        {"yyyy-mm-dd\"T\"hh:nn:ss", b, "2024-12-25T14.07.09"},
        {"HH:NN DD/MM/YYYY", b, "14.07 25-12-2024"},
        {"m/mm hh:m", b, "12-12 14.7"},
    };
    // m means minutes right after an hour code and months otherwise: h:m gives 9.5, mm:ss gives
    // 12.09, and m/mm hh:m gives 12-12 14.7. am/pm, a/p and AMPM switch h to a 12-hour clock with
    // midnight as 12. Three or more y give four digits. For -1.5, the whole part picks the day
    // before the epoch and the fraction's size the time, 12:00. c prints only the date for a value
    // 1 ms past midnight.
    for (const auto &row : rows)
        EXPECT_EQ(formatDateTime(QString::fromUtf8(row.format), row.days, fs),
                  QString::fromUtf8(row.expected))
            << row.format;
    // dateTimeToStr leaves out the time at midnight; dateToStr always leaves it out.
    EXPECT_EQ(dateTimeToStr(a, fs), "05-03-2024");
    EXPECT_EQ(dateTimeToStr(b, fs), "25-12-2024 14.07.09");
    EXPECT_EQ(dateToStr(b, fs), "25-12-2024");
}

// Default settings: '/' and ':' as separators and Portuguese names. dddddd is the long date
// format, which adds " de " and the year.
TEST(NumberFormat, BrazilianDateDefaults)
{
    const FormatSettings fs;
    const double b = encode(2024, 12, 25, 14, 7, 9);
    EXPECT_EQ(dateToStr(b, fs), "25/12/2024");
    EXPECT_EQ(dateTimeToStr(b, fs), "25/12/2024 14:07:09");
    EXPECT_EQ(formatDateTime("dddd, d 'de' mmmm", encode(2024, 3, 2), fs),
              QStringLiteral("sábado, 2 de março"));
    EXPECT_EQ(formatDateTime("dddddd", encode(2024, 3, 2), fs), QStringLiteral("sábado, 2 de março de 2024"));
}

// formatSettings() is the process-wide instance; the next test shows it takes its separators from
// the environment.
TEST(NumberFormat, ProcessSettingsAreBrazilianWithoutOverrides)
{
    // The test runs without KV_DECIMAL_SEPARATOR / KV_THOUSAND_SEPARATOR in its environment.
    if (qEnvironmentVariableIsSet("KV_DECIMAL_SEPARATOR") ||
        qEnvironmentVariableIsSet("KV_THOUSAND_SEPARATOR"))
        GTEST_SKIP() << "separators overridden in the environment";
    EXPECT_EQ(formatSettings().decimalSeparator, u',');
    EXPECT_EQ(formatSettings().thousandSeparator, u'.');
    EXPECT_EQ(formatSettings().shortDateFormat, "dd/mm/yyyy");
}

TEST(NumberFormat, EnvironmentOverridesTheSeparators)
{
    // Runs this test again in a child process with the variables set; the child reports.
    if (qEnvironmentVariableIsSet("KV_NUMBERFORMAT_CHILD")) {
        // Child side: the settings are printed between markers so the parent can find them among
        // the test framework's own output.
        std::printf("settings [%s|%s|%s]\n", qPrintable(QString(formatSettings().decimalSeparator)),
                    qPrintable(QString(formatSettings().thousandSeparator)),
                    qPrintable(formatFloat("#,##0.00", 1234.5)));
        // The child asserts nothing; the parent judges its output.
        return;
    }
    auto run = [](const QString &decimal, const QString &thousand) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_NUMBERFORMAT_CHILD", "1");
        env.insert("KV_DECIMAL_SEPARATOR", decimal);
        env.insert("KV_THOUSAND_SEPARATOR", thousand);
        child.setProcessEnvironment(env);
        // Reruns this executable filtered to this test; with KV_NUMBERFORMAT_CHILD set, the child
        // takes the branch above.
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=NumberFormat.EnvironmentOverridesTheSeparators"});
        // Waits at most 30000 ms for the child.
        child.waitForFinished(30000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        // "settings [" has ten characters, so +9 points at the '[' and the slice keeps both
        // brackets. When the marker is missing, indexOf gives -1, at becomes 8, and the whole
        // output is returned so that it shows in the failure.
        const qsizetype at = out.indexOf(QLatin1String("settings [")) + 9;
        return at < 9 ? out : out.mid(at, out.indexOf(u']', at) - at + 1);
    };
    EXPECT_EQ(run(".", ","), "[.|,|1,234.50]");
    EXPECT_EQ(run(".", " "), "[.| |1 234.50]");
    // An empty decimal value is ignored and ',' stays, while the one-character thousands value is
    // taken.
    EXPECT_EQ(run("", "'"), "[,|'|1'234,50]");
    EXPECT_EQ(run("ab", ".."), "[,|.|1.234,50]"); // not one character: ignored
}

// setFormatSettings replaces the settings that the overloads without a FormatSettings argument
// use. The old settings are saved first and put back at the end, because the process-settings test
// expects the Brazilian defaults. A failing EXPECT does not stop the test, so the restore still
// runs.
TEST(NumberFormat, SetFormatSettingsReplacesTheProcessSettings)
{
    const FormatSettings saved = formatSettings();
    FormatSettings fs;
    fs.decimalSeparator = u'.';
    fs.thousandSeparator = u',';
    setFormatSettings(fs);
    EXPECT_EQ(formatFloat("#,##0.00", 1234.5), "1,234.50");
    EXPECT_EQ(floatToStr(1.5), "1.5");
    EXPECT_EQ(strToFloat("2.25"), 2.25);
    setFormatSettings(saved);
    EXPECT_EQ(formatFloat("#,##0.00", 1234.5), "1.234,50");
}

// Both the Qt default locale and the C locale are switched, and the results must not change. Each
// setlocale call returns null when its locale is not installed, so the first available one wins.
// Both locales are restored at the end.
TEST(NumberFormat, TheCLocaleAndQtLocaleDoNotMatter)
{
    const QLocale savedQt;
    // The name is copied at once, because setlocale may overwrite the string it returned when it
    // is called again.
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool haveLocale = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "pt_BR.UTF-8") ||
                            std::setlocale(LC_ALL, "en_US.UTF-8");
    const FormatSettings fs = brazil();
    EXPECT_EQ(formatFloat("#,##0.00", 1234.5, fs), "1.234,50");
    EXPECT_EQ(floatToStr(0.1, fs), "0,1");
    EXPECT_EQ(strToFloat("1,25", fs), 1.25);
    EXPECT_EQ(formatDateTime("dd/mm/yyyy", encode(2024, 3, 5), fs), "05/03/2024");
    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(savedQt);
    if (!haveLocale)
        GTEST_LOG_(INFO) << "no C locale besides C/POSIX installed; only the Qt default locale was changed";
}
