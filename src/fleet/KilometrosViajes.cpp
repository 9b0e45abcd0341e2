/*
 * Totals the trips leaving within a date range for one vehicle or one driver, and separately sums
 * everyone else's trips, then can store the chosen trips in a work table. calcular builds two
 * cached statements from the same condition. One reads each chosen trip into a Viaje and adds up
 * its figures, and the other sums the remaining trips with TOTAL(). guardar replaces the work
 * table's contents with a Viaje list, such as the one calcular returns, in one transaction.
 */
#include "fleet/KilometrosViajes.h"

#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <cmath>

namespace KilometrosViajes {

namespace {

// Whose the trip is, as an SQL condition with one parameter (the key). A trip without vehicle or
// driver is nobody's, so it falls among the others.
QString condicion(Por por, bool conClave) {
    // Without a key, "0 AND ? IS NULL" is never true but still has one placeholder, so both
    // statements bind the same three values. Negated in kOtros, it makes every trip count as the
    // others'.
    if (!conClave)
        return QStringLiteral("(0 AND ? IS NULL)");
    // A vehicle matches its tractor plate exactly, while a driver matches CondCIF through
    // IdentityNumber::sqlEquals on the one parameter.
    return por == Por::Camion ? QStringLiteral("MatricTractor = ?")
                              : IdentityNumber::sqlEquals(QStringLiteral("CondCIF"));
}

// The chosen trips read one by one (they fill the list); the others only summed. Both walk the
// period through the departure-date index.
const QString kElegidos = QStringLiteral(
    "SELECT NumViaje, FechaSalida, FechaLlegada, Origen, Destino, NumDias, KmtTotales, "
    "TotalIngresos, TotalGastos, Beneficios, Consumo, PrecioKm, TotalCombustible, TotalAutopista "
    "FROM viaje WHERE FechaSalida >= ? AND FechaSalida <= ? AND %1 ORDER BY NumViaje");
// IS NOT TRUE rather than NOT, so trips where the condition is NULL, such as those with no plate
// or no driver NIF, count among the others instead of dropping out.
const QString kOtros =
    QStringLiteral("SELECT TOTAL(KmtTotales), TOTAL(TotalCombustible), TOTAL(TotalAutopista) "
                   "FROM viaje WHERE FechaSalida >= ? AND FechaSalida <= ? AND "
                   "(%1) IS NOT TRUE");

// A NULL column stays a null QVariant, so a figure the trip lacks is kept apart from 0.
QVariant cifra(const Statement &st, int i) {
    return st.columnIsNull(i) ? QVariant() : QVariant(st.columnDouble(i));
}

} // namespace

// Relative to the others' kilometres, not the total: 300 km against 1200 km gives 25. A zero on
// either side gives 0 and avoids a division by zero.
double porcentaje(double km, double kmOtros) {
    if (km == 0 || kmOtros == 0)
        return 0;
    return km * 100 / kmOtros;
}

// Base pay is prorated by days over 30, plus rate times kilometres. For example, base 1500, 15
// days, 0.05 per km and 2000 km give 750 + 100 = 850.
double sueldo(const QVariant &sueldoBase, const QVariant &ptsKm, qint64 dias, double km) {
    return sueldoBase.toDouble() * (double(dias) / 30.0) + ptsKm.toDouble() * km;
}

Resultado calcular(Connection &db, Por por, const QString &clave, const QDate &desde,
                   const QDate &hasta) {
    // An empty plate, or a NIF whose key is empty, selects the keyless condition, so no trip is
    // chosen.
    const bool conClave =
        por == Por::Camion ? !clave.isEmpty() : !IdentityNumber::key(clave).isEmpty();
    const bool camion = por == Por::Camion;
    Resultado r;

    Statement &elegidos = db.cached(kElegidos.arg(condicion(por, conClave)));
    // The statement is cached, so it is reset before binding to clear any previous run.
    elegidos.reset();
    elegidos.bindAll({desde, hasta, clave});
    try {
        while (elegidos.step()) {
            Viaje v;
            v.numero = elegidos.column(0).toString();
            v.salida = elegidos.columnAs(1, FieldType::Date).toDate();
            v.llegada = elegidos.columnAs(2, FieldType::Date).toDate();
            v.origen = elegidos.column(3).toString();
            v.destino = elegidos.column(4).toString();
            v.dias = cifra(elegidos, 5);
            v.km = cifra(elegidos, 6);
            v.ingresos = cifra(elegidos, 7);
            v.gastos = cifra(elegidos, 8);
            v.ganancias = cifra(elegidos, 9);
            // Average consumption and price per km are read only for a vehicle; for a driver they
            // stay null.
            if (camion) {
                v.consumoMedio = cifra(elegidos, 10);
                v.ptaKm = cifra(elegidos, 11);
            }
            // The running sum is rounded after each trip: 10.4 and then 10.4 give round(10.4) = 10
            // and then round(20.4) = 20, not the 21 of the raw sum.
            if (!v.km.isNull())
                r.km = std::round(r.km + v.km.toDouble());
            if (!v.dias.isNull())
                r.dias = std::round(r.dias + v.dias.toDouble());
            r.gastos += v.gastos.toDouble();
            r.beneficios += v.ganancias.toDouble();
            r.ingresos += v.ingresos.toDouble();
            if (camion) {
                // Fuel and toll totals come straight from columns 12 and 13 and are not kept in
                // the Viaje.
                r.combustible += elegidos.columnDouble(12);
                r.autopista += elegidos.columnDouble(13);
            }
            r.viajes << v;
        }
    } catch (...) {
        // The cached statement is reset before rethrowing, so a failed read does not leave it
        // mid-step for the next call.
        elegidos.reset();
        throw;
    }
    elegidos.reset();

    Statement &otros = db.cached(kOtros.arg(condicion(por, conClave)));
    otros.reset();
    otros.bindAll({desde, hasta, clave});
    try {
        // The TOTAL() sums come back as 0 when the others have no trips in the period.
        if (otros.step()) {
            r.kmOtros = otros.columnDouble(0);
            if (camion) {
                r.combustibleOtros = otros.columnDouble(1);
                r.autopistaOtros = otros.columnDouble(2);
            }
        }
    } catch (...) {
        otros.reset();
        throw;
    }
    otros.reset();

    // The percentage is computed from the rounded kilometre sum.
    r.porcentaje = porcentaje(r.km, r.kmOtros);
    return r;
}

void guardar(Connection &db, const QList<Viaje> &viajes) {
    Transaction::run(db, [&] {
        // Every previous row is deleted first, so the table then holds exactly this list, and an
        // empty list leaves it empty.
        db.exec(QStringLiteral("DELETE FROM KmCamioneroListadoViajes"));
        Statement &st = db.cached(QStringLiteral(
            "INSERT INTO KmCamioneroListadoViajes (Numero, Salida, Llegada, Origen, Destino, Dias, "
            "KmViaje, Ingresos, Gastos, Ganancias, ConsumoMedio, PtaKm) VALUES (?, ?, ?, ?, ?, ?, "
            "?, "
            "?, ?, ?, ?, ?)"));
        for (const Viaje &v : viajes) {
            // Reset before each bind so the cached insert can run again for the next trip.
            st.reset();
            st.bindAll({v.numero, v.salida, v.llegada, v.origen, v.destino, v.dias, v.km,
                        v.ingresos, v.gastos, v.ganancias, v.consumoMedio, v.ptaKm});
            try {
                st.exec();
            } catch (...) {
                st.reset();
                throw;
            }
        }
        st.reset();
    });
}

} // namespace KilometrosViajes
