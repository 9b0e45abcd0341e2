/*
 * Answers questions about one vehicle, given its plate, through cached statements that are reset
 * after reading. usoCamion says which table still names the vehicle, and textoUso turns that
 * answer into the refusal message. eliminarCamion deletes the current record of a Table together
 * with its insurance rows inside one Transaction::run. The remaining functions return the
 * insurance total, the expense totals per type and the usual driver's details.
 */
#include "fleet/Camiones.h"

#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QVariant>

namespace Camiones {

namespace {

// Binds the same plate to every '?' in the text, so a query that tests two columns needs the plate
// passed once. Returns true as soon as one row comes back.
bool hay(Connection &db, const QString &sql, const QString &matricula) {
    Statement &st = db.cached(sql);
    for (int i = 1; i <= sql.count(QLatin1Char('?')); ++i)
        st.bind(i, matricula);
    const bool encontrado = st.step();
    st.reset();
    return encontrado;
}

} // namespace

// Tables are checked in a fixed order and only the first that names the plate is reported, so a
// vehicle with both hauls and trips gives Uso::Portes.
Uso usoCamion(Connection &db, const QString &matricula) {
    if (hay(db, QStringLiteral("SELECT 1 FROM portes WHERE Matricula = ? LIMIT 1"), matricula))
        return Uso::Portes;
    if (hay(db, QStringLiteral("SELECT 1 FROM reportes WHERE Matricula = ? LIMIT 1"), matricula))
        return Uso::Reportes;
    if (hay(db, QStringLiteral("SELECT 1 FROM Gastos WHERE Matricula = ? LIMIT 1"), matricula))
        return Uso::Gastos;
    // Both placeholders receive the same plate through hay.
    if (hay(db,
            QStringLiteral(
                "SELECT 1 FROM viaje WHERE MatricTractor = ? OR MatricRemolque = ? LIMIT 1"),
            matricula))
        return Uso::Viajes;
    return Uso::Ninguno;
}

// Uso::Ninguno gives empty text with no sentence. For example, Uso::Gastos with plate "1234ABC"
// gives "El camión 1234ABC no se puede eliminar ya que tiene gastos en Mantenimiento de gastos."
QString textoUso(Uso uso, const QString &matricula) {
    QString motivo;
    switch (uso) {
    case Uso::Ninguno:
        return QString();
    case Uso::Portes:
        motivo = QStringLiteral("tiene portes realizados.");
        break;
    case Uso::Reportes:
        motivo = QStringLiteral("tiene reportes realizados.");
        break;
    case Uso::Gastos:
        motivo = QStringLiteral("tiene gastos en Mantenimiento de gastos.");
        break;
    case Uso::Viajes:
        motivo = QStringLiteral("tiene viajes.");
        break;
    }
    return QStringLiteral("El camión ") + matricula +
           QStringLiteral(" no se puede eliminar ya que ") + motivo;
}

void eliminarCamion(Connection &db, Table &camiones) {
    // The plate is taken before the record is removed, so the insurance delete can still use it.
    const QVariant matricula = camiones.value(QStringLiteral("Matricula"));
    Transaction::run(db, [&] {
        // A vehicle with a null plate deletes no insurance rows, but its record is removed all the
        // same.
        if (!matricula.isNull()) {
            Statement &st = db.cached(QStringLiteral("DELETE FROM Seguros WHERE Matricula = ?"));
            st.bind(1, matricula);
            st.exec();
            st.reset();
        }
        // The record is removed inside the same Transaction::run as the insurance delete.
        camiones.remove();
    });
}

double totalSeguros(Connection &db, const QString &matricula) {
    Statement &st =
        db.cached(QStringLiteral("SELECT TOTAL(Importe) FROM Seguros WHERE Matricula = ?"));
    st.bind(1, matricula);
    // SQLite's TOTAL() gives 0.0 rather than NULL when no rows match, so a vehicle without
    // policies yields 0.
    const double total = st.step() ? st.columnDouble(0) : 0.0;
    st.reset();
    return total;
}

QList<TotalGasto> totalesGastos(Connection &db, const QString &matricula) {
    QList<TotalGasto> totales;
    if (matricula.isEmpty())
        return totales;
    // The plate is bound, never written into the statement: any text it holds is a plate.
    Statement &st = db.cached(
        QStringLiteral("SELECT Matricula, Tipo, SUM(ImporteTotal) AS ITotal FROM Gastos WHERE "
                       "Matricula = ? GROUP BY Matricula, Tipo ORDER BY Tipo"));
    st.bind(1, matricula);
    // Column 1 is the expense type and column 2 its summed amount, one row per type.
    while (st.step())
        totales << TotalGasto{st.column(1).toString(), st.columnDouble(2)};
    st.reset();
    return totales;
}

Conductor conductor(Connection &db, const QString &cif) {
    Conductor c;
    // An identity number with an empty key finds no driver, so c keeps its empty texts.
    if (IdentityNumber::key(cif).isEmpty())
        return c;
    Statement &st = db.cached(
        QStringLiteral("SELECT Nombre, Apellidos, CIF, Telefono FROM Camioner WHERE %1 LIMIT 1")
            .arg(IdentityNumber::sqlEquals(QStringLiteral("CIF"))));
    st.bind(1, cif);
    // Only the first match is used, and c stays empty when there is none.
    if (st.step())
        c = {st.column(0).toString(), st.column(1).toString(), st.column(2).toString(),
             st.column(3).toString()};
    st.reset();
    return c;
}

} // namespace Camiones
