/*
 * Qt Test cases for KilometrosViajes and the vehicle and driver kilometre windows, over one data
 * set built in init: two drivers, three vehicles and trips of the first quarter of 2005 with one
 * on each side of it. The calculation tests call calcular, porcentaje and sueldo directly and
 * check totals, rounding and order. The window tests fill the selector and dates through elegir,
 * run calcular, and then read the on-screen figures, the grid, the chart title and points, and the
 * pages MotorListado builds from each window's listing and work table. Progress hooks registered
 * in init count how often the progress window opens and closes, and MensajesGuionizados takes the
 * expected messages.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "common/PaginaGrafico.h"
#include "common/Progreso.h"
#include "fleet/KilometrosViajes.h"
#include "fleet/TFormKmCamion.h"
#include "fleet/TFormKmCamionero.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QDate>
#include <QTableWidget>
#include <QTest>

using namespace KilometrosViajes;

// Kilometres per vehicle and per driver: the trips of the period (both ends included) of the
// chosen one against everybody else's, the share, the driver's pay, and the windows that show,
// draw and print them from a work table both share.
class TstKilometros : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // The main menu form; init loads its settings from the temporary program's ini file.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;
    // Counted by the progress hooks registered in init and set back to 0 for each test.
    int progresoAbierto = 0;
    int progresoCerrado = 0;

    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Returns the first column of the first row as an int.
    int contar(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.value(q.fieldNames().first()).toInt();
    }
    // Arrival is the day after departure, the trailer is always R-1, and the route is fixed;
    // fields in mas are added or replace these, as NumDias and the income figures do.
    void viaje(const char *num, QDate salida, const QVariant &tractor, const QVariant &conductor,
               const QVariant &km, double combustible = 0, double autopista = 0,
               const QVariantMap &mas = {}) {
        QVariantMap v = {{"NumViaje", num},
                         {"FechaSalida", salida},
                         {"FechaLlegada", salida.addDays(1)},
                         {"MatricTractor", tractor},
                         {"CondCIF", conductor},
                         {"MatricRemolque", "R-1"},
                         {"Origen", "VALENCIA"},
                         {"Destino", "LYON"},
                         {"KmtTotales", km},
                         {"TotalCombustible", combustible},
                         {"TotalAutopista", autopista}};
        v.insert(mas);
        insertar("viaje.DB", v);
    }
    // preparar runs before the key and both dates are set, the same order the driver test uses.
    static void elegir(VentanaKilometros &v, const QString &clave, QDate desde, QDate hasta) {
        v.preparar();
        v.elegir()->setValorClave(clave);
        v.desde()->setFecha(desde);
        v.hasta()->setFecha(hasta);
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        progresoAbierto = progresoCerrado = 0;
        // The first hook counts each opening and the fourth each closing; the two in between are
        // left empty.
        Progreso::registrar({[this](const QString &, int) { ++progresoAbierto; },
                             {},
                             {},
                             [this] { ++progresoCerrado; }});

        // JUAN ARANDA has a base pay of 1200 and 0.1 per km; ANA has no pay figures.
        insertar("Camioner.DB", {{"CIF", "11111111H"},
                                 {"Nombre", "JUAN"},
                                 {"Apellidos", "ARANDA"},
                                 {"SueldoBase", 1200.0},
                                 {"PtsKm", 0.1}});
        insertar("Camioner.DB", {{"CIF", "22222222J"}, {"Nombre", "ANA"}, {"Apellidos", "BOIX"}});
        insertar("camiones.DB", {{"Matricula", "1111AAA"},
                                 {"Tipo", "Cabeza"},
                                 {"CIF", "11111111H"},
                                 {"Descripcion", "VOLVO"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}, {"Tipo", "Cabeza"}});
        insertar("camiones.DB", {{"Matricula", "R-1"}, {"Tipo", "Remolque"}});

        // The first quarter of 2005: two trips of 1111AAA on its two ends (the driver's NIF
        // written another way on one), one of it without figures, one of 2222BBB, one without
        // vehicle or driver; and trips of 1111AAA the day before and the day after.
        viaje("000001/05", QDate(2005, 1, 1), "1111AAA", "11111111-h", 1000.4, 500, 100,
              {{"NumDias", 2},
               {"TotalIngresos", 3000.0},
               {"TotalGastos", 1000.0},
               {"Beneficios", 2000.0},
               {"Consumo", 30.0},
               {"PrecioKm", 3.0}});
        // 000002/05 falls on the last day of the period, 000007/05 has no kilometres, and
        // 000003/05 and 000004/04 fall outside the period.
        viaje("000002/05", QDate(2005, 3, 31), "1111AAA", "22222222J", 500.4, 250, 50,
              {{"NumDias", 1},
               {"TotalIngresos", 1500.0},
               {"TotalGastos", 700.0},
               {"Beneficios", 800.0}});
        viaje("000007/05", QDate(2005, 2, 12), "1111AAA", "22222222J", QVariant());
        viaje("000005/05", QDate(2005, 2, 10), "2222BBB", "11111111H", 2000.0, 800, 200,
              {{"NumDias", 3}});
        viaje("000006/05", QDate(2005, 2, 11), QVariant(), QVariant(), 300.0, 90, 10);
        viaje("000003/05", QDate(2005, 4, 1), "1111AAA", "11111111H", 9999.0, 999, 999);
        viaje("000004/04", QDate(2004, 12, 31), "1111AAA", "11111111H", 8888.0, 888, 888);
    }
    void cleanup() {
        Progreso::registrar({});
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void vehicleAndDriverFigures() {
        const QDate desde(2005, 1, 1), hasta(2005, 3, 31);
        const Resultado camion = calcular(*datos->db, Por::Camion, "1111AAA", desde, hasta);
        // The trips are ordered by number rather than by date: 000007/05 of 12 February comes
        // after 000002/05 of 31 March.
        QCOMPARE(camion.viajes.size(), 3);
        QCOMPARE(camion.viajes[0].numero, QStringLiteral("000001/05"));
        QCOMPARE(camion.viajes[2].numero, QStringLiteral("000007/05"));
        QVERIFY(camion.viajes[2].km.isNull());
        // Rounded after every trip: 1000 + 500, not the 1501 of 1500.8.
        QCOMPARE(camion.km, 1500.0);
        // Days 2 + 1 = 3, with the trip lacking figures adding nothing. Income 3000 + 1500,
        // expenses 1000 + 700, profit 2000 + 800, fuel 500 + 250 and motorway 100 + 50.
        QCOMPARE(camion.dias, 3.0);
        QCOMPARE(camion.ingresos, 4500.0);
        QCOMPARE(camion.gastos, 1700.0);
        QCOMPARE(camion.beneficios, 2800.0);
        QCOMPARE(camion.combustible, 750.0);
        QCOMPARE(camion.autopista, 150.0);
        // The others are 2222BBB's 2000 and the 300 of the trip with no vehicle, with fuel 800 +
        // 90 and motorway 200 + 10.
        QCOMPARE(camion.kmOtros, 2300.0);
        QCOMPARE(camion.combustibleOtros, 890.0);
        QCOMPARE(camion.autopistaOtros, 210.0);
        QCOMPARE(camion.porcentaje, 1500.0 * 100 / 2300.0);
        // Consumption comes from the trip's Consumo of 30.
        QCOMPARE(camion.viajes[0].consumoMedio.toDouble(), 30.0);

        const Resultado camionero = calcular(*datos->db, Por::Camionero, "11111111H", desde, hasta);
        // Trips 000001/05 (NIF written "11111111-h") and 000005/05 both count for 11111111H: 1000
        // + 2000 km and 2 + 3 days.
        QCOMPARE(camionero.viajes.size(), 2);
        QCOMPARE(camionero.km, 3000.0);
        QCOMPARE(camionero.dias, 5.0);
        // The others are 000002/05 by ANA and 000006/05 with no driver, not rounded: 500.4 + 300 =
        // 800.4.
        QCOMPARE(camionero.kmOtros, 500.4 + 300.0);
        QVERIFY(camionero.viajes[0].consumoMedio.isNull());

        // A vehicle only ever a trailer has no trips of its own: every trip is the others'.
        const Resultado remolque = calcular(*datos->db, Por::Camion, "R-1", desde, hasta);
        QCOMPARE(remolque.viajes.size(), 0);
        QCOMPARE(remolque.km, 0.0);
        // Here the others' sum keeps its decimals: 1000.4 + 500.4 + 2000 + 300 = 3800.8.
        QCOMPARE(remolque.kmOtros, 1000.4 + 500.4 + 2000.0 + 300.0);
        QCOMPARE(remolque.porcentaje, 0.0);

        // Alone on the road: the others ran 0 km and the share is 0.
        const Resultado solo = calcular(*datos->db, Por::Camion, "1111AAA", desde, desde);
        QCOMPARE(solo.km, 1000.0);
        QCOMPARE(solo.kmOtros, 0.0);
        QCOMPARE(solo.porcentaje, 0.0);
    }

    void shareAndPay_data() {
        QTest::addColumn<double>("km");
        QTest::addColumn<double>("otros");
        QTest::addColumn<double>("porcentaje");
        // 50000 × 100 / 200000 = 25; whenever either side is 0 the share is 0.
        QTest::newRow("a quarter of the others") << 50000.0 << 200000.0 << 25.0;
        QTest::newRow("others at 0") << 1000.0 << 0.0 << 0.0;
        QTest::newRow("chosen at 0") << 0.0 << 1000.0 << 0.0;
        QTest::newRow("nobody travelled") << 0.0 << 0.0 << 0.0;
    }
    void shareAndPay() {
        QFETCH(double, km);
        QFETCH(double, otros);
        QFETCH(double, porcentaje);
        QCOMPARE(KilometrosViajes::porcentaje(km, otros), porcentaje);
        // The expected pay follows base × days / 30 + rate × km: 1200 × 60 / 30 + 0.10 × 10000 =
        // 3400, and with 0 days only the 1000. Null base and rate give 0.
        QCOMPARE(sueldo(1200.0, 0.10, 60, 10000), 3400.0);
        QCOMPARE(sueldo(1200.0, 0.10, 0, 10000), 1000.0);
        QCOMPARE(sueldo(QVariant(), QVariant(), 30, 10000), 0.0);
    }

    // The vehicle window: what it shows, that the shared trips table is left as it was, the
    // chart with its three title lines and the printed listing.
    void vehicleWindow() {
        datos->TViajes->open();
        // The shared trips table's record count is taken before the window runs, to check
        // afterwards that it was neither filtered nor changed.
        const int viajesCompartidos = datos->TViajes->recordCount();
        MensajesGuionizados mensajes;
        TFormKmCamion v;
        elegir(v, "1111AAA", QDate(2005, 1, 1), QDate(2005, 3, 31));
        QVERIFY(v.calcular());
        QCOMPARE(v.cifra("TxtKm"), QStringLiteral("1.500 Km."));
        QCOMPARE(v.cifra("TxtDias"), QStringLiteral("3"));
        QCOMPARE(v.cifra("TxtIngresos"), QStringLiteral("4.500,00 Euros"));
        // Expenses are shown without decimals while the other amounts carry two.
        QCOMPARE(v.cifra("TxtGastos"), QStringLiteral("1.700 Euros"));
        QCOMPARE(v.cifra("TxtBeneficios"), QStringLiteral("2.800,00 Euros"));
        QCOMPARE(v.cifra("TxtCombustible"), QStringLiteral("750,00 Euros"));
        QCOMPARE(v.cifra("TxtAutopistaTodos"), QStringLiteral("210,00 Euros"));
        QCOMPARE(v.cifra("TxtKmTodos"), QStringLiteral("2.300 Km."));
        // 1500 × 100 / 2300 = 65.217…, shown as 65,22%.
        QCOMPARE(v.cifra("TxtPorcentaje"), QStringLiteral("65,22%"));
        // One calculation opens and closes the progress window once.
        QCOMPARE(progresoAbierto, 1);
        QCOMPARE(progresoCerrado, 1);
        QCOMPARE(v.rejilla()->rowCount(), 3);
        QCOMPARE(v.rejilla()->item(0, 0)->text(), QStringLiteral("000001/05"));
        QCOMPARE(v.rejilla()->item(0, 1)->text(), QStringLiteral("01/01/2005"));
        // Column 6 shows the kilometres rounded: 1000.4 appears as 1.000.
        QCOMPARE(v.rejilla()->item(0, 6)->text(), QStringLiteral("1.000"));

        QCOMPARE(datos->TViajes->filter(), QString());
        QCOMPARE(datos->TViajes->recordCount(), viajesCompartidos);

        // The chart title's period uses two-digit years.
        const QStringList titulo = v.grafico()->lineasTitulo();
        QCOMPARE(titulo, (QStringList{"KILÓMETROS REALIZADOS POR CAMIÓN", "Matrícula: 1111AAA",
                                      "Período: 01/01/05  -   31/03/05"}));
        QCOMPARE(v.grafico()->puntos(0).size(), 3);
        // The first point's x is turned back into a date, which is the first trip's departure.
        QCOMPARE(PaginaGrafico::fechaDePunto(v.grafico()->puntos(0).first().x()),
                 QDate(2005, 1, 1));

        // The listing definition of the window is laid out over its work table.
        MotorListado motor(v.listado(), v.trabajo());
        const QStringList textos = motor.paginas().first().textos();
        for (const char *t :
             {"LISTADO DE KILÓMETROS REALIZADOS POR UN CAMIÓN",
              "Camión: 1111AAA  Tipo:  Cabeza   Descripción: VOLVO",
              "Período: Desde 01/01/05  Hasta 31/03/05", "000002/05", "2.800,00", "Totales:"})
            QVERIFY2(textos.contains(QString::fromUtf8(t)), t);
        // The printed total is that of the lines as printed, as on screen: not 1.501.
        QVERIFY(motor.paginas().first().textos(ElementoPagina::Banda::Resumen).contains("1.500"));
    }

    // The driver window: the default period is the company's, the pay for the period, and the
    // work table emptied on opening and holding its own trips when it prints, whatever the
    // other window calculated since.
    void driverWindowAndWorkTable() {
        // A stale row placed in the work table before the window opens; preparar empties it.
        insertar("KmCamioneroListadoViajes.DB", {{"Numero", "999999/99"}});
        MensajesGuionizados mensajes;
        TFormKmCamionero v;
        v.preparar();
        QCOMPARE(contar("select count(*) from KmCamioneroListadoViajes"), 0);
        // The default period is the company's year, 2005.
        QCOMPARE(v.desde()->fecha(), QDate(2005, 1, 1));
        QCOMPARE(v.hasta()->fecha(), QDate(2005, 12, 31));
        elegir(v, "11111111H", QDate(2005, 1, 1), QDate(2005, 3, 31));
        QVERIFY(v.calcular());
        // Run twice, the work table still holds 2 rows, not 4, because each calculation refills
        // it.
        QVERIFY(v.calcular());
        QCOMPARE(contar("select count(*) from KmCamioneroListadoViajes"), 2);
        QCOMPARE(v.cifra("TxtKm"), QStringLiteral("3.000 Km."));
        QCOMPARE(v.cifra("TxtKmTodos"), QStringLiteral("800 Km."));
        // 3000 × 100 / 800.4 = 374.81…
        QCOMPARE(v.cifra("TxtPorcentaje"), QStringLiteral("374,81%"));
        // 89 days: 1200 × 89 / 30 + 0,10 × 3000.
        QCOMPARE(v.cifra("TxtSueldo"), QStringLiteral("3.860,00 Euros"));
        QCOMPARE(v.grafico()->lineasTitulo().value(1), QStringLiteral("Nombre: ARANDA, JUAN"));

        // The vehicle window writes to the same work table, leaving 2222BBB's single trip in it.
        TFormKmCamion otra;
        elegir(otra, "2222BBB", QDate(2005, 1, 1), QDate(2005, 3, 31));
        QVERIFY(otra.calcular());
        QCOMPARE(contar("select count(*) from KmCamioneroListadoViajes"), 1);
        // volcarTrabajo puts back the driver's own two trips, so the printed listing shows
        // 000005/05 and not the stale row.
        QVERIFY(v.volcarTrabajo());
        QCOMPARE(contar("select count(*) from KmCamioneroListadoViajes"), 2);
        MotorListado motor(v.listado(), v.trabajo());
        const QStringList textos = motor.paginas().first().textos();
        QVERIFY2(textos.contains(QStringLiteral("Camionero: JUAN  ARANDA    NIF: 11111111H")),
                 qPrintable(textos.join('|')));
        QVERIFY(textos.contains(QStringLiteral("000005/05")));
        QVERIFY(!textos.contains(QStringLiteral("999999/99")));
    }

    // Refused before the progress window opens; a failure on the way closes it again.
    void refusedInput_data() {
        QTest::addColumn<QString>("clave");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("texto");
        const int info = int(TipoMensaje::Informacion), error = int(TipoMensaje::Error);
        QTest::newRow("nothing chosen")
            << ""
            << "01/01/05"
            << "31/03/05" << info << "Seleccione la matrícula a filtrar.";
        QTest::newRow("blank date") << "1111AAA"
                                    << "01/01/05"
                                    << "" << info << "Seleccione el intervalo de fechas a filtrar.";
        // 31 February does not exist, which makes this an error rather than a request for
        // information.
        QTest::newRow("impossible date")
            << "1111AAA"
            << "31/02/05"
            << "31/03/05" << error << "'31/02/05' no es una fecha válida.";
        QTest::newRow("reversed period") << "1111AAA"
                                         << "31/03/05"
                                         << "01/01/05" << error
                                         << "La fecha hasta 01/01/2005 es anterior a la fecha "
                                            "desde.";
    }
    void refusedInput() {
        QFETCH(QString, clave);
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(int, tipo);
        QFETCH(QString, texto);
        MensajesGuionizados mensajes;
        TFormKmCamion v;
        v.preparar();
        // An empty key leaves the selector untouched.
        if (!clave.isEmpty())
            v.elegir()->setValorClave(clave);
        // The dates are typed in as text so that blank or impossible ones reach validation.
        v.desde()->setText(desde);
        v.hasta()->setText(hasta);
        mensajes.esperar(TipoMensaje(tipo));
        QVERIFY(!v.calcular());
        QCOMPARE(mensajes.ultimoTexto(), texto);
        // No progress window is opened for refused input, and no figure is filled in.
        QCOMPARE(progresoAbierto, 0);
        QCOMPARE(v.cifra("TxtKm"), QString());
    }

    void failureClosesProgress() {
        MensajesGuionizados mensajes;
        TFormKmCamion v;
        elegir(v, "1111AAA", QDate(2005, 1, 1), QDate(2005, 3, 31));
        // A trigger aborts every insert into the work table, so the calculation fails after the
        // progress window has opened.
        datos->db->exec(QStringLiteral("CREATE TRIGGER falla BEFORE INSERT ON "
                                       "KmCamioneroListadoViajes BEGIN SELECT RAISE(ABORT, "
                                       "'disco lleno'); END"));
        mensajes.esperar(TipoMensaje::Error);
        QVERIFY(!v.calcular());
        QCOMPARE(progresoAbierto, 1);
        QCOMPARE(progresoCerrado, 1);
    }
};

// A full application, since the tests build windows and widgets.
QTEST_MAIN(TstKilometros)
#include "tst_kilometros.moc"
