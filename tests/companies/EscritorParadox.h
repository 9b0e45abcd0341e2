#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Writes Paradox tables (".DB", and ".MB" for memo fields) with the library's own writing
// functions, as the former program's company folders hold them: the fixtures of the import.
struct CampoEscrito {
    QByteArray nombre;
    int tipo = 0;     // the Paradox type code (pxfAlpha, pxfDate, ...)
    int longitud = 0; // bytes in the record
    int decimales = 0;
};

// Values: QString for alpha and memo fields (written in the table's code page), QDate, QTime,
// QDateTime, bool, integers, double (money, numbers and BCD), QByteArray for bytes and blobs; a
// null QVariant leaves the field empty. False with `error` when the file cannot be written.
bool escribirTablaParadox(const QString &ruta, const QList<CampoEscrito> &campos,
                          const QList<QVariantList> &filas, int codigoPagina = 1252,
                          QString *error = nullptr);
