#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// The monthly lines of "gastomes.DB" summed per truck and year by one grouped query. Its result
// columns carry the names of the fields they sum (the workshop sum is `GastosTaller`); the
// yearly consumption is the plain average of the monthly ones.
namespace GastosAnuales {

// The annual query, line by line, in the SQL the store's queries read.
QStringList consulta();

// A column of the list: result column, caption and display format ("" plain, kMoneda...).
struct Columna {
    QString campo;
    QString titulo;
    QString formato;
};
const QList<Columna> &columnas();

// The heads of the spreadsheet export, columns A to O.
const QStringList &cabecerasExcel();
// The template the export requires: "totales anuales camiones.xlsx" in the folder given (the
// program's "Tablas").
QString plantillaExcel(const QString &carpetaTablas);

} // namespace GastosAnuales

// One row of the annual query; an empty sum reads as 0.
struct TotalAnual {
    QString matricula;
    int ano = 0;
    double totalGastos = 0;
    double totalIngresos = 0;
    double beneficioTotal = 0; // `BeneficioToal`
    double costeKm = 0;
    double consumoMedio = 0;
    double totalKm = 0;
    double totalAutopistas = 0;
    double otrosGastos = 0;
    double sueldo = 0;
    double impuestos = 0;
    double seguro = 0;
    double gastosTaller = 0; // maintenance plus breakdowns
    double gasoil = 0;
    double totalLitros = 0;
    double telefono = 0;
};

// The rows of the annual query within `filtro` (an expression over `Matricula` and `Ano`,
// empty for all), through a query of its own. Throws StoreError.
QList<TotalAnual> leerTotalesAnuales(Connection &db, const QString &filtro = QString());

// "Pasar a Excel": the rows within `filtro` written to `destino`: heads in row 1 (only when
// there is a row), one row per truck and year from row 2, an empty row, then "TOTALES >>" and
// the sums of columns C to N as formulas carrying their values. Told the progress after each
// row. Throws StoreError when the rows cannot be read or the file cannot be written; returns
// the number of rows written.
int exportarGastosAnuales(Connection &db, const QString &filtro, const QString &destino,
                          const std::function<void(int hechos, int total)> &progreso = {});
