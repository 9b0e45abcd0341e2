#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class Connection;

// The trips of one vehicle (as tractor unit) or of one driver that leave within a period, summed
// from the figures the trips window stored for each of them, against the trips of everybody
// else in the same period. It reads the trips through its own statements: no cursor of any
// window is filtered or moved.
namespace KilometrosViajes {

enum class Por { Camion, Camionero };

// One counted trip as the work table "KmCamioneroListadoViajes.DB" keeps it. A figure the trip
// has not stored is null.
struct Viaje {
    QString numero;
    QDate salida;
    QDate llegada;
    QString origen;
    QString destino;
    QVariant dias;
    QVariant km;
    QVariant ingresos;
    QVariant gastos;
    QVariant ganancias;
    QVariant consumoMedio; // vehicle only
    QVariant ptaKm;        // vehicle only
};

struct Resultado {
    // Kilometres and days are summed as whole numbers: the running sum is rounded after
    // every trip, as the figures were always shown.
    double km = 0;
    double dias = 0;
    double ingresos = 0;
    double gastos = 0;
    double beneficios = 0;
    double combustible = 0; // vehicle only
    double autopista = 0;   // vehicle only
    // The trips of every other vehicle or driver, and those without any.
    double kmOtros = 0;
    double combustibleOtros = 0;
    double autopistaOtros = 0;
    double porcentaje = 0;
    QList<Viaje> viajes; // in trip-number order
};

// The chosen kilometres as a percentage of the others' (not of the whole): 0 when either is 0.
double porcentaje(double km, double kmOtros);

// The driver's pay for a period of `dias` days: the base salary per 30 days plus the pay per
// kilometre. Empty rates count 0.
double sueldo(const QVariant &sueldoBase, const QVariant &ptsKm, qint64 dias, double km);

// The trips leaving from `desde` to `hasta`, both included, of the vehicle with plate `clave`
// (exactly, as tractor unit) or of the driver with NIF `clave` (however it is written). An empty
// key is nobody's: every trip is the others'. Throws StoreError.
Resultado calcular(Connection &db, Por por, const QString &clave, const QDate &desde,
                   const QDate &hasta);

// Empties the work table and writes these trips into it, in one transaction. Throws StoreError.
void guardar(Connection &db, const QList<Viaje> &viajes);

} // namespace KilometrosViajes
