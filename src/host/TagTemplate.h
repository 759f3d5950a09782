#pragma once

#include "host/LabelSpec.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace kv {

// The tokens, in the order they are tried at each position: the first that matches is replaced.
inline constexpr std::array<QLatin1StringView, 17> TagTokens = {
    QLatin1StringView("BARCODESD"),
    QLatin1StringView("BARCODECD"),
    QLatin1StringView("0DESCMERC"),
    QLatin1StringView("1DESCMERC"),
    QLatin1StringView("QTDCOPIAS"),
    QLatin1StringView("VALORMERC"),
    QLatin1StringView("INTVALORMERC"),
    QLatin1StringView("TAMANHO"),
    QLatin1StringView("0SDADOSADICIONAIS"),
    QLatin1StringView("1SDADOSADICIONAIS"),
    QLatin1StringView("GRUPOMERC"),
    QLatin1StringView("0FORNECEDOR"),
    QLatin1StringView("2FORNECEDOR"),
    QLatin1StringView("REFA"),
    QLatin1StringView("DESCRICAOCOR"),
    QLatin1StringView("GRADE"),
    QLatin1StringView("CODCOR"),
};

// How many characters the split fields may take; a template's limit lines set them.
struct TagLimits {
    int desc = 100; // LIMITEDESCMERC: 0DESCMERC, 1DESCMERC
    int adic = 100; // LIMITEDADOSADICIONAIS: 0SDADOSADICIONAIS, 1SDADOSADICIONAIS
    int forn = 100; // LIMITEFORNECEDOR: 0FORNECEDOR, 2FORNECEDOR
};

// The label data a template's tokens stand for, as texts.
struct TagValues {
    QString code;        // BARCODECD; BARCODESD drops its last character
    QString description; // 0DESCMERC, 1DESCMERC
    int copies = 1;      // QTDCOPIAS, four digits
    QString price;       // VALORMERC; INTVALORMERC without ".", ",", "R" and "$"
    QString size;        // TAMANHO, GRADE
    QStringList additional;
    QString group;             // GRUPOMERC
    QString supplier;          // 0FORNECEDOR, 2FORNECEDOR
    QString reference;         // REFA
    QString colourDescription; // DESCRICAOCOR
    QString colourCode;        // CODCOR
};

// What the tokens of a template stand for on a label. An error of the code text propagates.
TagValues TagValuesOf(const LabelSpec &label);

// A template file's lines: UTF-8 when valid, else Windows-1252; lines end at CR LF, LF or CR,
// and a final line end starts no further line.
QStringList TemplateLines(const QByteArray &bytes);

// Takes the limit lines out of `lines` (a line beginning with a keyword in any case; the value
// is the ten characters after the keyword and one separator) and returns the limits, 100 where
// no line sets one and the last line where several do. A value that is no whole number throws
// EConvertError.
TagLimits TakeTagLimits(QStringList &lines);

// Replaces the tokens in every line. At each position of a line the tokens are tried in a fixed
// order and the first that matches is replaced; the scan goes on at the next position of the
// new line, so it passes over the inserted value too, but only up to the line's length before
// any replacement: a token that a longer value pushed beyond it stays, and a value that holds its
// own token is inserted a bounded number of times. A line with a replacement is kept in upper
// case apart from the inserted values. QTDCOPIAS with copies outside MinJobCopies..MaxJobCopies
// ends the operation with a message (CheckJobCopies). Returns whether BARCODESD was replaced.
bool ReplaceTagTokens(QStringList &lines, const TagValues &values, const TagLimits &limits);

} // namespace kv
