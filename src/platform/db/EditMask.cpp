#include "platform/db/EditMask.h"

#include "platform/db/DataSet.h"

#include <QLineEdit>

namespace kv {

namespace {

// Characters that QLineEdit's input masks give a meaning; as literals they are escaped.
bool IsInputMaskSpecial(QChar c)
{
    return QStringLiteral("AaNnXx90DdHhBb#><!;[]{}\\").contains(c);
}

// The class library's mask characters that take a typed character, and QLineEdit's equivalent.
QChar InputCharFor(QChar c)
{
    switch (c.unicode()) {
    case u'L': return u'A'; // letter, required
    case u'l': return u'a'; // letter, optional
    case u'A': return u'N'; // letter or digit, required
    case u'a': return u'n'; // letter or digit, optional
    case u'C': return u'X'; // any character, required
    case u'c': return u'x'; // any character, optional
    case u'0': return u'9'; // digit, required
    case u'9': return u'0'; // digit, optional
    case u'#': return u'#'; // digit or sign, optional
    default: return {};
    }
}

} // namespace

TEditMask::TEditMask(const QString &mask)
{
    QString body = mask;
    // The last two fields, each one character after a separator: the blank, then whether
    // literals are saved (only "0" says no).
    auto takeField = [&body](QChar &into) {
        if (body.size() < 2 || body.at(body.size() - 2) != u';')
            return false;
        into = body.back();
        body.chop(2);
        return true;
    };
    QChar last;
    if (takeField(last)) {
        QChar save;
        if (takeField(save)) {
            blank_ = last;
            saveLiterals_ = save != u'0';
        } else {
            saveLiterals_ = last != u'0';
        }
    }
    if (body.isEmpty())
        return;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c == u'<' && i + 1 < body.size() && body.at(i + 1) == u'>') {
            inputMask_ += u'!'; // case conversion off
            ++i;
        } else if (c == u'>' || c == u'<') {
            inputMask_ += c;
        } else if (c == u'!') {
            // Where blanks are kept (leading or trailing) does not change what is typed here.
        } else if (const QChar input = InputCharFor(c); !input.isNull()) {
            inputMask_ += input;
            literal_.append(false);
        } else {
            QChar shown = c;
            if (c == u'\\' && i + 1 < body.size())
                shown = body.at(++i);
            else if (c == u'_')
                shown = u' '; // the class library's place for a space
            if (IsInputMaskSpecial(shown))
                inputMask_ += u'\\';
            inputMask_ += shown;
            literal_.append(true);
        }
    }
    // A space as the blank would make a typed space a blank, which the line edit drops: blanks
    // show as a figure space, which looks the same and is never typed.
    if (blank_ == u' ')
        blank_ = QChar(0x2007);
    inputMask_ += u';';
    inputMask_ += blank_;
}

QString TEditMask::Stored(const QString &displayed) const
{
    if (inputMask_.isEmpty())
        return displayed;
    QString out;
    bool typed = false;
    for (qsizetype i = 0; i < displayed.size(); ++i) {
        const bool literal = i < literal_.size() && literal_[i];
        const bool blank = !literal && displayed.at(i) == blank_;
        typed = typed || (!literal && !blank);
        if (literal && !saveLiterals_)
            continue;
        out += blank ? QChar(u' ') : displayed.at(i);
    }
    // Nothing typed is no value, not the mask's literals ("  /  /    " is no date).
    if (!typed)
        return {};
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

int TEditMask::TypingEnd(const QString &displayed) const
{
    qsizetype end = 0;
    for (qsizetype i = 0; i < displayed.size(); ++i) {
        const bool literal = i < literal_.size() && literal_[i];
        if (!literal && displayed.at(i) != blank_)
            end = i + 1;
    }
    while (end < displayed.size() && end < literal_.size() && literal_[end])
        ++end;
    return static_cast<int>(end);
}

namespace {

// Keeps a masked line edit's cursor from standing in the blanks past the typed text.
class TypedTextCursor : public QObject {
public:
    static constexpr const char *Name = "kvTypedTextCursor";
    explicit TypedTextCursor(QLineEdit *edit) : QObject(edit), edit_(edit)
    {
        setObjectName(QLatin1String(Name));
        connect(edit, &QLineEdit::cursorPositionChanged, this, &TypedTextCursor::clamp);
    }
    void setMask(const QString &mask) { mask_ = TEditMask(mask); }

private:
    void clamp()
    {
        if (edit_->inputMask().isEmpty() || mask_.InputMask().isEmpty() || edit_->hasSelectedText())
            return;
        const int end = mask_.TypingEnd(edit_->displayText());
        if (edit_->cursorPosition() > end)
            edit_->setCursorPosition(end);
    }

    QLineEdit *edit_;
    TEditMask mask_{QString()};
};

} // namespace

void ApplyFieldLimits(QLineEdit *edit, const TField *field)
{
    const QString editMask = field ? field->EditMask() : QString();
    const QString mask = TEditMask(editMask).InputMask();
    auto *cursor = dynamic_cast<TypedTextCursor *>(
        edit->findChild<QObject *>(QLatin1String(TypedTextCursor::Name), Qt::FindDirectChildrenOnly));
    if (!mask.isEmpty() && !cursor)
        cursor = new TypedTextCursor(edit);
    if (cursor)
        cursor->setMask(editMask);
    if (edit->inputMask() != mask)
        edit->setInputMask(mask);
    if (!mask.isEmpty())
        return; // the mask sets the length
    ApplyFieldLength(edit, field);
}

void ApplyFieldLength(QLineEdit *edit, const TField *field)
{
    const bool isText = field && (field->DataType() == TField::ftString || field->DataType() == TField::ftWideString);
    const int length = isText && field->Size() > 0 ? field->Size() : 32767; // QLineEdit's own limit
    // Setting the length sets the text again, which would drop the user's selection.
    if (edit->maxLength() != length)
        edit->setMaxLength(length);
}

QString EditedFieldText(const QLineEdit *edit, const TField *field)
{
    if (!field || edit->inputMask().isEmpty())
        return edit->text();
    return TEditMask(field->EditMask()).Stored(edit->displayText());
}

} // namespace kv
