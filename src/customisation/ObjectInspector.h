#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QFrame;
class QTabBar;

namespace kv {

class TForm;
class TKvFormDesigner;
class TRFCInspector;
class TRFComboBox;

// The inspector window of a design session: the component list at the top and, below it, the
// Properties and Events tabs over the inspector control. It stays on top of the application's
// windows and stands just above the right end of the tool window.
class TfrmObjectInspector : public QWidget {
    Q_OBJECT
public:
    // A tool window over the designed form, so that the form's modal loop does not block it.
    explicit TfrmObjectInspector(TForm *designedForm);

    TForm *DesignedForm() const { return designedForm_; }
    void setDesignedForm(TForm *form) { designedForm_ = form; }
    TKvFormDesigner *Designer() const { return designer_; }
    void setDesigner(TKvFormDesigner *designer) { designer_ = designer; }
    // The tool window whose height the window keeps free at the bottom of the screen.
    QWidget *ToolWindow() const { return toolWindow_; }
    void setToolWindow(QWidget *window) { toolWindow_ = window; }

    TRFComboBox *cmbObjectInspector = nullptr;
    QFrame *tbcObjectInspector = nullptr;
    QTabBar *tbcObjectInspectorTabs = nullptr;
    TRFCInspector *cmpObjectInspector = nullptr;

    void FormShow();
    void FormResize();
    void tbcObjectInspectorChange(int index);
    // References offered for a property of a component class: "Form.Name" and "Name" of every
    // such component of the open forms.
    void cmpObjectInspectorGetValuesList(int index, QStringList &values);
    // A reference typed or chosen binds to the component of that name on the last open form
    // that has one; the owner part of the value is not used.
    void cmpObjectInspectorSetValue(int index, const QString &value);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<TForm> designedForm_;
    QPointer<TKvFormDesigner> designer_;
    QPointer<QWidget> toolWindow_;
};

// Makes the values that text properties offer known to the inspector (the fields of a
// data-aware control's data source for DataField).
void RegisterInspectorValueLists();

// The inspector window of the most recent session.
extern QPointer<TfrmObjectInspector> frmObjectInspector;

// Makes the events that the inspector's Events tab binds known to it. Runs once per process.
void RegisterInspectorEvents();

} // namespace kv
