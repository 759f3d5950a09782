#pragma once

// The report's model: a page, bands and the items on them. Every object is a QObject whose
// settings are Q_PROPERTYs (lengths in millimetres), made by class name and holding its children
// in order, so that template files and the object inspector work through the metaobject alone.
// The model keeps no layout state: running a report lays it out into pages of its own.

#include "barcode/Barcode.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace kv {

// Base of every object of a report's model: an ordered list of children that it owns.
class TppComponent : public QObject {
    Q_OBJECT
public:
    explicit TppComponent(QObject *parent = nullptr) : QObject(parent) {}

    const QList<TppComponent *> &Objects() const { return objects_; }
    // Whether `child` may stand inside this object, beside the children it already has.
    virtual bool Accepts(const TppComponent *child) const;
    // Takes `child` (its Qt parent becomes this object) at `index` (-1: at the end). Throws
    // kv::Exception, leaving `child` to the caller, when this object does not accept it.
    void Add(TppComponent *child, int index = -1);
    // Gives `child` back to the caller (its Qt parent becomes null).
    void Remove(TppComponent *child);
    template <class T> T *Find() const
    {
        for (TppComponent *c : objects_)
            if (auto *t = qobject_cast<T *>(c))
                return t;
        return nullptr;
    }

    // A new object of a model class by its name ("TppLabel"); null for any other name.
    static TppComponent *Create(const QString &className);
    static QStringList ClassNames();

private:
    QList<TppComponent *> objects_;
};

// The paper: a size by name ("A4", "Letter", ...) or, for "Custom", PaperWidth x PaperHeight.
class TppPage : public TppComponent {
    Q_OBJECT
    Q_PROPERTY(QString PaperName READ PaperName WRITE setPaperName)
    Q_PROPERTY(double PaperWidth READ PaperWidth WRITE setPaperWidth)
    Q_PROPERTY(double PaperHeight READ PaperHeight WRITE setPaperHeight)
    Q_PROPERTY(TppOrientation Orientation READ Orientation WRITE setOrientation)
    Q_PROPERTY(double MarginLeft READ MarginLeft WRITE setMarginLeft)
    Q_PROPERTY(double MarginTop READ MarginTop WRITE setMarginTop)
    Q_PROPERTY(double MarginRight READ MarginRight WRITE setMarginRight)
    Q_PROPERTY(double MarginBottom READ MarginBottom WRITE setMarginBottom)
    Q_PROPERTY(int Columns READ Columns WRITE setColumns)
    Q_PROPERTY(double ColumnSpacing READ ColumnSpacing WRITE setColumnSpacing)
public:
    enum TppOrientation { poPortrait, poLandscape };
    Q_ENUM(TppOrientation)

    Q_INVOKABLE explicit TppPage(QObject *parent = nullptr) : TppComponent(parent) {}

    QString PaperName() const { return paperName_; }
    void setPaperName(const QString &v) { paperName_ = v; }
    double PaperWidth() const { return paperWidth_; }
    void setPaperWidth(double v) { paperWidth_ = v; }
    double PaperHeight() const { return paperHeight_; }
    void setPaperHeight(double v) { paperHeight_ = v; }
    TppOrientation Orientation() const { return orientation_; }
    void setOrientation(TppOrientation v) { orientation_ = v; }
    double MarginLeft() const { return marginLeft_; }
    void setMarginLeft(double v) { marginLeft_ = v; }
    double MarginTop() const { return marginTop_; }
    void setMarginTop(double v) { marginTop_ = v; }
    double MarginRight() const { return marginRight_; }
    void setMarginRight(double v) { marginRight_ = v; }
    double MarginBottom() const { return marginBottom_; }
    void setMarginBottom(double v) { marginBottom_ = v; }
    // At least 1: detail bands are laid out across this many columns.
    int Columns() const { return columns_; }
    void setColumns(int v) { columns_ = std::max(1, v); }
    double ColumnSpacing() const { return columnSpacing_; }
    void setColumnSpacing(double v) { columnSpacing_ = v; }

    // The sheet in millimetres, turned for landscape. Throws kv::Exception for a paper name that
    // is unknown or a custom size that is no size.
    QSizeF SizeMm() const;
    static QStringList PaperNames();

private:
    QString paperName_ = QStringLiteral("A4");
    double paperWidth_ = 210;
    double paperHeight_ = 297;
    TppOrientation orientation_ = poPortrait;
    double marginLeft_ = 10;
    double marginTop_ = 10;
    double marginRight_ = 10;
    double marginBottom_ = 10;
    int columns_ = 1;
    double columnSpacing_ = 0;
};

class TppItem;

// A band: a strip across the page (or a column) that holds items. Its height grows when a
// stretching memo needs more room.
class TppBand : public TppComponent {
    Q_OBJECT
    Q_PROPERTY(double Height READ Height WRITE setHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(bool KeepTogether READ KeepTogether WRITE setKeepTogether)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TppBand(QObject *parent = nullptr) : TppComponent(parent) {}
    bool Accepts(const TppComponent *child) const override;
    QList<TppItem *> Items() const;

    double Height() const { return height_; }
    void setHeight(double v) { height_ = std::max(0.0, v); }
    bool Visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    // Moved whole to the next page when it does not fit; else a stretched band is split
    // between its memo's lines.
    bool KeepTogether() const { return keepTogether_; }
    void setKeepTogether(bool v) { keepTogether_ = v; }
    // The background; transparent paints nothing.
    QColor Color() const { return color_; }
    void setColor(const QColor &v) { color_ = v; }

private:
    double height_ = 6;
    bool visible_ = true;
    bool keepTogether_ = true;
    QColor color_ = Qt::transparent;
};

// Printed once, at the top of the first page, below the page header.
class TppTitleBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppTitleBand(QObject *parent = nullptr) : TppBand(parent) {}
};
// Printed at the top of every page.
class TppHeaderBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppHeaderBand(QObject *parent = nullptr) : TppBand(parent) {}
};
// Printed once per record (once without a pipeline), across Columns columns.
class TppDetailBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppDetailBand(QObject *parent = nullptr) : TppBand(parent) {}
};
// Printed at the bottom of every page.
class TppFooterBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppFooterBand(QObject *parent = nullptr) : TppBand(parent) {}
};
// Printed once, after the last record.
class TppSummaryBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppSummaryBand(QObject *parent = nullptr) : TppBand(parent) {}
};
// Printed when its group starts.
class TppGroupHeaderBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppGroupHeaderBand(QObject *parent = nullptr) : TppBand(parent) {}
};
// Printed when its group ends; calculated values on it are over the group.
class TppGroupFooterBand : public TppBand {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TppGroupFooterBand(QObject *parent = nullptr) : TppBand(parent) {}
};

// A group of records: a new group starts when BreakField's value changes. Groups nest in the
// order they stand in the template (the first is the outermost). Holds at most one header and
// one footer band.
class TppGroup : public TppComponent {
    Q_OBJECT
    Q_PROPERTY(QString BreakField READ BreakField WRITE setBreakField)
    Q_PROPERTY(bool RepeatHeader READ RepeatHeader WRITE setRepeatHeader)
    Q_PROPERTY(bool NewPage READ NewPage WRITE setNewPage)
public:
    Q_INVOKABLE explicit TppGroup(QObject *parent = nullptr) : TppComponent(parent) {}
    bool Accepts(const TppComponent *child) const override;

    QString BreakField() const { return breakField_; }
    void setBreakField(const QString &v) { breakField_ = v; }
    // The header is printed again at the top of a page on which the group goes on.
    bool RepeatHeader() const { return repeatHeader_; }
    void setRepeatHeader(bool v) { repeatHeader_ = v; }
    // Every group but the first starts on a new page.
    bool NewPage() const { return newPage_; }
    void setNewPage(bool v) { newPage_ = v; }

    TppGroupHeaderBand *Header() const { return Find<TppGroupHeaderBand>(); }
    TppGroupFooterBand *Footer() const { return Find<TppGroupFooterBand>(); }

private:
    QString breakField_;
    bool repeatHeader_ = false;
    bool newPage_ = false;
};

// The template's root: the page, then the bands and groups. Print order comes from the kinds of
// bands; among groups, from their order here.
class TppTemplateBody : public TppComponent {
    Q_OBJECT
    Q_PROPERTY(QString SQL READ SQL WRITE setSQL)
public:
    Q_INVOKABLE explicit TppTemplateBody(QObject *parent = nullptr) : TppComponent(parent) {}
    bool Accepts(const TppComponent *child) const override;
    QList<TppGroup *> Groups() const;

    // The query an unattended run (za-zavevoz report) reads the records from; a report on a form
    // reads its pipeline instead.
    QString SQL() const { return sql_; }
    void setSQL(const QString &v) { sql_ = v; }

private:
    QString sql_;
};

// Base of the items: a box on its band, in millimetres from the band's top left.
class TppItem : public TppComponent {
    Q_OBJECT
    Q_PROPERTY(double Left READ Left WRITE setLeft)
    Q_PROPERTY(double Top READ Top WRITE setTop)
    Q_PROPERTY(double Width READ Width WRITE setWidth)
    Q_PROPERTY(double Height READ Height WRITE setHeight)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(double FrameWidth READ FrameWidth WRITE setFrameWidth)
    Q_PROPERTY(QColor FrameColor READ FrameColor WRITE setFrameColor)
public:
    explicit TppItem(QObject *parent = nullptr) : TppComponent(parent) {}
    bool Accepts(const TppComponent *) const override { return false; }

    double Left() const { return left_; }
    void setLeft(double v) { left_ = v; }
    double Top() const { return top_; }
    void setTop(double v) { top_ = v; }
    double Width() const { return width_; }
    void setWidth(double v) { width_ = std::max(0.0, v); }
    double Height() const { return height_; }
    void setHeight(double v) { height_ = std::max(0.0, v); }
    bool Visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    // The background; transparent paints nothing.
    QColor Color() const { return color_; }
    void setColor(const QColor &v) { color_ = v; }
    // A frame around the box; 0 draws none.
    double FrameWidth() const { return frameWidth_; }
    void setFrameWidth(double v) { frameWidth_ = std::max(0.0, v); }
    QColor FrameColor() const { return frameColor_; }
    void setFrameColor(const QColor &v) { frameColor_ = v; }

    // The field the item reads, if any (checked against the pipeline before a run).
    virtual QString DataFieldName() const { return {}; }

private:
    double left_ = 0;
    double top_ = 0;
    double width_ = 30;
    double height_ = 5;
    bool visible_ = true;
    QColor color_ = Qt::transparent;
    double frameWidth_ = 0;
    QColor frameColor_ = Qt::black;
};

// An item that writes a text in a font.
class TppTextItem : public TppItem {
    Q_OBJECT
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(QColor FontColor READ FontColor WRITE setFontColor)
    Q_PROPERTY(TppAlignment Alignment READ Alignment WRITE setAlignment)
public:
    enum TppAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TppAlignment)

    explicit TppTextItem(QObject *parent = nullptr);

    QFont Font() const { return font_; }
    void setFont(const QFont &v) { font_ = v; }
    QColor FontColor() const { return fontColor_; }
    void setFontColor(const QColor &v) { fontColor_ = v; }
    TppAlignment Alignment() const { return alignment_; }
    void setAlignment(TppAlignment v) { alignment_ = v; }

private:
    QFont font_;
    QColor fontColor_ = Qt::black;
    TppAlignment alignment_ = taLeftJustify;
};

// A fixed text.
class TppLabel : public TppTextItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
public:
    Q_INVOKABLE explicit TppLabel(QObject *parent = nullptr) : TppTextItem(parent) {}
    QString Caption() const { return caption_; }
    void setCaption(const QString &v) { caption_ = v; }

private:
    QString caption_;
};

// A field of the current record, in DisplayFormat when set (a number or date pattern), else as
// the field displays itself.
class TppDBText : public TppTextItem {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
public:
    Q_INVOKABLE explicit TppDBText(QObject *parent = nullptr) : TppTextItem(parent) {}
    QString DataField() const { return dataField_; }
    void setDataField(const QString &v) { dataField_ = v; }
    QString DisplayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &v) { displayFormat_ = v; }
    QString DataFieldName() const override { return dataField_; }

private:
    QString dataField_;
    QString displayFormat_;
};

// A value of the run: page number, page count, "Página N de M", date, time, the print's date and
// time. DisplayFormat is a date pattern for the dates and times.
class TppSystemVariable : public TppTextItem {
    Q_OBJECT
    Q_PROPERTY(TppVarType VarType READ VarType WRITE setVarType)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
public:
    enum TppVarType { vtPageNo, vtPageCount, vtPageNoDesc, vtDate, vtTime, vtPrintDateTime };
    Q_ENUM(TppVarType)

    Q_INVOKABLE explicit TppSystemVariable(QObject *parent = nullptr) : TppTextItem(parent) {}
    TppVarType VarType() const { return varType_; }
    void setVarType(TppVarType v) { varType_ = v; }
    QString DisplayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &v) { displayFormat_ = v; }
    // Whether the text needs the number of pages, known only once the whole report is laid out.
    bool NeedsPageCount() const { return varType_ == vtPageCount || varType_ == vtPageNoDesc; }

private:
    TppVarType varType_ = vtPageNo;
    QString displayFormat_;
};

// A value calculated over the records: over its group on a group's header or footer, else over
// the report; it shows what has been read so far where it is printed.
class TppDBCalc : public TppTextItem {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(TppCalcType CalcType READ CalcType WRITE setCalcType)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
public:
    enum TppCalcType { ctSum, ctCount, ctAverage, ctMin, ctMax };
    Q_ENUM(TppCalcType)

    Q_INVOKABLE explicit TppDBCalc(QObject *parent = nullptr) : TppTextItem(parent) {}
    QString DataField() const { return dataField_; }
    void setDataField(const QString &v) { dataField_ = v; }
    TppCalcType CalcType() const { return calcType_; }
    void setCalcType(TppCalcType v) { calcType_ = v; }
    QString DisplayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &v) { displayFormat_ = v; }
    QString DataFieldName() const override { return dataField_; }

private:
    QString dataField_;
    TppCalcType calcType_ = ctSum;
    QString displayFormat_;
};

// A word-wrapped text, fixed or from a field; with Stretch it grows its band to hold its lines.
class TppMemo : public TppTextItem {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool Stretch READ Stretch WRITE setStretch)
public:
    Q_INVOKABLE explicit TppMemo(QObject *parent = nullptr) : TppTextItem(parent) {}
    QString Text() const { return text_; }
    void setText(const QString &v) { text_ = v; }
    QString DataField() const { return dataField_; }
    void setDataField(const QString &v) { dataField_ = v; }
    bool Stretch() const { return stretch_; }
    void setStretch(bool v) { stretch_ = v; }
    QString DataFieldName() const override { return dataField_; }

private:
    QString text_;
    QString dataField_;
    bool stretch_ = false;
};

// A barcode of any of the engine's symbologies, of a fixed text or a field's, its bars filling
// the box above the text line (ShowText).
class TppBarcode : public TppTextItem {
    Q_OBJECT
    Q_PROPERTY(kv::TBarcode::TBarcodeType BarcodeType READ BarcodeType WRITE setBarcodeType)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool Checksum READ Checksum WRITE setChecksum)
    Q_PROPERTY(double Ratio READ Ratio WRITE setRatio)
    Q_PROPERTY(bool ShowText READ ShowText WRITE setShowText)
    Q_PROPERTY(QColor BarColor READ BarColor WRITE setBarColor)
public:
    Q_INVOKABLE explicit TppBarcode(QObject *parent = nullptr);
    TBarcode::TBarcodeType BarcodeType() const { return barcodeType_; }
    void setBarcodeType(TBarcode::TBarcodeType v) { barcodeType_ = v; }
    QString Text() const { return text_; }
    void setText(const QString &v) { text_ = v; }
    QString DataField() const { return dataField_; }
    void setDataField(const QString &v) { dataField_ = v; }
    bool Checksum() const { return checksum_; }
    void setChecksum(bool v) { checksum_ = v; }
    // Wide to narrow elements, for the symbologies that have both.
    double Ratio() const { return ratio_; }
    void setRatio(double v) { ratio_ = v; }
    bool ShowText() const { return showText_; }
    void setShowText(bool v) { showText_ = v; }
    QColor BarColor() const { return barColor_; }
    void setBarColor(const QColor &v) { barColor_ = v; }
    QString DataFieldName() const override { return dataField_; }

private:
    TBarcode::TBarcodeType barcodeType_ = TBarcode::bcCodeEAN13;
    QString text_;
    QString dataField_;
    bool checksum_ = false;
    double ratio_ = 2.0;
    bool showText_ = true;
    QColor barColor_ = Qt::black;
};

// A straight line across the middle of its box.
class TppLine : public TppItem {
    Q_OBJECT
    Q_PROPERTY(TppLineDirection Direction READ Direction WRITE setDirection)
    Q_PROPERTY(double LineWidth READ LineWidth WRITE setLineWidth)
    Q_PROPERTY(QColor LineColor READ LineColor WRITE setLineColor)
public:
    enum TppLineDirection { ldHorizontal, ldVertical };
    Q_ENUM(TppLineDirection)

    Q_INVOKABLE explicit TppLine(QObject *parent = nullptr);
    TppLineDirection Direction() const { return direction_; }
    void setDirection(TppLineDirection v) { direction_ = v; }
    double LineWidth() const { return lineWidth_; }
    void setLineWidth(double v) { lineWidth_ = std::max(0.0, v); }
    QColor LineColor() const { return lineColor_; }
    void setLineColor(const QColor &v) { lineColor_ = v; }

private:
    TppLineDirection direction_ = ldHorizontal;
    double lineWidth_ = 0.2;
    QColor lineColor_ = Qt::black;
};

// A rectangle outlined in LineColor and filled with the item's Color.
class TppRectangle : public TppItem {
    Q_OBJECT
    Q_PROPERTY(double LineWidth READ LineWidth WRITE setLineWidth)
    Q_PROPERTY(QColor LineColor READ LineColor WRITE setLineColor)
public:
    Q_INVOKABLE explicit TppRectangle(QObject *parent = nullptr) : TppItem(parent) {}
    double LineWidth() const { return lineWidth_; }
    void setLineWidth(double v) { lineWidth_ = std::max(0.0, v); }
    QColor LineColor() const { return lineColor_; }
    void setLineColor(const QColor &v) { lineColor_ = v; }

private:
    double lineWidth_ = 0.2;
    QColor lineColor_ = Qt::black;
};

// A picture from a file or from a field holding an image, fitted into the box.
class TppImage : public TppItem {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(QString DataField READ DataField WRITE setDataField)
    Q_PROPERTY(bool KeepAspect READ KeepAspect WRITE setKeepAspect)
public:
    Q_INVOKABLE explicit TppImage(QObject *parent = nullptr) : TppItem(parent) {}
    QString FileName() const { return fileName_; }
    void setFileName(const QString &v) { fileName_ = v; }
    QString DataField() const { return dataField_; }
    void setDataField(const QString &v) { dataField_ = v; }
    bool KeepAspect() const { return keepAspect_; }
    void setKeepAspect(bool v) { keepAspect_ = v; }
    QString DataFieldName() const override { return dataField_; }

private:
    QString fileName_;
    QString dataField_;
    bool keepAspect_ = true;
};

} // namespace kv
