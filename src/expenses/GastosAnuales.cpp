/*
 * Builds the totals of the monthly expense table per truck and year, for the screen and for an
 * Excel book. consulta groups gastomes by plate and year. columnas describes the grid's columns
 * and their number formats, and cabecerasExcel gives the book's fifteen headers.
 * leerTotalesAnuales runs the query with an optional filter and copies each row into a TotalAnual.
 * exportarGastosAnuales writes those rows, followed by a totals row whose cells hold SUM formulas
 * together with their values already worked out.
 */
#include "expenses/GastosAnuales.h"

#include "common/Formato.h"
#include "common/LibroExcel.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"

#include <QDir>
#include <QVariant>
#include <cmath>

namespace GastosAnuales {

// ConsumoMedio is averaged over the months, and every other figure is summed.
QStringList consulta() {
    // A month whose maintenance or breakdowns are empty still counts the other one. The order
    // is written out: a grouped query promises none.
    return {QStringLiteral("select Matricula, Ano, SUM(TotalGastos) AS TotalGastos, "
                           "SUM(TotalIngresos) AS TotalIngresos,"),
            QStringLiteral("    SUM(BeneficioToal) AS BeneficioToal, SUM(CosteKm) AS CosteKm, "
                           "AVG(ConsumoMedio) AS ConsumoMedio, SUM(TotalKm) AS TotalKm,"),
            QStringLiteral("    SUM(TotalAutopistas) AS TotalAutopistas, SUM(OtrosGastos) AS "
                           "OtrosGastos, SUM(Sueldo) AS Sueldo,"),
            QStringLiteral("    SUM(TotalGastosViaje) AS TotalGastosViaje, SUM(Impuestos) AS "
                           "Impuestos, SUM(Seguro) AS Seguro, SUM(COALESCE(GastosTallerRoturas, "
                           "0) + COALESCE(GastosTallerMantenimiento, 0)) AS GastosTaller,"),
            QStringLiteral("    SUM(Gasoil) AS Gasoil, SUM(TotalLitros) AS TotalLitros, "
                           "SUM(Telefono) AS Telefono"),
            QStringLiteral("from gastomes"),
            QStringLiteral("group by Matricula, Ano"),
            QStringLiteral("order by Matricula, Ano")};
}

// The list is built once, on the first call. The third field is the number format, empty for plate
// and year. Money figures use Formato::kMoneda; kilometres show no decimals, litres two and
// consumption one.
const QList<Columna> &columnas() {
    const QString &m = Formato::kMoneda;
    static const QList<Columna> c = {
        {QStringLiteral("Matricula"), QStringLiteral("Matrícula"), QString()},
        {QStringLiteral("Ano"), QStringLiteral("Año"), QString()},
        {QStringLiteral("TotalGastos"), QStringLiteral("I. Total Gastos"), m},
        {QStringLiteral("TotalIngresos"), QStringLiteral("I. Total Ingresos"), m},
        {QStringLiteral("BeneficioToal"), QStringLiteral("Beneficio Total"), m},
        {QStringLiteral("TotalAutopistas"), QStringLiteral("I. Total Autopistas"), m},
        {QStringLiteral("Telefono"), QStringLiteral("I. Teléfono"), m},
        {QStringLiteral("GastosTaller"), QStringLiteral("I. Gastos Taller"), m},
        {QStringLiteral("Seguro"), QStringLiteral("I. Total Seguro"), m},
        {QStringLiteral("Impuestos"), QStringLiteral("I. Total Impuestos"), m},
        {QStringLiteral("OtrosGastos"), QStringLiteral("I. Otros Gastos"), m},
        {QStringLiteral("TotalKm"), QStringLiteral("Total Km."),
         QStringLiteral("###,###,###,##0;-###,###,###,##0")},
        {QStringLiteral("CosteKm"), QStringLiteral("Coste Km. camionero"), m},
        {QStringLiteral("Sueldo"), QStringLiteral("I. Sueldo camionero"), m},
        {QStringLiteral("TotalLitros"), QStringLiteral("Total Litros Gasoil"),
         QStringLiteral("###,###,###,##0.00;-###,###,###,##0")},
        {QStringLiteral("Gasoil"), QStringLiteral("I. Gasoil"), m},
        {QStringLiteral("ConsumoMedio"), QStringLiteral("Consumo Medio"),
         QStringLiteral("###,###,###,##0.0;-###,###,###,##0.0")},
    };
    return c;
}

// The headers follow the column order that exportarGastosAnuales writes: plate, year, then the
// thirteen figures of its cifras array.
const QStringList &cabecerasExcel() {
    static const QStringList c = {
        QStringLiteral("CAMIÓN"),
        QStringLiteral("AÑO"),
        QStringLiteral("GASTOS"),
        QStringLiteral("INGRESOS"),
        QStringLiteral("BENEFICIO"),
        QStringLiteral("IMPORTE AUTOPISTAS"),
        QStringLiteral("IMPORTE TELÉFONO"),
        QStringLiteral("IMPORTE TALLER"),
        QStringLiteral("IMPORTE SEGUROS"),
        QStringLiteral("IMPORTE IMPUESTOS"),
        QStringLiteral("I. OTROS GASTOS"),
        QStringLiteral("KM"),
        QStringLiteral("COSTE KM CAMIONERO"),
        QStringLiteral("IMPORTE COMBUSTIBLE"),
        QStringLiteral("CONSUMO MEDIO"),
    };
    return c;
}

// The template sits in the tables folder under a fixed name.
QString plantillaExcel(const QString &carpetaTablas) {
    return QDir(carpetaTablas).filePath(QStringLiteral("totales anuales camiones.xlsx"));
}

} // namespace GastosAnuales

// The filter is switched on only when it holds more than blanks. Each figure is read by column
// name as a double, so a null sum reads as 0.
QList<TotalAnual> leerTotalesAnuales(Connection &db, const QString &filtro) {
    Query q(&db);
    q.setSqlLines(GastosAnuales::consulta());
    q.setFilter(filtro);
    q.setFiltered(!filtro.trimmed().isEmpty());
    q.open();
    QList<TotalAnual> filas;
    for (q.first(); !q.eof(); q.next()) {
        auto n = [&q](const char *campo) { return q.value(QString::fromLatin1(campo)).toDouble(); };
        TotalAnual t;
        t.matricula = q.value(QStringLiteral("Matricula")).toString();
        t.ano = q.value(QStringLiteral("Ano")).toInt();
        t.totalGastos = n("TotalGastos");
        t.totalIngresos = n("TotalIngresos");
        t.beneficioTotal = n("BeneficioToal");
        t.costeKm = n("CosteKm");
        t.consumoMedio = n("ConsumoMedio");
        t.totalKm = n("TotalKm");
        t.totalAutopistas = n("TotalAutopistas");
        t.otrosGastos = n("OtrosGastos");
        t.sueldo = n("Sueldo");
        t.impuestos = n("Impuestos");
        t.seguro = n("Seguro");
        t.gastosTaller = n("GastosTaller");
        t.gasoil = n("Gasoil");
        t.totalLitros = n("TotalLitros");
        t.telefono = n("Telefono");
        filas << t;
    }
    q.close();
    return filas;
}

int exportarGastosAnuales(Connection &db, const QString &filtro, const QString &destino,
                          const std::function<void(int, int)> &progreso) {
    // All rows are read before the book is opened.
    const QList<TotalAnual> filas = leerTotalesAnuales(db, filtro);
    LibroExcel libro(destino);
    const QStringList &cabeceras = GastosAnuales::cabecerasExcel();
    // Column A, the plate, is 12 wide, and every other column is 15.
    for (int c = 0; c < cabeceras.size(); ++c)
        libro.anchoColumna(c, c == 0 ? 12 : 15);
    // An empty result leaves the book with neither headers nor totals, and the function returns 0.
    if (!filas.isEmpty())
        for (int c = 0; c < cabeceras.size(); ++c)
            libro.texto(0, c, cabeceras.at(c));
    // Columns C to N add up; O, the consumption, is an average.
    constexpr int kSumadas = 12;
    double sumas[kSumadas] = {};
    // Row 0 of the book holds the headers, so the data starts at row 1.
    int fila = 1;
    for (const TotalAnual &t : filas) {
        const double cifras[] = {
            t.totalGastos,  t.totalIngresos, t.beneficioTotal, t.totalAutopistas, t.telefono,
            t.gastosTaller, t.seguro,        t.impuestos,      t.otrosGastos,     t.totalKm,
            t.costeKm,      t.gasoil,        t.consumoMedio};
        libro.texto(fila, 0, t.matricula);
        libro.numero(fila, 1, t.ano);
        // cifras fills columns C onward. Only its first kSumadas entries are added up, which
        // leaves consumption out of the totals.
        for (int i = 0; i < int(std::size(cifras)); ++i) {
            libro.numero(fila, i + 2, cifras[i]);
            if (i < kSumadas)
                sumas[i] += cifras[i];
        }
        ++fila;
        // progreso receives the rows written so far and the total, for example (3, 10) after the
        // third of ten rows.
        if (progreso)
            progreso(fila - 1, int(filas.size()));
    }
    if (!filas.isEmpty()) {
        // One blank row separates the data from the totals. Example: three rows fill book rows 1
        // to 3, so fila ends at 4, the totals go on row 5, and the formula is SUM(C2:C4) because
        // the book numbers its rows from 1.
        const int totales = fila + 1;
        libro.texto(totales, 0, QStringLiteral("TOTALES >>"));
        for (int i = 0; i < kSumadas; ++i) {
            const QString letra = LibroExcel::letraColumna(i + 2);
            // Adding binary fractions leaves noise such as 50639.85000000001 in the sum shown
            // by readers that do not recalculate.
            libro.formula(totales, i + 2,
                          QStringLiteral("=SUM(%1%2:%1%3)").arg(letra).arg(2).arg(fila),
                          std::round(sumas[i] * 1e6) / 1e6);
        }
    }
    // cerrar finishes the book, and the count of data rows is returned.
    libro.cerrar();
    return int(filas.size());
}
