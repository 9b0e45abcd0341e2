/*
 * Deletes a trip's rows in gasautop, gascombu and gasviaje, then the trip row itself, all inside
 * one transaction.
 */
#include "operations/EliminarViaje.h"

#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

void EliminarViaje::ejecutar(Connection &db, Table &viajes) {
    // The trip is the cursor's current row; its number is read once, before any delete runs.
    const QVariant numero = viajes.value(QStringLiteral("NumViaje"));
    Transaction::run(db, [&] {
        for (const char *tabla : {"gasautop", "gascombu", "gasviaje"}) {
            Statement &st = db.cached(QStringLiteral("DELETE FROM \"%1\" WHERE \"NumViaje\" = ?")
                                          .arg(QString::fromLatin1(tabla)));
            st.bind(1, numero);
            st.exec();
            st.reset();
        }
        viajes.remove();
    });
}
