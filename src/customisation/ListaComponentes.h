#pragma once

#include "platform/core/Component.h"

#include <QPointer>
#include <QString>

class QGroupBox;
class QListWidget;
class QToolButton;

namespace kv {

class TKvFormDesigner;

// The component list dialog: the write side of a form's customisation file. It lists the
// components of the designed form, those the file holds ticked, and "Salvar" replaces the file
// with a section for each ticked component. It frees itself when closed.
class TfListaComponentes : public TForm {
    Q_OBJECT
public:
    explicit TfListaComponentes(QWidget *owner);

    QGroupBox *GroupBox1;
    // One entry per named component of the form, in ownership order, ticked to be saved.
    QListWidget *ListaComponentes;
    QToolButton *SpeedButton1; // "Salvar"
    QToolButton *SpeedButton2; // "Cancelar"

    TKvFormDesigner *Designer() const { return designer_; }
    const QString &SaveFileName() const { return saveFileName_; }

    // Lists the components of the designer's form, ticking those the customisation file has a
    // section for; none does nothing.
    void LoadComponentList(TKvFormDesigner *designer);
    // Saves the ticked components and closes; a save that stops keeps the dialog open.
    void SpeedButton1Click();
    // Closes without writing.
    void SpeedButton2Click();

    // The names of the ticked entries, in list order.
    QStringList TickedNames() const;
    // Ticks the entry of `name` (compared without regard to case), or unticks it.
    void setTicked(const QString &name, bool ticked);

private:
    QPointer<TKvFormDesigner> designer_;
    QString saveFileName_;
};

// The list dialog most recently opened, or none.
extern QPointer<TfListaComponentes> fListaComponentes;

} // namespace kv
