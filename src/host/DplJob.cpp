/*
 * Turns a DPL label job's bytes into forms of positioned elements, and paints those forms into
 * images for preview. ParseDplJob splits the job into lines, refuses bytes that are not text, and
 * decodes each line from Windows-1252. A line of exactly <STX>L opens a form, and a FormReader
 * then reads each line of it until "E". The reader keeps the units, offsets and dot size that the
 * set-up commands leave in effect, turns each record into a DplElement measured in dots, and logs
 * every line it cannot draw as a problem instead of stopping. DplFormSize takes a form's extent
 * from its elements' footprints, PaintDplForm turns the printer's upward coordinates into device
 * coordinates, and RenderDplForm and RenderDplJob allocate the bitmaps that hold the forms.
 */
#include "host/DplJob.h"

#include "barcode/BarcodeEngine.h"
#include "barcode/bcchksum.h"
#include "host/LabelComposition.h"
#include "platform/core/TextCodec.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace kv {

namespace {

// Opens each system command line, and is one of only two control bytes that checkText lets
// through; the tab is the other.
constexpr char STX = '\x02';
// Pictures beyond these are refused rather than allocated.
constexpr long long MaxPictureSide = 32767;
// Both limits go to NewBitmap in RenderDplForm and RenderDplJob.
constexpr long long MaxPictureDots = 1LL << 26;
// The longest data of a record the printer takes (its two-dimensional codes aside).
constexpr qsizetype MaxRecordData = 255;

// The resident bitmapped fonts 0-8: cell height, width and the gap after each character, in
// dots (Datamax Class Series Programmer's Manual, appendix C, tables C-2 and C-3).
struct FontCell {
    // Sizes for a multiplier of 1 and one-dot printing; readText multiplies them by the record's
    // multipliers and by the D command's dot size.
    int height, width, gap;
};
// Indexed by the record's font digit, 0 to 8; residentFont takes the second table at 300 dpi and
// this one otherwise.
constexpr FontCell ResidentFonts203[9] = {{7, 5, 1},   {13, 7, 2},  {18, 10, 2}, {27, 14, 2}, {36, 18, 3},
                                          {52, 18, 3}, {64, 32, 4}, {32, 15, 5}, {28, 15, 5}};
constexpr FontCell ResidentFonts300[9] = {{10, 7, 1},  {19, 10, 3}, {27, 15, 3}, {40, 21, 3}, {53, 27, 4},
                                          {77, 27, 4}, {95, 47, 6}, {47, 22, 7}, {41, 22, 7}};
// The smooth font 9 by its "0nn" size number, in points.
constexpr int SmoothFontPoints[10] = {6, 8, 10, 12, 14, 18, 24, 30, 36, 48};

// The bar code letters drawn here, with the printer's defaults for a width or height of 0
// (appendix F, table F-2): height in hundredths of an inch, and the module, or narrow and wide
// bar, in dots at 203 and 300 dpi.
struct BarcodeKind {
    // barcodeKind compares upper case, so each entry serves both cases; readBarcode prints the
    // text only for an upper case record letter.
    char letter; // upper case; the lower case letter prints no human-readable text
    const char *name;
    bc::TBarcodeType type;
    bool ratioBased; // c is the wide bar, d the narrow one; else d is the module
    // barcodeData accepts one digit fewer and appends the modulo-10 digit, or accepts exactly this
    // length with the check digit verified.
    int checkedLength; // EAN and UPC: the length with the check digit; 0: any length
    // Used when the record's height field is 000, and converted through dots like a given height.
    int defaultHeight;
    int narrow203, wide203, narrow300, wide300;
};
// Searched in order by barcodeKind; the Postnet widths are all 0 because readBarcode gives Postnet
// fixed bar widths of its own.
constexpr BarcodeKind BarcodeKinds[] = {
    {'A', "Code 39", bc::bcCode39, true, 0, 40, 2, 6, 4, 9},
    {'B', "UPC-A", bc::bcCodeUPC_A, false, 12, 80, 3, 0, 4, 0},
    {'D', "Interleaved 2 of 5", bc::bcCode_2_5_interleaved, true, 0, 40, 2, 6, 4, 9},
    {'E', "Code 128", bc::bcCode128B, false, 0, 40, 2, 0, 4, 0},
    {'F', "EAN-13", bc::bcCodeEAN13, false, 13, 80, 3, 0, 4, 0},
    {'G', "EAN-8", bc::bcCodeEAN8, false, 8, 80, 3, 0, 4, 0},
    {'M', "UPC 2 dígitos", bc::bcCodeUPC_Supp2, false, 0, 90, 3, 0, 4, 0},
    {'N', "UPC 5 dígitos", bc::bcCodeUPC_Supp5, false, 0, 80, 3, 0, 4, 0},
    {'O', "Code 93", bc::bcCode93, false, 0, 40, 3, 0, 4, 0},
    {'P', "Postnet", bc::bcCodePostNet, false, 0, 8, 0, 0, 0, 0},
};
// Letters of the printer's other bar codes, which this picture does not draw.
constexpr const char *OtherBarcodes[][2] = {
    {"C", "UPC-E"}, {"H", "HIBC"}, {"I", "Codabar"}, {"J", "Interleaved 2 of 5 com dígito"},
    {"K", "Plessey"}, {"L", "ITF-14"}, {"Q", "SSCC-18"}, {"R", "UCC/EAN 128"},
    {"S", "UCC/EAN 128 peso variável"}, {"T", "Telepen"}, {"U", "MaxiCode"}, {"V", "FIM"},
    {"W", "código bidimensional"}, {"Z", "PDF417"},
};

// Returns the entry for either case of the letter, or null for an unknown letter and for an upper
// case 'P'.
const BarcodeKind *barcodeKind(char letter)
{
    // ASCII upper-casing: only a to z are moved, so digits and other signs pass unchanged.
    const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
    // Postnet has no human-readable form: only its lower case letter exists.
    if (letter == 'P')
        return nullptr;
    for (const BarcodeKind &kind : BarcodeKinds)
        if (kind.letter == upper)
            return &kind;
    return nullptr;
}

// A width or height multiplier: 1-9, A-Z for 10-35, a-z for 36-61; 0 for any other character.
int multiplierOf(QChar c)
{
    const char16_t u = c.unicode();
    // '0' is left out on purpose: a text record treats 0 as invalid, while readBarcode checks for
    // a literal '0' itself and reads it as "printer default"; for example, 'A' gives 10 and 'a'
    // gives 36.
    if (u >= '1' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'Z')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 36;
    return 0;
}

// The value of a field of digits; none for an empty field, a non-digit or more digits than any
// field of the language has.
std::optional<int> digitsValue(QStringView text)
{
    // The cap of four digits keeps every value at 9999 or below, so the sum cannot overflow;
    // "0042" gives 42, while "" and "12a" give none.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

// Wraps text in guillemets after escaping control characters, so that blanks and odd bytes stay
// visible in problem messages.
QString quoted(QStringView text)
{
    return QStringLiteral("\u00AB") + escapeControlCharacters(text.toString()) + QStringLiteral("\u00BB");
}

// How the printer reads one form: its units, offsets and dot size as the set-up commands left them.
class FormReader {
public:
    // Holds references to the form and the problem list, so both must outlive the reader;
    // ParseDplJob resets the reader before it moves the form away.
    FormReader(int dpi, DplForm &form, QList<DplProblem> &problems)
        : dpi_(dpi), form_(form), problems_(problems)
    {
    }

    // Returns true at the form's "E".
    bool readLine(int line, const QString &text)
    {
        // Kept so that problem() can tag each message with the job line it came from.
        line_ = line;
        // Callers pass non-empty text only; ParseDplJob skips empty lines before it gets here.
        const QChar first = text.at(0);
        // A record starts with its rotation digit, 1 to 4; every other line is a one-letter
        // command.
        if (first >= u'1' && first <= u'4') {
            readRecord(text);
            return false;
        }
        const QStringView rest = QStringView(text).mid(1);
        switch (first.unicode()) {
        case 'E':
            if (rest.isEmpty())
                return true;
            break;
        case 'Q':
            // Q takes exactly four digits: "Q0005" sets a quantity of 5, and "Q5" falls through to
            // the unknown-command problem below.
            if (const auto quantity = digitsValue(rest); quantity && rest.size() == 4) {
                form_.quantity = *quantity;
                return false;
            }
            break;
        case 'C':
            // The offset stays in job units and is added to the column of every record read after
            // it; records read earlier keep their positions.
            if (const auto offset = digitsValue(rest); offset && rest.size() <= 4) {
                columnOffset_ = *offset;
                return false;
            }
            break;
        case 'R':
            if (const auto offset = digitsValue(rest); offset && rest.size() <= 4) {
                rowOffset_ = *offset;
                return false;
            }
            break;
        case 'D':
            // Dot width 1 or 2 and dot height 1 to 3: "D23" gives width 2 and height 3, which
            // scale text cells and bar widths from here on.
            if (rest.size() == 2 && rest[0] >= u'1' && rest[0] <= u'2' && rest[1] >= u'1' && rest[1] <= u'3') {
                dotWidth_ = rest[0].unicode() - '0';
                dotHeight_ = rest[1].unicode() - '0';
                return false;
            }
            break;
        // Heat and the two speeds are accepted only when well formed, and do not change the
        // picture.
        case 'H': // heat
            if (digitsValue(rest) && rest.size() == 2)
                return false;
            break;
        case 'S': // slew speed
        case 'P': // print speed
            if (rest.size() == 1 && rest[0].isLetter())
                return false;
            break;
        case 'z': // zero printed with or without its slash: the picture has no slash
        case 'Z':
        case 'm': // metric units
        case 'n': // inch units
            // m and n switch the units that dots() uses for later records; z and Z are accepted
            // and ignored.
            if (rest.isEmpty()) {
                if (first == u'm')
                    metric_ = true;
                else if (first == u'n')
                    metric_ = false;
                return false;
            }
            break;
        default:
            break;
        }
        // Every unknown letter and every known command with a malformed argument ends up here, and
        // reading of the form goes on.
        problem(QStringLiteral("comando desconhecido %1").arg(quoted(text)));
        return false;
    }

private:
    // Tags the message with the line that readLine is reading at the time.
    void problem(const QString &message) { problems_.append({line_, message}); }

    // Hundredths of an inch, or tenths of a millimetre, in dots.
    int dots(long long units) const
    {
        // In inch units this rounds half up: 100 hundredths at 203 dpi give (20300+50)/100 = 203
        // dots; long long keeps the product from overflowing.
        return static_cast<int>(metric_ ? (units * dpi_ * 10 + 127) / 254 : (units * dpi_ + 50) / 100);
    }

    void readRecord(const QString &text)
    {
        // The header holds rotation, type, width and height multipliers, a three-character size
        // field at 4 to 6, row at 7 to 10 and column at 11 to 14; the data starts at 15.
        if (text.size() < 15) {
            problem(QStringLiteral("registro incompleto %1: o cabeçalho tem 15 caracteres").arg(quoted(text)));
            return;
        }
        const auto row = digitsValue(QStringView(text).mid(7, 4));
        const auto column = digitsValue(QStringView(text).mid(11, 4));
        if (!row || !column) {
            problem(QStringLiteral("posição inválida no registro %1: linha %2, coluna %3")
                        .arg(quoted(text), quoted(QStringView(text).mid(7, 4)), quoted(QStringView(text).mid(11, 4))));
            return;
        }
        DplElement e;
        e.line = line_;
        // Always 1 to 4, since readLine sends only lines that start with those digits.
        e.rotation = text.at(0).unicode() - '0';
        // The offsets from C and R are added in job units before the conversion; for example,
        // column 0100 with no offset at 203 dpi gives x = 203, counted from the left, and y
        // counted upward from the bottom.
        e.origin = QPoint(dots(*column + columnOffset_), dots(*row + rowOffset_));
        const QChar b = text.at(1);
        const QString data = text.mid(15);
        if (data.size() > MaxRecordData) {
            problem(QStringLiteral("dados com mais de %1 caracteres em %2").arg(MaxRecordData).arg(quoted(text.left(15))));
            return;
        }
        bool drawn = false;
        // The second header character picks the element: 0 to 8 a resident font, 9 the smooth
        // font, X a line or box, and any other ASCII letter a bar code.
        if (b >= u'0' && b <= u'8')
            drawn = readText(e, text, data, residentFont(b.unicode() - '0'));
        else if (b == u'9')
            drawn = readSmoothText(e, text, data);
        else if (b == u'X')
            drawn = readLineOrBox(e, text, data);
        else if (b.isLetter() && b.unicode() < 128)
            drawn = readBarcode(e, text, static_cast<char>(b.unicode()), data);
        else
            problem(QStringLiteral("tipo de registro desconhecido %1 em %2").arg(quoted(QString(b)), quoted(text)));
        // A record that fails has already logged its problem and adds no element, so the rest of
        // the form still draws.
        if (drawn)
            form_.elements.append(e);
    }

    FontCell residentFont(int font) const { return (dpi_ == 300 ? ResidentFonts300 : ResidentFonts203)[font]; }

    // Both multipliers must be valid; for example, font 2 at 203 dpi with multipliers '2' and '1'
    // gives cells 20 wide with a gap of 4 and 18 high, so "AB" is 48 by 18.
    bool readText(DplElement &e, const QString &text, const QString &data, FontCell cell)
    {
        const int wide = multiplierOf(text.at(2));
        const int high = multiplierOf(text.at(3));
        if (wide == 0 || high == 0) {
            problem(QStringLiteral("multiplicador inválido em %1").arg(quoted(text)));
            return false;
        }
        e.kind = DplElement::Text;
        e.text = data;
        e.cellWidth = cell.width * wide * dotWidth_;
        e.cellGap = cell.gap * wide * dotWidth_;
        e.cellHeight = cell.height * high * dotHeight_;
        // A gap is counted after every character, the last one included.
        e.size = QSize(static_cast<int>(data.size()) * (e.cellWidth + e.cellGap), e.cellHeight);
        return true;
    }

    bool readSmoothText(DplElement &e, const QString &text, const QString &data)
    {
        // "Ann" gives nn points directly, while "001" to "010" choose from SmoothFontPoints; any
        // other value is refused.
        const QStringView size = QStringView(text).mid(4, 3);
        std::optional<int> points;
        if (size[0] == u'A')
            points = digitsValue(size.mid(1));
        else if (const auto number = digitsValue(size); number && *number >= 1 && *number <= 10)
            points = SmoothFontPoints[*number - 1];
        // "A00" would give a zero-height font, so it is refused like an unknown size.
        if (!points || *points == 0) {
            problem(QStringLiteral("fonte %1 não residente em %2: só a fonte suave 9 de tamanho Ann ou 001-010 é desenhada")
                        .arg(quoted(size), quoted(text)));
            return false;
        }
        // A proportional font: its cell is an average character.
        const int height = (*points * dpi_ + 36) / 72;
        // A height of 34 dots gives an average width of 34*11/20 = 18 with no gap; the multipliers
        // still scale the cell in readText.
        return readText(e, text, data, FontCell{height, std::max(1, height * 11 / 20), 0});
    }

    bool readLineOrBox(DplElement &e, const QString &text, const QString &data)
    {
        const QChar kind = data.isEmpty() ? QChar() : data.at(0);
        const int digits = kind == u'L' || kind == u'B' ? 3 : 4;
        const int fields = kind == u'L' || kind == u'l' ? 2 : kind == u'B' || kind == u'b' ? 4 : 0;
        std::optional<int> values[4];
        // The data must have exactly the length that its kind needs, so a field that is too short
        // or too long refuses the whole record.
        bool valid = fields > 0 && data.size() == 1 + fields * digits;
        for (int i = 0; valid && i < fields; ++i) {
            values[i] = digitsValue(QStringView(data).mid(1 + i * digits, digits));
            valid = values[i].has_value();
        }
        if (!valid) {
            problem(QStringLiteral("linha ou caixa inválida %1").arg(quoted(text)));
            return false;
        }
        e.kind = fields == 2 ? DplElement::Line : DplElement::Box;
        // The first field is the horizontal length and the second the vertical one; a box's third
        // field sets the thickness of its top and bottom and its fourth the thickness of its
        // sides.
        e.size = QSize(dots(*values[0]), dots(*values[1]));
        if (fields == 4) {
            e.edgeThickness = dots(*values[2]);
            e.sideThickness = dots(*values[3]);
        }
        return true;
    }

    // The data as the printer encodes it, or an empty text after reporting why it would not.
    std::string barcodeData(const BarcodeKind &kind, const QString &text, const QString &data)
    {
        // Encoded as Windows-1252 bytes, which are what the bar code engine and the check digits
        // work on.
        const std::string bytes = encodeWindows1252(data).toStdString();
        // EAN and UPC (any kind with a checked length), Postnet, Interleaved 2 of 5 and the
        // supplements take digits only.
        const bool digitsOnly = kind.checkedLength > 0 || kind.type == bc::bcCodePostNet ||
                                kind.type == bc::bcCode_2_5_interleaved || kind.type == bc::bcCodeUPC_Supp2 ||
                                kind.type == bc::bcCodeUPC_Supp5;
        if (bytes.empty() || (digitsOnly && !std::all_of(bytes.begin(), bytes.end(),
                                                         [](char c) { return c >= '0' && c <= '9'; }))) {
            problem(QStringLiteral("%1 aceita só dígitos e não vazio; o registro %2 traz %3")
                        .arg(QString::fromUtf8(kind.name), quoted(text.left(15)), quoted(data)));
            return {};
        }
        const auto lengthProblem = [&](const QString &lengths) {
            problem(QStringLiteral("%1 exige %2 dígitos; o registro %3 traz %4 (%5): a impressora não o imprime")
                        .arg(QString::fromUtf8(kind.name), lengths, quoted(text.left(15)))
                        .arg(bytes.size())
                        .arg(quoted(data)));
        };
        if (kind.type == bc::bcCodeUPC_Supp2 && bytes.size() != 2) {
            lengthProblem(QStringLiteral("2"));
            return {};
        }
        if (kind.type == bc::bcCodeUPC_Supp5 && bytes.size() != 5) {
            lengthProblem(QStringLiteral("5"));
            return {};
        }
        // Postnet always gets its check digit appended: "12345" sums to 15 and becomes "123455".
        if (kind.type == bc::bcCodePostNet)
            return bytes + postNetCheckDigit(bytes);
        if (kind.checkedLength == 0)
            return bytes;
        const std::size_t full = static_cast<std::size_t>(kind.checkedLength);
        // One digit short: the modulo-10 check digit is appended.
        if (bytes.size() == full - 1)
            return bc::AppendModulo10(bytes);
        if (bytes.size() != full) {
            lengthProblem(QStringLiteral("%1 ou %2").arg(full - 1).arg(full));
            return {};
        }
        // Full length: the check digit is computed again from the digits before it, and a record
        // whose own check digit differs is refused.
        const std::string expected = bc::AppendModulo10(bytes.substr(0, full - 1));
        if (expected != bytes) {
            problem(QStringLiteral("%1 com dígito verificador errado no registro %2: %3, esperado %4; a impressora "
                                   "imprime zeros com o dígito esperado")
                        .arg(QString::fromUtf8(kind.name), quoted(text.left(15)), quoted(data))
                        .arg(QChar(expected.back())));
            return {};
        }
        return bytes;
    }

    static char postNetCheckDigit(const std::string &digits)
    {
        int sum = 0;
        for (char c : digits)
            sum += c - '0';
        // Brings the sum up to a multiple of ten: a sum of 15 gives 5, and a sum of 20 gives
        // (10-0)%10 = 0.
        return static_cast<char>('0' + (10 - sum % 10) % 10);
    }

    // The printer's narrow bar or module, or its wide bar, for a width of 0.
    int defaultWidth(const BarcodeKind &kind, bool wide) const
    {
        if (dpi_ == 300)
            return wide ? kind.wide300 : kind.narrow300;
        return wide ? kind.wide203 : kind.narrow203;
    }

    bool readBarcode(DplElement &e, const QString &text, char letter, const QString &data)
    {
        // Before a letter is called unknown it is looked up among the printer's other bar codes,
        // so that the message can name the code.
        const BarcodeKind *kind = barcodeKind(letter);
        if (!kind) {
            const char upper = static_cast<char>(letter >= 'a' && letter <= 'z' ? letter - 32 : letter);
            for (const auto &other : OtherBarcodes)
                if (other[0][0] == upper) {
                    problem(QStringLiteral("código de barras %1 (%2) não é desenhado nesta visualização")
                                .arg(quoted(QString(QLatin1Char(letter))), QString::fromUtf8(other[1])));
                    return false;
                }
            problem(QStringLiteral("tipo de registro desconhecido %1 em %2")
                        .arg(quoted(QString(QLatin1Char(letter))), quoted(text)));
            return false;
        }
        // The height is three digits, with 000 meaning the default; position 2 is the wide bar and
        // 3 the narrow bar or module, where a literal '0' means the default and any other
        // character outside the multiplier set is refused.
        const auto height = digitsValue(QStringView(text).mid(4, 3));
        const int wideCode = multiplierOf(text.at(2));
        const int narrowCode = multiplierOf(text.at(3));
        if (!height || (text.at(2) != u'0' && wideCode == 0) || (text.at(3) != u'0' && narrowCode == 0)) {
            problem(QStringLiteral("altura ou largura de barra inválida em %1").arg(quoted(text)));
            return false;
        }
        // An empty result means that barcodeData has logged why; a success is never empty, since
        // empty data is refused there.
        const std::string encoded = barcodeData(*kind, text, data);
        if (encoded.empty())
            return false;

        bc::Widths widths{};
        if (kind->type == bc::bcCodePostNet) {
            // Bars of 0.02 inch, about 0.025 inch apart.
            widths = {{static_cast<int8_t>(dots(2)), static_cast<int8_t>(dots(2) + 1), 0, 0}};
        } else if (kind->ratioBased) {
            // Without both widths the printer takes its default ratio.
            const bool given = narrowCode > 0 && wideCode > 0;
            // Narrow bars are clamped to 1..30 and wide bars to 1..60, so wide*2 reaches at most
            // 120 and still fits in int8_t; Code 39 at 203 dpi by default gives {2, 6, 9, 12}.
            const int narrow = std::clamp((given ? narrowCode : defaultWidth(*kind, false)) * dotWidth_, 1, 30);
            const int wide = std::clamp((given ? wideCode : defaultWidth(*kind, true)) * dotWidth_, 1, 60);
            widths = {{static_cast<int8_t>(narrow), static_cast<int8_t>(wide), static_cast<int8_t>(wide * 3 / 2),
                       static_cast<int8_t>(wide * 2)}};
        } else {
            // One module and its multiples.
            const int module =
                std::clamp((narrowCode > 0 ? narrowCode : defaultWidth(*kind, false)) * dotWidth_, 1, 30);
            widths = {{static_cast<int8_t>(module), static_cast<int8_t>(module * 2), static_cast<int8_t>(module * 3),
                       static_cast<int8_t>(module * 4)}};
        }
        // BuildCodes may throw BarcodeError, whose text is decoded from Windows-1252 for the
        // message below.
        try {
            bc::BarcodeData barcode{kind->type, encoded, false, bc::csmNone};
            double ratio = 2.0;
            bc::Widths unused{};
            const bc::EncodeResult result = bc::BuildCodes(barcode, 1, ratio, unused);
            // A character that was dropped or replaced would draw a different code from the one
            // printed, so the record is refused.
            if (result.dropped > 0 || result.replaced > 0) {
                problem(QStringLiteral("%1 não representa todos os caracteres de %2")
                            .arg(QString::fromUtf8(kind->name), quoted(data)));
                return false;
            }
            // One character for each dot column: paintElement draws runs of '1' as full bars and
            // runs of '2' as short bars, and leaves everything else white.
            e.modules = bc::ModulesOf(result.codes, widths, '2');
        } catch (const bc::BarcodeError &error) {
            problem(QStringLiteral("%1 recusa %2: %3")
                        .arg(QString::fromUtf8(kind->name), quoted(data), decodeWindows1252(QByteArray(error.what()))));
            return false;
        }
        e.kind = DplElement::Barcode;
        e.barHeight = dots(*height > 0 ? *height : kind->defaultHeight);
        // Lower case letters print bars only, so their height leaves out the text band.
        const bool humanReadable = letter >= 'A' && letter <= 'Z';
        // The human-readable line always uses resident font 1 without the record's multipliers,
        // scaled only by the dot size.
        const FontCell font = residentFont(1);
        if (humanReadable) {
            e.humanReadable = QString::fromStdString(encoded);
            e.cellWidth = font.width * dotWidth_;
            e.cellGap = font.gap * dotWidth_;
            e.cellHeight = font.height * dotHeight_;
        }
        // The width is the module count, one dot each; the height adds the text band only when
        // text is printed.
        e.size = QSize(static_cast<int>(e.modules.size()), e.barHeight + (humanReadable ? e.cellHeight : 0));
        return true;
    }

    int dpi_;
    DplForm &form_;
    QList<DplProblem> &problems_;
    // The line now being read, for problem messages.
    int line_ = 0;
    // The offsets are kept in job units and converted together with each record's own position.
    int rowOffset_ = 0;
    int columnOffset_ = 0;
    // Dot size from the D command; 1 by 1 until the first D.
    int dotWidth_ = 1;
    int dotHeight_ = 1;
    // Inch units until an m command.
    bool metric_ = false;
};

// The job's lines: ended by CR, CR LF or LF; the last may have no end.
QList<QByteArray> jobLines(const QByteArray &job)
{
    // Splits "A\r\nB\rC" into "A", "B" and "C", and "A\n\nB" into "A", "" and "B"; a final line
    // end adds no empty line.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < job.size(); ++i) {
        const char c = job[i];
        if (c != '\r' && c != '\n')
            continue;
        lines.append(job.mid(start, i - start));
        // A CR LF pair ends one line, not two.
        if (c == '\r' && i + 1 < job.size() && job[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < job.size())
        lines.append(job.mid(start));
    return lines;
}

// Throws at the first byte that is a control byte other than STX or tab, or is DEL, and reports
// its line counting from 1; CR and LF cannot appear, since jobLines removed them, and bytes from
// 0x80 up pass for Windows-1252.
void checkText(const QList<QByteArray> &lines)
{
    for (qsizetype n = 0; n < lines.size(); ++n)
        for (const char c : lines[n]) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && byte != STX && byte != '\t') || byte == 0x7F)
                throw DplJobError(QStringLiteral("O trabalho não é um texto DPL: byte 0x%1 na linha %2")
                                      .arg(byte, 2, 16, QLatin1Char('0'))
                                      .arg(n + 1));
        }
}

// Device coordinates of a point in the printer's upward coordinates of `area`.
QPoint devicePoint(const QRect &area, QPoint up)
{
    // Turns y upward from the bottom of the area: in an area 400 high at top 0, an upward y of 100
    // becomes device y 300.
    return QPoint(area.left() + up.x(), area.top() + area.height() - up.y());
}

// Characters in cells of the resident fonts, drawn from a monospaced face stretched to the cell.
void paintCells(QPainter &painter, const QString &text, int left, int bottom, int cellWidth, int cellHeight,
                int gap)
{
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    // Measured once at 100 pixels; each character is then scaled on its own to fill its cell.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(100);
    const QFontMetrics metrics(font);
    // Clamped to at least 1 so that the scale factors below never divide by zero; an advance of 60
    // and a cell 20 wide give an x scale of 1/3.
    const qreal advance = std::max(1, metrics.horizontalAdvance(QLatin1Char('M')));
    const qreal height = std::max(1, metrics.ascent() + metrics.descent());
    painter.setFont(font);
    for (qsizetype i = 0; i < text.size(); ++i) {
        painter.save();
        // Cells run rightward from left, each followed by its gap, with bottom as the bottom of
        // the cell.
        painter.translate(left + i * (cellWidth + gap), bottom);
        painter.scale(cellWidth / advance, cellHeight / height);
        // A character never reaches beyond its cell, as on the printer.
        painter.setClipRect(QRectF(0, -height, advance, height), Qt::IntersectClip);
        // The baseline is raised by the descent, so descenders stay inside the cell.
        painter.drawText(QPointF(0, -metrics.descent()), QString(text[i]));
        painter.restore();
    }
}

// The painter already stands at the element's origin, rotated; the element is drawn upward from
// there, in negative y, and clipped to its own size.
void paintElement(QPainter &painter, const DplElement &e)
{
    const int w = e.size.width();
    const int h = e.size.height();
    if (w <= 0 || h <= 0)
        return;
    painter.setClipRect(QRect(0, -h, w, h), Qt::IntersectClip);
    switch (e.kind) {
    case DplElement::Text:
        paintCells(painter, e.text, 0, 0, e.cellWidth, e.cellHeight, e.cellGap);
        break;
    case DplElement::Line:
        painter.fillRect(0, -h, w, h, Qt::black);
        break;
    case DplElement::Box: {
        // Thicknesses are capped at the box's size, so a thick edge fills the box instead of
        // spilling out of it.
        const int edge = std::min(e.edgeThickness, h);
        const int side = std::min(e.sideThickness, w);
        // Top band, bottom band, then the left and right sides.
        painter.fillRect(0, -h, w, edge, Qt::black);
        painter.fillRect(0, -edge, w, edge, Qt::black);
        painter.fillRect(0, -h, side, h, Qt::black);
        painter.fillRect(w - side, -h, side, h, Qt::black);
        break;
    }
    case DplElement::Barcode: {
        // The text band sits under the bars; the full bars end where the band begins.
        const int textBand = e.humanReadable.isEmpty() ? 0 : e.cellHeight;
        const int barTop = -(textBand + e.barHeight);
        // Short bars are two fifths of the bar height, at least 1 dot, and rest on the same bottom
        // as the full bars.
        const int shortBar = std::max(1, e.barHeight * 2 / 5);
        // Runs of equal modules are filled as one rectangle each.
        for (std::size_t x = 0; x < e.modules.size();) {
            const char m = e.modules[x];
            std::size_t run = 1;
            while (x + run < e.modules.size() && e.modules[x + run] == m)
                ++run;
            if (m == '1')
                painter.fillRect(static_cast<int>(x), barTop, static_cast<int>(run), e.barHeight, Qt::black);
            else if (m == '2')
                painter.fillRect(static_cast<int>(x), -textBand - shortBar, static_cast<int>(run), shortBar, Qt::black);
            x += run;
        }
        if (textBand > 0) {
            const int textWidth = static_cast<int>(e.humanReadable.size()) * (e.cellWidth + e.cellGap);
            // The text is centred under the bars and starts at 0 when it is wider than they are.
            paintCells(painter, e.humanReadable, std::max(0, (w - textWidth) / 2), 0, e.cellWidth, e.cellHeight,
                       e.cellGap);
        }
        break;
    }
    }
}

} // namespace

// Only these two resolutions have resident font tables and default bar widths.
bool IsDplResolution(int dpi)
{
    return dpi == 203 || dpi == 300;
}

// The rectangle that an element covers in upward coordinates once turned about its origin; for
// example, 48 by 18 at (100, 50) with rotation 2 covers QRect(82, 50, 18, 48).
QRect DplElement::footprint() const
{
    const int w = size.width();
    const int h = size.height();
    const int x = origin.x();
    const int y = origin.y();
    switch (rotation) {
    case 2:
        return QRect(x - h, y, h, w);
    case 3:
        return QRect(x - w, y - h, w, h);
    case 4:
        return QRect(x, y - w, h, w);
    default:
        return QRect(x, y, w, h);
    }
}

// One line per problem, in the order found, each ended by a newline; an empty text when there are
// none.
QString DplJob::problemReport() const
{
    QString report;
    for (const DplProblem &p : problems)
        report += QStringLiteral("linha %1: %2\n").arg(p.line).arg(p.message);
    return report;
}

// Only a wrong resolution, bytes that are not text, an unfinished form or a job with no form
// throw; every other fault is logged as a problem and reading goes on.
DplJob ParseDplJob(const QByteArray &job, int dpi)
{
    if (!IsDplResolution(dpi))
        throw DplJobError(QStringLiteral("Resolução %1 não suportada: use 203 ou 300 dpi").arg(dpi));
    const QList<QByteArray> lines = jobLines(job);
    checkText(lines);

    DplJob result;
    result.dpi = dpi;
    std::optional<DplForm> form;
    std::optional<FormReader> reader;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int line = static_cast<int>(n + 1);
        // Each line is decoded on its own, after checkText has refused control bytes.
        const QString text = decodeWindows1252(lines[n]);
        if (text.isEmpty())
            continue;
        if (text.at(0) == QLatin1Char(STX)) {
            // Only an exact <STX>L opens a form, and only outside one; any other STX command, an
            // <STX>L inside a form among them, is logged and skipped, and the open form stays
            // open.
            if (text == QStringLiteral("\x02L") && !form) {
                form.emplace();
                form->line = line;
                reader.emplace(dpi, *form, result.problems);
            } else {
                result.problems.append({line, QStringLiteral("comando <STX>%1 não interpretado").arg(quoted(text.mid(1)))});
            }
            continue;
        }
        if (!form) {
            result.problems.append({line, QStringLiteral("texto fora de um formulário (<STX>L ... E): %1").arg(quoted(text))});
            continue;
        }
        // The reader is reset first because it refers to *form, which is then moved into the
        // result.
        if (reader->readLine(line, text)) {
            reader.reset();
            result.forms.append(std::move(*form));
            form.reset();
        }
    }
    // An unfinished last form fails the whole job, the forms already complete included.
    if (form)
        throw DplJobError(QStringLiteral("Trabalho incompleto: o formulário iniciado na linha %1 não termina com \"E\"")
                              .arg(form->line));
    if (result.forms.isEmpty())
        throw DplJobError(QStringLiteral("O trabalho não tem formulário de etiqueta (<STX>L ... E)"));
    return result;
}

// Starts at 1, so an empty form still gives a 1 by 1 picture; parts of a footprint below or left
// of the origin do not add to the size, so a footprint of (203, 100, 48, 18) makes the size at
// least 251 by 118.
QSize DplFormSize(const DplForm &form)
{
    int right = 1;
    int top = 1;
    for (const DplElement &e : form.elements) {
        const QRect f = e.footprint();
        right = std::max(right, f.x() + f.width());
        top = std::max(top, f.y() + f.height());
    }
    return QSize(right, top);
}

// Each element is moved to its origin and turned 90 degrees counter-clockwise on screen for each
// rotation step above 1; the save and restore pairs keep the caller's painter state.
void PaintDplForm(QPainter &painter, const DplForm &form, const QRect &area)
{
    painter.save();
    // Anything beyond the area is cut off.
    painter.setClipRect(area);
    painter.setPen(Qt::black);
    for (const DplElement &e : form.elements) {
        painter.save();
        painter.translate(devicePoint(area, e.origin));
        painter.rotate(-90.0 * (e.rotation - 1));
        paintElement(painter, e);
        painter.restore();
    }
    painter.restore();
}

// A white bitmap the size of the form, with the form filling all of it.
QImage RenderDplForm(const DplForm &form)
{
    const QSize size = DplFormSize(form);
    QImage image = NewBitmap(size.width(), size.height(), MaxPictureSide, MaxPictureDots,
                             QStringLiteral("a DPL label"));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintDplForm(painter, form, image.rect());
    return image;
}

QImage RenderDplJob(const DplJob &job, int gap)
{
    if (job.forms.isEmpty())
        return QImage();
    // Summed as long long so that many wide forms cannot overflow before NewBitmap checks the
    // limits.
    long long width = 0;
    long long height = 0;
    for (const DplForm &form : job.forms) {
        const QSize size = DplFormSize(form);
        // The gap goes only between forms: forms of 400 by 200 and 300 by 250 with a gap of 10
        // give 710 by 250.
        width += size.width() + (width > 0 ? gap : 0);
        height = std::max<long long>(height, size.height());
    }
    QImage image = NewBitmap(width, height, MaxPictureSide, MaxPictureDots, QStringLiteral("a DPL job"));
    image.fill(Qt::white);
    QPainter painter(&image);
    int left = 0;
    for (const DplForm &form : job.forms) {
        const QSize size = DplFormSize(form);
        // Forms stand on a common base line, as labels on the roll.
        PaintDplForm(painter, form, QRect(QPoint(left, static_cast<int>(height) - size.height()), size));
        // In that example the first form is drawn at (0, 50) and the second at (410, 0).
        left += size.width() + gap;
    }
    return image;
}

} // namespace kv
