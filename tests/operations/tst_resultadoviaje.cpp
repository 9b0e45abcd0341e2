/*
 * Checks the trip figures worked out by ResultadoViaje for one trip and by RecalcularViajes over
 * every trip, against a temporary company database. init() seeds three drivers, two hauls and four
 * reports. viajeEjemplo adds a trip with toll, fuel and other-cost lines, whose expected figures
 * are traced in ejemploDelViaje. Results are read back from the stored viaje row and compared
 * within a relative tolerance. Cost lines are read as plate, month and year text to check how the
 * calculation aligns them with the trip. Database triggers make saving fail, to check that a
 * failed trip, or a failed run over all trips, leaves the stored data unchanged.
 */
#include "ProgramaTemporal.h"
#include "operations/ResultadoViaje.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Transaction.h"

#include <QDate>
#include <QTest>
#include <cmath>

// The trip result and its recalculation over every trip.
class TstResultadoViaje : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TDatos> datos;

    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }

    // Departure 01/03/05, arrival 03/03/05, odometer 1000 to 2250, driver at 0,05 per km and
    // 1200 a month, a toll of 60, fuel 300 l at 0,8 and 200 l at 0,75 without amounts, another
    // cost of 40; its haul is worth 2000 and its report 500. `cambios` replaces trip fields.
    void viajeEjemplo(const QString &num, const QVariantMap &cambios = {}) {
        // Base trip fields. Keys in cambios replace these or add new ones before the insert.
        QVariantMap v{{"NumViaje", num},
                      {"NumPorte", "000001/05"},
                      {"CondCIF", "11111111H"},
                      {"MatricTractor", "1111AAA"},
                      {"FechaSalida", QDate(2005, 3, 1)},
                      {"FechaLlegada", QDate(2005, 3, 3)},
                      {"Kmsalida", 1000.0},
                      {"Kmllegada", 2250.0}};
        for (auto it = cambios.begin(); it != cambios.end(); ++it)
            v.insert(it.key(), it.value());
        insertar("viaje.DB", v);
        insertar("gasautop.DB", {{"NumViaje", num}, {"Autopista", "A. Espana"}, {"Importe", 60.0}});
        // Fuel lines carry litres and price but no Importe. The calculation fills it: 300 × 0,8 =
        // 240 and 200 × 0,75 = 150.
        insertar("gascombu.DB", {{"NumViaje", num}, {"Litros", 300.0}, {"Precio", 0.8}});
        insertar("gascombu.DB", {{"NumViaje", num}, {"Litros", 200.0}, {"Precio", 0.75}});
        insertar("gasviaje.DB", {{"NumViaje", num}, {"Concepto", "Dietas"}, {"Importe", 40.0}});
    }

    // Collects the first column of every row the query returns.
    QVariantList columna(const QString &sql) {
        Statement st(*datos->db, sql);
        QVariantList out;
        while (st.step())
            out << st.column(0);
        return out;
    }
    // Returns the trip row as a map of column name to value, or an empty map when no trip has that
    // number.
    QVariantMap viaje(const QString &num) {
        Statement st(*datos->db, QStringLiteral("SELECT * FROM viaje WHERE NumViaje = ?"));
        st.bind(1, num);
        QVariantMap m;
        if (st.step())
            for (int i = 0; i < st.columnCount(); ++i)
                m.insert(st.columnName(i), st.column(i));
        return m;
    }
    // Plate, month and year of every cost line, in one text per line, ordered.
    QStringList lineas(const QString &num) {
        QStringList out;
        // Tables go in this fixed order and lines by NumRegistro, with NULL shown as '-', e.g.
        // "gascombu 1111AAA 3 2005". An empty plate shows as empty text, not '-'.
        for (const char *t : {"gasautop", "gascombu", "gasviaje"})
            for (const QVariant &v :
                 columna(QStringLiteral("SELECT COALESCE(Matricula, '-') || ' ' || "
                                        "COALESCE(CAST(Mes AS TEXT), '-') || ' ' || "
                                        "COALESCE(CAST(Ano AS TEXT), '-') FROM %1 "
                                        "WHERE NumViaje = '%2' ORDER BY NumRegistro")
                             .arg(QLatin1String(t), num)))
                out << QLatin1String(t) + QLatin1Char(' ') + v.toString();
        return out;
    }
    static void comparar(const QVariantMap &guardado, const QVariantMap &esperado) {
        for (auto it = esperado.begin(); it != esperado.end(); ++it) {
            const double g = guardado.value(it.key()).toDouble();
            const double e = it.value().toDouble();
            // A missing or null column fails. Otherwise values must match within 1e-9 relative to
            // the expected value, or absolutely when it is below 1. Both values are printed with
            // 17 digits.
            QVERIFY2(!guardado.value(it.key()).isNull() &&
                         std::abs(g - e) <= 1e-9 * std::max(1.0, std::abs(e)),
                     qPrintable(QStringLiteral("%1: %2 en lugar de %3")
                                    .arg(it.key())
                                    .arg(g, 0, 'g', 17)
                                    .arg(e, 0, 'g', 17)));
        }
    }
    void fallarAlGuardar(const char *num) {
        // PostgreSQL needs a separate plpgsql trigger function, while SQLite raises inside the
        // trigger body. In both, only updates of the named trip fail, with the text 'disco lleno'.
        if (datos->db->isPostgres()) {
            datos->db->exec(
                QStringLiteral("CREATE FUNCTION falla() RETURNS trigger LANGUAGE plpgsql "
                               "AS $$ BEGIN RAISE EXCEPTION 'disco lleno'; END $$"));
            datos->db->exec(
                QStringLiteral("CREATE TRIGGER falla BEFORE UPDATE ON viaje FOR EACH ROW "
                               "WHEN (NEW.NumViaje = '%1') EXECUTE FUNCTION falla()")
                    .arg(QLatin1String(num)));
            return;
        }
        datos->db->exec(QStringLiteral("CREATE TRIGGER falla BEFORE UPDATE ON viaje "
                                       "WHEN NEW.NumViaje = '%1' "
                                       "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END")
                            .arg(QLatin1String(num)));
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // Other drivers with other rates, for a trip whose driver is missing not to take theirs.
        insertar(
            "Camioner.DB",
            {{"CIF", "00000000A"}, {"Apellidos", "ABAD"}, {"PtsKm", 1.0}, {"SueldoBase", 3000.0}});
        // A driver with an empty CIF, which a trip whose CondCIF is empty must not match.
        insertar("Camioner.DB",
                 {{"CIF", ""}, {"Apellidos", "SIN NIF"}, {"PtsKm", 2.0}, {"SueldoBase", 900.0}});
        // The example trip's driver: 0,05 per km and a salary of 1200.
        insertar("Camioner.DB", {{"CIF", "11111111H"},
                                 {"Apellidos", "PÉREZ"},
                                 {"PtsKm", 0.05},
                                 {"SueldoBase", 1200.0}});
        // Hauls 000001/05 at 2000 and 000003/05 at 30. Reports 000001/05 at 500 and 000002/05 at
        // 700, the latter with no haul, plus two with blank numbers.
        for (const auto &[num, precio] : {std::pair{"000001/05", 2000.0}, {"000003/05", 30.0}})
            insertar("portes.DB", {{"Numero", num},
                                   {"Fecha", QDate(2005, 3, 1)},
                                   {"Matricula", "1111AAA"},
                                   {"Precio", precio},
                                   {"Facturado", "No"},
                                   {"Pagado", "No"},
                                   {"Reportado", "No"}});
        // Reports without a number must not count for a trip without haul number.
        for (const auto &[num, precio] : {std::pair{"000001/05", 500.0},
                                          {"000002/05", 700.0},
                                          {"", 300.0},
                                          {"      /  ", 400.0}})
            insertar("reportes.DB", {{"Numero", num}, {"Precio", precio}});
    }
    void cleanup() {
        datos.reset();
        programa.reset();
    }

    void ejemploDelViaje() {
        viajeEjemplo("000001/05");
        // Expected figures: 1250 km. The driver costs 1250 × 0,05 + 1200/30 × 2 days = 62,5 + 80 =
        // 142,5, so costs are 60 + 390 + 40 + 142,5 = 632,5. Income is 2000 + 500 = 2500, giving a
        // profit of 1867,5, or 74,7 % of income. Also 500 l over 1250 km is 40 per 100 km, 390/500
        // is 0,78 per litre and 2500/1250 is 2 per km.
        const CalculoViaje r = ResultadoViaje(*datos).calcular("000001/05");
        QVERIFY(r.correcto());
        QCOMPARE(r.numDias, 2);
        QCOMPARE(r.kmtTotales, 1250.0);
        QCOMPARE(r.totalCombustible, 390.0);
        QCOMPARE(r.totalLitros, 500.0);
        QCOMPARE(r.totalCosteCamionero, 142.5);
        QCOMPARE(r.totalGastos, 632.5);
        QCOMPARE(r.totalIngresos, 2500.0);
        QCOMPARE(r.beneficios, 1867.5);
        QCOMPARE(r.porcentajeBeneficio, 74.7);
        QCOMPARE(r.consumo, 40.0);
        QCOMPARE(r.ptaLitro, 0.78);
        QCOMPARE(r.precioKm, 2.0);
        comparar(viaje("000001/05"), {{"NumDias", 2},
                                      {"KmtTotales", 1250},
                                      {"TotalAutopista", 60},
                                      {"TotalCombustible", 390},
                                      {"TotalLitros", 500},
                                      {"TotalOtrosGastos", 40},
                                      {"TotalCosteCamionero", 142.5},
                                      {"TotalGastos", 632.5},
                                      {"TotalIngresos", 2500},
                                      {"Beneficios", 1867.5},
                                      {"PorcentajeBeneficio", 74.7},
                                      {"Consumo", 40},
                                      {"PtaLitro", 0.78},
                                      {"PrecioKm", 2}});
        // The fuel amounts are written back into their lines.
        QCOMPARE(columna("SELECT Importe FROM gascombu ORDER BY NumRegistro"),
                 (QVariantList{240.0, 150.0}));
        // Each line is placed in the arrival month on the trip's tractor.
        QCOMPARE(lineas("000001/05"),
                 (QStringList{"gasautop 1111AAA 3 2005", "gascombu 1111AAA 3 2005",
                              "gascombu 1111AAA 3 2005", "gasviaje 1111AAA 3 2005"}));
    }

    void resultados_data() {
        QTest::addColumn<QVariantMap>("cambios");
        QTest::addColumn<QVariantMap>("camionero");
        QTest::addColumn<QVariantMap>("combustible"); // one more fuel line, when given
        QTest::addColumn<QVariant>("importeLinea");   // that line's amount afterwards
        QTest::addColumn<QVariantMap>("esperado");

        // nada marks a row that checks no line amount.
        const QVariant nada;
        // The same day counts as one day: 62,5 + 40 = 102,5.
        QTest::newRow("salida y llegada el mismo día")
            << QVariantMap{{"FechaLlegada", QDate(2005, 3, 1)}} << QVariantMap() << QVariantMap()
            << nada << QVariantMap{{"NumDias", 1}, {"TotalCosteCamionero", 102.5}};
        // Distance is the absolute difference of the odometer readings.
        QTest::newRow("cuentakilómetros al revés")
            << QVariantMap{{"Kmsalida", 2250.0}, {"Kmllegada", 1000.0}} << QVariantMap()
            << QVariantMap() << nada
            << QVariantMap{{"KmtTotales", 1250}, {"TotalCosteCamionero", 142.5}};
        // Stored days and km are used instead of the dates and odometer: 1000 × 0,05 + 40 × 5 =
        // 250, 500 l per 1000 km gives 50 and 2500/1000 gives 2,5.
        QTest::newRow("días y kilómetros tecleados")
            << QVariantMap{{"NumDias", 5}, {"KmtTotales", 1000.0}} << QVariantMap() << QVariantMap()
            << nada
            << QVariantMap{{"NumDias", 5},
                           {"KmtTotales", 1000},
                           {"TotalCosteCamionero", 250},
                           {"Consumo", 50},
                           {"PrecioKm", 2.5}};
        // Importe 0 with no price adds litres but no cost: 390/600 = 0,65 per litre and 600/1250 ×
        // 100 = 48. The line keeps 0.
        QTest::newRow("combustible a 0 sin precio")
            << QVariantMap() << QVariantMap() << QVariantMap{{"Litros", 100.0}, {"Importe", 0.0}}
            << QVariant(0.0)
            << QVariantMap{{"TotalCombustible", 390},
                           {"TotalLitros", 600},
                           {"PtaLitro", 0.65},
                           {"Consumo", 48}};
        // A set Importe wins over litres × price: 85, not 80, giving 475 and 475/600 ≈ 0,79.
        QTest::newRow("combustible con importe puesto")
            << QVariantMap() << QVariantMap()
            << QVariantMap{{"Litros", 100.0}, {"Precio", 0.8}, {"Importe", 85.0}} << QVariant(85.0)
            << QVariantMap{{"TotalCombustible", 475}, {"TotalLitros", 600}, {"PtaLitro", 0.79}};
        // TotalCombustible keeps three decimals while TotalLitros, PtaLitro and Consumo are stored
        // at two: 1234,125 → 1234,13, 1124,125/1234,125 ≈ 0,91 and 1234,125/1250 × 100 ≈ 98,73.
        QTest::newRow("litros con decimales")
            << QVariantMap() << QVariantMap() << QVariantMap{{"Litros", 734.125}, {"Precio", 1.0}}
            << QVariant(734.125)
            << QVariantMap{{"TotalCombustible", 1124.125},
                           {"TotalLitros", 1234.13},
                           {"PtaLitro", 0.91},
                           {"Consumo", 98.73}};
        // An unknown haul number brings no income. The percentage and price per km are then 0
        // rather than a division by zero.
        QTest::newRow("sin ingresos")
            << QVariantMap{{"NumPorte", "000099/05"}} << QVariantMap() << QVariantMap() << nada
            << QVariantMap{{"TotalIngresos", 0},
                           {"Beneficios", -632.5},
                           {"PorcentajeBeneficio", 0},
                           {"PrecioKm", 0}};
        // Reports numbered "" and "      /  " exist: an empty haul number must not reach them.
        for (const auto &[fila, vacio] :
             {std::pair{"sin número de porte", QVariant()},
              {"número de porte en blanco", QVariant("")},
              {"número de porte con la máscara vacía", QVariant("      /  ")}})
            QTest::newRow(fila) << QVariantMap{{"NumPorte", vacio}} << QVariantMap()
                                << QVariantMap() << nada
                                << QVariantMap{{"TotalIngresos", 0}, {"PrecioKm", 0}};
        // A report counts even with no haul of that number: 700 − 632,5 = 67,5.
        QTest::newRow("reporte sin porte")
            << QVariantMap{{"NumPorte", "000002/05"}} << QVariantMap() << QVariantMap() << nada
            << QVariantMap{{"TotalIngresos", 700}, {"Beneficios", 67.5}};
        // Driver cost is stored rounded, 625 + 9125,04/30 × 2 = 1233,336 → 1233,34, but the totals
        // use 1233,336: costs 1723,336, profit 776,664 and 776,664/2500 ≈ 31,07 %.
        QTest::newRow("coste del camionero de miles")
            << QVariantMap() << QVariantMap{{"PtsKm", 0.5}, {"SueldoBase", 9125.04}}
            << QVariantMap() << nada
            << QVariantMap{{"TotalCosteCamionero", 1233.34},
                           {"TotalGastos", 1723.336},
                           {"Beneficios", 776.664},
                           {"PorcentajeBeneficio", 31.07}};
        // A haul of 30 and no report: −602,5/30 × 100 ≈ −2008,33 %, and 30/1250 rounds to 0,02 per
        // km.
        QTest::newRow("porcentaje negativo de miles")
            << QVariantMap{{"NumPorte", "000003/05"}} << QVariantMap() << QVariantMap() << nada
            << QVariantMap{{"TotalIngresos", 30},
                           {"Beneficios", -602.5},
                           {"PorcentajeBeneficio", -2008.33},
                           {"PrecioKm", 0.02}};
        // With 1,5 km: 2500/1,5 ≈ 1666,67 per km and 500/1,5 × 100 ≈ 33333,33.
        QTest::newRow("precio por km y consumo de miles")
            << QVariantMap{{"KmtTotales", 1.5}} << QVariantMap() << QVariantMap() << nada
            << QVariantMap{{"PrecioKm", 1666.67}, {"Consumo", 33333.33}};
        // The driver is still found despite the hyphen and the lower-case letter.
        QTest::newRow("NIF del camionero escrito de otro modo")
            << QVariantMap{{"CondCIF", "11111111-h"}} << QVariantMap() << QVariantMap() << nada
            << QVariantMap{{"TotalCosteCamionero", 142.5}};
        // With no matching driver the cost is 0, so costs are 60 + 390 + 40 = 490 and the profit
        // is 2010.
        QTest::newRow("camionero inexistente")
            << QVariantMap{{"CondCIF", "99999999X"}} << QVariantMap() << QVariantMap() << nada
            << QVariantMap{{"TotalCosteCamionero", 0}, {"TotalGastos", 490}, {"Beneficios", 2010}};
        for (const auto &[fila, vacio] :
             {std::pair{"sin camionero", QVariant()}, {"camionero en blanco", QVariant("")}})
            QTest::newRow(fila) << QVariantMap{{"CondCIF", vacio}} << QVariantMap() << QVariantMap()
                                << nada
                                << QVariantMap{{"TotalCosteCamionero", 0}, {"TotalGastos", 490}};
    }
    void resultados() {
        QFETCH(QVariantMap, cambios);
        QFETCH(QVariantMap, camionero);
        QFETCH(QVariantMap, combustible);
        QFETCH(QVariant, importeLinea);
        QFETCH(QVariantMap, esperado);

        // The example driver's rates are changed before the trip is built.
        for (auto it = camionero.begin(); it != camionero.end(); ++it) {
            Statement st(
                *datos->db,
                QStringLiteral("UPDATE Camioner SET %1 = ? WHERE CIF = '11111111H'").arg(it.key()));
            st.bind(1, it.value());
            st.exec();
        }
        viajeEjemplo("000001/05", cambios);
        if (!combustible.isEmpty()) {
            combustible.insert("NumViaje", "000001/05");
            insertar("gascombu.DB", combustible);
        }

        // The result is checked on the stored row, not on the returned CalculoViaje.
        ResultadoViaje(*datos).calcular("000001/05");
        comparar(viaje("000001/05"), esperado);
        if (importeLinea.isValid())
            QCOMPARE(columna("SELECT Importe FROM gascombu ORDER BY NumRegistro DESC LIMIT 1"),
                     QVariantList{importeLinea});
    }

    // One trip's result and the run over every trip align the lines alike.
    void lineasAlineadasConElViaje_data() {
        QTest::addColumn<bool>("todos");
        QTest::newRow("un viaje") << false;
        QTest::newRow("todos los viajes") << true;
    }
    void lineasAlineadasConElViaje() {
        QFETCH(bool, todos);
        viajeEjemplo("000001/05");
        // This trip has no departure date, so its lines must stay as they were.
        viajeEjemplo("000002/05", {{"FechaSalida", QVariant()}});
        // Extra lines with another plate and month, with aligned values, and with an empty plate.
        // All must end up on the trip's tractor and arrival month.
        insertar("gasautop.DB",
                 {{"NumViaje", "000001/05"}, {"Matricula", "9999ZZZ"}, {"Mes", 12}, {"Ano", 2004}});
        insertar("gascombu.DB", {{"NumViaje", "000001/05"},
                                 {"Matricula", "1111AAA"},
                                 {"Mes", 3},
                                 {"Ano", 2005},
                                 {"Importe", 10.0}});
        insertar("gasviaje.DB", {{"NumViaje", "000001/05"}, {"Matricula", ""}, {"Importe", 5.0}});
        const QStringList otroViaje = lineas("000002/05");

        const auto calcular = [&] {
            if (todos)
                RecalcularViajes(*datos).ejecutar();
            else
                ResultadoViaje(*datos).calcular("000001/05");
        };
        calcular();
        QStringList esperadas;
        for (const char *t :
             {"gasautop", "gasautop", "gascombu", "gascombu", "gascombu", "gasviaje", "gasviaje"})
            esperadas << QLatin1String(t) + QStringLiteral(" 1111AAA 3 2005");
        QCOMPARE(lineas("000001/05"), esperadas);
        QCOMPARE(lineas("000002/05"), otroViaje);

        // Another tractor and another arrival month move every line with them.
        datos->db->exec("UPDATE viaje SET MatricTractor = '2222BBB', FechaLlegada = '2006-01-02' "
                        "WHERE NumViaje = '000001/05'");
        calcular();
        esperadas.replaceInStrings("1111AAA 3 2005", "2222BBB 1 2006");
        QCOMPARE(lineas("000001/05"), esperadas);
        QCOMPARE(lineas("000002/05"), otroViaje);

        // One line moved away among aligned ones, and one without its year, come back.
        datos->db->exec("UPDATE gascombu SET Mes = 7 WHERE NumViaje = '000001/05' AND "
                        "Importe = 10");
        datos->db->exec("UPDATE gasviaje SET Ano = NULL WHERE NumViaje = '000001/05' AND "
                        "Importe = 5");
        calcular();
        QCOMPARE(lineas("000001/05"), esperadas);

        // A trip without tractor takes the plates off its lines.
        datos->db->exec("UPDATE viaje SET MatricTractor = '' WHERE NumViaje = '000001/05'");
        calcular();
        esperadas.replaceInStrings("2222BBB 1 2006", "- 1 2006");
        QCOMPARE(lineas("000001/05"), esperadas);
        QCOMPARE(lineas("000002/05"), otroViaje);
    }

    void fechasQueNoPasan_data() {
        QTest::addColumn<QVariant>("salida");
        QTest::addColumn<QVariant>("llegada");
        QTest::addColumn<int>("fallo");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("foco");

        QTest::newRow("sin salida")
            << QVariant() << QVariant(QDate(2005, 3, 3)) << int(CalculoViaje::SinFechaSalida)
            << "Debe introducir la fecha de salida."
            << "FechaSalida";
        // With both dates missing, the departure date is reported first.
        QTest::newRow("sin ninguna")
            << QVariant() << QVariant() << int(CalculoViaje::SinFechaSalida)
            << "Debe introducir la fecha de salida."
            << "FechaSalida";
        QTest::newRow("sin llegada")
            << QVariant(QDate(2005, 3, 1)) << QVariant() << int(CalculoViaje::SinFechaLlegada)
            << "Debe introducir la fecha de llegada."
            << "FechaLlegada";
        QTest::newRow("salida posterior")
            << QVariant(QDate(2005, 3, 4)) << QVariant(QDate(2005, 3, 3))
            << int(CalculoViaje::SalidaPosterior)
            << "La fecha de salida [04/03/2005] debe ser menor que la fecha de llegada "
               "[03/03/2005]."
            << "FechaSalida";
    }
    void fechasQueNoPasan() {
        QFETCH(QVariant, salida);
        QFETCH(QVariant, llegada);
        QFETCH(int, fallo);
        QFETCH(QString, mensaje);
        QFETCH(QString, foco);

        // Stored figures and an extra line are set up so that a refused calculation can be seen to
        // change nothing.
        viajeEjemplo("000001/05", {{"FechaSalida", salida},
                                   {"FechaLlegada", llegada},
                                   {"Beneficios", 123.0},
                                   {"TotalCombustible", 45.0}});
        insertar("gasautop.DB", {{"NumViaje", "000001/05"}, {"Matricula", "9999ZZZ"}});
        const QVariantMap antes = viaje("000001/05");
        const QStringList lineasAntes = lineas("000001/05");

        // A refused date gives a fallo code, a message and the field to focus. The trip, its lines
        // and the fuel amounts stay untouched.
        const CalculoViaje r = ResultadoViaje(*datos).calcular("000001/05");
        QCOMPARE(int(r.fallo), fallo);
        QCOMPARE(r.mensaje, mensaje);
        QCOMPARE(r.foco, foco);
        QCOMPARE(viaje("000001/05"), antes);
        QCOMPARE(lineas("000001/05"), lineasAntes);
        QCOMPARE(columna("SELECT COUNT(*) FROM gascombu WHERE Importe IS NOT NULL"),
                 QVariantList{0});
    }

    void errorAlGuardarDejaLasLineas() {
        viajeEjemplo("000003/05");
        // Only the update of this trip fails.
        fallarAlGuardar("000003/05");
        ResultadoViaje calculo(*datos);
        // The error reaches the caller with no line changed and no transaction left open.
        QVERIFY_THROWS_EXCEPTION(StoreError, calculo.calcular("000003/05"));
        QCOMPARE(columna("SELECT COUNT(*) FROM gascombu WHERE Importe IS NOT NULL"),
                 QVariantList{0});
        QCOMPARE(columna("SELECT COUNT(*) FROM gasautop WHERE Matricula IS NOT NULL"),
                 QVariantList{0});
        QCOMPARE(datos->db->transactionDepth(), 0);
        // A trip number with no row also throws.
        QVERIFY_THROWS_EXCEPTION(StoreError, calculo.calcular("000009/05"));
    }

    void recalcularTodos() {
        // Stored out of order, the dateless trip first; the run goes by number.
        viajeEjemplo("000002/05", {{"FechaSalida", QVariant()}});
        viajeEjemplo("000003/05", {{"NumPorte", "000003/05"}});
        viajeEjemplo("000001/05");
        const QStringList sinFecha = lineas("000002/05");

        RecalcularViajes recalculo(*datos);
        QList<int> posiciones;
        QStringList fallos;
        // Called before each trip with its 1-based position and the total.
        recalculo.progreso = [&](int posicion, int total) {
            QCOMPARE(total, 3);
            posiciones << posicion;
        };
        // Called for a trip whose dates are refused; the run goes on with the next trip.
        recalculo.alFallar = [&](const QString &num, const QString &mensaje) {
            fallos << QStringLiteral("%1 en %2: %3").arg(num).arg(posiciones.last()).arg(mensaje);
        };
        const RecalcularViajes::Resumen resumen = recalculo.ejecutar();

        QCOMPARE(posiciones, (QList<int>{1, 2, 3}));
        // Sorted by number, the dateless 000002/05 comes second.
        QCOMPARE(fallos, QStringList{"000002/05 en 2: Debe introducir la fecha de salida."});
        QCOMPARE(resumen.total, 3);
        QCOMPARE(resumen.calculados, 2);
        QCOMPARE(resumen.fallos.size(), 1);
        QCOMPARE(resumen.fallos[0].numViaje, QStringLiteral("000002/05"));
        comparar(viaje("000001/05"), {{"Beneficios", 1867.5}, {"PrecioKm", 2}});
        comparar(viaje("000003/05"), {{"TotalIngresos", 30}, {"PorcentajeBeneficio", -2008.33}});
        // The refused trip keeps null figures and its lines as they were.
        QVERIFY(viaje("000002/05").value("Beneficios").isNull());
        QCOMPARE(lineas("000002/05"), sinFecha);
        QCOMPARE(columna("SELECT Importe FROM gascombu WHERE NumViaje = '000002/05'"),
                 (QVariantList{QVariant(), QVariant()}));
    }

    // More trips than one statement stores: every trip gets its own figures.
    void recalcularMuchosViajes() {
        const int n = 600;
        {
            // Inserted in one transaction. Trip i gets a zero-padded number, e.g. 7 → "000007/06",
            // an arrival i % 30 days after departure and i km.
            Transaction tx(*datos->db);
            for (int i = 0; i < n; ++i)
                insertar("viaje.DB",
                         {{"NumViaje", QStringLiteral("%1/06").arg(i, 6, 10, QChar('0'))},
                          {"FechaSalida", QDate(2006, 1, 1)},
                          {"FechaLlegada", QDate(2006, 1, 1).addDays(i % 30)},
                          {"Kmsalida", 1000.0},
                          {"Kmllegada", 1000.0 + i}});
            tx.commit();
        }
        QCOMPARE(RecalcularViajes(*datos).ejecutar().calculados, n);
        Statement st(
            *datos->db,
            QStringLiteral("SELECT NumViaje, NumDias, KmtTotales FROM viaje ORDER BY NumViaje"));
        int i = 0;
        for (; st.step(); ++i) {
            QCOMPARE(st.column(0).toString(), QStringLiteral("%1/06").arg(i, 6, 10, QChar('0')));
            // An arrival on the departure day counts as one day, so trip 0 and every 30th trip get
            // 1.
            QCOMPARE(st.column(1).toInt(), std::max(1, i % 30));
            QCOMPARE(st.column(2).toDouble(), double(i));
        }
        QCOMPARE(i, n);
    }

    void recalcularConErrorDeshaceTodo() {
        viajeEjemplo("000001/05");
        viajeEjemplo("000002/05");
        viajeEjemplo("000003/05");
        // The third trip fails after the first two were calculated.
        fallarAlGuardar("000003/05");
        const QStringList antes = lineas("000001/05");

        RecalcularViajes recalculo(*datos);
        int ultima = 0;
        recalculo.progreso = [&](int posicion, int) { ultima = posicion; };
        // The whole run is undone: no trip keeps figures, no line changes and no transaction is
        // left open.
        QVERIFY_THROWS_EXCEPTION(StoreError, recalculo.ejecutar());
        QCOMPARE(ultima, 3);
        QCOMPARE(columna("SELECT COUNT(*) FROM viaje WHERE Beneficios IS NOT NULL"),
                 QVariantList{0});
        QCOMPARE(columna("SELECT COUNT(*) FROM gascombu WHERE Importe IS NOT NULL"),
                 QVariantList{0});
        QCOMPARE(lineas("000001/05"), antes);
        QCOMPARE(datos->db->transactionDepth(), 0);
    }
};

// No widgets are used, so a core application is enough.
QTEST_GUILESS_MAIN(TstResultadoViaje)
#include "tst_resultadoviaje.moc"
