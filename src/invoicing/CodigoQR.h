#pragma once

#include <QByteArray>
#include <QString>

// The modules of a QR code (error correction level M) holding a text in UTF-8: `lado` modules
// a side, row by row, true for a dark module. Empty when the text does not fit in a QR code.
struct CodigoQR {
    int lado = 0;
    QByteArray modulos;

    static CodigoQR de(const QString &texto);
    bool vacio() const { return lado == 0; }
    bool oscuro(int x, int y) const { return modulos.at(y * lado + x) != 0; }
};
