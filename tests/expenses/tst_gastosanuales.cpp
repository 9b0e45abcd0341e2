/*
 * Tests the yearly totals built from the monthly lines in gastomes, their spreadsheet export, and
 * the costs of one truck over a date range. lineasMensuales and marzoDeUnCamion fill the temporary
 * company with rows whose sums are worked out by hand, including empty columns. marzoDeUnCamion
 * also adds records just outside the truck or the month, so each expected figure shows what is
 * left out as well as what counts. Exported workbooks are read back by a python3 openpyxl script,
 * both as formulas and as the stored values a non-recalculating reader sees.
 */
#include "ProgramaTemporal.h"
#include "expenses/GastosAnuales.h"
#include "expenses/GastosCamion.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

// The annual totals per truck and year, their export, and the costs of one truck over a period.
class TstGastosAnuales : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TDatos> datos;

    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Inserts one gastomes row for the plate, month and year, adding whatever columns cifras
    // holds; columns not given stay empty.
    void linea(const char *matricula, int mes, int ano, const QVariantMap &cifras) {
        QVariantMap v{{"Matricula", matricula}, {"Mes", mes}, {"Ano", ano}};
        v.insert(cifras);
        insertar("gastomes.DB", v);
    }
    void gasto(const char *matricula, QDate fecha, const char *tipo, QVariant importe) {
        insertar("Gastos.DB", {{"Matricula", matricula},
                               {"Fecha", fecha},
                               {"Tipo", tipo},
                               {"ImporteTotal", importe}});
    }

    // Two months of 1111AAA in 2005, one of them with empty columns; a year of each other kind.
    void lineasMensuales() {
        linea("1111AAA", 3, 2005,
              {{"TotalGastos", 1000.5},
               {"TotalIngresos", 3000.0},
               {"BeneficioToal", 1999.5},
               {"CosteKm", 100.0},
               {"ConsumoMedio", 30.0},
               {"TotalKm", 1000.0},
               {"TotalAutopistas", 50.0},
               {"OtrosGastos", 20.0},
               {"Sueldo", 1500.0},
               {"Impuestos", 25.0},
               {"Seguro", 600.0},
               {"GastosTallerMantenimiento", 100.0},
               {"GastosTallerRoturas", 40.0},
               {"Gasoil", 330.0},
               {"TotalLitros", 300.0},
               {"Telefono", 40.0}});
        // Breakdowns, tolls and telephone empty: the workshop still counts the maintenance.
        linea("1111AAA", 4, 2005,
              {{"TotalGastos", 2000.0},
               {"TotalIngresos", 1000.0},
               {"BeneficioToal", -1000.0},
               {"CosteKm", 300.0},
               {"ConsumoMedio", 0.0},
               {"TotalKm", 3000.0},
               {"OtrosGastos", 5.0},
               {"Sueldo", 1500.0},
               {"Impuestos", 10.0},
               {"Seguro", 0.0},
               {"GastosTallerMantenimiento", 60.0},
               {"Gasoil", 900.0},
               {"TotalLitros", 810.25}});
        // January 2006 makes a second year for 1111AAA; only breakdowns are filled, so its
        // workshop total is 70.
        linea("1111AAA", 1, 2006, {{"TotalKm", 500.0}, {"GastosTallerRoturas", 70.0}});
        // A single December month of another truck: its average consumption passes through
        // unchanged as 33.3.
        linea("2222BBB", 12, 2005, {{"TotalKm", 2500.0}, {"ConsumoMedio", 33.3}});
    }

    // Runs python3 with openpyxl on the workbook: its cells as written and as a reader that
    // does not recalculate shows them.
    static QJsonObject leerLibro(const QString &fichero) {
        // Loads the first sheet twice: as written, which gives the formulas, and with data_only,
        // which gives the values cached in the file; empty cells are left out of both maps.
        const char *script = R"(
import json, sys, openpyxl
def celdas(wb):
    ws = wb.worksheets[0]
    return {c.coordinate: c.value for row in ws.iter_rows() for c in row if c.value is not None}
print(json.dumps({"formulas": celdas(openpyxl.load_workbook(sys.argv[1])),
                  "valores": celdas(openpyxl.load_workbook(sys.argv[1], data_only=True))}))
)";
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(script), fichero});
        // Waits up to 60 seconds and logs the error output on failure; output that is not JSON
        // gives an empty object, so the later comparisons fail instead of the test stopping here.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qWarning("%s", p.readAllStandardError().constData());
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

    // 1111AAA in March 2005 with every kind of cost, and records that must not count.
    void marzoDeUnCamion() {
        auto viaje = [&](const char *num, const char *tractor, const char *remolque, QDate salida,
                         QVariant combustible, QVariant autopista) {
            insertar("viaje.DB", {{"NumViaje", num},
                                  {"MatricTractor", tractor},
                                  {"MatricRemolque", remolque},
                                  {"FechaSalida", salida},
                                  {"TotalCombustible", combustible},
                                  {"TotalAutopista", autopista},
                                  // not counted: other costs are not the truck's expenses here
                                  {"TotalOtrosGastos", 999.0}});
        };
        // Both March trips count: fuel 330 + 450.25 = 780.25, and tolls 45.5 plus an empty one =
        // 45.5.
        viaje("000001/05", "1111AAA", "R1", QDate(2005, 3, 1), 330.0, 45.5);
        viaje("000002/05", "1111AAA", "R1", QDate(2005, 3, 31), 450.25, QVariant());
        // The days either side of March, and a trip where 1111AAA is only the trailer, must not
        // count.
        viaje("000003/05", "1111AAA", "R1", QDate(2005, 2, 28), 7777.0, 7777.0);
        viaje("000004/05", "1111AAA", "R1", QDate(2005, 4, 1), 7777.0, 7777.0);
        viaje("000005/05", "2222BBB", "1111AAA", QDate(2005, 3, 10), 7777.0, 7777.0);
        insertar("Taller.DB",
                 {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 3, 10)}, {"Importe", 100.0}});
        // A workshop record with no amount adds nothing; this 100 plus the 40 and 60 expenses
        // below makes the workshop 200.
        insertar("Taller.DB", {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 3, 11)}});
        insertar("Taller.DB",
                 {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 4, 1)}, {"Importe", 999.0}});
        insertar("Taller.DB",
                 {{"Matricula", "2222BBB"}, {"Fecha", QDate(2005, 3, 10)}, {"Importe", 999.0}});
        gasto("1111AAA", QDate(2005, 3, 2), "Taller (Roturas)", 40.0);
        gasto("1111AAA", QDate(2005, 3, 3), "TALLER (MANTENIMIENTO)", 60.0);
        gasto("1111AAA", QDate(2005, 3, 4), "Seguridad Social", 300.0);
        // The type is matched without regard to case: telefono and Telefono give 40.
        gasto("1111AAA", QDate(2005, 3, 5), "telefono", 15.0);
        gasto("1111AAA", QDate(2005, 3, 6), "Telefono", 25.0);
        gasto("1111AAA", QDate(2005, 3, 7), "Impuestos", 12.5);
        gasto("1111AAA", QDate(2005, 3, 31), "Gastos varios", 20.0);
        // An empty amount adds nothing, so other costs stay at 20.
        gasto("1111AAA", QDate(2005, 3, 8), "Gastos varios", QVariant());
        gasto("1111AAA", QDate(2005, 3, 9), "Teléfono", 1000.0); // not one of the types
        gasto("1111AAA", QDate(2005, 4, 1), "Impuestos", 1000.0);
        gasto("2222BBB", QDate(2005, 3, 7), "Impuestos", 1000.0);
        // Insurance counts by payment date: 600 in March, while the February 6000 is out.
        insertar("Seguros.DB",
                 {{"Matricula", "1111AAA"}, {"FechaPago", QDate(2005, 3, 15)}, {"Importe", 600.0}});
        insertar(
            "Seguros.DB",
            {{"Matricula", "1111AAA"}, {"FechaPago", QDate(2005, 2, 15)}, {"Importe", 6000.0}});
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
    }
    void cleanup() {
        datos.reset();
        programa.reset();
    }

    void sumasDelAno() {
        lineasMensuales();
        const QList<TotalAnual> filas = leerTotalesAnuales(*datos->db);
        // Rows come ordered by plate and then by year.
        QCOMPARE(filas.size(), 3);
        QCOMPARE(filas[0].matricula, QStringLiteral("1111AAA"));
        QCOMPARE(filas[0].ano, 2005);
        QCOMPARE(filas[1].ano, 2006);
        QCOMPARE(filas[2].matricula, QStringLiteral("2222BBB"));
        const TotalAnual &t = filas[0];
        // 1111AAA 2005 adds its two months: 1000 + 3000 km, a km cost of 100 + 300, and fuel of
        // 330 + 900.
        QCOMPARE(t.totalKm, 4000.0);
        QCOMPARE(t.consumoMedio, 15.0); // the month with 0 counts
        // Workshop is maintenance plus breakdowns: 100 + 40 in March, and 60 in April with
        // breakdowns empty.
        QCOMPARE(t.gastosTaller, 200.0);
        QCOMPARE(t.totalGastos, 3000.5);
        QCOMPARE(t.totalIngresos, 4000.0);
        // 1999.5 − 1000, with the loss month included.
        QCOMPARE(t.beneficioTotal, 999.5);
        QCOMPARE(t.costeKm, 400.0);
        QCOMPARE(t.totalAutopistas, 50.0);
        QCOMPARE(t.otrosGastos, 25.0);
        QCOMPARE(t.sueldo, 3000.0);
        QCOMPARE(t.impuestos, 35.0);
        QCOMPARE(t.seguro, 600.0);
        QCOMPARE(t.gasoil, 1230.0);
        QCOMPARE(t.totalLitros, 1110.25);
        QCOMPARE(t.telefono, 40.0);
        QCOMPARE(filas[1].gastosTaller, 70.0);
        QCOMPARE(filas[2].consumoMedio, 33.3);
    }

    void filtros_data() {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QStringList>("filas");
        QTest::newRow("sin filtro")
            << QString() << QStringList{"1111AAA 2005", "1111AAA 2006", "2222BBB 2005"};
        // The filter is accepted with or without square brackets round the column.
        QTest::newRow("año sin corchetes")
            << "Ano = '2005'" << QStringList{"1111AAA 2005", "2222BBB 2005"};
        QTest::newRow("matrícula y año")
            << "[Matricula] = '1111AAA' AND [Ano] = '2005'" << QStringList{"1111AAA 2005"};
        // A filter that matches no line gives an empty list, not an error.
        QTest::newRow("camión sin líneas") << "[Matricula] = '9999ZZZ'" << QStringList();
    }
    void filtros() {
        QFETCH(QString, filtro);
        QFETCH(QStringList, filas);
        lineasMensuales();
        QStringList leidas;
        for (const TotalAnual &t : leerTotalesAnuales(*datos->db, filtro))
            leidas << QStringLiteral("%1 %2").arg(t.matricula).arg(t.ano);
        QCOMPARE(leidas, filas);
    }

    void filtroIlegible() {
        lineasMensuales();
        // A column that does not exist makes the store throw StoreError rather than return
        // nothing.
        QVERIFY_THROWS_EXCEPTION(StoreError, leerTotalesAnuales(*datos->db, "[Nada] = '1'"));
    }

    void exportar() {
        lineasMensuales();
        // A fourth plate-year, so the export has four data rows and an empty income column in row
        // 5.
        linea("3333CCC", 5, 2007, {{"TotalGastos", 10.25}, {"ConsumoMedio", 28.0}});
        const QString fichero = programa->ruta(QStringLiteral("Anuales.xlsx"));
        // The file already exists with other content; the export must still write a readable
        // workbook over it.
        QFile viejo(fichero);
        QVERIFY(viejo.open(QIODevice::WriteOnly));
        viejo.write("un fichero anterior");
        viejo.close();

        QList<int> avance;
        // Returns the number of rows written and reports progress after each one, always with the
        // total of 4.
        QCOMPARE(exportarGastosAnuales(*datos->db, QString(), fichero,
                                       [&](int hechos, int total) {
                                           QCOMPARE(total, 4);
                                           avance << hechos;
                                       }),
                 4);
        QCOMPARE(avance, (QList<int>{1, 2, 3, 4}));
        const QJsonObject libro = leerLibro(fichero);
        const QVariantMap f = libro.value("formulas").toObject().toVariantMap();
        const QVariantMap v = libro.value("valores").toObject().toVariantMap();
        const QStringList &cabeceras = GastosAnuales::cabecerasExcel();
        for (int c = 0; c < cabeceras.size(); ++c)
            QCOMPARE(f.value(QString(QChar('A' + c)) + "1").toString(), cabeceras.at(c));
        QCOMPARE(f.value("A2").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(f.value("B2").toInt(), 2005);
        // C to O: expenses, income, profit, tolls, telephone, workshop, insurance, taxes,
        // other, km, driver's km cost, fuel, consumption.
        const QList<double> fila2 = {3000.5, 4000.0, 999.5,  50.0,  40.0,   200.0, 600.0,
                                     35.0,   25.0,   4000.0, 400.0, 1230.0, 15.0};
        for (int i = 0; i < fila2.size(); ++i)
            QCOMPARE(f.value(QString(QChar('C' + i)) + "2").toDouble(), fila2.at(i));
        // 3333CCC 2007 lands in row 5, after the three plate-years of lineasMensuales.
        QCOMPARE(f.value("A5").toString(), QStringLiteral("3333CCC"));
        // An empty sum is written as 0.
        QVERIFY(f.contains("D5"));
        QCOMPARE(f.value("D5").toDouble(), 0.0);
        // Row 6 is left blank, the totals row has no year and no consumption total, and nothing
        // follows it.
        for (const char *c : {"A6", "C6", "O6", "B7", "O7", "A8"})
            QVERIFY2(!f.contains(c), c);
        QCOMPARE(f.value("A7").toString(), QStringLiteral("TOTALES >>"));
        // Columns C to N get a SUM over data rows 2 to 5; consumption in O is not summed.
        for (int i = 0; i < 12; ++i) {
            const QString letra(QChar('C' + i));
            QCOMPARE(f.value(letra + "7").toString(), "=SUM(" + letra + "2:" + letra + "5)");
        }
        // A reader that does not recalculate sees the sums.
        QCOMPARE(v.value("C7").toDouble(), 3000.5 + 10.25);
        QCOMPARE(v.value("L7").toDouble(), 4000.0 + 500.0 + 2500.0);
        // Workshop column H: 200 for 1111AAA 2005 plus 70 for 2006.
        QCOMPARE(v.value("H7").toDouble(), 270.0);
    }

    void exportarFiltradoYVacio() {
        lineasMensuales();
        const QString fichero = programa->ruta(QStringLiteral("Uno.xlsx"));
        // Only 1111AAA 2006 matches, so row 2 is followed by a blank row 3 and totals in row 4
        // over C2:C2.
        QCOMPARE(exportarGastosAnuales(*datos->db, "Ano = '2006'", fichero), 1);
        QVariantMap f = leerLibro(fichero).value("formulas").toObject().toVariantMap();
        QCOMPARE(f.value("A2").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(f.value("C4").toString(), QStringLiteral("=SUM(C2:C2)"));
        QVERIFY(!f.contains("A3"));

        // Nothing to export: no heads and no totals row pointing at no rows.
        QCOMPARE(exportarGastosAnuales(*datos->db, "Ano = '1999'", fichero), 0);
        f = leerLibro(fichero).value("formulas").toObject().toVariantMap();
        // The file from the previous export is replaced by an empty workbook; the failure message
        // lists any cells found.
        QVERIFY2(f.isEmpty(), qPrintable(QStringList(f.keys()).join(' ')));
    }

    // ---- one truck

    void gastosDeUnCamion() {
        marzoDeUnCamion();
        const GastosDeCamion g = GastosCamion::calcular(*datos->db, QStringLiteral("1111AAA"),
                                                        QDate(2005, 3, 1), QDate(2005, 3, 31));
        QCOMPARE(g.combustible, 780.25);
        QCOMPARE(g.autopista, 45.5);
        QCOMPARE(g.taller, 200.0);
        QCOMPARE(g.seguridadSocial, 300.0);
        QCOMPARE(g.telefono, 40.0);
        QCOMPARE(g.impuestos, 12.5);
        QCOMPARE(g.otros, 20.0);
        QCOMPARE(g.seguros, 600.0);
        // The total is the sum of the eight kinds: 780.25 + 45.5 + 200 + 300 + 40 + 12.5 + 20 +
        // 600 = 1998.25.
        QCOMPARE(g.total(), 780.25 + 45.5 + 200 + 300 + 40 + 12.5 + 20 + 600);

        // A period of one day: both ends are included.
        const GastosDeCamion dia = GastosCamion::calcular(*datos->db, QStringLiteral("1111AAA"),
                                                          QDate(2005, 3, 31), QDate(2005, 3, 31));
        // Only trip 000002/05 and the Gastos varios expense fall on 31 March: 450.25 + 20 =
        // 470.25, with the trip's empty toll counted as 0.
        QCOMPARE(dia.combustible, 450.25);
        QCOMPARE(dia.autopista, 0.0);
        QCOMPARE(dia.otros, 20.0);
        QCOMPARE(dia.total(), 470.25);
    }

    void camionSinRegistros() {
        marzoDeUnCamion();
        const GastosDeCamion g = GastosCamion::calcular(*datos->db, QStringLiteral("1111AAA"),
                                                        QDate(2006, 1, 1), QDate(2006, 12, 31));
        // No record of 1111AAA falls in 2006, so the total is 0, shown as 0 without decimals.
        QCOMPARE(g.total(), 0.0);
        QCOMPARE(GastosCamion::texto(g.total(), GastosCamion::kFormatoImporte, "EUR"),
                 QStringLiteral("0 EUR"));
    }

    void textos_data() {
        QTest::addColumn<double>("valor");
        QTest::addColumn<bool>("deViaje");
        QTest::addColumn<QString>("texto");
        // Spanish separators are used, a dot for thousands and a comma for decimals, with the
        // currency after a space; the rows pin the text each format gives for negatives, zero and
        // large amounts.
        QTest::newRow("combustible negativo") << -12.40 << true << "-12 Ptas.";
        QTest::newRow("taller negativo") << -12.40 << false << "-12,40 Ptas.";
        QTest::newRow("combustible") << 1234.5 << true << "1.234,50 Ptas.";
        QTest::newRow("cero") << 0.0 << true << "0 Ptas.";
        QTest::newRow("importe") << 1234567.891 << false << "1.234.567,89 Ptas.";
    }
    void textos() {
        QFETCH(double, valor);
        QFETCH(bool, deViaje);
        QFETCH(QString, texto);
        // deViaje picks the trip format; otherwise the amount format is used.
        QCOMPARE(GastosCamion::texto(
                     valor, deViaje ? GastosCamion::kFormatoViaje : GastosCamion::kFormatoImporte,
                     QStringLiteral("Ptas.")),
                 texto);
    }
};

// GUI-less main: these tests create no windows.
QTEST_GUILESS_MAIN(TstGastosAnuales)
#include "tst_gastosanuales.moc"
