#pragma once

#include <QDate>
#include <QString>
#include <optional>

class Connection;
class DataSet;

// A tyre change of "Neumaticos.db": opened when a set of tyres is fitted, finished when it is
// removed, with the days and kilometres it ran. The kilometres come from the vehicle's trips.
namespace Neumaticos {

// Whether a vehicle has that plate.
bool existeCamion(Connection &db, const QString &matricula);

// The vehicle's odometer: the highest arrival reading of its trips as tractor unit, or as
// trailer for a vehicle of type "Remolque" in any letter case, whatever their dates. Nothing
// when the vehicle does not exist or has no reading.
std::optional<double> odometro(Connection &db, const QString &matricula);

// A new change of the vehicle on `tyre`, which is being inserted: open, fitted `hoy`, no
// days or kilometres run, starting at the vehicle's odometer when it has one. False when no
// vehicle has that plate (the record is filled all the same).
bool empezarCambio(Connection &db, DataSet &neumatico, const QString &matricula, QDate hoy);

// Finishes the change on `neumatico`, which is being edited: removed `hoy`, finished, ending
// at the vehicle's odometer, with the kilometres and days run when the start is known. False
// when no vehicle has its plate (only the date and the finished flag are set then).
bool finalizarCambio(Connection &db, DataSet &neumatico, QDate hoy);

// Why the change on `neumatico` cannot be stored as it stands (kilometres or days that run
// backwards); empty when it can.
QString comprobarCambio(const DataSet &neumatico);

} // namespace Neumaticos
