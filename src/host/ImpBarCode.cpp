/*
 * Builds the hidden sheet report form: one report page holding a white band, with a centred image
 * inside the band.
 */
#include "host/ImpBarCode.h"

#include "platform/core/Controls.h"

namespace kv {

QPointer<TImpBarCodes> ImpBarCodes;

TImpBarCodes::TImpBarCodes(QWidget *parent) : TForm(parent)
{
    setObjectName(QStringLiteral("ImpBarCodes"));
    setWindowTitle(QStringLiteral("ImpBarCodes"));
    resize(544, 375);

    QuickRep1 = create<TQuickRep>(QStringLiteral("QuickRep1"));
    // Designed in tenths of a millimetre, 273 x 153 report pixels; the sheet replaces it.
    QuickRep1->setPageWidth(TQuickRep::PixelsFromTenthsOfMm(722.3125));
    QuickRep1->setPageLength(TQuickRep::PixelsFromTenthsOfMm(404.8125));
    QuickRep1->setCopies(1);

    QRBand1 = create<TQRBand>(QStringLiteral("QRBand1"), QuickRep1);
    // The band fills the whole 273 x 153 report pixels the page is designed in.
    setBounds(QRBand1, 0, 0, 273, 153);
    QRBand1->setColor(Qt::white);

    ImBarCode = create<TQRImage>(QStringLiteral("ImBarCode"), QRBand1);
    // The image sits 8 pixels in from the band's corner and centres its picture within its square.
    setBounds(ImBarCode, 8, 8, 105, 105);
    ImBarCode->setCenter(true);

    LoadedAll();
}

} // namespace kv
