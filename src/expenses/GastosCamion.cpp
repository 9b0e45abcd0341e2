/*
 * Works out what one truck cost over a period by running four summing statements: trips it pulled,
 * workshop bills, typed expenses and insurance paid. All four share one helper that binds the
 * plate and the two dates, steps every row and resets the cached statement whether it finishes or
 * throws. Each row is added into a single GastosDeCamion, so the order of the four queries does
 * not change the result.
 */
#include "expenses/GastosCamion.h"

#include "common/Formato.h"
#include "store/Connection.h"
#include "store/Statement.h"

#include <QVariant>

namespace GastosCamion {

// The number is formatted first, then one space and the currency name are appended as given.
QString texto(double valor, const QString &formato, const QString &moneda) {
    return Formato::formatFloat(formato, valor) + QLatin1Char(' ') + moneda;
}

namespace {

// Runs a statement over the plate and the period and hands each row to `fila`.
template <typename F>
void recorrer(Connection &db, const QString &sql, const QString &matricula, QDate desde,
              QDate hasta, F fila) {
    // The statement is cached per SQL text and can be reused by other callers. Resetting it before
    // binding makes it start from its first row even if an earlier use left it mid-step.
    Statement &st = db.cached(sql);
    st.reset();
    st.bindAll({matricula, desde, hasta});
    try {
        while (st.step())
            fila(st);
    } catch (...) {
        st.reset();
        throw;
    }
    st.reset();
}

} // namespace

GastosDeCamion calcular(Connection &db, const QString &matricula, QDate desde, QDate hasta) {
    GastosDeCamion g;
    // An aggregate without GROUP BY yields exactly one row, and TOTAL gives 0.0 when nothing
    // matches, so a truck with no trips adds 0 to both figures.
    recorrer(db,
             QStringLiteral("SELECT TOTAL(TotalCombustible), TOTAL(TotalAutopista) FROM viaje "
                            "WHERE MatricTractor = ? AND FechaSalida >= ? AND FechaSalida <= ?"),
             matricula, desde, hasta, [&](const Statement &st) {
                 g.combustible += st.columnDouble(0);
                 g.autopista += st.columnDouble(1);
             });
    recorrer(db,
             QStringLiteral("SELECT TOTAL(Importe) FROM Taller WHERE Matricula = ? AND Fecha >= ? "
                            "AND Fecha <= ?"),
             matricula, desde, hasta, [&](const Statement &st) { g.taller += st.columnDouble(0); });
    // The types are compared in capitals, "telefono" as "TELEFONO"; grouped here by their
    // stored spelling.
    recorrer(db,
             QStringLiteral("SELECT Tipo, TOTAL(ImporteTotal) FROM Gastos WHERE Matricula = ? AND "
                            "Fecha >= ? AND Fecha <= ? GROUP BY Tipo"),
             matricula, desde, hasta, [&](const Statement &st) {
                 // Only the five listed types count, after upper-casing. Any other type returns no
                 // figure and is dropped.
                 const QString tipo = st.column(0).toString().toUpper();
                 const double importe = st.columnDouble(1);
                 // Both workshop types land in `taller` together with the Taller bills.
                 if (tipo == QLatin1String("TALLER (MANTENIMIENTO)") ||
                     tipo == QLatin1String("TALLER (ROTURAS)"))
                     g.taller += importe;
                 else if (tipo == QLatin1String("SEGURIDAD SOCIAL"))
                     g.seguridadSocial += importe;
                 else if (tipo == QLatin1String("TELEFONO"))
                     g.telefono += importe;
                 else if (tipo == QLatin1String("IMPUESTOS"))
                     g.impuestos += importe;
                 else if (tipo == QLatin1String("GASTOS VARIOS"))
                     g.otros += importe;
             });
    recorrer(db,
             QStringLiteral("SELECT TOTAL(Importe) FROM Seguros WHERE Matricula = ? AND FechaPago "
                            ">= ? AND FechaPago <= ?"),
             matricula, desde, hasta,
             [&](const Statement &st) { g.seguros += st.columnDouble(0); });
    return g;
}

} // namespace GastosCamion
