#pragma once

// Field edit masks in the class library's notation ("mask;save literals;blank", with ">" and
// "<" for case and "L", "l", "A", "a", "C", "c", "0", "9", "#" for the characters) and the limits
// that a field puts on the line edits that change it (the data-aware edits, the grid's editor).

#include <QList>
#include <QString>

class QLineEdit;

namespace kv {

class TField;

class TEditMask {
public:
    explicit TEditMask(const QString &mask);

    // The same mask in QLineEdit's input-mask notation; empty for an empty mask.
    const QString &InputMask() const { return inputMask_; }
    // Whether the literal characters of the mask are part of the stored value.
    bool SaveLiterals() const { return saveLiterals_; }
    // The value that a line edit showing `displayed` under this mask stores: blank positions as
    // spaces, literals only when they are saved, no trailing spaces; empty when nothing is typed.
    QString Stored(const QString &displayed) const;
    // Where typing goes on in a line edit showing `displayed` under this mask: after the last
    // typed character and the literals that follow it (the first position past the leading
    // literals when nothing is typed).
    int TypingEnd(const QString &displayed) const;

private:
    QString inputMask_;
    bool saveLiterals_ = true;
    // The blank as the line edit shows it.
    QChar blank_ = u'_';
    // One entry per position of the edit: true for a literal.
    QList<bool> literal_;
};

// Puts the field's limits on a line edit: its mask, else the size of a text field as the maximum
// length (none for other fields). Under a mask the cursor stays within the typed text, so that
// a click into the blanks does not leave blanks before what is typed next.
void ApplyFieldLimits(QLineEdit *edit, const TField *field);
// The size of a text field as the line edit's maximum length; no limit for other fields.
void ApplyFieldLength(QLineEdit *edit, const TField *field);
// The text that a line edit shaped by ApplyFieldLimits gives its field.
QString EditedFieldText(const QLineEdit *edit, const TField *field);

} // namespace kv
