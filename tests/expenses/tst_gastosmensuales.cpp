/*
 * Tests the monthly cost line of a truck: month names, the rounding of sums, the figures calcular
 * works out and anadir stores in gastomes, batches of trucks taken from camiones, and the
 * spreadsheet export. init loads three drivers with different rates and marzoCompleto's March 2005
 * records into every test, so the expected maps are hand sums of that data. Stored rows are read
 * back through lineasGuardadas and checked with comparar. comoCampos turns a returned LineaMensual
 * into the same column names, so what the caller gets can be compared with what was saved.
 */
#include "ProgramaTemporal.h"
#include "expenses/GastosMensuales.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <cmath>

// The monthly line of a truck, the multi-truck run and the spreadsheet export.
class TstGastosMensuales : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TDatos> datos;

    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Inserts a trip with 9999ZZZ as trailer unless told otherwise, plus whatever figures cifras
    // adds.
    void viaje(const char *num, const char *tractor, QDate salida, const QVariantMap &cifras,
               const char *remolque = "9999ZZZ") {
        QVariantMap v{{"NumViaje", num},
                      {"MatricTractor", tractor},
                      {"MatricRemolque", remolque},
                      {"FechaSalida", salida}};
        v.insert(cifras);
        insertar("viaje.DB", v);
    }
    void gasto(const char *matricula, QDate fecha, const char *tipo, double importe) {
        insertar("Gastos.DB", {{"Matricula", matricula},
                               {"Fecha", fecha},
                               {"Tipo", tipo},
                               {"ImporteTotal", importe}});
    }
    // Every toll row shares one trip number; only the plate, month, year, motorway name and amount
    // vary.
    void autopista(const char *matricula, int mes, int ano, const char *nombre, QVariant importe) {
        insertar("gasautop.DB", {{"NumViaje", "000001/05"},
                                 {"Matricula", matricula},
                                 {"Mes", mes},
                                 {"Ano", ano},
                                 {"Autopista", nombre},
                                 {"Importe", importe}});
    }

    QList<QVariantMap> lineasGuardadas() {
        // The table's own fields: a server table has columns of its own besides.
        QStringList campos;
        for (const FieldDef &f : Schema::find(QStringLiteral("gastomes"))->fields)
            campos << Schema::quoteIdent(f.name);
        // Ordered by NumReg; each map is keyed by column name.
        Statement st(*datos->db, QStringLiteral("SELECT %1 FROM gastomes ORDER BY NumReg")
                                     .arg(campos.join(QLatin1Char(','))));
        QList<QVariantMap> out;
        while (st.step()) {
            QVariantMap m;
            for (int i = 0; i < st.columnCount(); ++i)
                m.insert(st.columnName(i), st.column(i));
            out << m;
        }
        return out;
    }

    // Checks only the keys esperado has. Strings compare as text and anything else as a number,
    // within 1e-9 relative to the expected value but never below 1e-9 absolute, so 3500.4 allows
    // 3.5e-6. A null stored value always fails.
    static void comparar(const QVariantMap &guardado, const QVariantMap &esperado) {
        for (auto it = esperado.begin(); it != esperado.end(); ++it) {
            const QVariant g = guardado.value(it.key());
            if (it.value().typeId() == QMetaType::QString) {
                QCOMPARE(g.toString(), it.value().toString());
                continue;
            }
            const double e = it.value().toDouble();
            QVERIFY2(!g.isNull() && std::abs(g.toDouble() - e) <= 1e-9 * std::max(1.0, std::abs(e)),
                     qPrintable(QStringLiteral("%1: %2 en lugar de %3")
                                    .arg(it.key(), g.toString())
                                    .arg(e, 0, 'g', 17)));
        }
    }

    // Maps a returned line to the gastomes column names, so that it can be checked against a
    // stored row with comparar.
    static QVariantMap comoCampos(const LineaMensual &l) {
        return {{"Matricula", l.matricula},
                {"CIF", l.cif},
                {"Mes", l.mes},
                {"Ano", l.ano},
                {"TotalIngresos", l.totalIngresos},
                {"Gasoil", l.gasoil},
                {"TotalLitros", l.totalLitros},
                {"TotalKm", l.totalKm},
                {"Beneficio", l.beneficio},
                {"GastosTallerMantenimiento", l.gastosTallerMantenimiento},
                {"GastosTallerRoturas", l.gastosTallerRoturas},
                {"SeguridadSocial", l.seguridadSocial},
                {"Telefono", l.telefono},
                {"Impuestos", l.impuestos},
                {"OtrosGastos", l.otrosGastos},
                {"Seguro", l.seguro},
                {"AEspaña", l.aEspana},
                {"AFrancia", l.aFrancia},
                {"AITalia", l.aItalia},
                {"APortugal", l.aPortugal},
                {"Tasas", l.tasas},
                {"OtrasAutopistas", l.otrasAutopistas},
                {"TotalAutopistas", l.totalAutopistas},
                {"Sueldo", l.sueldo},
                {"CosteKm", l.costeKm},
                {"TotalGastos", l.totalGastos},
                {"BeneficioToal", l.beneficioTotal},
                {"ConsumoMedio", l.consumoMedio}};
    }

    // Truck 1111AAA in March 2005 with everything a month can hold, and records just outside it.
    void marzoCompleto() {
        viaje("000001/05", "1111AAA", QDate(2005, 3, 1),
              {{"KmtTotales", 1500.4},
               {"TotalLitros", 300.0},
               {"TotalCombustible", 330.0},
               {"TotalIngresos", 2000.0},
               {"Beneficios", 900.0},
               {"TotalOtrosGastos", 30.0},
               // not used: the month's tolls and costs come from elsewhere
               {"TotalAutopista", 5000.0},
               {"TotalGastos", 9000.0}});
        // Together with the first trip: income 5000, fuel 780, litres 710, km 3500.4 and profit
        // 2100; the first trip's 30 of other costs joins the 20 of Gastos varios to make 50.
        viaje("000002/05", "1111AAA", QDate(2005, 3, 31),
              {{"KmtTotales", 2000.0},
               {"TotalLitros", 410.0},
               {"TotalCombustible", 450.0},
               {"TotalIngresos", 3000.0},
               {"Beneficios", 1200.0}});
        // The figures are large enough to show if any of the outside trips were counted.
        const QVariantMap fuera{{"KmtTotales", 777.0},
                                {"TotalLitros", 77.0},
                                {"TotalIngresos", 7777.0},
                                {"TotalCombustible", 77.0}};
        // One day after March and one before, and below a trip where 1111AAA only pulls the
        // trailer: none of them counts.
        viaje("000003/05", "1111AAA", QDate(2005, 4, 1), fuera);
        viaje("000004/05", "1111AAA", QDate(2005, 2, 28), fuera);
        viaje("000005/05", "2222BBB", QDate(2005, 3, 10), fuera, "1111AAA"); // only the trailer
        insertar("Taller.DB",
                 {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 3, 10)}, {"Importe", 100.0}});
        insertar("Taller.DB",
                 {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 4, 1)}, {"Importe", 999.0}});
        insertar("Taller.DB",
                 {{"Matricula", "2222BBB"}, {"Fecha", QDate(2005, 3, 10)}, {"Importe", 888.0}});
        // A workshop record without an amount adds nothing to maintenance, which is 100 + 50 from
        // the expense below = 150.
        insertar("Taller.DB", {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 3, 11)}});
        gasto("1111AAA", QDate(2005, 3, 2), "Taller (Mantenimiento)", 50);
        // Types match whatever the case, which gives breakdowns of 70.
        gasto("1111AAA", QDate(2005, 3, 3), "TALLER (ROTURAS)", 70);
        gasto("1111AAA", QDate(2005, 3, 4), "Seguridad Social", 300);
        gasto("1111AAA", QDate(2005, 3, 5), "Telefono", 40);
        gasto("1111AAA", QDate(2005, 3, 6), "Impuestos", 25);
        gasto("1111AAA", QDate(2005, 3, 31), "Gastos varios", 20);
        gasto("1111AAA", QDate(2005, 3, 7), "Teléfono", 1000); // not one of the types
        // April's taxes and another truck's taxes must not count, so March taxes stay at 25.
        gasto("1111AAA", QDate(2005, 4, 1), "Impuestos", 1000);
        gasto("2222BBB", QDate(2005, 3, 7), "Impuestos", 1000);
        insertar("Seguros.DB",
                 {{"Matricula", "1111AAA"}, {"FechaPago", QDate(2005, 3, 15)}, {"Importe", 600.0}});
        insertar(
            "Seguros.DB",
            {{"Matricula", "1111AAA"}, {"FechaPago", QDate(2005, 2, 15)}, {"Importe", 6000.0}});
        // Tolls are sorted into categories by name without regard to case, as with A. FRANCIA.
        autopista("1111AAA", 3, 2005, "A. Espana", 10.0);
        autopista("1111AAA", 3, 2005, "A. FRANCIA", 20.0);
        autopista("1111AAA", 3, 2005, "A. Italia", 30.0);
        autopista("1111AAA", 3, 2005, "A. Portugal", 40.0);
        // Tasas and Otras autopistas are categories of their own too.
        autopista("1111AAA", 3, 2005, "Tasas", 5.0);
        autopista("1111AAA", 3, 2005, "Otras autopistas", 7.0);
        autopista("1111AAA", 3, 2005, "A. España", 11.0); // misspelt: no category of its own
        // An empty amount adds 0; the rows below belong to another month, year or truck.
        autopista("1111AAA", 3, 2005, "A. Espana", QVariant());
        autopista("1111AAA", 4, 2005, "A. Espana", 1000.0);
        autopista("1111AAA", 3, 2006, "A. Espana", 1000.0);
        autopista("2222BBB", 3, 2005, "A. Espana", 1000.0);
    }

    // What marzoCompleto() gives before the driver's pay.
    static QVariantMap marzoSinCamionero() {
        // ConsumoMedio is litres per 100 km: 710 / 3500.4 × 100 = 20.283, rounded to 20.28.
        // OtrasAutopistas is 7 plus the 11 under A. España, and TotalAutopistas is 10 + 20 + 30 +
        // 40 + 5 + 18 = 123.
        return {{"TotalIngresos", 5000.0},
                {"Gasoil", 780.0},
                {"TotalLitros", 710.0},
                {"TotalKm", 3500.4},
                {"Beneficio", 2100.0},
                {"GastosTallerMantenimiento", 150.0},
                {"GastosTallerRoturas", 70.0},
                {"SeguridadSocial", 300.0},
                {"Telefono", 40.0},
                {"Impuestos", 25.0},
                {"OtrosGastos", 50.0},
                {"Seguro", 600.0},
                {"AEspaña", 10.0},
                {"AFrancia", 20.0},
                {"AITalia", 30.0},
                {"APortugal", 40.0},
                {"Tasas", 5.0},
                {"OtrasAutopistas", 18.0},
                {"TotalAutopistas", 123.0},
                {"ConsumoMedio", 20.28}};
    }

    // Runs python3 with openpyxl on the workbook; returns what the script prints as JSON.
    static QJsonObject leerLibro(const QString &fichero) {
        // Loads the first sheet twice, once as written and once with data_only for the values
        // cached in the file.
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
        // gives an empty object.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            qWarning("%s", p.readAllStandardError().constData());
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // Three drivers: PÉREZ with 0.1 per km and a base pay of 1500, one with no rates, and OTRO
        // with 9 and 9000 for the batch test.
        insertar(
            "Camioner.DB",
            {{"CIF", "11111111H"}, {"Apellidos", "PÉREZ"}, {"PtsKm", 0.1}, {"SueldoBase", 1500.0}});
        insertar("Camioner.DB", {{"CIF", "22222222J"}, {"Apellidos", "SIN TARIFAS"}});
        insertar(
            "Camioner.DB",
            {{"CIF", "00000000T"}, {"Apellidos", "OTRO"}, {"PtsKm", 9.0}, {"SueldoBase", 9000.0}});
        // Every test starts with the March 2005 data.
        marzoCompleto();
    }
    void cleanup() {
        datos.reset();
        programa.reset();
    }

    void meses_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<int>("numero");
        // Matching ignores case; an empty name, or one with a trailing space, gives 0.
        QTest::newRow("página") << "ENERO" << 1;
        QTest::newRow("selección") << "Enero" << 1;
        QTest::newRow("minúsculas") << "diciembre" << 12;
        QTest::newRow("septiembre") << "Septiembre" << 9;
        QTest::newRow("vacío") << "" << 0;
        QTest::newRow("otro") << "Enero " << 0;
    }
    void meses() {
        QFETCH(QString, nombre);
        QFETCH(int, numero);
        QCOMPARE(GastosMensuales::numeroMes(nombre), numero);
        // Only valid months are turned back into a name, which is expected in capitals.
        if (numero)
            QCOMPARE(GastosMensuales::nombreMes(numero), nombre.toUpper());
    }
    void nombreFueraDeRango() {
        // Outside 1 to 12 the name is empty.
        QCOMPARE(GastosMensuales::nombreMes(0), QString());
        QCOMPARE(GastosMensuales::nombreMes(13), QString());
    }

    void redondeo_data() {
        QTest::addColumn<double>("suma");
        QTest::addColumn<double>("guardada");
        QTest::newRow("dos decimales") << 3500.4 << 3500.4;
        // Positive sums keep two decimals, with halves going up: 12345.675 gives 12345.68.
        QTest::newRow("miles, medio céntimo") << 12345.675 << 12345.68;
        // Negative sums come out whole, with halves going away from zero: -10.5 gives -11.
        QTest::newRow("negativa a entero") << -10.6 << -11.0;
        QTest::newRow("negativa, media") << -10.5 << -11.0;
        QTest::newRow("cero") << 0.0 << 0.0;
    }
    void redondeo() {
        QFETCH(double, suma);
        QFETCH(double, guardada);
        QCOMPARE(GastosMensuales::redondearSuma(suma), guardada);
    }

    void lineaDelMes_data() {
        QTest::addColumn<QString>("matricula");
        QTest::addColumn<QString>("cif");
        QTest::addColumn<int>("mes");
        QTest::addColumn<QVariantMap>("esperado");

        QVariantMap completo = marzoSinCamionero();
        // With PÉREZ's rates the pay is 1500 and the km cost 3500.4 × 0.1 = 350.04; costs are 2138
        // + 1500 + 350.04 = 3988.04, and profit is 5000 − 3988.04 = 1011.96.
        completo.insert({{"Sueldo", 1500.0},
                         {"CosteKm", 350.04},
                         {"TotalGastos", 3988.04},
                         {"BeneficioToal", 1011.96}});
        QTest::newRow("mes completo") << "1111AAA"
                                      << "11111111H" << 3 << completo;
        // The driver is found by his NIF however it is typed.
        QTest::newRow("NIF con guion") << "1111AAA"
                                       << "11111111-h" << 3 << completo;

        QVariantMap sinCamionero = marzoSinCamionero();
        // Without a driver there is no pay and no km cost: costs are 780 + 150 + 70 + 300 + 40 +
        // 25 + 50 + 600 + 123 = 2138, and profit is 5000 − 2138 = 2862.
        sinCamionero.insert({{"Sueldo", 0.0},
                             {"CosteKm", 0.0},
                             {"TotalGastos", 2138.0},
                             {"BeneficioToal", 2862.0}});
        QTest::newRow("camionero desconocido") << "1111AAA"
                                               << "99999999R" << 3 << sinCamionero;
        // A driver whose rates are empty counts the same as an unknown one.
        QTest::newRow("camionero con tarifas vacías") << "1111AAA"
                                                      << "22222222J" << 3 << sinCamionero;

        // May has no records: only the base pay of 1500 counts, giving a loss of 1500.
        QTest::newRow("mes vacío")
            << "1111AAA"
            << "11111111H" << 5 << QVariantMap{{"TotalIngresos", 0.0},     {"TotalKm", 0.0},
                                               {"TotalLitros", 0.0},       {"Sueldo", 1500.0},
                                               {"CosteKm", 0.0},           {"TotalGastos", 1500.0},
                                               {"BeneficioToal", -1500.0}, {"ConsumoMedio", 0.0},
                                               {"TotalAutopistas", 0.0}};
    }
    void lineaDelMes() {
        QFETCH(QString, matricula);
        QFETCH(QString, cif);
        QFETCH(int, mes);
        QFETCH(QVariantMap, esperado);
        CalculoGastosMensuales calculo(*datos->db);
        const LineaMensual l = calculo.anadir(matricula, cif, mes, 2005);
        const QList<QVariantMap> guardadas = lineasGuardadas();
        // anadir stores exactly one row and returns its NumReg.
        QCOMPARE(guardadas.size(), 1);
        QCOMPARE(guardadas.first().value("NumReg").toLongLong(), l.numReg);
        comparar(guardadas.first(), esperado);
        // The keys are stored as given, with the NIF as it was typed.
        comparar(guardadas.first(),
                 {{"Matricula", matricula}, {"CIF", cif}, {"Mes", mes}, {"Ano", 2005}});
        // What the caller is told is what was stored.
        comparar(guardadas.first(), comoCampos(l));
        // Never written by the calculation.
        for (const char *campo : {"TotalGastosViaje", "GastosTaller", "TotalOtrosGastos"})
            QVERIFY(guardadas.first().value(campo).isNull());
    }

    void kilometrosYLitrosRaros_data() {
        QTest::addColumn<QVariantMap>("viaje");
        QTest::addColumn<QVariantMap>("esperado");
        // Litres with no km give a consumption of 0 rather than a division by zero.
        QTest::newRow("litros sin kilómetros")
            << QVariantMap{{"TotalLitros", 50.0}}
            << QVariantMap{{"TotalLitros", 50.0}, {"TotalKm", 0.0}, {"ConsumoMedio", 0.0}};
        // -10.6 km is stored rounded to -11, but the km cost uses the unrounded figure: -10.6 ×
        // 0.1 = -1.06.
        QTest::newRow("kilómetros negativos")
            << QVariantMap{{"KmtTotales", -10.6}, {"TotalLitros", 0.0}}
            << QVariantMap{{"TotalKm", -11.0}, {"ConsumoMedio", 0.0}, {"CosteKm", -1.06}};
        // 1234.565 km and 1000.555 litres round to 1234.57 and 1000.56, and consumption to 81.05;
        // the km cost, 1234.565 × 0.1 = 123.4565, is not rounded.
        QTest::newRow("miles con decimales")
            << QVariantMap{{"KmtTotales", 1234.565}, {"TotalLitros", 1000.555}}
            << QVariantMap{{"TotalKm", 1234.57},
                           {"TotalLitros", 1000.56},
                           {"ConsumoMedio", 81.05},
                           {"CosteKm", 123.4565}};
    }
    void kilometrosYLitrosRaros() {
        QFETCH(QVariantMap, viaje);
        QFETCH(QVariantMap, esperado);
        // this-> is needed because the fetched map shadows the viaje helper.
        this->viaje("000010/05", "3333CCC", QDate(2005, 6, 15), viaje);
        const LineaMensual l =
            CalculoGastosMensuales(*datos->db).calcular("3333CCC", "11111111H", 6, 2005);
        comparar(comoCampos(l), esperado);
        // calcular works the line out without storing it.
        QVERIFY(lineasGuardadas().isEmpty());
    }

    void mismoMesDosVeces() {
        CalculoGastosMensuales calculo(*datos->db);
        calculo.anadir("1111AAA", "11111111H", 3, 2005);
        // The same month twice is not rejected: it gives two rows, equal except for their NumReg.
        calculo.anadir("1111AAA", "11111111H", 3, 2005);
        QList<QVariantMap> guardadas = lineasGuardadas();
        QCOMPARE(guardadas.size(), 2);
        // take removes NumReg from both maps so that the remaining columns can be compared whole.
        QVERIFY(guardadas[0].take("NumReg") != guardadas[1].take("NumReg"));
        QCOMPARE(guardadas[0], guardadas[1]);
    }

    // anadirVarios takes each truck's driver from camiones; 2222BBB has none, so it fails and is
    // listed while the others go on.
    void variosCamiones() {
        insertar("camiones.DB", {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}});
        insertar("camiones.DB", {{"Matricula", "3333CCC"}, {"CIF", "00000000T"}});
        // A March trip of 3333CCC, the only record it has.
        viaje("000020/05", "3333CCC", QDate(2005, 3, 20),
              {{"KmtTotales", 100.0}, {"TotalIngresos", 400.0}});
        const LineaMensual solo =
            CalculoGastosMensuales(*datos->db).calcular("1111AAA", "11111111H", 3, 2005);

        CalculoGastosMensuales calculo(*datos->db);
        QStringList vistos;
        calculo.progreso = [&](int i, const QString &m) { vistos << QString::number(i) + m; };
        const auto r = calculo.anadirVarios({"1111AAA", "2222BBB", "3333CCC"}, 3, 2005);
        QCOMPARE(r.seleccionados, 3);
        QCOMPARE(r.anadidos, 2);
        QCOMPARE(r.fallidos, QStringList{"2222BBB"});
        // Progress gets the index and the plate; the failed truck is reported with index 1 and an
        // empty plate.
        QCOMPARE(vistos, (QStringList{"01111AAA", "1", "23333CCC"}));

        const QList<QVariantMap> guardadas = lineasGuardadas();
        QCOMPARE(guardadas.size(), 2);
        QVariantMap esperado = comoCampos(solo);
        // The first row matches the single calculation. The second uses OTRO's rates: 100 km × 9 =
        // 900, pay 9000, costs 9900, and profit 400 − 9900 = −9500.
        comparar(guardadas[0], esperado);
        // Each truck with its own driver's rates and only its own records.
        comparar(guardadas[1], {{"Matricula", "3333CCC"},
                                {"CIF", "00000000T"},
                                {"TotalIngresos", 400.0},
                                {"TotalKm", 100.0},
                                {"Sueldo", 9000.0},
                                {"CosteKm", 900.0},
                                {"TotalGastos", 9900.0},
                                {"BeneficioToal", -9500.0},
                                {"Impuestos", 0.0},
                                {"TotalAutopistas", 0.0}});
    }

    void errorEnUnaTandaNoGuardaNada() {
        insertar("camiones.DB", {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        insertar("camiones.DB", {{"Matricula", "3333CCC"}, {"CIF", "00000000T"}});
        // The insert is made to fail only for the second truck of the batch.
        datos->db->exec(QStringLiteral("CREATE TRIGGER falla BEFORE INSERT ON gastomes "
                                       "WHEN NEW.Matricula = '3333CCC' "
                                       "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
        CalculoGastosMensuales calculo(*datos->db);
        QVERIFY_THROWS_EXCEPTION(StoreError, calculo.anadirVarios({"1111AAA", "3333CCC"}, 3, 2005));
        // The whole batch is rolled back, 1111AAA's line too, and no transaction is left open.
        QVERIFY(lineasGuardadas().isEmpty());
        QCOMPARE(datos->db->transactionDepth(), 0);
    }

    void exportar() {
        CalculoGastosMensuales calculo(*datos->db);
        calculo.anadir("1111AAA", "11111111H", 3, 2005);
        calculo.anadir("4444DDD", "99999999R", 3, 2005); // an empty month: zeros, not blanks
        calculo.anadir("1111AAA", "99999999R", 3, 2005);
        calculo.anadir("1111AAA", "11111111H", 5, 2005); // filtered out
        // An existing file with other content must be overwritten by the export.
        const QString fichero = programa->ruta(QStringLiteral("Totales.xlsx"));
        QFile viejo(fichero);
        QVERIFY(viejo.open(QIODevice::WriteOnly));
        viejo.write("un fichero anterior");
        viejo.close();

        QList<int> avance;
        // The filter keeps the three March lines; progress counts them against a total of 3.
        const int n =
            exportarGastosMensuales(*datos->db, QStringLiteral("[Mes] = '3' AND [Ano] = '2005'"),
                                    fichero, [&](int hechos, int total) {
                                        QCOMPARE(total, 3);
                                        avance << hechos;
                                    });
        QCOMPARE(n, 3);
        QCOMPARE(avance, (QList<int>{1, 2, 3}));
        const QJsonObject libro = leerLibro(fichero);
        const QVariantMap f = libro.value("formulas").toObject().toVariantMap();
        const QVariantMap v = libro.value("valores").toObject().toVariantMap();
        // Row 1 holds the headings; the lines follow from row 2 in the order they were added.
        QCOMPARE(f.value("A1").toString(), QStringLiteral("CAMIÓN"));
        QCOMPARE(f.value("M1").toString(), QStringLiteral("IMPORTE TELÉFONO"));
        QCOMPARE(f.value("A2").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(f.value("B2").toInt(), 2005);
        QCOMPARE(f.value("C2").toInt(), 3);
        // D holds the profit, G the km, H the consumption and J maintenance.
        QCOMPARE(f.value("D2").toDouble(), 1011.96);
        QCOMPARE(f.value("G2").toDouble(), 3500.4);
        QCOMPARE(f.value("H2").toDouble(), 20.28);
        QCOMPARE(f.value("J2").toDouble(), 150.0);
        QCOMPARE(f.value("A3").toString(), QStringLiteral("4444DDD"));
        QCOMPARE(f.value("F3").toDouble(), 0.0);
        // The third line, with no known driver, has a profit of 2862.
        QCOMPARE(f.value("D4").toDouble(), 2862.0);
        // Row 5 is blank, and the totals row leaves year, month and consumption empty.
        for (const char *c : {"A5", "B5", "D5", "B6", "C6", "H6", "A7"})
            QVERIFY2(!f.contains(c), c);
        QCOMPARE(f.value("A6").toString(), QStringLiteral("TOTALES >>"));
        QCOMPARE(f.value("D6").toString(), QStringLiteral("=SUM(D2:D4)"));
        QCOMPARE(f.value("M6").toString(), QStringLiteral("=SUM(M2:M4)"));
        // A reader that does not recalculate sees the sums.
        QCOMPARE(v.value("D6").toDouble(), 1011.96 + 0 + 2862.0);
        // E holds total costs; L6 is the two lines' tolls, 2 × 123.
        QCOMPARE(v.value("E6").toDouble(), 3988.04 + 0 + 2138.0);
        QCOMPARE(v.value("G6").toDouble(), 2 * 3500.4);
        QCOMPARE(v.value("L6").toDouble(), 246.0);
    }

    void exportarADestinoImposible() {
        // A folder that does not exist makes the export throw.
        const QString fichero = programa->ruta(QStringLiteral("no existe/Totales.xlsx"));
        try {
            exportarGastosMensuales(*datos->db, QString(), fichero);
            // Reached only if nothing was thrown.
            QFAIL("sin error");
        } catch (const StoreError &e) {
            // The message names the file with the platform's own separators.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(fichero)),
                     qPrintable(e.message()));
        }
        // No file is left behind.
        QVERIFY(!QFile::exists(fichero));
    }
};

QTEST_GUILESS_MAIN(TstGastosMensuales)
#include "tst_gastosmensuales.moc"
