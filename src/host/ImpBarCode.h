#pragma once

#include "platform/core/Component.h"
#include "platform/devices/Report.h"

#include <QPointer>

namespace kv {

// The sheet report form: never shown, it only carries the report that prints a sheet.
class TImpBarCodes : public TForm {
    Q_OBJECT
public:
    explicit TImpBarCodes(QWidget *parent = nullptr);

    TQuickRep *QuickRep1;
    TQRBand *QRBand1;
    TQRImage *ImBarCode;
};

// The report form while a sheet prints; null otherwise.
extern QPointer<TImpBarCodes> ImpBarCodes;

} // namespace kv
