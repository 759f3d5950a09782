// The control-switching part of the shared routines.
#include "shared/KvRoutines.h"

#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/db/DbControls.h"
#include "shared/KvEntryControls.h"

#include <QPlainTextEdit>
#include <QTextEdit>

namespace kv {

namespace {

// Colour enables and recolours, EnabledOnly only enables, and Unknown is reported instead of being
// changed.
enum class Colouring { Colour, EnabledOnly, Unknown };

// The kinds are tested in this order and the first that matches decides.
Colouring colouringOf(const QWidget *c)
{
    // Because the first match decides, a control that would also pass a later test keeps the
    // earlier answer.
    if (qobject_cast<const TEdit *>(c) || qobject_cast<const TRxSpinEdit *>(c) ||
        qobject_cast<const TDBEdit *>(c))
        return Colouring::Colour;
    if (qobject_cast<const QLineEdit *>(c) || qobject_cast<const QPlainTextEdit *>(c) ||
        qobject_cast<const QTextEdit *>(c))
        return Colouring::EnabledOnly; // memos, currency, file-name and date edits
    if (qobject_cast<const QLabel *>(c) || qobject_cast<const TSpeedButton *>(c))
        return Colouring::EnabledOnly; // graphic controls
    if (qobject_cast<const QComboBox *>(c))
        return Colouring::EnabledOnly;
    // Group boxes are recoloured like the edits, but through their own setColor in KvDisable.
    if (qobject_cast<const TGroupBox *>(c))
        return Colouring::Colour;
    if (qobject_cast<const TTabSheet *>(c))
        return Colouring::EnabledOnly;
    if (qobject_cast<const QCheckBox *>(c))
        return Colouring::EnabledOnly;
    if (qobject_cast<const TDBRadioGroup *>(c))
        return Colouring::EnabledOnly; // radio group
    if (qobject_cast<const TDBNavigator *>(c) || qobject_cast<const TBitBtn *>(c))
        return Colouring::EnabledOnly; // panel (the navigator), bitmap button
    return Colouring::Unknown;
}

} // namespace

void KvDisable(const QList<QWidget *> &controls, bool enable)
{
    for (QWidget *c : controls) {
        switch (colouringOf(c)) {
        case Colouring::Colour:
            c->setEnabled(enable);
            // Group boxes take the colour through setColor and every other Colour kind through
            // setControlColor: the window colour when enabled, the menu colour when disabled.
            if (auto *group = qobject_cast<TGroupBox *>(c))
                group->setColor(enable ? windowColour() : menuColour());
            else
                setControlColor(c, enable ? windowColour() : menuColour());
            break;
        case Colouring::EnabledOnly:
            c->setEnabled(enable);
            break;
        case Colouring::Unknown:
            // An unknown control gets a beep and an error box naming its class, is left unchanged,
            // and the loop goes on to the next control.
            MsgError({"Classe ", classNameOf(c), "Não encontrada Funcao KvDisable"});
            break;
        }
    }
}

void KvEnableControls(const QList<QWidget *> &controls)
{
    KvDisable(controls, true);
}

void KvDisableControls(const QList<QWidget *> &controls)
{
    KvDisable(controls, false);
}

} // namespace kv
