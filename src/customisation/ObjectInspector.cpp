/*
 * Builds the design-time inspector window and feeds its inspector control. The combo box at the
 * top is tied to the inspector control, the tab bar switches it between properties and events, and
 * two callbacks supply and bind component references. The constructor runs the event and
 * value-list registrations, and a static flag keeps the event one to a single pass per process.
 * FormShow docks the window in the bottom-right corner of the designed form's screen, above the
 * tool window. FormResize keeps the list and the tab frame filling the width.
 */
#include "customisation/ObjectInspector.h"

#include "customisation/KvClassKeys.h"
#include "customisation/KvFormDesigner.h"
#include "customisation/KvReferences.h"
#include "platform/db/DataSet.h"
#include "platform/designer/ComponentInspector.h"
#include "shared/KvPathManager.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

namespace kv {

QPointer<TfrmObjectInspector> frmObjectInspector;

namespace {

// Pairs the class name that the inspector reports as a property's type with the meta-object used
// to test components against it.
struct ReferenceClass {
    const char *name;
    const QMetaObject *meta;
};

// The classes whose components the reference handlers offer and bind, in the order each
// handler visits them. Edits of every kind stand for the class library's edit base class, and
// any object for its component base class.
const ReferenceClass PathManager{"TKvPathManager", &TKvPathManager::staticMetaObject};
const ReferenceClass CustomEdit{"TCustomEdit", &QLineEdit::staticMetaObject};
const ReferenceClass DataSource{"TDataSource", &TDataSource::staticMetaObject};
const ReferenceClass DataSet{"TDataSet", &TDataSet::staticMetaObject};
const ReferenceClass Component{"TComponent", &QObject::staticMetaObject};

// True when any component of the form is of that class or derives from it; with the QObject entry,
// every form that owns any component passes.
bool ownsOneOf(const TForm *form, const QMetaObject *meta)
{
    for (const QObject *c : form->Components())
        if (c->metaObject()->inherits(meta))
            return true;
    return false;
}

} // namespace

void RegisterInspectorEvents()
{
    static bool registered = false;
    // The flag is set only after every row is registered, so an exception part way through leaves
    // it clear and a later call runs the whole loop again.
    if (registered)
        return;
    for (const TClassRow &row : ClassRows())
        for (const TClassEvent &event : row.events)
            RegisterInspectorEvent(*row.metaObject, event.name, event.slot);
    registered = true;
}

TfrmObjectInspector::TfrmObjectInspector(TForm *designedForm)
    : QWidget(designedForm, Qt::Tool | Qt::WindowStaysOnTopHint), designedForm_(designedForm)
{
    RegisterInspectorEvents();
    RegisterInspectorValueLists();
    setObjectName(QStringLiteral("frmObjectInspector"));
    setWindowTitle(QStringLiteral("Object Inspector"));
    resize(252, 446);

    cmbObjectInspector = new TRFComboBox(this);
    cmbObjectInspector->setObjectName(QStringLiteral("cmbObjectInspector"));
    cmbObjectInspector->setGeometry(0, 0, 229, 21);

    tbcObjectInspector = new QFrame(this);
    tbcObjectInspector->setObjectName(QStringLiteral("tbcObjectInspector"));
    auto *layout = new QVBoxLayout(tbcObjectInspector);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tbcObjectInspectorTabs = new QTabBar(tbcObjectInspector);
    tbcObjectInspectorTabs->addTab(QStringLiteral("Properties"));
    tbcObjectInspectorTabs->addTab(QStringLiteral("Events"));
    tbcObjectInspectorTabs->setExpanding(false);
    layout->addWidget(tbcObjectInspectorTabs);
    cmpObjectInspector = new TRFCInspector(tbcObjectInspector);
    cmpObjectInspector->setObjectName(QStringLiteral("cmpObjectInspector"));
    layout->addWidget(cmpObjectInspector);
    cmbObjectInspector->setComponentInspector(cmpObjectInspector);

    connect(tbcObjectInspectorTabs, &QTabBar::currentChanged, this, &TfrmObjectInspector::tbcObjectInspectorChange);
    cmpObjectInspector->OnGetValuesList = [this](int index, QStringList &values) { cmpObjectInspectorGetValuesList(index, values); };
    cmpObjectInspector->OnSetValue = [this](int index, const QString &value) { cmpObjectInspectorSetValue(index, value); };
    // Called once here, because no resize event has arrived yet, to lay out the children at
    // 252×446.
    FormResize();
}

void TfrmObjectInspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TfrmObjectInspector::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

void TfrmObjectInspector::FormShow()
{
    // Falls back to the primary screen when there is no designed form or the form has no screen.
    const QScreen *on = designedForm_ && designedForm_->screen() ? designedForm_->screen() : QGuiApplication::primaryScreen();
    const QRect screen = on->geometry();
    const int toolHeight = toolWindow_ ? toolWindow_->frameGeometry().height() : 0;
    const QSize outer = frameGeometry().size();
    // Example: on a 1920×1080 screen at the origin, with an outer size of 260×480 and a tool
    // window 40 high, the window moves to (1660, 560).
    move(screen.x() + screen.width() - outer.width(), screen.y() + screen.height() - outer.height() - toolHeight);
}

void TfrmObjectInspector::FormResize()
{
    const int listHeight = cmbObjectInspector->height();
    cmbObjectInspector->resize(width(), listHeight);
    // Leaves 4 pixels between the list and the tab frame. For example, height 446 and list height
    // 21 give a frame 421 high at y 25.
    const int tabHeight = height() - listHeight - 4;
    // Aligned to the bottom: the full width, under the list.
    tbcObjectInspector->setGeometry(0, height() - tabHeight, width(), tabHeight);
}

void TfrmObjectInspector::tbcObjectInspectorChange(int index)
{
    cmpObjectInspector->BeginUpdate();
    // Tab index 1 is Events; any other index, including -1 when no tab is current, shows
    // properties.
    cmpObjectInspector->setMode(index == 1 ? TRFCInspector::imEvents : TRFCInspector::imProperties);
    cmpObjectInspector->EndUpdate();
}

void TfrmObjectInspector::cmpObjectInspectorGetValuesList(int index, QStringList &values)
{
    // A class contributes only when its name equals the property's type name; since the names
    // differ, at most one class matches per call.
    for (const ReferenceClass &cls : {PathManager, CustomEdit, DataSource, DataSet, Component}) {
        if (!cmpObjectInspector->HasProperty(index) || cmpObjectInspector->PropertyTypeName(index) != QLatin1String(cls.name))
            continue;
        for (const TForm *form : TForm::ApplicationForms())
            for (const QObject *c : form->Components())
                if (c->metaObject()->inherits(cls.meta)) {
                    // Two entries per component, qualified and plain, e.g. "Form2.DataSource1"
                    // then "DataSource1"; a name held on two forms therefore appears twice in
                    // plain form.
                    values.append(form->objectName() + u'.' + c->objectName());
                    values.append(c->objectName());
                }
    }
}

void TfrmObjectInspector::cmpObjectInspectorSetValue(int index, const QString &value)
{
    if (!cmpObjectInspector->HasProperty(index) || !cmpObjectInspector->IsObjectProperty(index))
        return;
    // Example: "Form2.DataSource1" and "Form3.DataSource1" both search for "DataSource1".
    const QString name = ReferenceNamePart(value);
    // Every form that holds the name is visited; the last one that holds a fitting component
    // wins, and the property changes once.
    QObject *chosen = nullptr;
    // DataSet comes before DataSource here, unlike the value list. The final QObject pass visits
    // every form that owns any component, so in effect the last form in application order with a
    // fitting component of that name decides.
    for (const ReferenceClass &cls : {PathManager, CustomEdit, DataSet, DataSource, Component})
        for (const TForm *form : TForm::ApplicationForms()) {
            if (!ownsOneOf(form, cls.meta))
                continue;
            QObject *found = form->FindComponent(name);
            // FitsProperty checks the candidate against the property's own type, so a same-named
            // component of another class is skipped.
            if (found && cmpObjectInspector->FitsProperty(index, found))
                chosen = found;
        }
    if (chosen)
        cmpObjectInspector->SetObjectValue(index, chosen);
}

void RegisterInspectorValueLists()
{
    // The fields that a data-aware control's DataField may name: those of its data source's
    // dataset, or the columns defined for it while it is closed. A closed dataset is not opened
    // for the list: opening runs its events and its statement.
    RegisterPropertyValues(QObject::staticMetaObject, "DataField", [](const QObject *control) {
        // Reads the control's DataSource property by name, so any object with such a property gets
        // a list. A missing property, or a value that is not a data source, yields an empty list.
        const auto *source = qobject_cast<const TDataSource *>(control->property("DataSource").value<QObject *>());
        const TDataSet *dataSet = source ? source->DataSet() : nullptr;
        if (!dataSet)
            return QStringList();
        QStringList names = dataSet->FieldNames();
        // An open dataset answers with its field names; an empty answer falls back to the defined
        // columns.
        if (names.isEmpty())
            for (const TFieldDef &def : dataSet->FieldDefs())
                names.append(def.Name);
        return names;
    });
}

} // namespace kv
