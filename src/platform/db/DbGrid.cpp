/*
 * A data-bound grid that shows a data set's rows as columns of cells and edits the current cell
 * with an in-place line editor. Columns and their titles are QObject children of the grid and
 * reach it through parent(); each property falls back to the field, the grid or a fixed default
 * until it is set, and setters end in the grid's layoutChanged or a viewport repaint. The column
 * list holds either default columns built from the data set's visible fields or columns set up in
 * code, and switches to the latter at the first change. The grid follows its data source's state
 * and data notifications, maps data rows onto the scrolled viewport, and paints each row with the
 * data set positioned on that record. Keys and clicks pass through KeyDown, KeyPress and
 * MouseDown, which move the record or column and show, write back or hide the editor.
 */
#include "platform/db/DbGrid.h"

#include "platform/core/Messages.h"
#include "platform/db/DbControls.h"
#include "platform/db/EditMask.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

namespace kv {

// ---- TColumnTitle ---------------------------------------------------------------------------

namespace {

// A title is created with its column as parent, so the parent can be cast straight back to the
// column.
TColumn *columnOf(const QObject *title)
{
    return static_cast<TColumn *>(title->parent());
}

} // namespace

// Precedence is an explicit caption, then the field's display name, then the bare field name,
// which is what shows while the link is inactive. Once set, even an empty caption wins.
QString TColumnTitle::Caption() const
{
    if (captionSet_)
        return caption_;
    const TColumn *column = columnOf(this);
    if (const TField *field = column->Field())
        return field->DisplayName();
    return column->FieldName();
}

void TColumnTitle::setCaption(const QString &caption)
{
    caption_ = caption;
    captionSet_ = true;
    changed();
}

// Falls back to the grid's title font, or a default font for a column outside any grid.
QFont TColumnTitle::Font() const
{
    if (fontSet_)
        return font_;
    const TDBGrid *grid = columnOf(this)->Grid();
    return grid ? grid->TitleFont() : QFont();
}

void TColumnTitle::setFont(const QFont &font)
{
    font_ = font;
    fontSet_ = true;
    changed();
}

// An invalid colour means unset, so setColor(QColor()) returns the title to the grid's fixed
// colour.
QColor TColumnTitle::Color() const
{
    if (color_.isValid())
        return color_;
    const TDBGrid *grid = columnOf(this)->Grid();
    return grid ? grid->FixedColor() : QColor(Qt::lightGray);
}

void TColumnTitle::setColor(const QColor &colour)
{
    color_ = colour;
    changed();
}

void TColumnTitle::setAlignment(TField::TAlignment a)
{
    alignment_ = a;
    changed();
}

// Title properties do not change the layout, so a repaint is enough here.
void TColumnTitle::changed()
{
    if (TDBGrid *grid = columnOf(this)->Grid())
        grid->viewport()->update();
}

// ---- TColumn --------------------------------------------------------------------------------

TColumn::TColumn(TDBGrid *grid) : QObject(grid), title_(new TColumnTitle(this)) {}

// The constructor makes the grid the column's parent, which this cast relies on.
TDBGrid *TColumn::Grid() const
{
    return static_cast<TDBGrid *>(parent());
}

int TColumn::Index() const
{
    const TDBGrid *grid = Grid();
    return grid ? grid->Columns().IndexOf(this) : -1;
}

void TColumn::setFieldName(const QString &name)
{
    fieldName_ = name;
    changed();
}

// Looked up by name on each call, so it follows a reopened data set; null while the link is
// inactive or no name is set.
TField *TColumn::Field() const
{
    const TDBGrid *grid = Grid();
    if (!grid || !grid->LinkActive() || fieldName_.isEmpty())
        return nullptr;
    return grid->DataSet()->FindField(fieldName_);
}

void TColumn::setVisible(bool v)
{
    visible_ = v;
    changed();
}

// A negative width_ means automatic. Example: DisplayWidth 10 and a '0' 7 pixels wide give 10*7+4
// = 74; a caption measuring 90 pixels gives 94, which wins. A DisplayWidth of 200 is capped at 60
// digits, giving 424.
int TColumn::Width() const
{
    if (width_ >= 0)
        return width_;
    // The field's display width in digits (long texts capped), or the title's when wider.
    const TField *field = Field();
    const int chars = field ? field->DisplayWidth() : 10;
    const QFont font = Font();
    const QFont titleFont = title_->Font();
    const QString caption = title_->Caption();
    // The measured width is kept and only remeasured when one of its inputs differs; a negative
    // cached width means nothing has been measured yet.
    AutoWidth &cached = autoWidth_;
    if (cached.width < 0 || cached.chars != chars || cached.caption != caption || cached.font != font ||
        cached.titleFont != titleFont) {
        const int title = QFontMetrics(titleFont).horizontalAdvance(caption) + 4;
        cached = {font, titleFont, caption, chars,
                  std::max(std::min(chars, 60) * QFontMetrics(font).horizontalAdvance(u'0') + 4, title)};
    }
    return cached.width;
}

void TColumn::setWidth(int width)
{
    // Negative widths become 0, so this setter cannot put the column back to automatic width.
    width_ = std::max(width, 0);
    changed();
}

QFont TColumn::Font() const
{
    if (fontSet_)
        return font_;
    const TDBGrid *grid = Grid();
    return grid ? grid->font() : QFont();
}

void TColumn::setFont(const QFont &font)
{
    font_ = font;
    fontSet_ = true;
    changed();
}

QColor TColumn::Color() const
{
    if (color_.isValid())
        return color_;
    const TDBGrid *grid = Grid();
    return grid ? grid->Color() : QColor(Qt::white);
}

void TColumn::setColor(const QColor &colour)
{
    color_ = colour;
    changed();
}

// An explicit alignment wins, then the field's, then left; while unlinked the field is null and
// cells align left.
TField::TAlignment TColumn::Alignment() const
{
    if (alignmentSet_)
        return alignment_;
    const TField *field = Field();
    return field ? field->Alignment() : TField::taLeftJustify;
}

void TColumn::setAlignment(TField::TAlignment a)
{
    alignment_ = a;
    alignmentSet_ = true;
    changed();
}

// Any column property may change widths, so the grid recomputes scroll ranges and the editor's
// place, not just the picture.
void TColumn::changed()
{
    if (TDBGrid *grid = Grid())
        grid->layoutChanged();
}

// ---- TDBGridColumns -------------------------------------------------------------------------

TColumn *TDBGridColumns::Add()
{
    // Goes through Insert, so adding to a grid still showing default columns first removes them.
    return Insert(Count());
}

// The index is clamped, e.g. Insert(-5) puts the column first and Insert(99) appends it.
TColumn *TDBGridColumns::Insert(int index)
{
    Customize(false);
    auto *column = new TColumn(grid_);
    items_.insert(std::clamp(index, 0, Count()), column);
    grid_->layoutChanged();
    return column;
}

// Keeps the other default columns as the user's own before removing one; the index must name an
// existing column.
void TDBGridColumns::Delete(int index)
{
    Customize(true);
    delete items_.takeAt(index);
    grid_->layoutChanged();
}

// Leaves the list customized and empty, so an activation of the data set does not bring the
// defaults back; RebuildColumns does.
void TDBGridColumns::Clear()
{
    Customize(false);
    qDeleteAll(items_);
    items_.clear();
    grid_->layoutChanged();
}

void TDBGridColumns::RebuildColumns()
{
    customized_ = false;
    MakeDefaults();
    grid_->layoutChanged();
}

// Acts only on the first call after the list was last rebuilt; later calls return at once.
void TDBGridColumns::Customize(bool keepDefaults)
{
    if (customized_)
        return;
    customized_ = true;
    if (keepDefaults) {
        // The default columns stay, as columns of their own now.
        for (TColumn *column : std::as_const(items_))
            column->default_ = false;
        return;
    }
    // A column set up in code replaces the defaults.
    qDeleteAll(items_);
    items_.clear();
}

// Builds one column per visible field in the data set's field order; with the link inactive the
// list stays empty.
void TDBGridColumns::MakeDefaults()
{
    qDeleteAll(items_);
    items_.clear();
    if (!grid_->LinkActive())
        return;
    for (const TField *field : grid_->DataSet()->Fields()) {
        if (!field->Visible())
            continue;
        auto *column = new TColumn(grid_);
        column->fieldName_ = field->FieldName();
        column->default_ = true;
        items_.append(column);
    }
}

// ---- TInplaceEdit ---------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TDBGrid *grid)
    : QLineEdit(grid->viewport()), grid_(grid), button_(new QToolButton(this))
{
    setFrame(false);
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->hide();
    connect(button_, &QToolButton::clicked, grid, [grid] { runGuarded([grid] { grid->buttonClicked(); }); });
    connect(this, &QLineEdit::textEdited, grid, [grid] { grid->editorModified_ = true; });
    hide();
}

// The button is shown for an ellipsis column, or for an automatic one with a pick list. The right
// text margin reserves a square the editor's height so text does not run under the button.
void TInplaceEdit::SetButton(TColumn::TColumnButtonStyle style, bool pickList)
{
    const bool ellipsis = style == TColumn::cbsEllipsis;
    const bool shown = ellipsis || (style == TColumn::cbsAuto && pickList);
    button_->setText(ellipsis ? QStringLiteral("…") : QStringLiteral("▾"));
    button_->setVisible(shown);
    setTextMargins(0, 0, shown ? height() : 0, 0);
    button_->setGeometry(width() - height(), 0, height(), height());
}

// Tab and Backtab are taken here, before QWidget::event would move focus to the next widget, so
// the grid's key handling can use them for column moves.
bool TInplaceEdit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

// handled stays true unless handleKey declines the key, so the line edit only processes keys the
// grid did not consume.
void TInplaceEdit::keyPressEvent(QKeyEvent *event)
{
    bool handled = true;
    runGuarded([&] { handled = grid_->handleKey(event, true); });
    if (!handled)
        QLineEdit::keyPressEvent(event);
}

// Entering or leaving the editor counts as entering or leaving the grid, so both widgets share one
// focus state.
void TInplaceEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    grid_->focusCame();
}

void TInplaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    grid_->focusLeft();
}

void TInplaceEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    button_->setGeometry(width() - height(), 0, height(), height());
}

// ---- TDBGrid --------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget *parent)
    : QAbstractScrollArea(parent), fixedColor_(QColor(0xc0, 0xc0, 0xc0)), columns_(this),
      editor_(new TInplaceEdit(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    titleFont_ = font();
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(1);
    updateScrollBars();
}

TDBGrid::~TDBGrid()
{
    if (dataSource_)
        disconnect(dataSource_, nullptr, this, nullptr);
}

// Hands the old and new source and the grid's handlers to RelinkDataSource, then runs stateChanged
// to pick up the new source's state.
void TDBGrid::setDataSource(TDataSource *source)
{
    if (source == dataSource_)
        return;
    RelinkDataSource(this, dataSource_, source, &TDBGrid::stateChanged, &TDBGrid::dataChanged,
                     &TDBGrid::updateData, &TDBGrid::stateChanged);
    dataSource_ = source;
    stateChanged();
}

TDataSet *TDBGrid::DataSet() const
{
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

// The data set may exist while its state is inactive; callers that read rows check this instead of
// DataSet().
bool TDBGrid::LinkActive() const
{
    return dataSource_ && dataSource_->State() != TDataSet::dsInactive;
}

// Setting dgAlwaysShowEditor on an active link opens the editor at once.
void TDBGrid::setOptions(TDBGridOptions options)
{
    options_ = options;
    if (options.testFlag(dgAlwaysShowEditor) && LinkActive())
        showEditor();
    layoutChanged();
}

// The grid colour lives in the palette's Base role; it is the fallback for column cells.
QColor TDBGrid::Color() const
{
    return palette().color(QPalette::Base);
}

void TDBGrid::setColor(const QColor &colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
    viewport()->update();
}

void TDBGrid::setFixedColor(const QColor &colour)
{
    fixedColor_ = colour;
    viewport()->update();
}

void TDBGrid::setTitleFont(const QFont &font)
{
    titleFont_ = font;
    layoutChanged();
}

void TDBGrid::setDefaultRowHeight(int height)
{
    rowHeight_ = std::max(height, 0);
    layoutChanged();
}

// Zero without dgTitles; e.g. a 16-pixel title font gives a 20-pixel title row.
int TDBGrid::titleHeight() const
{
    return options_.testFlag(dgTitles) ? QFontMetrics(titleFont_).height() + 4 : 0;
}

// The index is clamped, e.g. 7 with 3 columns selects column 2, and no columns gives -1. Pending
// editor text is written to the old field before ColExit, and the editor reopens on the new column
// if it was open or is always shown.
void TDBGrid::setSelectedIndex(int index)
{
    index = columns_.Count() == 0 ? -1 : std::clamp(index, 0, columns_.Count() - 1);
    if (index == selected_)
        return;
    const bool editing = !editor_->isHidden();
    if (editing) {
        writeEditor();
        hideEditor();
    }
    if (selected_ >= 0)
        ColExit();
    selected_ = index;
    if (index >= 0) {
        // Brings the column into view.
        const int left = columnLeft(index) + horizontalScrollBar()->value();
        const int right = left + columns_[index]->Width();
        QScrollBar *bar = horizontalScrollBar();
        if (left < bar->value())
            bar->setValue(left);
        else if (right > bar->value() + viewport()->width())
            bar->setValue(right - viewport()->width());
        ColEnter();
    }
    if (editing || options_.testFlag(dgAlwaysShowEditor))
        showEditor();
    viewport()->update();
}

TColumn *TDBGrid::SelectedColumn() const
{
    return selected_ >= 0 && selected_ < columns_.Count() ? columns_[selected_] : nullptr;
}

TField *TDBGrid::SelectedField() const
{
    const TColumn *column = SelectedColumn();
    return column ? column->Field() : nullptr;
}

// Rows fetched so far, plus one for a record being inserted; it grows as readAhead fetches more.
int TDBGrid::RowCount() const
{
    if (!LinkActive())
        return 0;
    const TDataSet *ds = DataSet();
    return ds->RowsRead() + (ds->State() == TDataSet::dsInsert ? 1 : 0);
}

// Zero-based; during an insert the pending row's position is current rather than RecNo.
int TDBGrid::CurrentRow() const
{
    if (!LinkActive())
        return -1;
    const TDataSet *ds = DataSet();
    return ds->State() == TDataSet::dsInsert ? ds->InsertRow() : ds->RecNo() - 1;
}

// Counts full rows only. Example: viewport 300, title 20, row lines on, row height 20:
// (300-20-1)/21 = 13.
int TDBGrid::VisibleRowCount() const
{
    const int rowHeight = DefaultRowHeight() > 0 ? DefaultRowHeight() : fontMetrics().height() + 4;
    const int lines = options_.testFlag(dgRowLines) ? 1 : 0;
    return std::max(0, (viewport()->height() - titleHeight() - lines) / (rowHeight + lines));
}

bool TDBGrid::columnVisible(int col) const
{
    return columns_[col]->Visible();
}

// Hidden columns take no width, so a hidden column's left equals the next visible one's. Each
// visible column adds one pixel for its line when dgColLines is set.
int TDBGrid::columnLeft(int col) const
{
    const int lines = options_.testFlag(dgColLines) ? 1 : 0;
    int x = -horizontalScrollBar()->value();
    for (int i = 0; i < col; ++i)
        if (columnVisible(i))
            x += columns_[i]->Width() + lines;
    return x;
}

int TDBGrid::contentWidth() const
{
    return columnLeft(columns_.Count()) + horizontalScrollBar()->value();
}

// Grid rows below TitleOffset() are the title; others are data rows shifted by it. Returns an
// empty rect for hidden or unknown columns and rows outside the view; one row past VisibleRowCount
// is allowed for the partly shown bottom row. Example: title 20, lines on, height 20, topRow_ 10,
// data row 12: top 20+1+2*21 = 63.
QRect TDBGrid::CellRect(int col, int row) const
{
    if (col < 0 || col >= columns_.Count() || !columnVisible(col))
        return {};
    const int lines = options_.testFlag(dgRowLines) ? 1 : 0;
    const int rowHeight = DefaultRowHeight() > 0 ? DefaultRowHeight() : fontMetrics().height() + 4;
    int top;
    int height = rowHeight;
    if (row < TitleOffset()) {
        top = 0;
        height = titleHeight();
    } else {
        const int dataRow = row - TitleOffset();
        if (dataRow < topRow_ || dataRow > topRow_ + VisibleRowCount())
            return {};
        top = titleHeight() + lines + (dataRow - topRow_) * (rowHeight + lines);
    }
    return QRect(columnLeft(col), top, columns_[col]->Width(), height);
}

// The inverse of CellRect. Example with the same sizes: y 63 gives (63-20-1)/21 = 2, i.e. data row
// 12. Each column's hit range includes its right-hand line pixel.
bool TDBGrid::CellAt(const QPoint &point, int &col, int &row) const
{
    const int lines = options_.testFlag(dgRowLines) ? 1 : 0;
    const int rowHeight = DefaultRowHeight() > 0 ? DefaultRowHeight() : fontMetrics().height() + 4;
    if (point.y() < titleHeight()) {
        if (!options_.testFlag(dgTitles))
            return false;
        row = 0;
    } else {
        const int dataRow = topRow_ + (point.y() - titleHeight() - lines) / (rowHeight + lines);
        if (dataRow >= RowCount())
            return false;
        row = dataRow + TitleOffset();
    }
    const int colLines = options_.testFlag(dgColLines) ? 1 : 0;
    int x = -horizontalScrollBar()->value();
    for (int i = 0; i < columns_.Count(); ++i) {
        if (!columnVisible(i))
            continue;
        const int width = columns_[i]->Width();
        if (point.x() >= x && point.x() < x + width + colLines) {
            col = i;
            return true;
        }
        x += width + colLines;
    }
    return false;
}

// repaint draws the cell at once rather than waiting for the next event loop pass.
void TDBGrid::InvalidateCell(int col, int row)
{
    const QRect rect = CellRect(col, row);
    if (rect.isEmpty())
        return;
    viewport()->repaint(rect);
}

// While the reader lives the data set's fields read the given row. A pending insert is not among
// the records read, so rows below it map one lower: with InsertRow 3, data row 5 reads record 4,
// and row 3 itself gets no scope so the fields show the new record.
TDBGrid::RowReader::RowReader(const TDBGrid *grid, int dataRow)
{
    TDataSet *ds = grid->DataSet();
    if (!ds)
        return;
    int row = dataRow;
    if (ds->State() == TDataSet::dsInsert) {
        const int inserted = ds->InsertRow();
        if (dataRow == inserted)
            return; // the fields read the new record
        if (dataRow > inserted)
            --row;
    }
    scope_.emplace(ds, ds->Record(row));
}

void TDBGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    // The Window colour fills the area right of the last column and below the last row.
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Window));
    if (columns_.Count() == 0)
        return;
    const QColor lineColour = palette().color(QPalette::Mid);
    const int rowLines = options_.testFlag(dgRowLines) ? 1 : 0;
    const int colLines = options_.testFlag(dgColLines) ? 1 : 0;
    const int width = std::min(contentWidth() - horizontalScrollBar()->value(), viewport()->width());
    // Cells off the viewport are skipped; each cell is clipped to its rect so long text cannot
    // spill into neighbours. A column line is drawn right of each cell and a row line under the
    // row, limited to the content width.
    auto drawRow = [&](int row, TGridDrawState base, bool current) {
        int bottom = 0;
        for (int col = 0; col < columns_.Count(); ++col) {
            const QRect rect = CellRect(col, row);
            if (rect.isEmpty() || rect.right() < 0 || rect.left() > viewport()->width())
                continue;
            TGridDrawState state = base;
            if (current && col == selected_) {
                state |= gdSelected;
                if (hasFocus() || editor_->hasFocus())
                    state |= gdFocused;
            }
            painter.save();
            painter.setClipRect(rect);
            DrawCell(painter, col, row, rect, state);
            painter.restore();
            if (colLines)
                painter.fillRect(rect.right() + 1, rect.top(), 1, rect.height() + rowLines, lineColour);
            bottom = rect.bottom();
        }
        if (rowLines && bottom > 0)
            painter.fillRect(0, bottom + 1, width, 1, lineColour);
    };
    if (options_.testFlag(dgTitles))
        drawRow(0, gdFixed, false);
    // One row past the visible count is drawn for the partly shown bottom row.
    const int last = std::min(RowCount(), topRow_ + VisibleRowCount() + 1);
    const int current = CurrentRow();
    for (int dataRow = topRow_; dataRow < last; ++dataRow) {
        // Scoped to one iteration, so the fields read this row's record only while it is drawn.
        RowReader reader(this, dataRow);
        drawRow(dataRow + TitleOffset(), {}, dataRow == current);
    }
}

// OnDrawColumnCell draws over the default cell and is called for data cells only, not titles.
void TDBGrid::DrawCell(QPainter &painter, int col, int row, const QRect &rect, TGridDrawState state)
{
    DefaultDrawCell(painter, col, row, rect, state);
    if (!state.testFlag(gdFixed) && OnDrawColumnCell)
        OnDrawColumnCell(this, painter, rect, col, columns_[col], state);
}

void TDBGrid::DefaultDrawCell(QPainter &painter, int col, int, const QRect &rect, TGridDrawState state)
{
    TColumn *column = columns_[col];
    if (state.testFlag(gdFixed)) {
        painter.fillRect(rect, column->Title()->Color());
        painter.setFont(column->Title()->Font());
        painter.setPen(palette().color(QPalette::ButtonText));
        DefaultDrawColumnCell(painter, rect, col, column, state, column->Title()->Caption());
        return;
    }
    // The selected cell is highlighted only while the grid or its editor has focus; otherwise it
    // looks like other cells.
    const bool highlight = state.testFlag(gdSelected) && state.testFlag(gdFocused);
    painter.fillRect(rect, highlight ? palette().color(QPalette::Highlight) : column->Color());
    painter.setFont(column->Font());
    painter.setPen(highlight ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Text));
    const TField *field = column->Field();
    DefaultDrawColumnCell(painter, rect, col, column, state, field ? field->DisplayText() : QString());
}

// Left text is padded 2 pixels, right text 3, anything else is centred. Right-to-left mirrors x
// inside the cell: in a cell from 0 to 99 a 30-pixel left text at x 2 moves to 100-2-30 = 68.
void TDBGrid::DefaultDrawColumnCell(QPainter &painter, const QRect &rect, int, TColumn *column,
                                    TGridDrawState state, const QString &text)
{
    const TField::TAlignment alignment =
        state.testFlag(gdFixed) ? column->Title()->Alignment() : column->Alignment();
    const QFontMetrics metrics(painter.font());
    const int textWidth = metrics.horizontalAdvance(text);
    int x;
    switch (alignment) {
    case TField::taLeftJustify:
        x = rect.left() + 2;
        break;
    case TField::taRightJustify:
        x = rect.right() + 1 - 3 - textWidth;
        break;
    default:
        x = rect.left() + (rect.width() - textWidth) / 2;
        break;
    }
    if (layoutDirection() == Qt::RightToLeft && alignment != TField::taCenter)
        x = rect.left() + rect.right() + 1 - x - textWidth;
    painter.drawText(QPoint(x, rect.top() + 2 + metrics.ascent()), text);
}

// Keeps the selection in range after columns change, e.g. deleting the last of 5 columns with
// column 4 selected moves it to 3.
void TDBGrid::layoutChanged()
{
    if (selected_ >= columns_.Count())
        selected_ = columns_.Count() - 1;
    if (selected_ < 0 && columns_.Count() > 0)
        selected_ = 0;
    updateScrollBars();
    placeEditor();
    viewport()->update();
}

// Passes FetchTo the row two screens below the top (at least two rows), e.g. top 0 with 13 visible
// gives 26, so the scroll range reaches past the current screen.
void TDBGrid::readAhead()
{
    if (LinkActive())
        DataSet()->FetchTo(topRow_ + 2 * std::max(1, VisibleRowCount()));
}

// Vertical range is in rows: 100 rows with 13 visible gives a maximum of 87. topRow_ is pulled
// back if the range shrank under it.
void TDBGrid::updateScrollBars()
{
    readAhead();
    const int visible = VisibleRowCount();
    QScrollBar *v = verticalScrollBar();
    v->setRange(0, std::max(0, RowCount() - visible));
    v->setPageStep(std::max(1, visible));
    QScrollBar *h = horizontalScrollBar();
    h->setRange(0, std::max(0, contentWidth() - viewport()->width()));
    h->setPageStep(std::max(1, viewport()->width()));
    topRow_ = std::min(topRow_, v->maximum());
}

// Scrolls as little as needed: top 10, 13 visible, current 25 gives top 13. The blocker keeps the
// scroll bar's signal from running scrollContentsBy, since topRow_ is already set.
void TDBGrid::scrollToCurrent()
{
    const int current = CurrentRow();
    if (current < 0)
        return;
    const int visible = std::max(1, VisibleRowCount());
    int top = topRow_;
    if (current < top)
        top = current;
    else if (current >= top + visible)
        top = current - visible + 1;
    if (top != topRow_) {
        topRow_ = top;
        const QSignalBlocker block(verticalScrollBar());
        verticalScrollBar()->setValue(top);
    }
}

// Pixel deltas are ignored; the scroll value is the top row and the whole viewport is repainted.
// Near the end of the fetched rows, with more rows to come, updateScrollBars fetches further and
// widens the range.
void TDBGrid::scrollContentsBy(int, int)
{
    topRow_ = verticalScrollBar()->value();
    if (LinkActive() && DataSet()->MoreRows() && topRow_ + 2 * VisibleRowCount() >= RowCount())
        updateScrollBars();
    placeEditor();
    viewport()->update();
}

void TDBGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
    scrollToCurrent();
    placeEditor();
}

void TDBGrid::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    focusCame();
    viewport()->update();
}

void TDBGrid::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    focusLeft();
    viewport()->update();
}

// entered_ makes moving focus between the grid and its editor fire OnEnter only once.
void TDBGrid::focusCame()
{
    if (entered_)
        return;
    entered_ = true;
    runGuarded([this] { DoEnter(); });
}

void TDBGrid::focusLeft()
{
    // The application already names the widget that takes the focus.
    const QWidget *next = QApplication::focusWidget();
    if (next != this && next != editor_)
        entered_ = false;
}

void TDBGrid::DoEnter()
{
    if (OnEnter)
        OnEnter(this);
}

// On activation or deactivation the editor closes, default columns are rebuilt unless the user's
// own are in use, and the view returns to the top. When the data set is back in browse state,
// after a post or cancel, the editor closes unless it is always shown.
void TDBGrid::stateChanged()
{
    const bool active = LinkActive();
    if (active != wasActive_) {
        wasActive_ = active;
        if (!active)
            hideEditor();
        if (!columns_.customized_)
            columns_.MakeDefaults();
        topRow_ = 0;
        if (!active)
            verticalScrollBar()->setValue(0);
    }
    const TDataSet *ds = DataSet();
    if (!editor_->isHidden() && ds && ds->State() == TDataSet::dsBrowse &&
        !options_.testFlag(dgAlwaysShowEditor))
        hideEditor();
    layoutChanged();
    scrollToCurrent();
}

// A null field means more than one field changed, so the row count and position are rechecked. The
// editor text is refreshed from the field only when the user has not typed in it, with its signals
// blocked meanwhile.
void TDBGrid::dataChanged(TField *field)
{
    if (!field) {
        updateScrollBars();
        scrollToCurrent();
    }
    if (!editor_->isHidden() && !editorModified_ && (!field || field == SelectedField())) {
        const QSignalBlocker block(editor_);
        const TField *selected = SelectedField();
        editor_->setText(selected ? selected->Text() : QString());
    }
    placeEditor();
    viewport()->update();
}

// Pushes pending editor text into the field when the data source calls this handler.
void TDBGrid::updateData()
{
    writeEditor();
}

// Converts a grid data row to a one-based RecNo; rows below a pending insert shift up, so with
// InsertRow 3 data row 5 goes to RecNo 5. The inserted row itself is current and leaves the data
// set alone.
void TDBGrid::gotoDataRow(int dataRow)
{
    TDataSet *ds = DataSet();
    if (!ds || dataRow == CurrentRow())
        return;
    if (ds->State() == TDataSet::dsInsert && dataRow > ds->InsertRow())
        --dataRow;
    ds->setRecNo(dataRow + 1);
}

// Counts only visible columns. With wrapping, leaving an edge moves to the next or prior record
// once and restarts from the other end: with 4 columns and column 3 selected, Tab calls Next and
// selects column 0. Without it the selection stays.
void TDBGrid::MoveColumn(int delta, bool wrapToNextRecord)
{
    if (columns_.Count() == 0)
        return;
    int col = selected_;
    const int step = delta > 0 ? 1 : -1;
    for (int moves = std::abs(delta); moves > 0;) {
        col += step;
        if (col < 0 || col >= columns_.Count()) {
            if (!wrapToNextRecord || !LinkActive())
                return;
            if (step > 0)
                DataSet()->Next();
            else
                DataSet()->Prior();
            col = step > 0 ? -1 : columns_.Count();
            wrapToNextRecord = false;
            continue;
        }
        if (columnVisible(col))
            --moves;
    }
    setSelectedIndex(col);
}

bool TDBGrid::EditorMode() const
{
    return !editor_->isHidden();
}

void TDBGrid::setEditorMode(bool on)
{
    if (on)
        showEditor();
    else {
        writeEditor();
        hideEditor();
    }
}

bool TDBGrid::CanEditShow() const
{
    return options_.testFlag(dgEditing) && LinkActive() && SelectedField();
}

// Not only a check: a browsing data set is put into edit through the data source, and the result
// is whether it is now editing or inserting.
bool TDBGrid::CanEditModify()
{
    const TColumn *column = SelectedColumn();
    TField *field = SelectedField();
    TDataSet *ds = DataSet();
    if (readOnly_ || !column || column->ReadOnly() || !field || !field->CanModify() || !ds->CanModify())
        return false;
    if (ds->State() == TDataSet::dsBrowse)
        dataSource_->Edit();
    return ds->State() == TDataSet::dsEdit || ds->State() == TDataSet::dsInsert;
}

// With replace, the typed character becomes the whole text and counts as a change; otherwise the
// field text is shown selected. The editor is placed after show because placeEditor skips hidden
// editors, and the button after that because it uses the editor's size.
void TDBGrid::showEditor(const QString &startText, bool replace)
{
    if (!CanEditShow() || !CanEditModify())
        return;
    const TColumn *column = SelectedColumn();
    {
        const QSignalBlocker block(editor_);
        ApplyFieldLimits(editor_, SelectedField());
        editor_->setText(replace ? startText : SelectedField()->Text());
        // Under a mask the cursor would stand at the end of the mask, past the typed start.
        if (replace)
            editor_->setCursorPosition(static_cast<int>(startText.size()));
    }
    editorModified_ = replace;
    editor_->setFont(column->Font());
    editor_->show();
    placeEditor();
    editor_->SetButton(column->ButtonStyle(), !column->PickList().isEmpty());
    editor_->setFocus();
    if (!replace)
        editor_->selectAll();
}

// Focus goes back to the grid so keys keep working after the editor closes.
void TDBGrid::hideEditor()
{
    const bool hadFocus = editor_->hasFocus();
    editor_->hide();
    editorModified_ = false;
    if (hadFocus)
        setFocus();
}

// When the current cell scrolls out of view the editor is moved far off the viewport instead of
// hidden, so it keeps focus and editor mode stays on.
void TDBGrid::placeEditor()
{
    if (!!editor_->isHidden())
        return;
    const QRect rect = CellRect(selected_, CurrentRow() + TitleOffset());
    if (rect.isEmpty()) {
        editor_->move(-10000, -10000);
        return;
    }
    editor_->setGeometry(rect);
}

// Writes only user-typed text and only into a data set in edit or insert state; the flag clears
// after the write, so the same text is not written twice.
void TDBGrid::writeEditor()
{
    if (!!editor_->isHidden() || !editorModified_)
        return;
    TField *field = SelectedField();
    const TDataSet *ds = DataSet();
    if (!field || !ds || (ds->State() != TDataSet::dsEdit && ds->State() != TDataSet::dsInsert))
        return;
    field->setText(EditedFieldText(editor_, field));
    editorModified_ = false;
}

// An ellipsis column calls the edit-button hook; otherwise the pick list pops up under the editor
// and blocks until closed. The chosen item is written to the field at once.
void TDBGrid::buttonClicked()
{
    const TColumn *column = SelectedColumn();
    if (!column)
        return;
    if (column->ButtonStyle() == TColumn::cbsEllipsis) {
        EditButtonClick();
        return;
    }
    QMenu menu(this);
    for (const QString &item : column->PickList())
        menu.addAction(item);
    const QAction *chosen = menu.exec(editor_->mapToGlobal(QPoint(0, editor_->height())));
    if (!chosen)
        return;
    editor_->setText(chosen->text());
    editorModified_ = true;
    writeEditor();
}

void TDBGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TDBGrid::ColEnter()
{
    if (OnColEnter)
        OnColEnter(this);
}

void TDBGrid::ColExit()
{
    if (OnColExit)
        OnColExit(this);
}

// OnKeyDown runs first and may set key to 0 to suppress the grid's handling. Setting key to 0 at
// the end marks a key as consumed; the early returns leave it for the editor or the window.
void TDBGrid::KeyDown(int &key, Qt::KeyboardModifiers shift)
{
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
    TDataSet *ds = LinkActive() ? DataSet() : nullptr;
    if (!ds || key == 0)
        return;
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    const bool editing = EditorMode();
    switch (key) {
    case Qt::Key_Up:
        ds->Prior();
        break;
    case Qt::Key_Down:
        ds->Next();
        break;
    case Qt::Key_PageUp:
        ds->MoveBy(-std::max(1, VisibleRowCount()));
        break;
    case Qt::Key_PageDown:
        ds->MoveBy(std::max(1, VisibleRowCount()));
        break;
    // With the editor open and no Ctrl, Home and End belong to the line edit's cursor.
    case Qt::Key_Home:
        if (ctrl)
            ds->First();
        else if (!editing)
            setSelectedIndex(0);
        else
            return;
        break;
    case Qt::Key_End:
        if (ctrl)
            ds->Last();
        else if (!editing)
            setSelectedIndex(columns_.Count() - 1);
        else
            return;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // With the editor open, Left and Right move the text cursor, not the column.
        if (editing)
            return;
        MoveColumn(key == Qt::Key_Left ? -1 : 1);
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!options_.testFlag(dgTabs))
            return;
        MoveColumn(key == Qt::Key_Tab ? 1 : -1, true);
        break;
    case Qt::Key_F2:
        setEditorMode(!editing);
        break;
    case Qt::Key_Escape:
        // The cell's or the record's edit is taken back; with nothing to take back the key goes
        // on to the window (which may close on it).
        if (ds->State() != TDataSet::dsEdit && ds->State() != TDataSet::dsInsert &&
            (!editing || options_.testFlag(dgAlwaysShowEditor)))
            return;
        hideEditor();
        ds->Cancel();
        break;
    case Qt::Key_Insert:
        if (options_.testFlag(dgEditing) && !readOnly_)
            ds->Insert();
        break;
    default:
        return;
    }
    key = 0;
}

// Enter commits and closes the editor, unless it is always shown, or opens it when editing is
// allowed; a null char tells the caller the key was used.
void TDBGrid::KeyPress(QChar &key)
{
    if (OnKeyPress)
        OnKeyPress(this, key);
    if (key == u'\r') {
        if (EditorMode()) {
            writeEditor();
            if (!options_.testFlag(dgAlwaysShowEditor))
                hideEditor();
        } else if (options_.testFlag(dgEditing)) {
            showEditor();
        }
        key = QChar();
    }
}

// Returns true when the grid used the key. Only Return, Enter and printable characters reach
// KeyPress. Typing on the grid itself opens the editor with that character. From the editor an
// unchanged character returns false so the line edit inserts it; one changed by OnKeyPress is
// inserted here instead.
bool TDBGrid::handleKey(QKeyEvent *event, bool fromEditor)
{
    int key = event->key();
    KeyDown(key, event->modifiers());
    if (key == 0)
        return true;
    QChar ch;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        ch = u'\r';
    else if (!event->text().isEmpty() && (event->text().at(0).isPrint()))
        ch = event->text().at(0);
    if (ch.isNull())
        return false;
    const QChar typed = ch;
    KeyPress(ch);
    if (ch.isNull())
        return true;
    if (!EditorMode()) {
        if (!fromEditor)
            showEditor(QString(ch), true);
        return true;
    }
    if (ch != typed || !fromEditor) {
        editor_->insert(QString(ch));
        editorModified_ = true;
        return true;
    }
    return false;
}

void TDBGrid::keyPressEvent(QKeyEvent *event)
{
    bool handled = true;
    runGuarded([&] { handled = handleKey(event, false); });
    if (!handled)
        QAbstractScrollArea::keyPressEvent(event);
}

bool TDBGrid::focusNextPrevChild(bool next)
{
    // Tab moves between the columns, not out of the grid.
    if (options_.testFlag(dgTabs) && LinkActive())
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// A title click goes to the title hook only. Leaving the current row writes and closes the editor
// first, before the record moves and its text would go to the wrong row.
void TDBGrid::MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &point)
{
    int col = -1;
    int row = -1;
    if (button != Qt::LeftButton || !CellAt(point, col, row))
        return;
    if (row < TitleOffset()) {
        TitleClick(columns_[col]);
        return;
    }
    if (EditorMode() && row - TitleOffset() != CurrentRow()) {
        writeEditor();
        hideEditor();
    }
    gotoDataRow(row - TitleOffset());
    setSelectedIndex(col);
}

void TDBGrid::mousePressEvent(QMouseEvent *event)
{
    // Focus moves first, so the grid's enter handling runs before the cell changes.
    setFocus();
    runGuarded([&] { MouseDown(event->button(), event->modifiers(), event->position().toPoint()); });
}

void TDBGrid::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent *)
{
    runGuarded([this] { DblClick(); });
}

void TDBGrid::TitleClick(TColumn *column)
{
    if (OnTitleClick)
        OnTitleClick(column);
}

} // namespace kv
