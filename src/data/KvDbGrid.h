#pragma once

// The family's data grid: alternate row colours and an outline on the current cell, check boxes
// for Boolean (and small-integer) columns, Enter and space moving on, a decimal point typed as a
// comma, pick lists cycled, the query re-ordered by title clicks, a prompt for pending changes on
// entry, columns read from an INI file, and ReFormatGrid for the per-size columns of a size grid.

#include "platform/db/DbGrid.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kv {

class TKvDBGrid : public TDBGrid {
    Q_OBJECT
    Q_PROPERTY(bool SmallIntBool READ SmallIntBool WRITE setSmallIntBool)
    Q_PROPERTY(QString IniFile READ IniFile WRITE setIniFile)
    Q_PROPERTY(QColor SelectedColor1 READ SelectedColor1 WRITE setSelectedColor1)
    Q_PROPERTY(QColor SelectedColor2 READ SelectedColor2 WRITE setSelectedColor2)
    Q_PROPERTY(bool ClickOrder READ ClickOrder WRITE setClickOrder)
    Q_PROPERTY(bool MultiColor READ MultiColor WRITE setMultiColor)
    Q_PROPERTY(QColor MultiColor1 READ MultiColor1 WRITE setMultiColor1)
    Q_PROPERTY(QFont MultiColorFont READ MultiColorFont WRITE setMultiColorFont)
    Q_PROPERTY(QColor MultiColorFontColor READ MultiColorFontColor WRITE setMultiColorFontColor)
    Q_PROPERTY(bool AutoOpenDataset READ AutoOpenDataset WRITE setAutoOpenDataset)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE setIndexFieldNames)
    Q_PROPERTY(TKvCheckMark TypeCheck READ TypeCheck WRITE setTypeCheck)
    Q_PROPERTY(TMoveMode MoveMode READ MoveMode WRITE setMoveMode)
    Q_PROPERTY(bool OrderTitleClick READ OrderTitleClick WRITE setOrderTitleClick)
public:
    enum TKvCheckMark { KvSimpleMark, KvCheckNone, KvExtraCheck };
    Q_ENUM(TKvCheckMark)
    enum TMoveMode { TMoNormal, TMoEnterDown, TMoEnterRight };
    Q_ENUM(TMoveMode)

    explicit TKvDBGrid(QWidget *parent = nullptr);

    bool SmallIntBool() const { return smallIntBool_; }
    void setSmallIntBool(bool v);
    const QString &IniFile() const { return iniFile_; }
    // Reads the columns from the file's section named form + "_" + grid (see the unit).
    void setIniFile(const QString &fileName);
    QColor SelectedColor1() const { return selectedColor1_; }
    void setSelectedColor1(const QColor &c) { selectedColor1_ = c; }
    QColor SelectedColor2() const { return selectedColor2_; }
    void setSelectedColor2(const QColor &c) { selectedColor2_ = c; }
    bool ClickOrder() const { return clickOrder_; }
    void setClickOrder(bool v) { clickOrder_ = v; }
    bool MultiColor() const { return multiColor_; }
    void setMultiColor(bool v);
    QColor MultiColor1() const { return multiColor1_; }
    void setMultiColor1(const QColor &c);
    QFont MultiColorFont() const { return multiColorFont_; }
    void setMultiColorFont(const QFont &f);
    // The colour of MultiColorFont (a Qt font carries none).
    QColor MultiColorFontColor() const { return multiColorFontColor_; }
    void setMultiColorFontColor(const QColor &c);
    bool AutoOpenDataset() const { return autoOpenDataset_; }
    void setAutoOpenDataset(bool v) { autoOpenDataset_ = v; }
    const QString &IndexFieldNames() const { return indexFieldNames_; }
    void setIndexFieldNames(const QString &v) { indexFieldNames_ = v; }
    TKvCheckMark TypeCheck() const { return typeCheck_; }
    void setTypeCheck(TKvCheckMark v);
    TMoveMode MoveMode() const { return moveMode_; }
    void setMoveMode(TMoveMode v) { moveMode_ = v; }
    bool OrderTitleClick() const { return orderTitleClick_; }
    void setOrderTitleClick(bool v) { orderTitleClick_ = v; }

    // A column whose field is Boolean, or small-integer while SmallIntBool.
    bool IsCheckColumn(const TColumn *column) const;

    // Re-orders the dataset's statement by `keys` (field names), with "ASC" or "DESC" as
    // `direction` or, when empty, ascending unless the same order was the last one applied.
    void ApplyOrder(const QStringList &keys, const QString &direction = {});
    // 1-based numbers of the ordered columns and the direction shown (0 ascending,
    // 1 descending, 2 none).
    const QList<int> &OrderedColumns() const { return orderedColumns_; }
    int OrderDirection() const { return orderDirection_; }

    // Captions or hides the per-size columns from an INI section and remembers the call: see
    // the unit. `values` is filled from the section when it comes empty.
    void ReFormatGrid(const QString &iniFile, const QString &section, bool hide, QStringList &values);
    // Repeats the last call (a message when there was none).
    void ReFormatGrid();

    // The images of the check boxes (14 x 12) and of the title arrows.
    static QImage CheckImage(TKvCheckMark style, bool checked);
    static QImage ArrowImage(bool up);

protected:
    void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
    void KeyPress(QChar &key) override;
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &point) override;
    void DblClick() override;
    void TitleClick(TColumn *column) override;
    void DrawCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state) override;
    bool CanEditShow() const override;
    bool CanEditModify() override;
    void EditButtonClick() override;

    void DoEnter() override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // The grid's read-only rule for its own edits.
    bool DataSetReadOnly() const;
    // Puts the dataset into edit when it browses.
    void EditDataSet();
    void ToggleCheck();
    void CyclePickList();
    void PromptPendingChanges();
    void SelectFirstEditableColumn();

    bool smallIntBool_ = true;
    QString iniFile_;
    QColor selectedColor1_ = Qt::yellow;
    QColor selectedColor2_ = Qt::blue;
    bool clickOrder_ = true;
    bool multiColor_ = true;
    QColor multiColor1_ = QColor(0x80, 0x80, 0x80);
    QFont multiColorFont_;
    QColor multiColorFontColor_ = Qt::white;
    bool autoOpenDataset_ = false;
    QString indexFieldNames_;
    TKvCheckMark typeCheck_ = KvExtraCheck;
    TMoveMode moveMode_ = TMoNormal;
    bool orderTitleClick_ = true;

    QStringList pendingKeys_;
    QList<int> orderedColumns_;
    int orderDirection_ = 2;
    QString lastOrder_;
    bool shiftHeld_ = false;
    // The arguments of the last ReFormatGrid call.
    struct ReFormatCall {
        QString iniFile;
        QString section;
        bool hide = false;
        QStringList values;
    };
    std::optional<ReFormatCall> lastReFormat_;
};

// Registers TKvDBGrid under its class name. Safe to call more than once.
void RegisterKvDbGrid();

} // namespace kv
