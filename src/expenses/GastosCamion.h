#pragma once

#include <QDate>
#include <QString>

class Connection;

// What one truck cost over a period, by kind. Each figure starts at 0; empty amounts add
// nothing.
struct GastosDeCamion {
    double combustible = 0;     // `TotalCombustible` of the trips it pulled
    double autopista = 0;       // `TotalAutopista` of the same trips
    double taller = 0;          // workshop bills, and expenses of both workshop types
    double seguridadSocial = 0; // expenses "Seguridad Social"
    double telefono = 0;        // expenses "Telefono"
    double impuestos = 0;       // expenses "Impuestos"
    double seguros = 0;         // insurance paid
    double otros = 0;           // expenses "Gastos varios"

    double total() const {
        return combustible + autopista + taller + otros + telefono + seguridadSocial + impuestos +
               seguros;
    }
};

namespace GastosCamion {

// Fuel and tolls: a negative figure (a correction) shows without decimals.
inline const QString kFormatoViaje = QStringLiteral("###,###,###,##0.00;-###,###,###,##0;0");
inline const QString kFormatoImporte = QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0");

// The figure in its format, a blank and the currency name.
QString texto(double valor, const QString &formato, const QString &moneda);

// The costs of the truck `matricula` from `desde` to `hasta`, both included: trips leaving in
// the period with it as tractor, workshop bills and expenses dated in it, insurance paid in it.
// Reads through statements of its own: no cursor of any window is filtered or moved. Throws
// StoreError.
GastosDeCamion calcular(Connection &db, const QString &matricula, QDate desde, QDate hasta);

} // namespace GastosCamion
