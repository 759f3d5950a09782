#pragma once

#include "data/KvDataCenter.h"
#include "kv_plugin.h"
#include "platform/core/Component.h"
#include "platform/core/Controls.h"
#include "platform/core/Menus.h"
#include "platform/reports/Report.h"
#include "shared/KvPathManager.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QListWidget;

namespace kv {

class PluginLibrary;

// The report menu of a form: the reports, documents and library functions that users attached
// to the form (kept in "LoadFiles.Inf" of the path manager's ReportDir, one section per form),
// up to two fixed reports of the form and "Gerenciador Relatorios", which opens the report list.
// The form that owns the menu names the section.
class TKvMenuLoadFile : public TPopupMenu, public Loadable {
    Q_OBJECT
    Q_PROPERTY(kv::TSpeedButton *Button READ Button WRITE setButton)
    Q_PROPERTY(TKvAction Acao READ Acao WRITE setAcao)
    Q_PROPERTY(TKvShowWindowMode OpenWindowMode READ OpenWindowMode WRITE setOpenWindowMode)
    Q_PROPERTY(kv::TKvPathManager *KvPathManager READ KvPathManager WRITE setKvPathManager)
    Q_PROPERTY(kv::TppReport *RbReportPrev READ RbReportPrev WRITE setRbReportPrev)
    Q_PROPERTY(kv::TppReport *RbReportPrev2 READ RbReportPrev2 WRITE setRbReportPrev2)
    Q_PROPERTY(kv::TppReport *RbReportPrev3 READ RbReportPrev3 WRITE setRbReportPrev3)
    Q_PROPERTY(kv::TppDBPipeline *RbDataPipeLine READ RbDataPipeLine WRITE setRbDataPipeLine)
    Q_PROPERTY(kv::TKvDataCenter *KvDataCenter READ KvDataCenter WRITE setKvDataCenter)
public:
    enum TKvAction { TKvOpen, TKvPrint, TKvExplore };
    Q_ENUM(TKvAction)
    enum TKvShowWindowMode { Kv_ShowNormal, Kv_ShowMaximized, Kv_ShowHide, Kv_ShowMinimized };
    Q_ENUM(TKvShowWindowMode)

    // Sender (the item run) and the attached file; empty for a fixed report.
    using TLoadReportEvent = std::function<void(QObject *sender, const QString &fileName)>;

    static inline const QString SettingsFileName = QStringLiteral("LoadFiles.Inf");
    static inline const QString ManagerCaption = QStringLiteral("Gerenciador Relatorios");
    static inline const QString DllProceduresSuffix = QStringLiteral("_DllProcedures");

    explicit TKvMenuLoadFile(QWidget *parent = nullptr);
    ~TKvMenuLoadFile() override;
    // Adds the fixed reports' items first and "-" and "Gerenciador Relatorios" last, once.
    void Loaded() override;

    TSpeedButton *Button() const { return button_; }
    // The button drops this menu down and shows no panel of its own.
    void setButton(TSpeedButton *button);
    TKvAction Acao() const { return acao_; }
    void setAcao(TKvAction v) { acao_ = v; }
    TKvShowWindowMode OpenWindowMode() const { return openWindowMode_; }
    void setOpenWindowMode(TKvShowWindowMode v) { openWindowMode_ = v; }
    TKvPathManager *KvPathManager() const { return kvPathManager_; }
    // Builds the attached items from the settings file.
    void setKvPathManager(TKvPathManager *pathManager);
    TppReport *RbReportPrev() const { return rbReportPrev_; }
    void setRbReportPrev(TppReport *v) { rbReportPrev_ = v; }
    TppReport *RbReportPrev2() const { return rbReportPrev2_; }
    void setRbReportPrev2(TppReport *v) { rbReportPrev2_ = v; }
    TppReport *RbReportPrev3() const { return rbReportPrev3_; }
    void setRbReportPrev3(TppReport *v) { rbReportPrev3_ = v; }
    TppDBPipeline *RbDataPipeLine() const { return rbDataPipeLine_; }
    void setRbDataPipeLine(TppDBPipeline *v) { rbDataPipeLine_ = v; }
    TKvDataCenter *KvDataCenter() const { return kvDataCenter_; }
    // Also takes the hub's path manager and report.
    void setKvDataCenter(TKvDataCenter *hub);

    TLoadReportEvent BeforeLoadReport;
    TLoadReportEvent AfterLoadReport;

    // The settings file, in the path manager's ReportDir (empty without a path manager).
    QString SettingsFile() const;
    // The section of the owning form.
    QString SectionName() const;

    // What choosing an item does (the click handlers run these through the guard).
    void RunAttachedItem(TMenuItem *item);
    void RunFixedReport(TMenuItem *item, TppReport *report, const QString &notAssigned);
    // Opens the report list modally; the attached items are built again when it closes.
    void ShowReportManager();

    // The attached file must be a library of the routines directory (the ".so" of a ".dll"
    // name counts); true when it is. A library elsewhere is refused with a message.
    bool AcceptLibrary(const QString &file) const;

private:
    void BuildAttachedItems();
    TMenuItem *AddItem(const QString &caption, int position);
    void OpenDocument(const QString &file);
    void CallLibraryFunction(const QString &key, const QString &file);
    void RunTemplate(const QString &file);

    QPointer<TSpeedButton> button_;
    TKvAction acao_ = TKvOpen;
    TKvShowWindowMode openWindowMode_ = Kv_ShowMaximized;
    QPointer<TKvPathManager> kvPathManager_;
    QPointer<TppReport> rbReportPrev_;
    QPointer<TppReport> rbReportPrev2_;
    QPointer<TppReport> rbReportPrev3_;
    QPointer<TppDBPipeline> rbDataPipeLine_;
    QPointer<TKvDataCenter> kvDataCenter_;

    QList<QPointer<TMenuItem>> attachedItems_;
    QPointer<TMenuItem> separator_;
    bool fixedItemsAdded_ = false;
    // Libraries whose functions items called stay loaded, like the library actions' ones.
    std::shared_ptr<PluginLibrary> library_;
    KvComponent *pluginHandle_ = nullptr;
};

// The report list of a report menu ("Editar Relatorios"): the entries of the form's section
// (and the fixed reports), inserted, designed and removed here.
class TEditReports : public TForm {
    Q_OBJECT
public:
    explicit TEditReports(TKvMenuLoadFile *menu, QWidget *parent = nullptr);

    TSpeedButton *BEditar;
    TSpeedButton *BAbrir;
    TSpeedButton *BNovo;
    TSpeedButton *BApagar;
    TGroupBox *GroupBox1;
    QListWidget *Relatorios;

    void BEditarClick();
    void BAbrirClick();
    void BNovoClick();
    void BApagarClick();

private:
    void FillList();
    // The fixed report an entry stands for, or none for an attached entry.
    TppReport *FixedReportOf(int row) const;
    QString SelectedEntry() const;

    QPointer<TKvMenuLoadFile> menu_;
};

// Registers TKvMenuLoadFile and the report it runs (TppReport) with the class registry. Safe to
// call more than once.
void RegisterKvMenuLoadFile();

} // namespace kv
