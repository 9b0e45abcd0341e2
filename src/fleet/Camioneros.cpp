/*
 * Finds the first vehicle, by plate and then by row order, whose CIF column matches a driver's
 * identity number, using one cached statement.
 */
#include "fleet/Camioneros.h"

#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"

namespace Camioneros {

std::optional<QString> camionAsignado(Connection &db, const QString &nif) {
    // A number whose key is empty matches no vehicle, so the query is not run at all.
    if (IdentityNumber::key(nif).isEmpty())
        return std::nullopt;
    Statement &st = db.cached(
        QStringLiteral("SELECT Matricula FROM camiones WHERE %1 ORDER BY Matricula, rowid LIMIT 1")
            .arg(IdentityNumber::sqlEquals(QStringLiteral("CIF"))));
    st.bind(1, nif);
    std::optional<QString> matricula;
    if (st.step())
        matricula = st.column(0).toString();
    st.reset();
    return matricula;
}

} // namespace Camioneros
