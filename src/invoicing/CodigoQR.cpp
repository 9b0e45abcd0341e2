/*
 * Encodes the text's UTF-8 bytes with libqrencode at the smallest fitting version and keeps bit 0
 * of each module byte; a failed encoding returns the empty code.
 */
#include "invoicing/CodigoQR.h"

#include <qrencode.h>

CodigoQR CodigoQR::de(const QString &texto) {
    CodigoQR c;
    const QByteArray utf8 = texto.toUtf8();
    QRcode *qr = QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M);
    if (!qr)
        return c;
    c.lado = qr->width;
    c.modulos.resize(qsizetype(qr->width) * qr->width);
    for (int i = 0; i < c.modulos.size(); ++i)
        c.modulos[i] = (qr->data[i] & 1) ? 1 : 0;
    QRcode_free(qr);
    return c;
}
