/*
 * Works out and stores an expense's line amounts and totals, deletes one expense with its lines,
 * and purges old expenses. Each function does its work inside Transaction::run, and each cached
 * statement is reset after use so the next caller can bind it again.
 */
#include "expenses/CalculoGasto.h"

#include "common/Configuracion.h"
#include "common/Formato.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QVariant>

namespace {

void borrarLineas(Connection &db, const QVariant &numero) {
    Statement &st = db.cached(QStringLiteral("DELETE FROM detagast WHERE NumeroGasto = ?"));
    st.bind(1, numero);
    st.exec();
    st.reset();
}

} // namespace

ResultadoGasto calcularGasto(Connection &db, qint64 numero) {
    ResultadoGasto r;
    Transaction::run(db, [&] {
        // Cleared at the start of the body so that, should Transaction::run execute it more than
        // once, no values from an earlier pass remain.
        r = ResultadoGasto();
        Statement &cab =
            db.cached(QStringLiteral("SELECT PorcentajeIVA FROM gastos WHERE Numero = ?"));
        cab.bind(1, numero);
        if (!cab.step()) {
            // Reset before throwing, so the cached statement is not left mid-step for its next
            // user.
            cab.reset();
            throw StoreError(StoreError::NotFound,
                             QStringLiteral("No existe el gasto %1.").arg(numero));
        }
        const double iva = cab.columnDouble(0);
        cab.reset();

        // The lines are recomputed before the sum is taken, so the base reflects their updated
        // amounts; a line with both quantity and price empty gets an amount of 1.
        Statement &lineas = db.cached(QStringLiteral(
            "UPDATE detagast SET Importe = COALESCE(Cantidad, 1) * COALESCE(Precio, 1) WHERE "
            "NumeroGasto = ?"));
        lineas.bind(1, numero);
        lineas.exec();
        lineas.reset();
        Statement &suma =
            db.cached(QStringLiteral("SELECT TOTAL(Importe) FROM detagast WHERE NumeroGasto = ?"));
        suma.bind(1, numero);
        if (suma.step())
            r.base = suma.columnDouble(0);
        suma.reset();
        // Example: a base of 1000 with a percentage of 16 gives 160 of VAT and a total of 1160;
        // euros is 1160 divided by PesetasPorEuro, rounded to two decimals.
        r.importeIva = r.base * iva / 100;
        r.importeTotal = r.base + r.importeIva;
        r.euros = Formato::round2(r.importeTotal / PesetasPorEuro);
        Statement &guardar = db.cached(QStringLiteral("UPDATE gastos SET Base = ?, ImporteIVA = ?, "
                                                      "ImporteTotal = ?, Euros = ? WHERE Numero = "
                                                      "?"));
        guardar.bindAll({r.base, r.importeIva, r.importeTotal, r.euros, numero});
        guardar.exec();
        guardar.reset();
    });
    return r;
}

void eliminarGasto(Connection &db, Table &gastos) {
    const QVariant numero = gastos.value(QStringLiteral("Numero"));
    Transaction::run(db, [&] {
        borrarLineas(db, numero);
        gastos.remove();
    });
}

int purgarGastos(Connection &db, const QList<qint64> &numeros) {
    int borrados = 0;
    Transaction::run(db, [&] {
        borrados = 0;
        Statement &viejo = db.cached(
            QStringLiteral("SELECT 1 FROM gastos WHERE Numero = ? AND Fecha < '2001-01-01'"));
        // A number that is not found, or not dated before 2001, is skipped; a number repeated in
        // numeros finds nothing the second time, so it is counted once.
        for (qint64 n : numeros) {
            viejo.bind(1, n);
            const bool borrar = viejo.step();
            viejo.reset();
            if (!borrar)
                continue;
            borrarLineas(db, n);
            Statement &st = db.cached(QStringLiteral("DELETE FROM gastos WHERE Numero = ?"));
            st.bind(1, n);
            st.exec();
            st.reset();
            ++borrados;
        }
    });
    return borrados;
}
