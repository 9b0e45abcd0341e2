/*
 * Checks whether a client's name or CIF is still used by hauls, reports or invoices, and renames
 * the client in hauls and reports. `igual` builds the name condition so that an empty name matches
 * NULL or '' without a placeholder, which is why callers then bind an empty value list. `hay` runs
 * any such condition as an existence test.
 */
#include "invoicing/Clientes.h"

#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/Transaction.h"

namespace Clientes {
namespace {

// The condition on a text column holding `valor`; empty matches null too.
QString igual(const QString &columna, const QString &valor) {
    return valor.isEmpty() ? QStringLiteral("(\"%1\" IS NULL OR \"%1\" = '')").arg(columna)
                           : QStringLiteral("\"%1\" = ?").arg(columna);
}

bool hay(Connection &db, const QString &tabla, const QString &condicion,
         const QVariantList &valores) {
    Statement &st =
        db.cached(QStringLiteral("SELECT 1 FROM \"%1\" WHERE %2 LIMIT 1").arg(tabla, condicion));
    st.bindAll(valores);
    const bool encontrado = st.step();
    st.reset();
    return encontrado;
}

bool hayNombre(Connection &db, const QString &tabla, const QString &nombre) {
    return hay(db, tabla, igual(QStringLiteral("Transportista"), nombre),
               nombre.isEmpty() ? QVariantList() : QVariantList{nombre});
}

// A CIF without letters or digits is no CIF: it matches the records without one.
bool hayCif(Connection &db, const QString &tabla, const QString &cif) {
    const QString columna = QStringLiteral("\"CIF\"");
    // An empty key tests for records whose key is null, with nothing bound.
    if (IdentityNumber::key(cif).isEmpty())
        return hay(db, tabla, IdentityNumber::sqlKey(columna) + QStringLiteral(" IS NULL"), {});
    return hay(db, tabla, IdentityNumber::sqlEquals(columna), {cif});
}

int cambiar(Connection &db, const QString &tabla, const QString &anterior, const QString &nuevo) {
    Statement &st = db.cached(QStringLiteral("UPDATE \"%1\" SET \"Transportista\" = ? WHERE %2")
                                  .arg(tabla, igual(QStringLiteral("Transportista"), anterior)));
    // Placeholder 1 is the new name, null when empty; placeholder 2 exists only when the old name
    // is not empty.
    st.bind(1, nuevo.isEmpty() ? QVariant() : QVariant(nuevo));
    if (!anterior.isEmpty())
        st.bind(2, anterior);
    st.exec();
    // The number of rows this UPDATE changed, read before the reset.
    const int cambiados = db.changes();
    st.reset();
    return cambiados;
}

} // namespace

// Checked in the order hauls, reports, invoices, and the first hit is returned, so a client used
// in both hauls and invoices gives Portes.
Uso uso(Connection &db, const QString &nombre, const QString &cif) {
    if (hayNombre(db, QStringLiteral("portes"), nombre))
        return Uso::Portes;
    if (hayNombre(db, QStringLiteral("reportes"), nombre))
        return Uso::Reportes;
    if (hayCif(db, QStringLiteral("facturas"), cif))
        return Uso::Facturas;
    return Uso::Ninguno;
}

Renombrados renombrar(Connection &db, const QString &anterior, const QString &nuevo) {
    Transaction tx(db);
    Renombrados r;
    r.portes = cambiar(db, QStringLiteral("portes"), anterior, nuevo);
    r.reportes = cambiar(db, QStringLiteral("reportes"), anterior, nuevo);
    // Committed only after both updates, so an exception before this point leaves neither applied.
    tx.commit();
    return r;
}

} // namespace Clientes
