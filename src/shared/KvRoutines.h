#pragma once

// The shared routines of the product family: messages, conversions, text helpers and the shell
// action. Free functions without state of their own; messages go through
// kv::messageSink() (platform/Messages.h).

#include "platform/core/Variant.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace kv {

class TDataSet;
class TTable;

// ---- Message routines -----------------------------------------------------------------------

// One text from a list of values: for each value a blank and its text, for the kinds small
// integer, integer and byte (decimal), double and currency (the default floating format),
// date (the short date format) and single-byte string (as it is); every other kind (Boolean,
// wide strings, single, Empty, Null, the other whole-number kinds) is skipped.
QString JoinValues(const QList<Variant> &values);

// Information box, OK. Returns False.
bool MsgInfo(const QList<Variant> &values);
// System beep, then an error box, OK. Returns False; the caller goes on.
bool MsgError(const QList<Variant> &values);
// Confirmation box, Yes and No. Returns True for Yes.
bool MsgConfirm(const QList<Variant> &values);
// Error sound, error box, then the silent abort (throws kv::EAbort).
[[noreturn]] void MsgAbort(const QList<Variant> &values);
// MsgAbort with the one text given.
[[noreturn]] void MsgAbortText(const QString &text);

// ---- Conversions ----------------------------------------------------------------------------

// True for the Boolean True, the whole numbers 1 and -1 and the texts "1", "-1", "TRUE" and
// "VERDADEIRO" in any case; False for everything else (floating kinds included).
bool TruthOf(const Variant &value);

// ---- Text helpers ---------------------------------------------------------------------------

// The text of `value` cut to `width` characters, or preceded by `pad` repeated up to `width`.
// Widths past MaxPadWidth are taken as MaxPadWidth.
QString PadLeft(const Variant &value, const QString &pad, int width);
constexpr int MaxPadWidth = 4096;

// `code` padded or cut to length - 1 digits, followed by its GS1 modulo-10 check digit. A code
// with anything but the digits 0-9 ends the operation (MsgAbortText).
QString AddEanCheckDigit(const QString &code, int length);

// Money text of kind 0..11 (see MoneyPattern; 7 returns the text unchanged): points and the
// letters I, N, F and "#" are removed, the rest is read as a number and formatted. Kinds outside
// the table format with the empty pattern, that is the general format. Throws EConvertError when
// the cleaned text is no number.
QString FormatMoney(const Variant &value, int kind);
// The pattern of a money kind ("" for 7 and for kinds outside the table).
QString MoneyPattern(int kind);

// Removes every character of `text` equal to `ch`; writes the result back and returns it.
QString RemoveChar(QString &text, const QString &ch);
// RemoveChar for each element of `chars`, in order.
QString RemoveChars(QString &text, const QStringList &chars);

// ---- Shell action ---------------------------------------------------------------------------

enum ShellVerb { ShellOpen = 0, ShellPrint = 1, ShellExplore = 2 };

// Performs the verb on a file, or on an address beginning with "HTTP" in any case. A file that
// does not exist ends the operation with a message (MsgAbort).
void ShellOpenFile(const QString &file, int verb);

// What ShellOpenFile hands to the desktop once the file is checked. The default opens with
// QDesktopServices, prints with "lp" and explores the containing folder; tests replace it.
using ShellHandler = std::function<void(const QString &file, int verb)>;
// Installs a handler (empty: the default); returns the previous one.
ShellHandler setShellHandler(ShellHandler handler);
void defaultShellHandler(const QString &file, int verb);

// ---- Control switching ----------------------------------------------------------------------

// Enables or disables each control in order; edits, spin edits and group boxes also take the
// window colour when enabled and the menu colour when disabled. A control of a kind it does not
// know is left as it is and reported.
void KvDisable(const QList<QWidget *> &controls, bool enable);
void KvEnableControls(const QList<QWidget *> &controls);
void KvDisableControls(const QList<QWidget *> &controls);

// ---- Key locator ----------------------------------------------------------------------------

// A table of the desktop layer: takes `keyFields` (names separated by ";") as its index field
// names when they differ, opens when closed and finds the key. With one value the key field's
// text must equal the value's text without regard to case; with more, each key field's text
// must equal its value exactly. True when the table stands on such a record.
bool LocateKey(TTable *table, const QString &keyFields, const QList<Variant> &values);
// Any other dataset: opens when closed and locates the values without regard to case. A table
// takes the table form.
bool LocateKey(TDataSet *dataSet, const QString &keyFields, const QList<Variant> &values);

} // namespace kv
