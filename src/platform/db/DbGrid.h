#pragma once

// The data-aware grid: one row per record of a data source's dataset and one column per field
// (or per column set up in Columns), a fixed title row, the dataset's current record as the
// current row, and in-place editing of the current cell through the fields. The grid paints
// only the rows in view and reads each one as it paints it (TDataSet::Record, the active record
// of the drawing steps through a TDataSet::RecordScope): a query of a
// hundred thousand rows needs no widget, item or copy per row.
//
// Subclasses shape it through the virtual steps the class library's grid offers: KeyDown,
// KeyPress, MouseDown, DblClick, TitleClick, DrawCell (with DefaultDrawColumnCell for the
// plain text), CanEditShow, CanEditModify and EditButtonClick.

#include "platform/db/DataSet.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QFlags>
#include <QLineEdit>
#include <QMouseEvent>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

class QPainter;
class QToolButton;

namespace kv {

class TDBGrid;

// The title of a column: its caption (the field's display name until set), font and alignment.
class TColumnTitle : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(kv::TField::TAlignment Alignment READ Alignment WRITE setAlignment)
public:
    explicit TColumnTitle(QObject *parent) : QObject(parent) {}

    QString Caption() const;
    void setCaption(const QString &caption);
    // The grid's title font until set.
    QFont Font() const;
    void setFont(const QFont &font);
    // The grid's fixed colour until set.
    QColor Color() const;
    void setColor(const QColor &colour);
    TField::TAlignment Alignment() const { return alignment_; }
    void setAlignment(TField::TAlignment a);

private:
    void changed();

    QString caption_;
    bool captionSet_ = false;
    QFont font_;
    bool fontSet_ = false;
    QColor color_;
    TField::TAlignment alignment_ = TField::taLeftJustify;
};

// One column of a grid: the field it shows, found by name in the open dataset, and how it
// shows and edits it. Unset appearance follows the field (width, alignment) or the grid (font,
// colour).
class TColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE setFieldName)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(kv::TField::TAlignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(TColumnButtonStyle ButtonStyle READ ButtonStyle WRITE setButtonStyle)
    Q_PROPERTY(QString ImeName READ ImeName WRITE setImeName)
    Q_PROPERTY(QStringList PickList READ PickList WRITE setPickList)
    Q_PROPERTY(kv::TColumnTitle *Title READ Title)
public:
    enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone };
    Q_ENUM(TColumnButtonStyle)

    explicit TColumn(TDBGrid *grid);

    TDBGrid *Grid() const;
    // Position among the grid's columns.
    int Index() const;
    const QString &FieldName() const { return fieldName_; }
    void setFieldName(const QString &name);
    // The column's field in the grid's open dataset; null when there is none.
    TField *Field() const;
    bool Visible() const { return visible_; }
    void setVisible(bool v);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool v) { readOnly_ = v; }
    // Pixels; until set, the field's display width in average characters.
    int Width() const;
    void setWidth(int width);
    QFont Font() const;
    void setFont(const QFont &font);
    QColor Color() const;
    void setColor(const QColor &colour);
    // The field's alignment until set.
    TField::TAlignment Alignment() const;
    void setAlignment(TField::TAlignment a);
    TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
    void setButtonStyle(TColumnButtonStyle style) { buttonStyle_ = style; }
    // The input method the editor asks for (kept for customisation files; X input methods are
    // chosen by the desktop).
    const QString &ImeName() const { return imeName_; }
    void setImeName(const QString &name) { imeName_ = name; }
    const QStringList &PickList() const { return pickList_; }
    void setPickList(const QStringList &items) { pickList_ = items; }
    TColumnTitle *Title() const { return title_; }
    // Made by the grid from the dataset's fields, not set up by the user.
    bool IsDefault() const { return default_; }

private:
    friend class TDBGridColumns;
    void changed();

    QString fieldName_;
    bool visible_ = true;
    bool readOnly_ = false;
    int width_ = -1;
    // The width made from the fonts, the caption and the field's display width, kept while
    // they stay (every painted cell asks for it).
    struct AutoWidth {
        QFont font, titleFont;
        QString caption;
        int chars = -1;
        int width = -1;
    };
    mutable AutoWidth autoWidth_;
    QFont font_;
    bool fontSet_ = false;
    QColor color_;
    TField::TAlignment alignment_ = TField::taLeftJustify;
    bool alignmentSet_ = false;
    TColumnButtonStyle buttonStyle_ = cbsAuto;
    QString imeName_;
    QStringList pickList_;
    TColumnTitle *title_;
    bool default_ = false;
};

// The grid's columns. Until code adds, inserts, deletes or clears columns, the grid makes one
// default column per visible field each time its dataset opens; after that the columns are the
// ones set up (none at all when cleared). Adding or inserting replaces the default columns;
// deleting one keeps the others.
class TDBGridColumns {
public:
    explicit TDBGridColumns(TDBGrid *grid) : grid_(grid) {}
    ~TDBGridColumns() { qDeleteAll(items_); }
    TDBGridColumns(const TDBGridColumns &) = delete;
    TDBGridColumns &operator=(const TDBGridColumns &) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    TColumn *Items(int index) const { return items_.at(index); }
    TColumn *operator[](int index) const { return items_.at(index); }
    int IndexOf(const TColumn *column) const
    {
        return static_cast<int>(items_.indexOf(const_cast<TColumn *>(column)));
    }
    TColumn *Add();
    // A new column at `index` (clamped to 0..Count).
    TColumn *Insert(int index);
    void Delete(int index);
    void Clear();
    // The columns were set up by code (not the grid's defaults).
    bool Customized() const { return customized_; }
    // Back to the default columns of the dataset.
    void RebuildColumns();

private:
    friend class TDBGrid;
    void Customize(bool keepDefaults);
    void MakeDefaults();

    TDBGrid *grid_;
    QList<TColumn *> items_;
    bool customized_ = false;
};

// In-place editor of the current cell: a line edit with a drop-down button for a pick list or an
// ellipsis button, whose keys go through the grid's KeyPress first.
class TInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TInplaceEdit(TDBGrid *grid);
    QToolButton *Button() const { return button_; }
    // Shows the button of `style` (none for cbsNone and a column without pick list).
    void SetButton(TColumn::TColumnButtonStyle style, bool pickList);

protected:
    // Tab and Backtab go to the grid rather than to the focus chain.
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TDBGrid *grid_;
    QToolButton *button_;
};

class TDBGrid : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE setDataSource)
    Q_PROPERTY(TDBGridOptions Options READ Options WRITE setOptions)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor FixedColor READ FixedColor WRITE setFixedColor)
    Q_PROPERTY(QFont Font READ font WRITE setFont)
    Q_PROPERTY(QFont TitleFont READ TitleFont WRITE setTitleFont)
    Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE setDefaultRowHeight)
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE setSelectedIndex)
public:
    enum TDBGridOption {
        dgEditing = 0x1,
        dgAlwaysShowEditor = 0x2,
        dgTitles = 0x4,
        dgColLines = 0x8,
        dgRowLines = 0x10,
        dgTabs = 0x20,
    };
    Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
    Q_FLAG(TDBGridOptions)

    // The state of a cell being drawn.
    enum TGridDrawStateFlag { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
    Q_DECLARE_FLAGS(TGridDrawState, TGridDrawStateFlag)

    explicit TDBGrid(QWidget *parent = nullptr);
    ~TDBGrid() override;

    TDataSource *DataSource() const { return dataSource_; }
    // Emptied when the data source is destroyed.
    void setDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    // The data source has an open (and enabled) dataset.
    bool LinkActive() const;

    TDBGridOptions Options() const { return options_; }
    void setOptions(TDBGridOptions options);
    bool ReadOnly() const { return readOnly_; }
    void setReadOnly(bool v) { readOnly_ = v; }
    // Background of the data cells (the palette's Base role).
    QColor Color() const;
    void setColor(const QColor &colour);
    QColor FixedColor() const { return fixedColor_; }
    void setFixedColor(const QColor &colour);
    QFont TitleFont() const { return titleFont_; }
    void setTitleFont(const QFont &font);
    int DefaultRowHeight() const { return rowHeight_; }
    void setDefaultRowHeight(int height);

    TDBGridColumns &Columns() { return columns_; }
    const TDBGridColumns &Columns() const { return columns_; }
    // The current column (an index into Columns); -1 without columns.
    int SelectedIndex() const { return selected_; }
    void setSelectedIndex(int index);
    TField *SelectedField() const;
    TColumn *SelectedColumn() const;

    // Grid coordinates, as the class library numbers them: with titles, row 0 is the title row.
    int TitleOffset() const { return options_.testFlag(dgTitles) ? 1 : 0; }
    // Rows on show (the inserted record counts), and the row of the current record (-1: none).
    // The rows read so far (a dataset reads on as the grid scrolls towards their end).
    int RowCount() const;
    int CurrentRow() const;
    // First data row in view (0-based) and how many data rows fit.
    int TopRow() const { return topRow_; }
    int VisibleRowCount() const;
    // Where a cell lies in the viewport; `row` in grid coordinates. Empty when out of view.
    QRect CellRect(int col, int row) const;
    // The cell under a viewport point: column index and grid row; false outside the cells.
    bool CellAt(const QPoint &point, int &col, int &row) const;
    // Asks for a repaint of one cell now, as the class library's InvalidateCell does.
    void InvalidateCell(int col, int row);

    // Moves the current column by `delta` visible columns, as Tab and the arrows do; past the
    // last column Tab goes to the first column of the next record (dgTabs).
    void MoveColumn(int delta, bool wrapToNextRecord = false);
    bool EditorMode() const;
    void setEditorMode(bool on);
    TInplaceEdit *InplaceEditor() const { return editor_; }

    // Draws the text of a data cell as the class library's grid does: 2 pixels in from the left,
    // 3 pixels from the right edge when right-aligned, centred otherwise, 2 pixels down.
    void DefaultDrawColumnCell(QPainter &painter, const QRect &rect, int dataCol, TColumn *column,
                               TGridDrawState state, const QString &text);

    // Events of the grid. Each is one handler that others may read and replace.
    std::function<void(QObject *sender)> OnColEnter;
    std::function<void(QObject *sender)> OnColExit;
    std::function<void(QObject *sender)> OnEditButtonClick;
    std::function<void(TColumn *column)> OnTitleClick;
    std::function<void(QObject *sender)> OnDblClick;
    std::function<void(QObject *sender)> OnEnter;
    std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(QObject *sender, QChar &key)> OnKeyPress;
    std::function<void(QObject *sender, QPainter &painter, const QRect &rect, int dataCol, TColumn *column,
                       TGridDrawState state)>
        OnDrawColumnCell;

protected:
    // The virtual steps (see the header comment). A key set to 0 goes no further.
    virtual void KeyDown(int &key, Qt::KeyboardModifiers shift);
    virtual void KeyPress(QChar &key);
    virtual void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &point);
    virtual void DblClick();
    virtual void TitleClick(TColumn *column);
    // Draws one cell; `row` in grid coordinates (the title row is fixed).
    virtual void DrawCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state);
    // Whether the in-place editor may show on the current cell.
    virtual bool CanEditShow() const;
    // Whether the current cell may change; puts the dataset into edit (through the data source)
    // when it may.
    virtual bool CanEditModify();
    virtual void EditButtonClick();
    virtual void ColEnter();
    virtual void ColExit();
    // Focus came to the grid (or its editor) from another control; runs OnEnter.
    virtual void DoEnter();
    // Reads the cells of data row `dataRow` (0-based among RowCount) for the life of the object.
    class RowReader {
    public:
        RowReader(const TDBGrid *grid, int dataRow);
        ~RowReader() = default;

    private:
        std::optional<TDataSet::RecordScope> scope_;
    };
    // Draws a cell's default look (title caption, or the field's display text).
    void DefaultDrawCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state);

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Clicks end on the press; the release is taken so that it goes no further.
    void mouseReleaseEvent(QMouseEvent *event) override { event->accept(); }
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

private:
    friend class TInplaceEdit;
    friend class TDBGridColumns;
    friend class TColumn;
    void stateChanged();
    void dataChanged(TField *field);
    void updateData();
    void layoutChanged();
    // Has the dataset read the rows of the next screenful below the top row, so that the scroll
    // bar reaches past what is shown.
    void readAhead();
    void updateScrollBars();
    void scrollToCurrent();
    void gotoDataRow(int dataRow);
    int columnLeft(int col) const;
    int contentWidth() const;
    int titleHeight() const;
    bool columnVisible(int col) const;
    void showEditor(const QString &startText = {}, bool replace = false);
    void hideEditor();
    void placeEditor();
    void writeEditor();
    // Handles a key typed on the grid or in its editor; false when the key should go on to the
    // editor.
    bool handleKey(QKeyEvent *event, bool fromEditor);
    void focusCame();
    void focusLeft();
    void buttonClicked();

    QPointer<TDataSource> dataSource_;
    TDBGridOptions options_ = TDBGridOptions(dgEditing | dgTitles | dgColLines | dgRowLines | dgTabs);
    bool readOnly_ = false;
    QColor fixedColor_;
    QFont titleFont_;
    int rowHeight_ = 0;
    TDBGridColumns columns_;
    int selected_ = -1;
    int topRow_ = 0;
    bool wasActive_ = false;
    TInplaceEdit *editor_;
    bool editorModified_ = false;
    // The focus is on the grid or its editor.
    bool entered_ = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGrid::TDBGridOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGrid::TGridDrawState)

} // namespace kv
