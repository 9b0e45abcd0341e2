#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QDate;
struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

// A spreadsheet file (.xlsx) written cell by cell on its first sheet. Rows and columns count from
// 0. Formulas carry the value they compute, so that a reader that does not recalculate shows it.
// Every failure throws StoreError with a message for the user, naming the file.
class LibroExcel {
public:
    // The file is written by cerrar(); until then nothing exists at `fichero`.
    explicit LibroExcel(const QString &fichero);
    ~LibroExcel();
    LibroExcel(const LibroExcel &) = delete;
    LibroExcel &operator=(const LibroExcel &) = delete;

    void texto(int fila, int columna, const QString &valor);
    void numero(int fila, int columna, double valor);
    // A date cell, shown dd/mm/yyyy.
    void fecha(int fila, int columna, const QDate &valor);
    void formula(int fila, int columna, const QString &formula, double valor);
    void anchoColumna(int columna, double ancho);
    // Writes the file, replacing one of the same name. Throws when it cannot be written.
    void cerrar();

    // "A" for 0, "B" for 1, ... "AA" for 26.
    static QString letraColumna(int columna);
    // A workbook whose first row holds `cabeceras`, as the exports' templates are.
    static void crearPlantilla(const QString &fichero, const QStringList &cabeceras);

private:
    void comprobar(int error) const;

    QString m_fichero;
    QString m_temporal;
    lxw_workbook *m_libro = nullptr;
    lxw_worksheet *m_hoja = nullptr;
    lxw_format *m_formatoFecha = nullptr;
};
