/*
 * Recomputes, collects and deletes invoices kept in the facturas and detalle tables, each inside
 * Transaction::run. CalculoFactura::calcular refuses an invoice in the register and reads the
 * header's discount, VAT, exchange rate, advance and withholding. It then rewrites every detalle
 * line from the haul (portes) or report (reportes) it links, marks those as invoiced, and sums the
 * line amounts into the header totals. cobrarFactura marks the invoice and its linked hauls and
 * reports paid, and eliminarFactura deletes the lines and then the header row. The helpers share
 * the connection's cached statements, so each one resets its statement before returning.
 */
#include "invoicing/CalculoFactura.h"

#include "common/Formato.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QVariant>
#include <optional>
#include <vector>

namespace {

// The letters a to z in capitals; accented letters and "ñ" keep their case.
QString mayusculasAscii(QString texto) {
    // Works on the copy taken by value and moves only 'a' to 'z' by the fixed distance to 'A', so
    // "cádiz" becomes "CáDIZ".
    for (QChar &c : texto)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return texto;
}

// A number written without decimals, as the warnings name a haul or report.
QString entero(double v) {
    // The cast drops the fraction toward zero, so 15.0 and 15.9 both give "15".
    return QString::number(qint64(v));
}

// One detalle row as calcular and cobrarFactura need it: `fila` is its rowid, used to write the
// row back, and either link may be null.
struct Linea {
    qint64 fila = 0;
    QVariant porte;   // IDPorte, null when the line names no haul
    QVariant reporte; // IDReporte
};

// The values copied from a haul or a report into a line. `fecha` and `numero` stay QVariant, so a
// null in the source reaches the line's UPDATE as null.
struct Origen {
    QString cliente;
    QString carga;
    QString descarga;
    double precio = 0;
    QVariant fecha;
    QVariant numero;
};

// The first value of a one-column query, or null.
QVariant primero(Connection &db, const QString &sql, const QVariant &valor) {
    // Statements are cached by their SQL text, so the reset below is what lets the next call with
    // the same text bind again.
    Statement &st = db.cached(sql);
    st.bind(1, valor);
    // With no row, v stays a null QVariant. The report queries in calcular wrap the plate in
    // COALESCE, so a found trip gives '' and null then means only that no trip matched.
    QVariant v;
    if (st.step())
        v = st.column(0);
    st.reset();
    return v;
}

// `tabla` and `clave` are put into the SQL text, so each pair gets its own cached statement. ORDER
// BY rowid LIMIT 1 picks the earliest row when the key repeats, and no row gives an empty
// optional.
std::optional<Origen> leerOrigen(Connection &db, const QString &tabla, const QString &clave,
                                 const QVariant &id) {
    Statement &st = db.cached(
        QStringLiteral("SELECT Transportista, Carga, Descarga, Precio, Fecha, Numero FROM %1 "
                       "WHERE %2 = ? ORDER BY rowid LIMIT 1")
            .arg(tabla, clave));
    st.bind(1, id);
    std::optional<Origen> o;
    if (st.step()) {
        o = Origen{st.column(0).toString(),
                   st.column(1).toString(),
                   st.column(2).toString(),
                   st.columnDouble(3),
                   st.column(4),
                   st.column(5)};
    }
    st.reset();
    return o;
}

void escribirLinea(Connection &db, qint64 fila, const QVariant &concepto, double precio,
                   const QVariant &fecha, const QVariant &numero) {
    Statement &st = db.cached(QStringLiteral(
        "UPDATE detalle SET Concepto = ?, Precio = ?, Cantidad = 1, Importe = ?, Fecha = ?, "
        "NumPorte = ? WHERE rowid = ?"));
    // The placeholders take concept, price, price again for Importe, date, number and rowid. A
    // filled line therefore has Cantidad 1 and Importe equal to its price, which is what the TOTAL
    // in calcular sums.
    st.bindAll({concepto, precio, precio, fecha, numero, fila});
    st.exec();
    st.reset();
}

// A line whose haul or report no longer exists.
void vaciarLinea(Connection &db, qint64 fila, const QDate &hoy) {
    // The emptied line still counts in the invoice sum, but with Importe 0. Its date becomes `hoy`
    // in the store's format, and its concept and number become null.
    escribirLinea(db, fila, QVariant(), 0.0, Statement::toStorage(hoy), QVariant());
}

void marcar(Connection &db, const QString &tabla, const QString &clave, const QString &campo,
            const QVariant &id) {
    // The arguments fill %1 with the table, %2 with the column to set and %3 with the key column.
    // An id with no row updates nothing.
    Statement &st =
        db.cached(QStringLiteral("UPDATE %1 SET %2 = 'Sí' WHERE %3 = ?").arg(tabla, campo, clave));
    st.bind(1, id);
    st.exec();
    st.reset();
}

QString aviso(const QString &inicio, const QVariant &id, const QString &suCliente,
              const QString &cliente) {
    // The parts are separated by two carriage returns, and the id goes through `entero`, so haul
    // 15 shows "[15] -> [<haul client>]" between the breaks.
    return inicio + QStringLiteral("\r\r[") + entero(id.toDouble()) + QStringLiteral("] -> [") +
           suCliente + QStringLiteral("]\r\rno coincide con el cliente de la factura: \r\r[") +
           cliente + QStringLiteral("].");
}

std::vector<Linea> leerLineas(Connection &db, const QString &numFactura) {
    // All lines are read into the vector, and the statement is reset, before the callers start
    // writing to detalle and running other queries. ORDER BY rowid keeps the order of entry, which
    // is also the order of the warnings.
    Statement &st = db.cached(QStringLiteral(
        "SELECT rowid, IDPorte, IDReporte FROM detalle WHERE NumFactura = ? ORDER BY rowid"));
    st.bind(1, numFactura);
    std::vector<Linea> lineas;
    while (st.step())
        lineas.push_back({st.columnInt64(0), st.column(1), st.column(2)});
    st.reset();
    return lineas;
}

} // namespace

void rehusarRegistrada(Connection &db, const QString &numFactura, const QString &accion) {
    // Any state other than SinRegistro refuses. The StoreError of kind State carries `accion` and
    // the trimmed invoice number in its message.
    if (RegistroFacturacion(db).estado(numFactura) != EstadoRegistro::SinRegistro)
        throw StoreError(StoreError::State,
                         QStringLiteral("La factura nº: %1 está registrada como emitida: no se "
                                        "puede %2. Para corregirla haga una factura "
                                        "rectificativa, o anúlela.")
                             .arg(numFactura.trimmed(), accion));
}

ResultadoFactura CalculoFactura::calcular(const QString &numFactura, const QString &cliente,
                                          const QDate &hoy) {
    ResultadoFactura r;
    Transaction::run(m_db, [&] {
        // Cleared inside the lambda, so that warnings from an earlier run are not kept if the
        // lambda runs more than once.
        r = ResultadoFactura();
        // Checked before anything is read or written, so a registered invoice is left untouched.
        rehusarRegistrada(m_db, numFactura, QStringLiteral("volver a calcular"));
        Statement &cab =
            m_db.cached(QStringLiteral("SELECT rowid, Dto, Iva, Cambio, Acuenta, Retencion FROM "
                                       "facturas WHERE NumFactura = ?"));
        cab.bind(1, numFactura);
        if (!cab.step()) {
            cab.reset();
            throw StoreError(StoreError::NotFound,
                             QStringLiteral("No existe la factura %1.").arg(numFactura));
        }
        const qint64 filaFactura = cab.columnInt64(0);
        const double dto = cab.columnDouble(1);
        const QVariant ivaGuardado = cab.column(2);
        const double cambio = cab.columnDouble(3);
        // Kept as a QVariant besides the double, so the VAT rule below can tell a missing exchange
        // rate from a stored one.
        const QVariant cambioGuardado = cab.column(3);
        const double acuenta = cab.columnDouble(4);
        const double retencion = cab.columnDouble(5);
        cab.reset();

        // A line may link both a haul and a report. Both branches then run, and the line keeps the
        // report's text, price, date and number, because they are written last.
        for (const Linea &l : leerLineas(m_db, numFactura)) {
            if (!l.porte.isNull()) {
                // Takes the trailer plate of the haul's earliest trip (lowest NumViaje, then
                // rowid). With no trip the null becomes an empty string, and the concept ends in "
                // - ".
                const QString matricula =
                    primero(m_db,
                            QStringLiteral("SELECT MatricRemolque FROM viaje WHERE NumeroPorte = ? "
                                           "ORDER BY NumViaje, rowid LIMIT 1"),
                            l.porte)
                        .toString();
                const std::optional<Origen> p =
                    leerOrigen(m_db, QStringLiteral("portes"), QStringLiteral("ID"), l.porte);
                if (!p) {
                    // A missing haul empties the line; nothing is marked and no warning is given.
                    vaciarLinea(m_db, l.fila, hoy);
                } else {
                    // The names are compared exactly, so a difference only in case or blanks also
                    // warns. The line is still filled and marked.
                    if (p->cliente != cliente)
                        r.avisos << aviso(QStringLiteral("Atención: el cliente del porte: "),
                                          l.porte, p->cliente, cliente);
                    // Load and unload places are capitalised in ASCII letters only: "sevilla" and
                    // "cádiz" give "PORTE DESDE SEVILLA HASTA CáDIZ - " followed by the plate.
                    escribirLinea(m_db, l.fila,
                                  QString(QStringLiteral("PORTE DESDE ") +
                                          mayusculasAscii(p->carga) + QStringLiteral(" HASTA ") +
                                          mayusculasAscii(p->descarga) + QStringLiteral(" - ") +
                                          matricula),
                                  p->precio, p->fecha, p->numero);
                    marcar(m_db, QStringLiteral("portes"), QStringLiteral("ID"),
                           QStringLiteral("Facturado"), l.porte);
                }
            }
            if (!l.reporte.isNull()) {
                // COALESCE turns a trip with a null plate into '', so a null here means that no
                // trip names this report.
                QVariant matricula =
                    primero(m_db,
                            QStringLiteral("SELECT COALESCE(MatricRemolque, '') FROM viaje WHERE "
                                           "NumeroReporte = ? ORDER BY NumViaje, rowid LIMIT 1"),
                            l.reporte);
                const std::optional<Origen> rep = leerOrigen(
                    m_db, QStringLiteral("reportes"), QStringLiteral("NumREgistro"), l.reporte);
                // Only in that case, and only for an existing report with a non-empty Numero, is
                // the trip looked up by a NumViaje equal to that number.
                if (matricula.isNull() && rep && !rep->numero.toString().isEmpty()) {
                    matricula = primero(m_db,
                                        QStringLiteral("SELECT COALESCE(MatricRemolque, '') FROM "
                                                       "viaje WHERE NumViaje = ? ORDER BY rowid "
                                                       "LIMIT 1"),
                                        rep->numero);
                    // The flag is raised only when this second lookup also finds no trip. A report
                    // with an empty Numero leaves it unset.
                    if (matricula.isNull())
                        r.reportesSinMatricula = true;
                }
                if (!rep) {
                    vaciarLinea(m_db, l.fila, hoy);
                    // The line is emptied as for a missing haul, and `continue` skips the warning,
                    // the write and the mark.
                    continue;
                }
                if (rep->cliente != cliente)
                    r.avisos << aviso(QStringLiteral("Atención: el cliente del reporte: "),
                                      l.reporte, rep->cliente, cliente);
                // Unlike haul places, report places go into the concept as stored, without
                // capitalising. A null plate gives an empty string.
                escribirLinea(m_db, l.fila,
                              QString(QStringLiteral("PORTE DESDE ") + rep->carga +
                                      QStringLiteral(" HASTA ") + rep->descarga +
                                      QStringLiteral(" - ") + matricula.toString()),
                              rep->precio, rep->fecha, rep->numero);
                marcar(m_db, QStringLiteral("reportes"), QStringLiteral("NumREgistro"),
                       QStringLiteral("Facturado"), l.reporte);
            }
        }

        // TOTAL sums every line of the invoice, including lines not linked to a haul or report,
        // and gives 0.0 when there are none.
        const double g = primero(m_db,
                                 QStringLiteral("SELECT TOTAL(Importe) FROM detalle WHERE "
                                                "NumFactura = ?"),
                                 numFactura)
                             .toDouble();
        // `dto` is a percentage: gross 1000 with Dto 10 gives a base of 900.
        const double b = g - g * (dto / 100);
        // An invoice stated in another currency carries no VAT.
        const double v = ivaGuardado.isNull() || (!cambioGuardado.isNull() && cambio != 0)
                             ? 0
                             : ivaGuardado.toDouble();
        // Continuing the example with VAT 21, advance 100 and withholding 0: VAT is 189, the total
        // 1089 and 989 to pay. Only the stored results are rounded, never the intermediate values.
        const double iva = b * v / 100;
        const double t = b + iva;
        const double a = t - acuenta - retencion;
        r.tbruto = Formato::round2(g);
        r.base = Formato::round2(b);
        r.totalIva = Formato::round2(iva);
        r.totalRecibo = Formato::round2(t);
        r.aPagar = Formato::round2(a);
        // The stored rate is reported even when it was not applied, unless the exchange branch
        // below sets it to 0.
        r.iva = ivaGuardado.toDouble();
        Statement &st = m_db.cached(QStringLiteral(
            "UPDATE facturas SET Tbruto = ?, Base = ?, TotalIva = ?, TotalRecibo = ?, APagar = ?, "
            "Euros = ? WHERE rowid = ?"));
        // aPagar is bound twice, so Euros always equals APagar.
        st.bindAll({r.tbruto, r.base, r.totalIva, r.totalRecibo, r.aPagar, r.aPagar, filaFactura});
        st.exec();
        st.reset();
        // With an exchange rate, the header's Iva is also set to 0, and OtroImporte becomes the
        // amount to pay times the rate: 989 at 1.1 gives 1087.9.
        if (cambio != 0) {
            r.iva = 0;
            r.otroImporte = Formato::round2(r.aPagar * cambio);
            Statement &otro = m_db.cached(
                QStringLiteral("UPDATE facturas SET Iva = 0, OtroImporte = ? WHERE rowid = ?"));
            otro.bindAll({r.otroImporte, filaFactura});
            otro.exec();
            otro.reset();
        } else {
            // Without an exchange rate OtroImporte is not changed; it is only read back into the
            // result.
            r.otroImporte =
                primero(m_db, QStringLiteral("SELECT OtroImporte FROM facturas WHERE rowid = ?"),
                        filaFactura)
                    .toDouble();
        }
    });
    return r;
}

Cobro cobrarFactura(Connection &db, const QString &numFactura) {
    Cobro c;
    Transaction::run(db, [&] {
        c = Cobro();
        // Pagado is set on every facturas row with this number; no register check is made here.
        Statement &st =
            db.cached(QStringLiteral("UPDATE facturas SET Pagado = 1 WHERE NumFactura = ?"));
        st.bind(1, numFactura);
        st.exec();
        st.reset();
        for (const Linea &l : leerLineas(db, numFactura)) {
            // The SELECT 1 keeps the counts right: marcar on a missing id changes nothing, and
            // only existing hauls and reports are counted.
            if (!l.porte.isNull() &&
                !primero(db, QStringLiteral("SELECT 1 FROM portes WHERE ID = ?"), l.porte)
                     .isNull()) {
                marcar(db, QStringLiteral("portes"), QStringLiteral("ID"), QStringLiteral("Pagado"),
                       l.porte);
                ++c.portes;
            }
            if (!l.reporte.isNull() &&
                !primero(db, QStringLiteral("SELECT 1 FROM reportes WHERE NumREgistro = ?"),
                         l.reporte)
                     .isNull()) {
                marcar(db, QStringLiteral("reportes"), QStringLiteral("NumREgistro"),
                       QStringLiteral("Pagado"), l.reporte);
                ++c.reportes;
            }
        }
    });
    return c;
}

void eliminarFactura(Connection &db, Table &facturas) {
    // Read from the table's current record before the transaction; the same value serves for the
    // check and for the delete.
    const QVariant numero = facturas.value(QStringLiteral("NumFactura"));
    Transaction::run(db, [&] {
        rehusarRegistrada(db, numero.toString(), QStringLiteral("eliminar"));
        // The lines go first, then the header row through `facturas.remove()`, both in the same
        // transaction run.
        Statement &st = db.cached(QStringLiteral("DELETE FROM detalle WHERE NumFactura = ?"));
        st.bind(1, numero);
        st.exec();
        st.reset();
        facturas.remove();
    });
}
