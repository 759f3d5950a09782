/*
 * Builds the dialog that picks which components of a designed form go into its customisation file.
 * LoadComponentList must run before Salvar. It stores the designer and the file name that
 * SpeedButton1Click later writes through SaveCustomisation, and it ticks each entry whose name is
 * already a section of that file. Both buttons route their clicks through runGuarded, and the
 * dialog deletes itself when closed.
 */
#include "customisation/ListaComponentes.h"

#include "customisation/KvClassKeys.h"
#include "customisation/KvFormDesigner.h"
#include "platform/core/Controls.h"
#include "platform/core/IniFile.h"
#include "platform/core/Messages.h"
#include "shared/KvRoutines.h"

#include <QGroupBox>
#include <QListWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv {

QPointer<TfListaComponentes> fListaComponentes;

namespace {

constexpr int GroupWidth = 257;
constexpr int ButtonWidth = 145;
constexpr int ButtonHeight = 49;
constexpr int Gap = 8;

} // namespace

TfListaComponentes::TfListaComponentes(QWidget *owner) : TForm(owner)
{
    setObjectName(QStringLiteral("fListaComponentes"));
    setWindowTitle(QStringLiteral("Lista de Componentes a Salvar"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The size it takes back from maximised: the list and the buttons' column beside it.
    resize(GroupWidth + Gap + ButtonWidth + Gap, 2 * (ButtonHeight + Gap) + 300);

    GroupBox1 = new QGroupBox(QStringLiteral("Componentes Disponiveis"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // Starts at the dialog's height at creation time, with the width of the list column
    // (GroupWidth, 257).
    GroupBox1->setGeometry(0, 0, GroupWidth, height());
    setControlAlign(GroupBox1, TAlign::alLeft);
    ListaComponentes = new QListWidget(GroupBox1);
    ListaComponentes->setObjectName(QStringLiteral("ListaComponentes"));
    // The list fills the box below its caption; the dialog is no customisable form.
    auto *fill = new QVBoxLayout(GroupBox1);
    fill->addWidget(ListaComponentes);

    const auto button = [this](const char *name, const QString &caption, QStyle::StandardPixmap picture, int top) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(style()->standardIcon(picture));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The buttons sit in a column to the right of the box. For example, x = 257 + 8 = 265; the
        // first button's top is 8 and the second's is 8 + 49 + 8 = 65.
        b->setGeometry(GroupWidth + Gap, top, ButtonWidth, ButtonHeight);
        return b;
    };
    SpeedButton1 = button("SpeedButton1", QStringLiteral("Salvar"), QStyle::SP_DialogSaveButton, Gap);
    SpeedButton2 = button("SpeedButton2", QStringLiteral("Cancelar"), QStyle::SP_DialogCancelButton,
                          Gap + ButtonHeight + Gap);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { runGuarded([this] { SpeedButton1Click(); }); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { runGuarded([this] { SpeedButton2Click(); }); });
    // Last: a size set after it would take the window out of the maximised state.
    setWindowState(Qt::WindowMaximized);
}

void TfListaComponentes::LoadComponentList(TKvFormDesigner *designer)
{
    // Stored before the null check, so passing null also drops a previous designer and makes
    // Salvar do nothing.
    designer_ = designer;
    if (!designer)
        return;
    if (!designer->KvPathManager())
        MsgAbortText(QStringLiteral("Não foi definido o Kv Path Manager"));
    saveFileName_ = CustomisationFileName(*designer->KvPathManager(), *designer->Form());
    const IniFile file(saveFileName_);
    // Cleared after the file is opened, so a second load replaces the entries instead of appending
    // to them.
    ListaComponentes->clear();
    const QList<QObject *> &components = designer->Form()->Components();
    for (int i = 0; i < components.size(); ++i) {
        // A component that cannot be listed is told by its index and the list goes on.
        try {
            const QString name = components.at(i)->objectName();
            // Unnamed components cannot be sections of the file, so they are left out of the list.
            if (name.isEmpty())
                continue;
            auto *entry = new QListWidgetItem(name, ListaComponentes);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            // Ticked only when the file already holds a section named after the component.
            entry->setCheckState(file.sectionExists(name) ? Qt::Checked : Qt::Unchecked);
        } catch (const std::exception &) {
            // The index is appended with no space: index 3 gives "Erro lendo componente3".
            MsgError({QStringLiteral("Erro lendo componente") + QString::number(i)});
        }
    }
}

QStringList TfListaComponentes::TickedNames() const
{
    QStringList names;
    // Walks the entries in list order, which LoadComponentList filled in the form's ownership
    // order.
    for (int i = 0; i < ListaComponentes->count(); ++i)
        if (ListaComponentes->item(i)->checkState() == Qt::Checked)
            names.append(ListaComponentes->item(i)->text());
    return names;
}

void TfListaComponentes::setTicked(const QString &name, bool ticked)
{
    for (int i = 0; i < ListaComponentes->count(); ++i)
        if (ListaComponentes->item(i)->text().compare(name, Qt::CaseInsensitive) == 0)
            ListaComponentes->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TfListaComponentes::SpeedButton1Click()
{
    if (!designer_)
        return;
    // A save that a grid stops throws past the rest: the dialog stays open for another try.
    SaveCustomisation(*designer_, TickedNames(), saveFileName_);
    // Reached only when the save returns normally; the designer is marked saved before the dialog
    // closes and frees itself.
    designer_->MarkSaved();
    close();
}

void TfListaComponentes::SpeedButton2Click()
{
    close();
}

} // namespace kv
