#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv {

// Single-byte texts from outside (settings files, parameter strings) are UTF-8 when they are
// valid UTF-8, else Windows-1252.
QString decodeSingleByte(const QByteArray &bytes);

// Text for printers and ports: Windows-1252; characters it has no code for become "?".
QByteArray encodeWindows1252(const QString &text);
QString decodeWindows1252(const QByteArray &bytes);

// Lines as one text, each followed by CR LF, as the class library's string lists and memos give
// theirs: no line is no text, one empty line is a line break.
QString linesText(const QStringList &lines);

// A text from outside made safe for settings files and printer commands: every run of control
// characters (C0, DEL, C1) becomes one blank, so the words around it stay apart. With
// `keepLineBreaks`, CR, LF and CR LF stay: they separate the lines of a multi-line text.
QString withoutControlCharacters(const QString &text, bool keepLineBreaks = false);

// For lines on a terminal: every control character (C0, DEL, C1) written as an escape, "\t",
// "\n", "\r", else "\xHH", so that a text from outside neither breaks the line nor sends
// the terminal commands. Backslashes stay as they are.
QString escapeControlCharacters(const QString &text);

} // namespace kv
