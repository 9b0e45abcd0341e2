/*
 * Exercises the trips window against a temporary company database. Every test starts from three
 * trips seeded by init: two on plate 1111AAA with figures, and one on 2222BBB with almost none.
 * The tests check the totals panel, deleting a trip with its cost lines, adding cost lines,
 * storing on close, linking to a porte and a report, the result calculation and the printed trip
 * listing. Any message the window would show is answered through MensajesGuionizados, which must
 * be set up before the action that raises it. Database state is then read back with plain SQL
 * counts.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/MotorListado.h"
#include "common/RejillaEdicion.h"
#include "operations/TFormViajes.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QDate>
#include <QTableView>
#include <QTest>

namespace {
// Group header texts the printed trip listing is expected to show, in this order, whether or not
// the trip has lines in each group.
const QStringList kGruposViaje = {
    "GASTOS DE AUTOPISTA:", "OTROS GASTOS DEL VIAJE:", "GASTOS DE COMBUSTIBLE:"};
}

// The trips window: its totals, lines, deletion, linking and the result run from it.
class TstViajes : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Holds the company settings read from the ini file in init.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Data module whose db connection every seeding insert and every count query goes through.
    std::unique_ptr<TDatos> datos;

    // Seeds one trip row; inserting into the map makes the given number replace any NumViaje
    // already present in the extra fields.
    void viaje(const char *num, QVariantMap extra) {
        extra.insert("NumViaje", num);
        ProgramaTemporal::insertar(*datos->db, "viaje.DB", extra);
    }
    // Runs a single-value query and returns the first column of its row as an int; it is used for
    // counts, so the query must yield a row.
    int cuenta(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.value(q.fieldNames().first()).toInt();
    }

private Q_SLOTS:
    // Each test gets a fresh temporary program, company 1 and seed trips, so no test sees
    // another's changes.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("PRUEBAS"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        viaje("000001/05", {{"Beneficios", 100.0},
                            {"PorcentajeBeneficio", 10.0},
                            {"Consumo", 30.0},
                            {"KmtTotales", 1000.0},
                            {"NumDias", 2},
                            {"PrecioKm", 1.5},
                            {"MatricTractor", "1111AAA"},
                            {"Pagado", true}});
        viaje("000002/05", {{"Beneficios", -40.5},
                            {"PorcentajeBeneficio", 20.0},
                            {"Consumo", 40.0},
                            {"KmtTotales", 500.0},
                            {"NumDias", 1},
                            {"PrecioKm", 2.0},
                            {"MatricTractor", "1111AAA"},
                            {"Pagado", false}});
        // Trip 3 is on another plate and has no figures; the empty-result cases in the totals and
        // listing tests rely on it.
        viaje("000003/05", {{"MatricTractor", "2222BBB"}, {"Pagado", false}});
    }
    // Destroys the objects in the reverse of the order init created them.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // For plate 1111AAA, profit, km and days are sums (100 − 40,5 = 59,50; 1000 + 500 = 1.500; 2 +
    // 1 = 3). Percentage and consumption are means ((10 + 20) / 2 = 15; (30 + 40) / 2 = 35). Price
    // per km is also summed (1,5 + 2,0 = 3,50). Figures use comma decimals and dot thousands.
    void totalPanel() {
        TFormViajes v;
        v.preparar();
        v.filtrarPorValor("MatricTractor", "1111AAA");
        QCOMPARE(v.textoCifra("TxtNumero"), QStringLiteral("2"));
        QCOMPARE(v.textoCifra("TxtBeneficio"), QStringLiteral("59,50Euros"));
        QCOMPARE(v.textoCifra("TxtPorcentaje"), QStringLiteral("15,0 %"));
        QCOMPARE(v.textoCifra("TxtConsumo"), QStringLiteral("35,0L/100 Km"));
        QCOMPARE(v.textoCifra("TxtPrecioKm"), QStringLiteral("3,50Euros"));
        QCOMPARE(v.textoCifra("TxtKm"), QStringLiteral("1.500"));
        QCOMPARE(v.textoCifra("TxtDias"), QStringLiteral("3"));
        // Empty results are skipped; a trip with none still counts.
        v.quitarFiltros();
        QCOMPARE(v.textoCifra("TxtNumero"), QStringLiteral("3"));
        // Over all three trips the percentage is (10 + 20) / 3 = 10, so the empty trip stays in
        // the divisor.
        QCOMPARE(v.textoCifra("TxtPorcentaje"), QStringLiteral("10,0 %"));
        // No trip left: the averages are 0, not a division by zero.
        v.filtrarPorValor("MatricTractor", "9999ZZZ");
        QCOMPARE(v.textoCifra("TxtNumero"), QStringLiteral("0"));
        // With no trips the figures print as a bare 0, without decimals.
        QCOMPARE(v.textoCifra("TxtPorcentaje"), QStringLiteral("0 %"));
        QCOMPARE(v.textoCifra("TxtConsumo"), QStringLiteral("0L/100 Km"));
        // Without "Mostrar total" a filter leaves the figures; the command still recomputes.
        v.setMostrarTotal(false);
        v.filtrarPorValor("Pagado", "True");
        // The count is still the 0 left by the previous filter, which shows this filter did not
        // recompute.
        QCOMPARE(v.textoCifra("TxtNumero"), QStringLiteral("0"));
        v.quitarFiltros();
        QCOMPARE(v.textoCifra("TxtNumero"), QStringLiteral("3"));
        v.filtrarPorValor("Pagado", "False");
        // Removing the page filters also recomputes the totals and clears the filter text.
        v.quitarFiltrosPagina();
        QCOMPARE(v.textoCifra("TxtNumero"), QStringLiteral("3"));
        QVERIFY(v.textoFiltro().isEmpty());
    }

    void deleteTakesAllLines() {
        // Two lines per cost table, one for each of the first two trips: six lines before the
        // deletion.
        for (const char *t : {"gasautop.DB", "gascombu.DB", "gasviaje.DB"}) {
            ProgramaTemporal::insertar(*datos->db, t,
                                       {{"NumViaje", "000001/05"}, {"Importe", 1.0}});
            ProgramaTemporal::insertar(*datos->db, t,
                                       {{"NumViaje", "000002/05"}, {"Importe", 1.0}});
        }
        MensajesGuionizados mensajes;
        TFormViajes v;
        v.preparar();
        // Answering no to the confirmation must leave all three trips in place.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.accion("ActEliminarPorte")->trigger();
        QCOMPARE(cuenta("select count(*) from viaje"), 3);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.accion("ActEliminarPorte")->trigger();
        QVERIFY(mensajes.ultimoTexto().startsWith(
            QStringLiteral("¿Está seguro que desea eliminar el viaje actual?\r\r")));
        // The current trip after preparar is 000001/05. Its three lines go with it, and trip 2's
        // three lines remain.
        QCOMPARE(cuenta("select count(*) from viaje where NumViaje = '000001/05'"), 0);
        QCOMPARE(
            cuenta("select (select count(*) from gasautop) + (select count(*) from gascombu) + "
                   "(select count(*) from gasviaje)"),
            3);
        // After the deletion the cursor sits on the following trip.
        QCOMPARE(v.tabla()->value("NumViaje").toString(), QStringLiteral("000002/05"));
    }

    void newLineTakesTripMonthAndPlate() {
        MensajesGuionizados mensajes;
        TFormViajes v;
        v.show();
        // The trip being edited is stored before its line is added.
        v.tabla()->edit();
        // The arrival date of 9 March 2005 is where the new line's Mes 3 and Ano 2005 come from.
        // The plate comes from trip 1's MatricTractor.
        v.tabla()->setValue("FechaLlegada", QDate(2005, 3, 9));
        v.rejillaAutopistas()->anadir();
        // Adding the line posted the trip, so it is back in Browse.
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        Table *l = v.rejillaAutopistas()->tabla();
        QCOMPARE(l->state(), DataSet::Insert);
        QCOMPARE(l->value("NumViaje").toString(), QStringLiteral("000001/05"));
        QCOMPARE(l->value("Mes").toInt(), 3);
        QCOMPARE(l->value("Ano").toInt(), 2005);
        QCOMPARE(l->value("Matricula").toString(), QStringLiteral("1111AAA"));
        auto *vista = v.rejillaAutopistas()->vista();
        // Column 2 of the motorway grid takes the amount; the comma-decimal text 12,5 is stored as
        // Importe 12.5.
        QVERIFY(vista->model()->setData(vista->model()->index(0, 2), QStringLiteral("12,5"),
                                        Qt::EditRole));
        QVERIFY(v.rejillaAutopistas()->grabar());
        QCOMPARE(
            cuenta("select count(*) from gasautop where NumViaje = '000001/05' and Importe = 12.5 "
                   "and Mes = 3 and Ano = 2005"),
            1);
    }

    void closingStoresPendingEdits() {
        MensajesGuionizados mensajes;
        {
            TFormViajes v;
            v.show();
            v.tabla()->edit();
            v.tabla()->setValue("Origen", "SORIA");
            // Closing while the trip is in edit must post the new origin.
            v.close();
        }
        QCOMPARE(cuenta("select count(*) from viaje where Origen = 'SORIA'"), 1);
        // A trip that cannot be stored keeps the window open.
        TFormViajes v;
        v.show();
        v.tabla()->edit();
        // Renumbering trip 1 to trip 2's number makes the post fail. Two error messages are
        // expected, and the first is the duplicate-number one.
        v.tabla()->setValue("NumViaje", "000002/05");
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        QVERIFY(!v.close());
        QVERIFY(v.isVisible());
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("El número de viaje ya existe, cámbielo y vuelva a intentarlo."));
        // Cancelling leaves the duplicate number unstored.
        v.tabla()->cancel();
    }

    void linkingByNumber() {
        // A porte and a report share the number 000007/05.
        ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                   {{"Numero", "000007/05"},
                                    {"Fecha", QDate(2005, 1, 1)},
                                    {"Matricula", "A"},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
        // insertar returns the new report's key, which the link must copy into NumeroReporte.
        const qint64 reporte =
            ProgramaTemporal::insertar(*datos->db, "reportes.DB", {{"Numero", "000007/05"}});
        MensajesGuionizados mensajes;
        TFormViajes v;
        v.show();
        v.accion("ActNuevoPorte")->trigger();
        v.tabla()->setValue("NumViaje", "000007/05");
        // Linking looks up the typed trip number; a match fills both NumeroPorte and
        // NumeroReporte.
        v.enlazarPorNumero();
        QVERIFY(v.tabla()->value("NumeroPorte").toInt() > 0);
        QCOMPARE(v.tabla()->value("NumeroReporte").toLongLong(), reporte);
        v.tabla()->cancel();
        v.accion("ActNuevoPorte")->trigger();
        v.tabla()->setValue("NumViaje", "000008/05");
        // An unknown number shows one error, leaves NumeroPorte null and keeps the new trip in
        // Insert.
        mensajes.esperar(TipoMensaje::Error);
        v.enlazarPorNumero();
        QVERIFY(v.tabla()->value("NumeroPorte").isNull());
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
        v.tabla()->cancel();
    }

    void resultFromTheWindow() {
        MensajesGuionizados mensajes;
        TFormViajes v;
        v.show();
        mensajes.esperar(TipoMensaje::Informacion);
        // Trip 1 has no departure date, so calculating only informs and leaves Beneficios at its
        // seeded 100.
        v.accion("ActCalcular")->trigger();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Debe introducir la fecha de salida."));
        QCOMPARE(v.tabla()->value("Beneficios").toDouble(), 100.0);
        // Recalculating all: one message per trip without dates, then the end.
        Query q(datos->db);
        // Dates one day apart for trips 1 and 2, with NumDias cleared so the recount can be seen.
        // Trip 3 stays without dates.
        q.setSql("update viaje set FechaSalida = '2005-01-01', FechaLlegada = '2005-01-02', "
                 "NumDias = NULL "
                 "where NumViaje <> \"000003/05\"");
        q.execSql();
        mensajes.esperar(TipoMensaje::Informacion).esperar(TipoMensaje::Informacion);
        v.recalcularTodos();
        // Index 0 holds the message from the earlier ActCalcular, so index 1 is the one raised for
        // trip 3.
        QCOMPARE(mensajes.vistos()[1].texto, QStringLiteral("Debe introducir la fecha de salida."));
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El proceso ha finalizado correctamente."));
        // Both dated trips now have 1 day: 2 January minus 1 January.
        QCOMPARE(cuenta("select count(*) from viaje where NumDias = 1"), 2);
    }

    void printedTripHoldsItsLines() {
        // Trip 1 gets one motorway line of 7 and one fuel line of 90. Trip 2's fuel line of 45
        // must stay out of trip 1's listing.
        ProgramaTemporal::insertar(
            *datos->db, "gasautop.DB",
            {{"NumViaje", "000001/05"}, {"Autopista", "Tasas"}, {"Importe", 7.0}});
        ProgramaTemporal::insertar(
            *datos->db, "gascombu.DB",
            {{"NumViaje", "000001/05"}, {"Litros", 100.0}, {"Importe", 90.0}});
        ProgramaTemporal::insertar(
            *datos->db, "gascombu.DB",
            {{"NumViaje", "000002/05"}, {"Litros", 50.0}, {"Importe", 45.0}});
        TFormViajes v;
        v.preparar();
        Query lineas(datos->db);
        // The listing query takes the trip number as parameter n, so only that trip's lines are
        // read.
        lineas.setSql(v.consultaListado());
        lineas.setParam("n", "000001/05");
        lineas.open();
        MotorListado motor(v.listado(), &lineas);
        const QStringList textos = motor.paginas().first().textos();
        QVERIFY(textos.contains("LISTADO DE VIAJE"));
        // All three groups appear even though trip 1 has no other-costs line.
        QCOMPARE(motor.paginas().first().textos(ElementoPagina::Banda::CabeceraGrupo),
                 kGruposViaje);
        QVERIFY(textos.contains("90,00"));
        QVERIFY(!textos.contains("45,00"));
        QVERIFY(textos.contains(QStringLiteral("Nº Viaje: 000001/05")));
        // The group without lines is there, empty, with its zero total.
        QCOMPARE(motor.paginas().first().textos(ElementoPagina::Banda::PieGrupo),
                 QStringList({"Total:", "7,00", "Total:", "0", "Total:", "90,00"}));
    }

    // A trip without cost lines still prints its three groups, empty.
    void printedTripWithoutLines() {
        TFormViajes v;
        v.preparar();
        Query lineas(datos->db);
        lineas.setSql(v.consultaListado());
        lineas.setParam("n", "000003/05");
        lineas.open();
        MotorListado motor(v.listado(), &lineas);
        // Even with no line rows the listing renders a single page.
        QCOMPARE(motor.numeroPaginas(), 1);
        const PaginaListado &pagina = motor.paginas().first();
        QCOMPARE(pagina.textos(ElementoPagina::Banda::CabeceraGrupo), kGruposViaje);
        QVERIFY(pagina.textos(ElementoPagina::Banda::Detalle).isEmpty());
        QCOMPARE(pagina.textos(ElementoPagina::Banda::PieGrupo),
                 QStringList({"Total:", "0", "Total:", "0", "Total:", "0"}));
    }
};

// Runs every private slot as a test, with init called before each one and cleanup after it.
QTEST_MAIN(TstViajes)
#include "tst_viajes.moc"
