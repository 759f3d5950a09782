#pragma once

#include "platform/designer/FormDesigner.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QWidget>

class QButtonGroup;
class QListWidget;
class QSpinBox;

namespace kv {

// The designer's modal alignment dialog: one choice per axis.
class TAlignDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAlignDialog(QWidget *parent);
    TRFDesigner::THorzAlign Horizontal() const;
    TRFDesigner::TVertAlign Vertical() const;
    QButtonGroup *HorizontalGroup() const { return horizontal_; }
    QButtonGroup *VerticalGroup() const { return vertical_; }

private:
    QButtonGroup *horizontal_;
    QButtonGroup *vertical_;
};

// The designer's modal size dialog: per dimension no change, shrink to the smallest, grow to the
// largest, or a given size.
class TSizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSizeDialog(QWidget *parent);
    TRFDesigner::TSizeMode WidthMode() const;
    TRFDesigner::TSizeMode HeightMode() const;
    int WidthValue() const;
    int HeightValue() const;
    QButtonGroup *WidthGroup() const { return width_; }
    QButtonGroup *HeightGroup() const { return height_; }
    QSpinBox *WidthEdit() const { return widthEdit_; }
    QSpinBox *HeightEdit() const { return heightEdit_; }

private:
    QButtonGroup *width_;
    QButtonGroup *height_;
    QSpinBox *widthEdit_;
    QSpinBox *heightEdit_;
};

// The designer's modal tab-order dialog: the controls of one parent, moved up and down.
class TTabOrderDialog : public QDialog {
    Q_OBJECT
public:
    TTabOrderDialog(QWidget *parent, const QList<QWidget *> &controls);
    QList<QWidget *> Order() const;
    QListWidget *List() const { return list_; }
    // Moves the current entry one place up (-1) or down (+1).
    void MoveCurrent(int by);

private:
    QListWidget *list_;
    QList<QPointer<QWidget>> controls_;
};

// The alignment palette: a small tool window whose buttons align the selection at once.
class TAlignPalette : public QWidget {
    Q_OBJECT
public:
    TAlignPalette(TRFDesigner *designer, QWidget *parent);

private:
    QPointer<TRFDesigner> designer_;
};

} // namespace kv
