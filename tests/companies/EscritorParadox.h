#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Writes Paradox tables (".DB", and ".MB" for memo fields) with the library's own writing
// functions, as the former program's company folders hold them: the fixtures of the import.
struct CampoEscrito {
    QByteArray nombre; // UTF-8; written in the table's code page
    int tipo = 0;      // the Paradox type code (pxfAlpha, pxfDate, ...)
    int longitud = 0;  // bytes in the record
    int decimales = 0;
};

// Values: QString for alpha and memo fields (written in the table's code page), QDate, QTime,
// QDateTime, bool, integers, double (money, numbers and BCD), QByteArray for bytes and blobs; a
// null QVariant leaves the field empty. False with `error` when the file cannot be written.
bool escribirTablaParadox(const QString &ruta, const QList<CampoEscrito> &campos,
                          const QList<QVariantList> &filas, int codigoPagina = 1252,
                          QString *error = nullptr);
// The same, the rows handed one at a time: `siguiente` fills the next one and returns false
// after the last. The table is built in memory sized for `filasPrevistas` rows; more fail.
bool escribirTablaParadox(const QString &ruta, const QList<CampoEscrito> &campos,
                          const std::function<bool(QVariantList &fila)> &siguiente,
                          int filasPrevistas, int codigoPagina = 1252, QString *error = nullptr);

// The Paradox fields the former program's file of the company table `tabla` ("portes.DB")
// had, from our declaration of it.
QList<CampoEscrito> camposAntiguos(const QString &tabla);

// Writes a folder of the former program from the company database `baseDatos` (read only):
// each table of `tablas` (every company table when empty) under its old file name, in the
// code page given, memo fields in ".MB" files. False with `error` on the first failure.
bool escribirEmpresaAntigua(const QString &baseDatos, const QString &carpeta, int codigoPagina,
                            QString *error = nullptr, const QStringList &tablas = {});
