/*
 * Qt Test cases for the vehicle and tyre routines, each run against a company newly opened in a
 * temporary program by init and dropped by cleanup. A test writes its rows straight into the
 * tables with ProgramaTemporal::insertar, calls a function of Camiones or Neumaticos, and checks
 * what it returns or reads counts back with plain SQL. Data-driven tests pair a _data method that
 * lists named rows with the test of the same name that fetches them. The tyre-change tests open a
 * Table on Neumaticos.db and move the record through append, post and edit around the calls under
 * test.
 */
#include "ProgramaTemporal.h"
#include "fleet/Camiones.h"
#include "fleet/Neumaticos.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QDate>
#include <QTest>

// The vehicles' calculations: what keeps a vehicle from being deleted and what goes with it,
// the insurance and expense totals, and the odometer and totals of a tyre change.
class TstFlota : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // The data module whose db every helper and call uses; init creates a new one for each test
    // function.
    std::unique_ptr<TDatos> datos;

    // Tables are inserted into under names such as "viaje.DB", while the raw SQL in cuenta names
    // them bare, as in "camiones".
    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Returns the first column of the first row, or -1 when the query yields no row, so a missing
    // result fails a count comparison instead of passing as 0.
    int cuenta(const QString &sql) {
        Statement st(*datos->db, sql);
        return st.step() ? int(st.columnInt64(0)) : -1;
    }
    // Only the trip number, both plates and the arrival reading are written; an invalid kmLlegada
    // gives a trip with no reading.
    void viaje(const char *num, const char *tractor, const char *remolque, QVariant kmLlegada) {
        insertar("viaje.DB", {{"NumViaje", num},
                              {"MatricTractor", tractor},
                              {"MatricRemolque", remolque},
                              {"Kmllegada", kmLlegada}});
    }

private Q_SLOTS:
    // A new program, data module and company 1 for each test function, so rows written by one test
    // never reach the next.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
    }
    // Released in the reverse order of init: the data module first, then the program.
    void cleanup() {
        datos.reset();
        programa.reset();
    }

    // The first use found, in the order hauls, reports, expenses, trips; exact plates.
    void deleteRefusals_data() {
        // Each entry is "table:field" or "table:field=value"; without "=value" the plate written
        // is 1111AAA.
        QTest::addColumn<QStringList>("usos"); // table:field of each record naming the plate
        QTest::addColumn<int>("esperado");
        using U = Camiones::Uso;
        QTest::newRow("unused") << QStringList{} << int(U::Ninguno);
        QTest::newRow("trailer only") << QStringList{"viaje.DB:MatricRemolque"} << int(U::Viajes);
        QTest::newRow("tractor only") << QStringList{"viaje.DB:MatricTractor"} << int(U::Viajes);
        QTest::newRow("expense only") << QStringList{"Gastos.DB:Matricula"} << int(U::Gastos);
        // Both a report and an expense name the plate; the report wins because reports are looked
        // at before expenses.
        QTest::newRow("report and expense")
            << QStringList{"Gastos.DB:Matricula", "reportes.DB:Matricula"} << int(U::Reportes);
        // The haul wins over the trip, hauls coming first in the order.
        QTest::newRow("hauls and trips")
            << QStringList{"viaje.DB:MatricTractor", "portes.DB:Matricula"} << int(U::Portes);
        // Neither 1111AAAX nor 1111aaa is taken as 1111AAA, so a longer plate or one in small
        // letters is no use.
        QTest::newRow("longer plate elsewhere")
            << QStringList{"portes.DB:Matricula=1111AAAX", "viaje.DB:MatricRemolque=1111aaa"}
            << int(U::Ninguno);
    }
    void deleteRefusals() {
        QFETCH(QStringList, usos);
        QFETCH(int, esperado);
        // One counter numbers both trips and hauls, so in the row "hauls and trips" the trip gets
        // 000001/05 and the haul 000002/05.
        int n = 0;
        for (const QString &u : usos) {
            const QString tabla = u.section(':', 0, 0);
            QString campo = u.section(':', 1), valor = QStringLiteral("1111AAA");
            // "portes.DB:Matricula=1111AAAX" splits into table portes.DB, field Matricula and
            // value 1111AAAX.
            if (campo.contains('=')) {
                valor = campo.section('=', 1);
                campo = campo.section('=', 0, 0);
            }
            QVariantMap v{{campo, valor}};
            if (tabla == QLatin1String("viaje.DB"))
                v.insert("NumViaje", QStringLiteral("00000%1/05").arg(++n));
            // Besides the plate, a haul row gets its number, a date and the Facturado, Pagado and
            // Reportado flags, each set to "No".
            if (tabla == QLatin1String("portes.DB")) {
                v.insert("Numero", QStringLiteral("00000%1/05").arg(++n));
                v.insert("Fecha", QDate(2005, 3, 1));
                for (const char *flag : {"Facturado", "Pagado", "Reportado"})
                    v.insert(flag, "No");
            }
            ProgramaTemporal::insertar(*datos->db, tabla, v);
        }
        // The enum is compared as an int because the data column holds ints.
        QCOMPARE(int(Camiones::usoCamion(*datos->db, "1111AAA")), esperado);
    }

    // The plate is put into the message as given, and Ninguno gives an empty text.
    void refusalTexts() {
        QCOMPARE(Camiones::textoUso(Camiones::Uso::Viajes, "1111AAA"),
                 QStringLiteral("El camión 1111AAA no se puede eliminar ya que tiene viajes."));
        QCOMPARE(Camiones::textoUso(Camiones::Uso::Gastos, "R-22"),
                 QStringLiteral("El camión R-22 no se puede eliminar ya que tiene gastos en "
                                "Mantenimiento de gastos."));
        QVERIFY(Camiones::textoUso(Camiones::Uso::Ninguno, "1111AAA").isEmpty());
    }

    // The vehicle goes with its policies, in one transaction; other policies and its tyre
    // changes stay.
    void deleteTakesPoliciesKeepsTyres() {
        // Two vehicles, three policies (two of them for 1111AAA) and one tyre change of 1111AAA.
        insertar("camiones.DB", {{"Matricula", "1111AAA"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}});
        insertar("Seguros.DB", {{"Matricula", "1111AAA"}, {"Importe", 100.0}});
        insertar("Seguros.DB", {{"Matricula", "1111AAA"}, {"Importe", 200.0}});
        insertar("Seguros.DB", {{"Matricula", "2222BBB"}, {"Importe", 300.0}});
        insertar("Neumaticos.db", {{"Matricula", "1111AAA"}, {"Marca", "MARCA"}});
        // eliminarCamion deletes the record the table is positioned on, so the locate has to
        // succeed first.
        Table camiones(datos->db, "camiones.DB");
        camiones.setIndexFieldNames("Matricula");
        camiones.open();
        QVERIFY(camiones.locate("Matricula", "1111AAA"));
        Camiones::eliminarCamion(*datos->db, camiones);
        // One vehicle is left, none of its policies remain, the other vehicle's policy stays, and
        // its tyre change stays too.
        QCOMPARE(cuenta("SELECT COUNT(*) FROM camiones"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Seguros WHERE Matricula = '1111AAA'"), 0);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Seguros"), 1);
        QCOMPARE(cuenta("SELECT COUNT(*) FROM Neumaticos WHERE Matricula = '1111AAA'"), 1);
    }

    // The null amount adds nothing: 1200.5 + 300.25 = 1500.75, 2222BBB's 99 is left out, and a
    // plate with no policies gives 0.0.
    void policyTotal() {
        insertar("Seguros.DB", {{"Matricula", "1111AAA"}, {"Importe", 1200.5}});
        insertar("Seguros.DB", {{"Matricula", "1111AAA"}, {"Importe", QVariant()}});
        insertar("Seguros.DB", {{"Matricula", "1111AAA"}, {"Importe", 300.25}});
        insertar("Seguros.DB", {{"Matricula", "2222BBB"}, {"Importe", 99.0}});
        QCOMPARE(Camiones::totalSeguros(*datos->db, "1111AAA"), 1500.75);
        QCOMPARE(Camiones::totalSeguros(*datos->db, "3333CCC"), 0.0);
    }

    // Summed per type for the plate alone; a plate holding quotes is a plate like any other.
    void expenseTotals_data() {
        QTest::addColumn<QString>("matricula");
        QTest::addColumn<QStringList>("esperado");
        // Impuestos is 100 + 50 = 150 and Telefono is 20.5; the list is compared in order, so
        // Impuestos must come first.
        QTest::newRow("two types") << "1111AAA" << QStringList{"Impuestos=150", "Telefono=20.5"};
        QTest::newRow("none") << "2222BBB" << QStringList{};
        // The plate holds both a double and a single quote, and only its own 7 is summed.
        QTest::newRow("quoted plate") << "R\"5'X" << QStringList{"Impuestos=7"};
        // An empty plate gives no totals, even though one expense row has an empty Matricula with
        // 3.0.
        QTest::newRow("no plate") << "" << QStringList{};
    }
    void expenseTotals() {
        QFETCH(QString, matricula);
        QFETCH(QStringList, esperado);
        insertar("Gastos.DB",
                 {{"Matricula", "1111AAA"}, {"Tipo", "Impuestos"}, {"ImporteTotal", 100.0}});
        insertar("Gastos.DB",
                 {{"Matricula", "1111AAA"}, {"Tipo", "Telefono"}, {"ImporteTotal", 20.5}});
        insertar("Gastos.DB",
                 {{"Matricula", "1111AAA"}, {"Tipo", "Impuestos"}, {"ImporteTotal", 50.0}});
        insertar("Gastos.DB",
                 {{"Matricula", "3333CCC"}, {"Tipo", "Impuestos"}, {"ImporteTotal", 9.0}});
        insertar("Gastos.DB",
                 {{"Matricula", "R\"5'X"}, {"Tipo", "Impuestos"}, {"ImporteTotal", 7.0}});
        insertar("Gastos.DB", {{"Matricula", ""}, {"Tipo", "Impuestos"}, {"ImporteTotal", 3.0}});
        QStringList visto;
        // QString::number writes 150.0 as "150" and 20.5 as "20.5", which the expected strings
        // match.
        for (const auto &t : Camiones::totalesGastos(*datos->db, matricula))
            visto << t.tipo + '=' + QString::number(t.importe);
        QCOMPARE(visto, esperado);
    }

    // The highest arrival reading of the trips as tractor, or as trailer for a "Remolque".
    void odometer_data() {
        QTest::addColumn<QString>("matricula");
        QTest::addColumn<QVariant>("esperado");
        // 1111AAA as tractor: max(120000, 125500, 119000) = 125500. R-1 (REMOLQUE) as trailer:
        // max(120000, 90000) = 120000. R-2 (remolque): 119000, since its 500000 as tractor and its
        // trip without reading are ignored, so the type is matched in either case.
        QTest::newRow("tractor") << "1111AAA" << QVariant(125500.0);
        QTest::newRow("trailer, capitals") << "R-1" << QVariant(120000.0);
        QTest::newRow("trailer, small letters") << "R-2" << QVariant(119000.0);
        // 2222BBB is on no trip. 9999ZZZ is tractor of a trip at 90000 but is not in camiones, so
        // it gets no reading either.
        QTest::newRow("no trip") << "2222BBB" << QVariant();
        QTest::newRow("no such vehicle") << "9999ZZZ" << QVariant();
    }
    void odometer() {
        QFETCH(QString, matricula);
        QFETCH(QVariant, esperado);
        insertar("camiones.DB", {{"Matricula", "1111AAA"}, {"Tipo", "Cabeza"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}, {"Tipo", "Cabeza"}});
        insertar("camiones.DB", {{"Matricula", "R-1"}, {"Tipo", "REMOLQUE"}});
        insertar("camiones.DB", {{"Matricula", "R-2"}, {"Tipo", "remolque"}});
        viaje("000001/05", "1111AAA", "R-1", 120000.0);
        viaje("000002/05", "1111AAA", "", 125500.0);
        viaje("000003/05", "1111AAA", "R-2", 119000.0);
        viaje("000004/05", "9999ZZZ", "R-1", 90000.0);
        // A trailer named as the tractor of a trip is not measured by it; a trip without
        // reading changes nothing.
        viaje("000005/05", "R-2", "", 500000.0);
        // "R-1x" is not R-1, and this trip's missing reading leaves R-2 at 119000.
        viaje("000006/05", "R-1x", "R-2", QVariant());
        // odometro returns an optional; "no reading" is checked as an empty optional against an
        // invalid expected value.
        const auto km = Neumaticos::odometro(*datos->db, matricula);
        QCOMPARE(km.has_value(), esperado.isValid());
        if (km)
            QCOMPARE(*km, esperado.toDouble());
    }

    // A change started and finished through the record, as the tyre dialog does.
    void tyreChange_data() {
        // When this is valid, a trip of 125500 is written before the change starts, and one at
        // this reading is written after it is posted.
        QTest::addColumn<QVariant>("kmFinViajes"); // the trip added between start and end
        QTest::addColumn<QVariant>("kmInicio");
        QTest::addColumn<QVariant>("kmFin");
        QTest::addColumn<QVariant>("kmTotales");
        // The start reads 125500 and the end 131000, so the total is 131000 − 125500 = 5500.
        QTest::newRow("a trip in between")
            << QVariant(131000.0) << QVariant(125500.0) << QVariant(131000.0) << QVariant(5500.0);
        // With no trips the start stays null while the end and the total come out as 0.
        QTest::newRow("no trip at all")
            << QVariant() << QVariant() << QVariant(0.0) << QVariant(0.0);
    }
    void tyreChange() {
        QFETCH(QVariant, kmFinViajes);
        QFETCH(QVariant, kmInicio);
        QFETCH(QVariant, kmFin);
        QFETCH(QVariant, kmTotales);
        insertar("camiones.DB", {{"Matricula", "1111AAA"}, {"Tipo", "Cabeza"}});
        if (kmFinViajes.isValid())
            viaje("000001/05", "1111AAA", "", 125500.0);
        Table t(datos->db, "Neumaticos.db");
        t.open();
        // empezarCambio fills the appended record for the plate and date, leaves it not changed,
        // and returns true for a known vehicle.
        t.append();
        QVERIFY(Neumaticos::empezarCambio(*datos->db, t, "1111AAA", QDate(2005, 3, 1)));
        QCOMPARE(t.value("KmInicio"), kmInicio);
        QCOMPARE(t.value("Cambiado").toBool(), false);
        // Posted before the second trip and then reopened with edit, so the end reading is taken
        // after that trip.
        t.post();
        if (kmFinViajes.isValid())
            viaje("000002/05", "1111AAA", "", kmFinViajes);
        t.edit();
        // From 1 March to 10 March the change lasts 9 days.
        QVERIFY(Neumaticos::finalizarCambio(*datos->db, t, QDate(2005, 3, 10)));
        QCOMPARE(t.value("KmFin").toDouble(), kmFin.toDouble());
        QCOMPARE(t.value("KmTotales").toDouble(), kmTotales.toDouble());
        QCOMPARE(t.value("DiasTotales").toDouble(), 9.0);
        QCOMPARE(t.value("FechaFin").toDate(), QDate(2005, 3, 10));
        QCOMPARE(t.value("Cambiado").toBool(), true);
        // A finished record passes every check of comprobarCambio.
        QVERIFY(Neumaticos::comprobarCambio(t).isEmpty());
    }

    void unknownPlateStillFilled() {
        Table t(datos->db, "Neumaticos.db");
        t.open();
        t.append();
        // An unknown plate makes empezarCambio return false, yet the plate is still written and
        // KmInicio stays null.
        QVERIFY(!Neumaticos::empezarCambio(*datos->db, t, "9999ZZZ", QDate(2005, 3, 1)));
        QCOMPARE(t.value("Matricula").toString(), QStringLiteral("9999ZZZ"));
        QVERIFY(t.value("KmInicio").isNull());
    }

    // Kilometres or days that run backwards are refused; a change still open is not judged by
    // its end reading.
    void backwardsRefused_data() {
        QTest::addColumn<QVariantMap>("valores");
        // Expected start of the message, compared with startsWith; an empty value means the record
        // is accepted.
        QTest::addColumn<QString>("empieza"); // start of the message; empty: accepted
        // Still open (Cambiado false), so an end reading of 0 below the start of 1000 is not
        // judged.
        QTest::newRow("open, end 0") << QVariantMap{{"Cambiado", false},
                                                    {"KmInicio", 1000.0},
                                                    {"KmFin", 0.0},
                                                    {"KmTotales", 0.0}}
                                     << QString();
        QTest::newRow("end below start") << QVariantMap{{"Cambiado", true},
                                                        {"KmInicio", 1000.0},
                                                        {"KmFin", 900.0},
                                                        {"KmTotales", 0.0}}
                                         << "El Km Fin no puede ser menor";
        // The readings are in order, but the total typed in by hand is negative.
        QTest::newRow("negative km typed") << QVariantMap{{"Cambiado", true},
                                                          {"KmInicio", 1000.0},
                                                          {"KmFin", 1900.0},
                                                          {"KmTotales", -5.0}}
                                           << "Los Km Totales no pueden ser negativos";
        QTest::newRow("end date first") << QVariantMap{{"Cambiado", true},
                                                       {"FechaInicio", QDate(2005, 3, 10)},
                                                       {"FechaFin", QDate(2005, 3, 1)}}
                                        << "La Fecha Fin no puede ser anterior";
        QTest::newRow("negative days typed")
            << QVariantMap{{"Cambiado", true}, {"DiasTotales", -1.0}}
            << "Los Días Totales no pueden ser negativos";
        // Equal readings and dates give zero kilometres and zero days, which is accepted.
        QTest::newRow("same day, same reading") << QVariantMap{{"Cambiado", true},
                                                               {"KmInicio", 1000.0},
                                                               {"KmFin", 1000.0},
                                                               {"FechaInicio", QDate(2005, 3, 1)},
                                                               {"FechaFin", QDate(2005, 3, 1)}}
                                                << QString();
    }
    void backwardsRefused() {
        QFETCH(QVariantMap, valores);
        QFETCH(QString, empieza);
        Table t(datos->db, "Neumaticos.db");
        t.open();
        t.append();
        // Only the row's fields are set; the others keep whatever append gave them.
        for (auto it = valores.begin(); it != valores.end(); ++it)
            t.setValue(it.key(), it.value());
        // Returns an empty string when the record passes and a message otherwise.
        const QString error = Neumaticos::comprobarCambio(t);
        if (empieza.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.startsWith(empieza), qPrintable(error));
    }
};

// A test application without a GUI; no windows are built here.
QTEST_GUILESS_MAIN(TstFlota)
#include "tst_flota.moc"
