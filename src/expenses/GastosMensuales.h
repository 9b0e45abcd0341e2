#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// One line of "gastomes.DB": what a truck earned, cost and left in one month, as it was stored.
// Each member is named after its field.
struct LineaMensual {
    qint64 numReg = 0;
    QString matricula;
    QString cif;
    int mes = 0;
    int ano = 0;
    bool camioneroEncontrado = false;

    double totalIngresos = 0;
    double gasoil = 0;
    double totalLitros = 0; // stored rounded, see redondearSuma()
    double totalKm = 0;     // idem
    double beneficio = 0;
    double gastosTallerMantenimiento = 0;
    double gastosTallerRoturas = 0;
    double seguridadSocial = 0;
    double telefono = 0;
    double impuestos = 0;
    double otrosGastos = 0;
    double seguro = 0;
    double aEspana = 0;
    double aFrancia = 0;
    double aItalia = 0;
    double aPortugal = 0;
    double tasas = 0;
    double otrasAutopistas = 0;
    double totalAutopistas = 0;
    double sueldo = 0;
    double costeKm = 0;
    double totalGastos = 0;
    double beneficioTotal = 0; // `BeneficioToal`
    double consumoMedio = 0;
};

namespace GastosMensuales {

// "ENERO" ... "DICIEMBRE".
const QStringList &nombresMeses();
// 1 to 12 for a month name in any letter case ("Enero", "ENERO"); 0 for anything else.
int numeroMes(const QString &nombre);
// The capitalised name of months 1 to 12; empty otherwise.
QString nombreMes(int mes);
// How the kilometre and litre sums are stored: a positive sum to the cent, a negative one to a
// whole number, both half away from zero.
double redondearSuma(double suma);

// The heads of the spreadsheet export, columns A to M.
const QStringList &cabecerasExcel();
// The template the export requires: "totales mensuales camiones.xlsx" in the folder given
// (the program's "Tablas").
QString plantillaExcel(const QString &carpetaTablas);

} // namespace GastosMensuales

// The monthly line of a truck from the trips leaving in the month with it as tractor, its workshop
// bills and typed expenses dated in the month, its insurance paid in the month, its toll lines of
// the month and year, and its driver's base salary and pay per kilometre (0 when the driver is not
// found or the rate is empty). It reads the store through its own statements: no cursor of any
// window is filtered or moved. Throws StoreError.
class CalculoGastosMensuales {
public:
    explicit CalculoGastosMensuales(Connection &db);

    // The line as it would be stored; writes nothing.
    LineaMensual calcular(const QString &matricula, const QString &cif, int mes, int ano);
    // Calculates and inserts the line, in one transaction; returns it with its `NumReg`.
    LineaMensual anadir(const QString &matricula, const QString &cif, int mes, int ano);

    struct Resumen {
        int seleccionados = 0;
        int anadidos = 0;
        QStringList fallidos; // the plates skipped: no plate or no driver assigned
    };
    // Told before each truck: its index from 0 and its plate ("" for a skipped truck).
    std::function<void(int indice, const QString &matricula)> progreso;

    // The lines of many trucks for one month, each with the driver assigned to the truck in
    // "camiones.DB"; a truck without plate or without driver is skipped and counted. All in one
    // transaction: an error stores none of the run's lines and is thrown.
    Resumen anadirVarios(const QStringList &matriculas, int mes, int ano);

private:
    struct Sumas;
    QList<LineaMensual> calcularVarios(const QList<QPair<QString, QString>> &camiones, int mes,
                                       int ano);
    void insertar(LineaMensual &linea);

    Connection &m_db;
};

// "Pasar a Excel": the lines of "gastomes.DB" under `filtro` (the list's filter expression, empty
// for all), in their stored order, written to `destino` as a workbook: heads in row 1, one line
// per row from row 2, an empty row, then "TOTALES >>" and the sums of columns D to G and I to M
// as formulas carrying their values. Without lines only the heads are written. Told the
// progress after each line. Throws StoreError when the lines cannot be read
// or the file cannot be written; returns the number of lines written.
int exportarGastosMensuales(Connection &db, const QString &filtro, const QString &destino,
                            const std::function<void(int hechos, int total)> &progreso = {});
