#pragma once

#include <QList>
#include <QString>
#include <optional>

class Connection;
class Table;

// What a vehicle of "camiones.DB" is made of besides its record: the records that name it by
// plate, its insurance and the totals of its expenses.
namespace Camiones {

// What keeps a vehicle from going, in the order it is asked: hauls, reports, expenses, trips
// (as tractor unit or as trailer). Plates compare exactly, whole.
enum class Uso { Ninguno, Portes, Reportes, Gastos, Viajes };
Uso usoCamion(Connection &db, const QString &matricula);
// "El camión P no se puede eliminar ya que tiene ..."; empty for Uso::Ninguno.
QString textoUso(Uso uso, const QString &matricula);

// Deletes the current vehicle of `camiones` and every insurance policy with its plate, in one
// transaction. Its tyre changes stay.
void eliminarCamion(Connection &db, Table &camiones);

// The sum of the premiums of the vehicle's policies; empty premiums count for nothing.
double totalSeguros(Connection &db, const QString &matricula);

// One row of the vehicle's expense totals.
struct TotalGasto {
    QString tipo;
    double importe = 0;
};
// The vehicle's expenses summed per expense type, in type order; none without a plate.
QList<TotalGasto> totalesGastos(Connection &db, const QString &matricula);

// The usual driver of a vehicle as its sheet shows him: name, surnames, NIF and telephone,
// found by NIF however it is written; empty texts when there is none.
struct Conductor {
    QString nombre, apellidos, cif, telefono;
};
Conductor conductor(Connection &db, const QString &cif);

} // namespace Camiones
