#pragma once

#include "barcode/BarcodeCanvas.h"
#include "barcode/BarcodeEngine.h"
#include "platform/core/Component.h"

#include <QColor>
#include <QString>

#include <vector>

class QPainter;

namespace kv {

// The barcode component: encodes Text in one of 23 symbologies and paints the bars, and
// optionally its text, on any canvas, rotated and scaled by module and ratio.
class TBarcode : public TComponent {
    Q_OBJECT
    Q_PROPERTY(int Height READ Height WRITE setHeight)
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(int Top READ Top WRITE setTop)
    Q_PROPERTY(int Left READ Left WRITE setLeft)
    Q_PROPERTY(int Modul READ Modul WRITE setModul)
    Q_PROPERTY(double Ratio READ Ratio WRITE setRatio)
    Q_PROPERTY(TBarcodeType Typ READ Typ WRITE setTyp)
    Q_PROPERTY(bool Checksum READ Checksum WRITE setChecksum)
    Q_PROPERTY(TCheckSumMethod CheckSumMethod READ CheckSumMethod WRITE setCheckSumMethod)
    Q_PROPERTY(double Angle READ Angle WRITE setAngle)
    Q_PROPERTY(TBarcodeOption ShowText READ ShowText WRITE setShowText)
    Q_PROPERTY(int Width READ Width)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
    Q_PROPERTY(QColor ColorBar READ ColorBar WRITE setColorBar)
    Q_PROPERTY(int BarWidth READ BarWidth WRITE setBarWidth)
    Q_PROPERTY(QString TextFont READ TextFont WRITE setTextFont)
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)
    // Values a stored form leaves out; Typ's differs from what the constructor sets.
    Q_CLASSINFO("StreamDefault:Typ", "bcCode_2_5_interleaved")
    Q_CLASSINFO("StreamDefault:Checksum", "False")
    Q_CLASSINFO("StreamDefault:CheckSumMethod", "csmModulo10")
    Q_CLASSINFO("StreamDefault:ShowText", "bcoCode")
    Q_CLASSINFO("StreamDefault:Color", "#ffffff")
    Q_CLASSINFO("StreamDefault:ColorBar", "#000000")
public:
    // The engine's list: moc expands it as the compiler does, so that the published names and
    // ordinals are the engine's.
    enum TBarcodeType { KV_BARCODE_TYPES(KV_BARCODE_ENUMERATOR) };
    Q_ENUM(TBarcodeType)
    enum TBarcodeOption { bcoNone, bcoCode, bcoTyp, bcoBoth };
    Q_ENUM(TBarcodeOption)
    enum TCheckSumMethod { csmNone, csmModulo10 };
    Q_ENUM(TCheckSumMethod)

    explicit TBarcode(QObject *owner = nullptr);

    int Height() const { return height_; }
    void setHeight(int v) { height_ = v; }
    QString Text() const;
    void setText(const QString &v);
    int Top() const { return top_; }
    void setTop(int v) { top_ = v; }
    int Left() const { return left_; }
    void setLeft(int v) { left_ = v; }
    int Modul() const { return modul_; }
    // A value outside 1..49 is ignored.
    void setModul(int v);
    double Ratio() const { return ratio_; }
    void setRatio(double v) { ratio_ = v; }
    TBarcodeType Typ() const { return static_cast<TBarcodeType>(data_.typ); }
    void setTyp(TBarcodeType v) { data_.typ = static_cast<bc::TBarcodeType>(v); }
    bool Checksum() const { return data_.checksum; }
    void setChecksum(bool v) { data_.checksum = v; }
    TCheckSumMethod CheckSumMethod() const { return static_cast<TCheckSumMethod>(data_.checkSumMethod); }
    void setCheckSumMethod(TCheckSumMethod v) { data_.checkSumMethod = static_cast<bc::TCheckSumMethod>(v); }
    double Angle() const { return angle_; }
    void setAngle(double v) { angle_ = v; }
    TBarcodeOption ShowText() const { return showText_; }
    void setShowText(TBarcodeOption v) { showText_ = v; }
    // Encodes Text and sums the element widths; BarWidth is not touched.
    int Width();
    QColor Color() const { return color_; }
    void setColor(const QColor &v) { color_ = v; }
    QColor ColorBar() const { return colorBar_; }
    void setColorBar(const QColor &v) { colorBar_ = v; }
    int BarWidth() const { return barWidth_; }
    void setBarWidth(int v) { barWidth_ = v; }
    QString TextFont() const { return textFont_; }
    void setTextFont(const QString &v) { textFont_ = v; }
    int FontSize() const { return fontSize_; }
    void setFontSize(int v) { fontSize_ = v; }

    QString TypeCaption() const;

    // The element widths of the last encoding.
    const bc::Widths &ElementWidths() const { return widths_; }
    // The width-code string of Text (trimming and writing back as the symbology does).
    std::string BuildCodes();
    // Characters of the text that the last encoding left out, or drew as a space.
    std::size_t DroppedCharacters() const { return dropped_; }
    std::size_t ReplacedCharacters() const { return replaced_; }
    // Encodes and paints the bars and, unless ShowText is bcoNone, the text; the canvas's font,
    // pen and brush are as before afterwards, also when encoding fails.
    void PaintTo(bc::BarcodeCanvas &canvas);
    void PaintTo(QPainter &painter);

    // The symbology's row, by value name ("bcCodeEAN13") or display name ("EAN13"), without
    // regard to case; -1 when there is none.
    static int TypeByName(const QString &name);

private:
    // Pixels from (left, top) to (right, bottom), both included.
    struct Box {
        int left;
        int top;
        int right;
        int bottom;
    };

    void PaintBars(bc::BarcodeCanvas &canvas, const std::string &codes);
    void PaintText(bc::BarcodeCanvas &canvas);

    bc::BarcodeData data_;
    bc::Widths widths_{};
    int height_ = 0;
    int top_ = 0;
    int left_ = 0;
    int modul_ = 1;
    double ratio_ = 2.0;
    double angle_ = 0.0;
    TBarcodeOption showText_ = bcoCode;
    QColor color_ = QColor(0xFF, 0xFF, 0xFF);
    QColor colorBar_ = QColor(0, 0, 0);
    int barWidth_ = 0;
    std::size_t dropped_ = 0;
    std::size_t replaced_ = 0;
    // The colours of the run being painted, kept so that painting allocates only once.
    std::vector<bc::CanvasColor> runColours_;
    QString textFont_;
    int fontSize_ = 0;
};

// A canvas on a QPainter: the label bitmap, a printer or an SVG generator.
class QPainterCanvas : public bc::BarcodeCanvas {
public:
    explicit QPainterCanvas(QPainter &painter) : painter_(painter) {}

    void saveState() override;
    void restoreState() override;
    void setPenColor(bc::CanvasColor colour) override;
    void setBrushColor(bc::CanvasColor colour) override;
    void setPenWidth(int width) override;
    void setFont(const std::string &face, int pointSize) override;
    void polygon(const bc::CanvasPoint (&corners)[4]) override;
    void fillRect(int left, int top, int right, int bottom, bc::CanvasColor colour) override;
    void fillStripes(int left, int top, int right, int bottom, bool alongRows,
                     const bc::CanvasColor *colours) override;
    void textOut(int x, int y, const std::string &text) override;
    int textWidth(const std::string &text) override;

private:
    QPainter &painter_;
};

// Rotates a point about the origin by `radians` (counter-clockwise on a screen whose y grows
// downward), rounding halves to even.
bc::CanvasPoint RotatePoint(int x, int y, double radians);

} // namespace kv
