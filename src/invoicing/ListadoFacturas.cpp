/*
 * Maps each listing mode of the main window to its captions and pending filter, builds one
 * client's pending filter, and prepares the query the invoice listing walks. `modo` picks the
 * mode. The all-clients modes carry a ready filter; the per-client modes leave it empty, and the
 * caller builds it with `filtroCliente` from the chosen client's CIF. `consulta` turns whichever
 * filter results into SQL through the invoices table's field definitions, renames the positional
 * placeholders and binds their values.
 */
#include "invoicing/ListadoFacturas.h"

#include "store/FilterParser.h"
#include "store/Query.h"
#include "store/Schema.h"

namespace ListadoFacturas {

std::optional<Modo> modo(int numero) {
    // Quoted once and shared by both all-clients modes, so their filters read `[Pagado] = ` or
    // `[Facturado] = ` followed by the quoted False.
    const QString falso = Filter::quote(QStringLiteral("False"));
    switch (numero) {
    case 10:
        return Modo{false, QStringLiteral("Facturas pendientes de cobrar..."),
                    QStringLiteral("FACTURAS PENDIENTES DE COBRAR"), QStringLiteral("Pagado"),
                    QStringLiteral("[Pagado] = ") + falso};
    case 11:
        return Modo{false, QStringLiteral("Facturas pendientes de contabilizar..."),
                    QStringLiteral("FACTURAS PENDIENTES DE CONTABILIZAR"),
                    QStringLiteral("Facturado"), QStringLiteral("[Facturado] = ") + falso};
    case 12:
        return Modo{true, QStringLiteral("Facturas pendientes de contabilizar a un cliente..."),
                    QStringLiteral("FACTURAS PENDIENTES DE CONTABILIZAR A UN CLIENTE"),
                    QStringLiteral("Facturado"), QString()};
    case 13:
        return Modo{true, QStringLiteral("Facturas pendientes de cobrar de un cliente..."),
                    QStringLiteral("FACTURAS PENDIENTES DE COBRAR DE UN CLIENTE"),
                    QStringLiteral("Pagado"), QString()};
    // Any other number is not an invoice listing mode, and callers get no value instead of a
    // default mode.
    default:
        return std::nullopt;
    }
}

QString filtroCliente(const Modo &m, const QString &cif) {
    // Example: with campo "Pagado" and cif B1 this gives CIF = quoted B1, then AND [Pagado] =
    // quoted False.
    return QStringLiteral("%1 AND [%2] %3 %4")
        .arg(QStringLiteral("CIF = ") + Filter::quote(cif), m.campo, QStringLiteral("="),
             Filter::quote(QStringLiteral("False")));
}

void consulta(Query &q, const QString &filtro) {
    // Closed first, so the new SQL and parameters replace those of an earlier run.
    q.close();
    // The window's filter, read as the invoices table reads it, with its values as parameters.
    const TableDef *facturas = Schema::find(QStringLiteral("facturas.DB"));
    const SqlCondition c =
        Filter::toSql(filtro, [facturas](const QString &nombre) -> std::optional<FilterField> {
            // A name the invoices table lacks, or a missing table definition, gives nullopt, and
            // Filter::toSql decides how such a field is treated.
            const FieldDef *f = facturas ? facturas->field(nombre) : nullptr;
            if (!f)
                return std::nullopt;
            // Bare: the queries' SQL reads text in double quotes as a value.
            return FilterField{QStringLiteral("f.") + f->name, f->type};
        });
    QString donde = c.sql;
    int n = 0;
    // Filter::toSql marks each value with a bare '?'. Each mark is renamed in turn to :F0, :F1,
    // and so on, in the order of c.binds. For example, "a = ? AND b = ?" becomes "a = :F0 AND b =
    // :F1". i then moves past the inserted name, so the search resumes after it.
    for (qsizetype i = donde.indexOf(QLatin1Char('?')); i >= 0;
         i = donde.indexOf(QLatin1Char('?'), i)) {
        const QString nombre = QStringLiteral(":F%1").arg(n++);
        donde.replace(i, 1, nombre);
        i += nombre.size();
    }
    QStringList lineas{
        QStringLiteral("SELECT f.NumFactura, f.Fecha AS FechaFactura, f.C, f.CIF, f.Pagado, "
                       "f.Facturado, f.Base, f.TotalIva, f.OtroImporte, f.Moneda, f.Euros, "
                       "f.APagar,"),
        QStringLiteral("c.Apellidos, c.Direccion, c.Ciudad, c.Provincia, c.Telefono1, c.CP, "
                       "c.Pais,"),
        QStringLiteral("d.NumRegistro AS Linea, d.Fecha, d.Concepto, d.Importe"),
        QStringLiteral("FROM facturas f"),
        QStringLiteral("LEFT JOIN cliente c ON c.CIF = f.CIF"),
        QStringLiteral("LEFT JOIN detalle d ON d.NumFactura = f.NumFactura")};
    // An empty filter leaves out WHERE, so every invoice is listed.
    if (!donde.isEmpty())
        lineas << QStringLiteral("WHERE ") + donde;
    // Sorting by line number within each invoice keeps an invoice's lines together, in entry
    // order, for the layouts that walk the rows.
    lineas << QStringLiteral("ORDER BY f.NumFactura, d.NumRegistro");
    q.setSqlLines(lineas);
    // Parameter i is named F<i>, which is the name the loop above gave to the i-th placeholder.
    for (int i = 0; i < c.binds.size(); ++i)
        q.setParam(QStringLiteral("F%1").arg(i), c.binds[i]);
}

} // namespace ListadoFacturas
