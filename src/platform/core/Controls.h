#pragma once

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QDoubleSpinBox>
#include <QStringList>
#include <QToolButton>

#include <functional>

class QFocusEvent;

namespace kv {

// The class library's standard controls as thin Qt subclasses, with the property names that
// stored settings and customisation files use. Change signals fire on programmatic changes too
// (a value set to what the control already holds fires nothing).

// Background colour of an entry control (the palette's Base role, in every colour group).
void setControlColor(QWidget *control, const QColor &colour);
QColor controlColor(const QWidget *control);
// The class library's "window colour" and "menu colour".
QColor windowColour();
QColor menuColour();
// The colour of a control's parent (the form's face colour).
QColor parentColour(const QWidget *control);

// Focus that left for a popup or another window comes back to the control: it has not been left.
bool FocusStaysInside(const QWidget *control, const QFocusEvent *event);

// Places a control with the class library's geometry (left, top, width, height).
void setBounds(QWidget *control, int left, int top, int width, int height);

// What a screen can show of a control: positions within +-MaxControlExtent, sizes from 0 to
// MaxControlExtent. Stored files and typed values are brought into these bounds, so a control
// can neither cover the window without end nor make Qt allocate a backing store of gigabytes.
constexpr int MaxControlExtent = 8192;
// `value` brought into the bounds of a position or of a size; `clamped` tells whether it moved.
int ClampedPosition(int value, bool *clamped = nullptr);
int ClampedSize(int value, bool *clamped = nullptr);

// A colour as stored files give it: the 32-bit colour value as a signed number, red in the low
// byte; negative values name the system colours (window, window text, button face, ...).
QColor ColorFromTColor(int value);

// The class library's alignment of a control inside its parent, by its ordinal: none, top,
// bottom, left, right, client (the space left), custom (placed by code). Aligned controls follow
// the parent's size.
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
TAlign controlAlign(const QWidget *control);
void setControlAlign(QWidget *control, TAlign align);

// The control's place in the tab order of its parent's controls (0 first).
int controlTabOrder(const QWidget *control);
void setControlTabOrder(QWidget *control, int order);
// While one lives, the tab orders set are kept aside and each parent's controls are linked once
// when the outermost one ends, with the same outcome: setting the order of many controls one by
// one would otherwise walk the window's whole focus chain for each of them.
class TabOrderBatch {
public:
    TabOrderBatch();
    ~TabOrderBatch();
    TabOrderBatch(const TabOrderBatch &) = delete;
    TabOrderBatch &operator=(const TabOrderBatch &) = delete;
};
// Whether the control takes the focus with Tab.
bool controlTabStop(const QWidget *control);
void setControlTabStop(QWidget *control, bool on);

class TLabel : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "false")
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    explicit TLabel(QWidget *parent = nullptr);
};

// The change and exit handlers are members, so that a component can take them over. Leaving
// for a popup or another window is no exit.
class TEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TEdit(QWidget *parent = nullptr);
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }

    std::function<void(QObject *sender)> OnChange;
    std::function<void(QObject *sender)> OnExit;

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// Spin edit with a floating value; whole-number spin edits show no decimals. Without a
// minimum or maximum the range is the full 32-bit integer range. Values are shown and read with
// the program's decimal separator (formatSettings()), never the Qt locale's, and without
// grouping; a point or a comma typed in a decimal spin edit is its decimal separator.
class TRxSpinEdit : public QDoubleSpinBox {
    Q_OBJECT
    Q_PROPERTY(double Value READ value WRITE setRoundedValue)
    Q_PROPERTY(ValueTypeKind ValueType READ ValueType WRITE setValueType)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    enum ValueTypeKind { vtInteger, vtFloat };
    Q_ENUM(ValueTypeKind)

    explicit TRxSpinEdit(QWidget *parent = nullptr);
    ValueTypeKind ValueType() const { return valueType_; }
    void setValueType(ValueTypeKind v);
    // The value as the computations read it: a whole number, cut toward zero.
    int AsInteger() const;
    // Whole-number spin edits round halves to even, as the class library's spin edit does.
    void setRoundedValue(double v);
    QColor Color() const { return controlColor(this); }
    void setColor(const QColor &c) { setControlColor(this, c); }

    QString textFromValue(double value) const override;
    double valueFromText(const QString &text) const override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

private:
    ValueTypeKind valueType_ = vtInteger;
};

// Currency edit: a floating value shown with two decimals and grouping in the locale's
// separators.
class TCurrencyEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE setValue)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE setDisplayFormat)
public:
    explicit TCurrencyEdit(QWidget *parent = nullptr);
    double Value() const { return value_; }
    void setValue(double v);
    const QString &DisplayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString &f);

signals:
    void valueChanged(double value);

private:
    void takeTypedText();
    double value_ = 0;
    QString displayFormat_ = QStringLiteral(",0.00");
};

class TCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    explicit TCheckBox(QWidget *parent = nullptr);
};

// Editable combo box: Text is the edit text, which may match no item.
class TComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int ItemIndex READ currentIndex WRITE setCurrentIndex)
public:
    explicit TComboBox(QWidget *parent = nullptr);
    QString Text() const { return currentText(); }
    void setText(const QString &text);
    QStringList Items() const;
    void setItems(const QStringList &items);
};

class TFontComboBox : public QFontComboBox {
    Q_OBJECT
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName NOTIFY fontNameChanged)
public:
    explicit TFontComboBox(QWidget *parent = nullptr);
    // The chosen face; a name that is not installed is kept as it is.
    QString FontName() const { return fontName_; }
    void setFontName(const QString &name);

signals:
    void fontNameChanged(const QString &name);

private:
    QString fontName_;
    bool settingName_ = false;
};

class TMemo : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(QStringList Lines READ Lines WRITE setLines)
public:
    explicit TMemo(QWidget *parent = nullptr);
    // Each line followed by CR LF; setting splits at CR LF, LF or CR, a final break adding no line.
    QString Text() const;
    void setText(const QString &text);
    QStringList Lines() const;
    void setLines(const QStringList &lines);
};

class TGroupBox : public QGroupBox {
    Q_OBJECT
    Q_CLASSINFO("AcceptsControls", "true")
    Q_PROPERTY(QString Caption READ title WRITE setTitle)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TGroupBox(QWidget *parent = nullptr);
    QColor Color() const;
    void setColor(const QColor &c);
};

// A raised panel with its caption centred; other controls go inside it.
class TPanel : public QFrame {
    Q_OBJECT
    Q_CLASSINFO("AcceptsControls", "true")
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QColor Color READ Color WRITE setColor)
public:
    explicit TPanel(QWidget *parent = nullptr);
    const QString &Caption() const { return caption_; }
    void setCaption(const QString &caption);
    QColor Color() const;
    void setColor(const QColor &c);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString caption_;
};

class TRadioButton : public QRadioButton {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    explicit TRadioButton(QWidget *parent = nullptr);
};

class TImage : public QLabel {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "false")
    Q_PROPERTY(QImage Picture READ Picture WRITE setPicture)
public:
    explicit TImage(QWidget *parent = nullptr);
    QImage Picture() const { return picture_; }
    void setPicture(const QImage &picture);

private:
    QImage picture_;
};

// A button with its picture above the caption. It takes the focus when clicked, so that leaving
// an edit for it runs the edit's exit handling first.
class TBitBtn : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    explicit TBitBtn(QWidget *parent = nullptr);

    std::function<void(QObject *sender)> OnClick;
};

class TSpeedButton : public QToolButton {
    Q_OBJECT
    Q_CLASSINFO("Windowed", "false")
    Q_PROPERTY(QString Caption READ text WRITE setText)
public:
    explicit TSpeedButton(QWidget *parent = nullptr);

    std::function<void(QObject *sender)> OnClick;
};

// An edit with a browse button that picks a file.
class TFilenameEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ text WRITE setText)
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)
public:
    explicit TFilenameEdit(QWidget *parent = nullptr);
    const QString &Filter() const { return filter_; }
    void setFilter(const QString &f) { filter_ = f; }

private:
    void browse();
    QString filter_;
};

// Registers the standard controls under their class names (TEdit, TLabel, ...).
void RegisterStandardControls();

} // namespace kv
