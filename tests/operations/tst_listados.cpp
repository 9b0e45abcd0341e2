/*
 * Drives the hauls, reports and trips listing windows against a temporary company database that is
 * filled the same way before every test. Each test builds a window through abrir, which puts the
 * listing mode on the main form and then prepares the listing. The tests then read the grid, the
 * caption, the count and total texts, or the pages MotorListado lays out from the window's
 * printing data. Selections are set on the window's named child controls before filtrar is called,
 * and MensajesGuionizados handles the messages the windows show.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "operations/TFormLPortes.h"
#include "operations/TFormLViajes.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using Banda = ElementoPagina::Banda;

namespace {
// A column of the current data row, for values used once.
template <typename T> T dato(const char *nombre) {
    // Reads one column of the current data row without a QFETCH variable. T has to be the type
    // that column was declared with in addColumn, just as QFETCH requires.
    return *static_cast<T *>(QTest::qData(nombre, qMetaTypeId<T>()));
}
} // namespace
using Documento = TFormLPortes::Documento;

// The listings of hauls, reports and trips: what each listing mode selects and how it is
// captioned, the place, period and country selections, and their printed listings.
class TstListados : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Built fresh in init. abrir writes its modoListado, and init gives its ajustes the company
    // settings and the EUR currency that every expected amount ends with.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Inserts one haul or report row into the named table. The plate is fixed at 1111AAA, and the
    // client name goes into Transportista, the column the client selection filters on.
    void porte(const char *tabla, const char *numero, const char *fecha, const char *carga,
               const char *descarga, const char *cliente, double precio, const char *fa,
               const char *pa, const char *re = nullptr) {
        QVariantMap v{{"Numero", numero}, {"Fecha", fecha},       {"Matricula", "1111AAA"},
                      {"Carga", carga},   {"Descarga", descarga}, {"Transportista", cliente},
                      {"Precio", precio}, {"Facturado", fa},      {"Pagado", pa}};
        // Reportado is written only when a value is given. The reportes.DB rows pass none, so
        // their insert leaves that column out.
        if (re)
            v.insert("Reportado", re);
        ProgramaTemporal::insertar(*datos->db, tabla, v);
    }
    // Inserts a trip whose days, kilometres, costs and income are the same for every row. A
    // printed total over one trip therefore shows those values rounded: 1000.6 km as 1.001, 10.004
    // as 10 and 20.004 as 20. pagado may be an invalid QVariant, which leaves the flag unset.
    void viaje(const char *numero, const char *origen, const char *destino, const char *salida,
               const char *conductor, double beneficios, QVariant pagado) {
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", numero},
                                    {"Origen", origen},
                                    {"Destino", destino},
                                    {"FechaSalida", salida},
                                    {"CondCIF", conductor},
                                    {"NumDias", 2},
                                    {"KmtTotales", 1000.6},
                                    {"TotalGastos", 10.004},
                                    {"TotalIngresos", 20.004},
                                    {"Beneficios", beneficios},
                                    {"Pagado", pagado}});
    }
    // The first column of every row the grid shows.
    static QStringList numeros(VentanaListado &v) {
        QStringList l;
        auto *rejilla = v.findChild<QTableView *>(QStringLiteral("Rejilla"));
        for (int i = 0; i < rejilla->model()->rowCount(); ++i)
            l << rejilla->model()->index(i, 0).data().toString();
        return l;
    }
    // Reads column c of every grid row as text. The haul and report listings put the haul number
    // in column 1, while their column 0 holds the values the modes table expects as "1", "3" and
    // so on.
    static QStringList columna(VentanaListado &v, int c) {
        QStringList l;
        auto *rejilla = v.findChild<QTableView *>(QStringLiteral("Rejilla"));
        for (int i = 0; i < rejilla->model()->rowCount(); ++i)
            l << rejilla->model()->index(i, c).data().toString();
        return l;
    }
    // The mode goes on the main form before the window is built and prepared, because the window
    // takes no mode argument. prepararListado then applies that mode's title, filter and caption,
    // as modes checks. Any class other than portes or reportes yields the trips window.
    std::unique_ptr<VentanaListado> abrir(const QString &clase, int modo) {
        principal->modoListado = modo;
        std::unique_ptr<VentanaListado> v;
        if (clase == QLatin1String("portes"))
            v = std::make_unique<TFormLPortes>(Documento::Portes);
        else if (clase == QLatin1String("reportes"))
            v = std::make_unique<TFormLPortes>(Documento::Reportes);
        else
            v = std::make_unique<TFormLViajes>();
        v->prepararListado();
        return v;
    }
    // qobject_cast picks out the hauls-and-reports window. Anything else is taken as TFormLViajes,
    // the only other type abrir creates.
    static QString rotulo(VentanaListado &v) {
        if (auto *p = qobject_cast<TFormLPortes *>(&v))
            return p->rotulo();
        return static_cast<TFormLViajes &>(v).rotulo();
    }

private Q_SLOTS:
    // Every test starts from a new temporary program, main form and database, so rows a test adds,
    // as printedHauls does, do not reach the next one.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // Settings are read from the temporary program's ini file. The currency is then forced to
        // EUR so that every expected amount carries the same suffix.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.moneda = QStringLiteral("EUR");
        // Worked sums over these four hauls. Not invoiced are 000001 and 000003: 100.5 + 300 =
        // 400,50. Not reported are 000002 and 000003: 200.25 + 300 = 500,25. Not collected are
        // 000001 and 000002: 100.5 + 200.25 = 300,75. Place names mix letter case (madrid sur,
        // logroño) for the place selections.
        porte("portes.DB", "000001/26", "2026-03-01", "MADRID NORTE", "LOGROÑO", "ACME", 100.5,
              "No", "No", "Sí");
        porte("portes.DB", "000002/26", "2026-03-15", "BARCELONA", "MADRID NORTE", "ACME", 200.25,
              "Sí", "No", "No");
        porte("portes.DB", "000003/26", "2026-04-10", "madrid sur", "ZARAGOZA", "BETA", 300, "No",
              "Sí", "No");
        porte("portes.DB", "000004/26", "2026-02-28", "MADRID", "logroño", "BETA", 50, "Sí", "Sí",
              "Sí");
        // Two reports, both not collected: 70 + 30 = 100,00. Only 000001 is not invoiced, which
        // gives 70,00.
        porte("reportes.DB", "000001/26", "2026-03-01", "MADRID NORTE", "LOGROÑO", "ACME", 70, "No",
              "No");
        porte("reportes.DB", "000002/26", "2026-03-02", "SORIA", "LOGROÑO", "BETA", 30, "Sí", "No");
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "ACME"}});
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "B22222222"}, {"Apellidos", "BETA"}});
        for (const char *l : {"MADRID NORTE", "LOGROÑO", "BARCELONA", "PARIS (FRANCIA)"})
            ProgramaTemporal::insertar(*datos->db, "Lugar.db", {{"Lugar", l}});
        // Each driver's Nombre and Apellidos make captions such as JUAN, ARANDA in
        // filteringAgainReplaces.
        ProgramaTemporal::insertar(
            *datos->db, "Camioner.DB",
            {{"CIF", "11111111H"}, {"Apellidos", "ARANDA"}, {"Nombre", "JUAN"}});
        ProgramaTemporal::insertar(
            *datos->db, "Camioner.DB",
            {{"CIF", "22222222J"}, {"Apellidos", "BLASCO"}, {"Nombre", "PEDRO"}});
        // Pagado is 0 on 000001 and 000004, 1 on 000002 and unset on 000003, so trips not
        // collected sum to 1000.4 - 20 + 7 = 987,40. Departures run from 1 March to 1 May, so the
        // country tests can include or drop trips at either end of a period.
        viaje("000001/26", "MADRID (ESPAÑA)", "PARIS (FRANCIA)", "2026-03-02", "11111111H", 1000.4,
              0);
        viaje("000002/26", "LYON (FRANCIA)", "BURGOS (ESPAÑA)", "2026-03-01", "22222222J", 500, 1);
        viaje("000003/26", "LILLE (FRANCIA)", "NANTES (FRANCIA)", "2026-03-31", "11111111H", -20,
              QVariant());
        viaje("000004/26", "VALENCIA (ESPAÑA)", "LOGROÑO (ESPAÑA)", "2026-05-01", "22222222J", 7,
              0);
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Each mode: caption, records' filter, printed filter caption, what it lists at once, and
    // whether it waits for a selection made in the window.
    void modes_data() {
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("importe");
        QTest::addColumn<bool>("seleccion");
        // Modes 20 and 21 list their rows at once under a single flag condition. The expected rows
        // and amounts are the sums worked out in init.
        QTest::newRow("hauls not invoiced")
            << "portes" << 20 << "Listado de portes sin facturar..."
            << "[Facturado] = 'No'"
            << "LISTADO DE PORTES SIN FACTURAR" << QStringList{"1", "3"} << "400,50 EUR" << false;
        QTest::newRow("hauls not reported")
            << "portes" << 40 << "Listado de portes sin reportar..."
            << "[Reportado] = 'No'"
            << "LISTADO DE PORTES SIN REPORTAR" << QStringList{"2", "3"} << "500,25 EUR" << false;
        QTest::newRow("hauls not collected") << "portes" << 21 << "Portes pendientes de cobrar..."
                                             << "[Pagado] = 'No'"
                                             << "LISTADO DE PORTES PENDIENTES DE COBRAR"
                                             << QStringList{"1", "2"} << "300,75 EUR" << false;
        // While a mode waits for a selection, it shows no rows, no count and no total, and its
        // table reports no filter. So filtro, rotulo and importe are all empty.
        QTest::newRow("hauls same destination")
            << "portes" << 22 << "Portes con un mismo destino..."
            << ""
            << "" << QStringList{} << "" << true;
        QTest::newRow("hauls same origin") << "portes" << 23 << "Portes con un mismo origen..."
                                           << ""
                                           << "" << QStringList{} << "" << true;
        QTest::newRow("hauls of a client")
            << "portes" << 24 << "Portes pendientes de facturar a un cliente..."
            << ""
            << "" << QStringList{} << "" << true;
        QTest::newRow("reports not invoiced")
            << "reportes" << 20 << "Listado de reportes sin facturar..."
            << "[Facturado] = 'No'"
            << "LISTADO DE REPORTES SIN FACTURAR" << QStringList{"1"} << "70,00 EUR" << false;
        QTest::newRow("reports not collected")
            << "reportes" << 21 << "Reportes pendientes de cobrar..."
            << "[Pagado] = 'No'"
            << "LISTADO DE REPORTES PENDIENTES DE COBRAR" << QStringList{"1", "2"} << "100,00 EUR"
            << false;
        QTest::newRow("reports same destination")
            << "reportes" << 22 << "Reportes con un mismo destino..."
            << ""
            << "" << QStringList{} << "" << true;
        QTest::newRow("reports same origin")
            << "reportes" << 23 << "Reportes con un mismo origen..."
            << ""
            << "" << QStringList{} << "" << true;
        QTest::newRow("reports of a client")
            << "reportes" << 24 << "Reportes pendientes de facturar a un cliente..."
            << ""
            << "" << QStringList{} << "" << true;
        // Trip listings use their own mode numbers: 30 to 33, and 40.
        QTest::newRow("trips by driver")
            << "viajes" << 30 << "Viajes realizados por un camionero..."
            << ""
            << "" << QStringList{} << "" << true;
        // A flag never set counts as not collected.
        QTest::newRow("trips not collected")
            << "viajes" << 31 << "Listado de viajes sin cobrar..."
            << "[Pagado] = 'False'"
            << "VIAJES CON PENDIENTES DE COBRO"
            << QStringList{"000001/26", "000003/26", "000004/26"} << "987,40 EUR" << false;
        QTest::newRow("trips same origin") << "viajes" << 32 << "Viajes con un mismo origen..."
                                           << ""
                                           << "" << QStringList{} << "" << true;
        QTest::newRow("trips same destination")
            << "viajes" << 33 << "Viajes con un mismo destino..."
            << ""
            << "" << QStringList{} << "" << true;
        QTest::newRow("trips by country")
            << "viajes" << 40 << "Viajes con carga/descarga un Lugar/País..."
            << ""
            << "" << QStringList{} << "" << true;
    }
    // Checks the window as it stands right after prepararListado, before the user filters
    // anything.
    void modes() {
        QFETCH(QString, clase);
        QFETCH(int, modo);
        QFETCH(QStringList, filas);
        QFETCH(bool, seleccion);
        MensajesGuionizados mensajes;
        auto v = abrir(clase, modo);
        QCOMPARE(v->windowTitle(), dato<QString>("titulo"));
        // An unfiltered table is read as an empty filter, so the selection modes compare against
        // "".
        QCOMPARE(v->tabla()->filtered() ? v->tabla()->filter() : QString(),
                 dato<QString>("filtro"));
        QCOMPARE(rotulo(*v), dato<QString>("rotulo"));
        // A listing shown at once has its data visible, its filter button hidden and its navigator
        // shown. A selection mode is the other way round.
        QCOMPARE(v->datosVisibles(), !seleccion);
        QCOMPARE(v->botonFiltrar()->isHidden(), !seleccion);
        // The navigator moves over records shown only.
        QCOMPARE(v->findChild<Navegador *>()->isHidden(), seleccion);
        // The count text matches the number of rows only when rows are listed; while a selection
        // is pending it stays empty. For hauls not invoiced the grid holds 2 rows, so the count
        // reads "2".
        if (!seleccion) {
            QCOMPARE(columna(*v, 0), filas);
            QCOMPARE(v->textoNumero(), QString::number(filas.size()));
        } else {
            QCOMPARE(v->textoNumero(), QString());
        }
        // The total carries the currency suffix and comma decimals, and above 999 a dot for
        // thousands, as tripPlaces shows with 1.000,40 EUR.
        QCOMPARE(v->textoImporte(), dato<QString>("importe"));
    }

    // The same place within a period: the text anywhere in the place name, in any letter case
    // (accented capitals too), both ends of the period included, taken as text and never as SQL.
    void placeAndPeriod_data() {
        // desde and hasta are set through CajaFecha::setFecha. The expected rows are haul numbers
        // read from grid column 1.
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<QDate>("desde");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("rotulo");
        // Origin madrid from 1 to 31 March. 000001 (MADRID NORTE, 1 March) is in. 000003 (madrid
        // sur, 10 April) and 000004 (MADRID, 28 February) fall outside.
        QTest::newRow("origin within the period")
            << "portes" << 23 << "madrid" << QDate(2026, 3, 1) << QDate(2026, 3, 31)
            << QStringList{"000001/26"}
            << "LISTADO DE PORTES CON UN MISMO ORIGEN: madrid   Desde fecha: 01/03/26  Hasta "
               "fecha: 31/03/26";
        // From 28 February to 10 April all three madrid origins match, listed by date as 000004,
        // 000001, 000003. An empty rotulo skips the caption check.
        QTest::newRow("origin, both ends included")
            << "portes" << 23 << "madrid" << QDate(2026, 2, 28) << QDate(2026, 4, 10)
            << QStringList{"000004/26", "000001/26", "000003/26"} << QString();
        // 000001 leaves on 1 March, one day before this period starts, and no other haul loads at
        // MADRID NORTE.
        QTest::newRow("origin outside the period")
            << "portes" << 23 << "MADRID NORTE" << QDate(2026, 3, 2) << QDate(2026, 12, 31)
            << QStringList{} << QString();
        // logroño and LOGROÑO both match the destination. The rows come by date, 000004 (28
        // February) before 000001 (1 March), and the caption keeps the text as typed.
        QTest::newRow("destination in small accented letters")
            << "portes" << 22 << "logroño" << QDate(2026, 1, 1) << QDate(2026, 12, 31)
            << QStringList{"000004/26", "000001/26"}
            << "LISTADO DE PORTES CON UN MISMO DESTINO: logroño   Desde fecha: 01/01/26  Hasta "
               "fecha: 31/12/26";
        QTest::newRow("destination in accented capitals")
            << "portes" << 22 << "LOGROÑO" << QDate(2026, 1, 1) << QDate(2026, 12, 31)
            << QStringList{"000004/26", "000001/26"} << QString();
        // The quoted OR clause is searched for inside place names like any other text, and no
        // place name contains it.
        QTest::newRow("quotes are text")
            << "portes" << 23 << "MADRID\" OR \"1\"=\"1" << QDate(2026, 1, 1) << QDate(2026, 12, 31)
            << QStringList{} << QString();
        // A percent sign is searched for literally. No place name holds one, so nothing is listed.
        QTest::newRow("a percent sign is text")
            << "portes" << 23 << "%" << QDate(2026, 1, 1) << QDate(2026, 12, 31) << QStringList{}
            << QString();
        // A one-day period on 2 March keeps report 000002 (SORIA to LOGROÑO) and drops 000001,
        // dated 1 March.
        QTest::newRow("reports destination")
            << "reportes" << 22 << "logroño" << QDate(2026, 3, 2) << QDate(2026, 3, 2)
            << QStringList{"000002/26"}
            << "LISTADO DE REPORTES CON UN MISMO DESTINO: logroño   Desde fecha: 02/03/26  "
               "Hasta fecha: 02/03/26";
    }
    // The window is cast to TFormLPortes because every row of this table is a hauls or reports
    // listing.
    void placeAndPeriod() {
        QFETCH(QString, lugar);
        QFETCH(QString, rotulo);
        MensajesGuionizados mensajes;
        auto v = abrir(dato<QString>("clase"), dato<int>("modo"));
        auto &l = static_cast<TFormLPortes &>(*v);
        // The place is typed into the editable combo box rather than picked from its list. Any
        // text, matching a stored place or not, reaches the filter.
        v->findChild<QComboBox *>("Lugar")->setEditText(lugar);
        v->findChild<CajaFecha *>("Desde")->setFecha(dato<QDate>("desde"));
        v->findChild<CajaFecha *>("Hasta")->setFecha(dato<QDate>("hasta"));
        // filtrar builds the selection from the place and both dates. The caption then shows the
        // typed text and the dates as dd/MM/yy, for example 01/03/26.
        l.filtrar();
        QVERIFY(v->datosVisibles());
        QCOMPARE(columna(*v, 1), dato<QStringList>("filas"));
        if (!rotulo.isEmpty())
            QCOMPARE(l.rotulo(), rotulo);
        // No count and no total in these selections.
        QVERIFY(v->findChild<QWidget *>("PanelTotal")->isHidden());
        // The navigator stays hidden here even though rows are shown.
        QVERIFY(v->findChild<Navegador *>()->isHidden());
    }

    // The selections made in the window refuse what is incomplete, with the focus where it is.
    void selectionMessages_data() {
        // lugar goes to the place combo or the country box, whichever the window has. When desde
        // is given, it is typed into Desde and Hasta is set to 31/03/26. foco names the child
        // expected to hold the focus after the message.
        QTest::addColumn<QString>("clase");
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("lugar");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("foco");
        // Rows that give a period but no place exercise the place check. Rows that give a place
        // but no period exercise the period check, which sends the focus to Desde.
        QTest::newRow("no place") << "portes" << 23 << ""
                                  << "01/03/26"
                                  << "Seleccione el lugar a filtrar."
                                  << "Lugar";
        QTest::newRow("empty period") << "reportes" << 22 << "LOGROÑO"
                                      << ""
                                      << "Seleccione el intervalo de fechas a filtrar."
                                      << "Desde";
        // The client, driver and trip-place selections use the search lists Clientes, Camioneros
        // and Lugares, which these rows leave empty.
        QTest::newRow("no client") << "portes" << 24 << ""
                                   << ""
                                   << "Seleccione el cliente a filtrar."
                                   << "Clientes";
        QTest::newRow("no trip place") << "viajes" << 32 << ""
                                       << ""
                                       << "Seleccione el lugar a filtrar."
                                       << "Lugares";
        QTest::newRow("no driver") << "viajes" << 30 << ""
                                   << ""
                                   << "Seleccione el camionero a filtrar."
                                   << "Camioneros";
        QTest::newRow("no country") << "viajes" << 40 << ""
                                    << "01/03/26"
                                    << "Seleccione el país a filtrar."
                                    << "Pais";
        QTest::newRow("country without period") << "viajes" << 40 << "FRANCIA"
                                                << ""
                                                << "Seleccione el intervalo de fechas a filtrar."
                                                << "Desde";
    }
    // The window is shown and exposed first, because the focus widget is read from QApplication
    // after the message.
    void selectionMessages() {
        QFETCH(QString, lugar);
        QFETCH(QString, desde);
        MensajesGuionizados mensajes;
        auto v = abrir(dato<QString>("clase"), dato<int>("modo"));
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        // Only some windows have a Lugar combo or a Pais box, so each is set only where it is
        // found.
        if (auto *c = v->findChild<QComboBox *>("Lugar"))
            c->setEditText(lugar);
        if (auto *p = v->findChild<QLineEdit *>("Pais"))
            p->setText(lugar);
        if (!desde.isEmpty()) {
            v->findChild<CajaFecha *>("Desde")->setText(desde);
            v->findChild<CajaFecha *>("Hasta")->setText("31/03/26");
        }
        // One informational message is expected. After filtrar, its text is compared and the data
        // must still be hidden.
        mensajes.esperar(TipoMensaje::Informacion);
        v->filtrar();
        QCOMPARE(mensajes.ultimoTexto(), dato<QString>("texto"));
        QVERIFY(!v->datosVisibles());
        QCOMPARE(QApplication::focusWidget()->objectName(), dato<QString>("foco"));
    }

    // Country or place within a period of departures: loading, unloading or both, in any letter
    // case, by departure date.
    void tripsByCountry_data() {
        // carga and descarga are the states put on the two check boxes, and pais is typed as
        // given. The period starts on 1 March in every row and ends on hasta.
        QTest::addColumn<bool>("carga");
        QTest::addColumn<bool>("descarga");
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QDate>("hasta");
        QTest::addColumn<QStringList>("filas");
        QTest::addColumn<QString>("rotulo");
        const QDate marzo(2026, 3, 31);
        // Loading in France within March: 000002 from LYON and 000003 from LILLE. 000001 loads in
        // Spain.
        QTest::newRow("loading only")
            << true << false << "francia" << marzo << QStringList{"000002/26", "000003/26"}
            << "VIAJES CON LUGAR DE CARGA: francia  Desde Fecha: 01/03/26  Hasta fecha: 31/03/26";
        // Unloading in France within March: 000001 to PARIS and 000003 to NANTES.
        QTest::newRow("unloading only")
            << false << true << "francia" << marzo << QStringList{"000001/26", "000003/26"}
            << "VIAJES CON LUGAR DE DESCARGA: francia  Desde Fecha: 01/03/26  Hasta fecha: "
               "31/03/26";
        // With both boxes ticked, a trip must load and unload in the country, so only 000003,
        // LILLE to NANTES, remains. The caption keeps Francia as typed.
        QTest::newRow("both") << true << true << "Francia" << marzo << QStringList{"000003/26"}
                              << "VIAJES CON LUGAR DE CARGA Y DESCARGA: Francia  Desde Fecha: "
                                 "01/03/26  Hasta fecha: 31/03/26";
        // 000001 and 000002 each touch Spain at one end only, and 000004 leaves in May, so nothing
        // matches.
        QTest::newRow("both, one country each way")
            << true << true << "españa" << marzo << QStringList{} << QString();
        // Unloading in Spain up to 1 May takes 000002 to BURGOS and 000004 to LOGROÑO, which
        // leaves on the last day of the period. Lowercase españa matches ESPAÑA.
        QTest::newRow("accented capitals, last day included")
            << false << true << "españa" << QDate(2026, 5, 1)
            << QStringList{"000002/26", "000004/26"} << QString();
    }
    void tripsByCountry() {
        QFETCH(bool, carga);
        QFETCH(bool, descarga);
        QFETCH(QString, rotulo);
        MensajesGuionizados mensajes;
        auto v = abrir("viajes", 40);
        auto &l = static_cast<TFormLViajes &>(*v);
        // The country selection's table stays inactive until filtrar runs.
        QVERIFY(!l.tabla()->isActive());
        // Loading is clear and unloading ticked at first.
        QVERIFY(!v->findChild<QCheckBox *>("Carga")->isChecked());
        QVERIFY(v->findChild<QCheckBox *>("Descarga")->isChecked());
        v->findChild<QCheckBox *>("Carga")->setChecked(carga);
        v->findChild<QCheckBox *>("Descarga")->setChecked(descarga);
        v->findChild<QLineEdit *>("Pais")->setText(dato<QString>("pais"));
        v->findChild<CajaFecha *>("Desde")->setFecha(QDate(2026, 3, 1));
        v->findChild<CajaFecha *>("Hasta")->setFecha(dato<QDate>("hasta"));
        l.filtrar();
        // Trip numbers sit in the first grid column, ordered by departure: for loading only,
        // 000002 (1 March) comes before 000003 (31 March).
        QCOMPARE(numeros(*v), dato<QStringList>("filas"));
        if (!rotulo.isEmpty())
            QCOMPARE(l.rotulo(), rotulo);
    }

    // Carga starts clear, so unticking Descarga leaves neither kind of place. filtrar then refuses
    // with a message and puts the focus on Carga.
    void countryNeedsLoadingOrUnloading() {
        MensajesGuionizados mensajes;
        auto v = abrir("viajes", 40);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        v->findChild<QCheckBox *>("Descarga")->setChecked(false);
        v->findChild<QLineEdit *>("Pais")->setText("FRANCIA");
        mensajes.esperar(TipoMensaje::Informacion);
        v->filtrar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Debe seleccionar un lugar de carga o de descarga."));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Carga"));
        QVERIFY(!v->datosVisibles());
    }

    // A second driver, or client, replaces the first one's condition.
    void filteringAgainReplaces() {
        // For the driver selection, a second filtrar leaves the filter with only the new driver's
        // condition. 22222222J gives 000002 and 000004: 500 + 7 = 507,00 EUR.
        MensajesGuionizados mensajes;
        auto v = abrir("viajes", 30);
        auto &l = static_cast<TFormLViajes &>(*v);
        auto *lista = v->findChild<ListaBusqueda *>("Camioneros");
        // The driver list is keyed by CIF. 11111111H drove 000001 and 000003.
        lista->setValorClave("11111111H");
        l.filtrar();
        QCOMPARE(numeros(*v), QStringList({"000001/26", "000003/26"}));
        QCOMPARE(l.rotulo(), QStringLiteral("VIAJES REALIZADOS POR UN CAMIONERO: JUAN, ARANDA"));
        lista->setValorClave("22222222J");
        l.filtrar();
        QCOMPARE(numeros(*v), QStringList({"000002/26", "000004/26"}));
        QCOMPARE(l.tabla()->filter(), QStringLiteral("[CondCIF] = '22222222J'"));
        QCOMPARE(v->textoNumero(), QStringLiteral("2"));
        QCOMPARE(v->textoImporte(), QStringLiteral("507,00 EUR"));

        // For the client selection, the base condition Facturado = 'No' stays and only the client
        // part changes. BETA's only uninvoiced haul is 000003 at 300; its 000004 is already
        // invoiced.
        auto p = abrir("portes", 24);
        auto &lp = static_cast<TFormLPortes &>(*p);
        auto *clientes = p->findChild<ListaBusqueda *>("Clientes");
        // The client list is keyed by the name stored in Transportista.
        clientes->setValorClave("ACME");
        lp.filtrar();
        clientes->setValorClave("BETA");
        lp.filtrar();
        QCOMPARE(lp.tabla()->filter(),
                 QStringLiteral("[Facturado] = 'No' AND [Transportista] = 'BETA'"));
        QCOMPARE(columna(*p, 1), QStringList({"000003/26"}));
        QCOMPARE(p->textoImporte(), QStringLiteral("300,00 EUR"));
        QCOMPARE(lp.rotulo(),
                 QStringLiteral("LISTADO DE PORTES PENDIENTES DE FACTURAR A UN CLIENTE: BETA"));
    }

    // Only 000001 reaches PARIS (FRANCIA), so the total is its 1000.4 profit, shown as 1.000,40
    // EUR.
    void tripPlaces() {
        MensajesGuionizados mensajes;
        auto v = abrir("viajes", 33);
        auto &l = static_cast<TFormLViajes &>(*v);
        v->findChild<ListaBusqueda *>("Lugares")->setValorClave("PARIS (FRANCIA)");
        l.filtrar();
        QCOMPARE(numeros(*v), QStringList({"000001/26"}));
        QCOMPARE(l.rotulo(), QStringLiteral("VIAJES CON UN MISMO DESTINO: PARIS (FRANCIA)"));
        QCOMPARE(v->textoImporte(), QStringLiteral("1.000,40 EUR"));
    }

    // The printed hauls listing: its filter caption, the count only where the window shows one,
    // and the sum of the prices as numbers (three 1,004 make 3,01, not 3,00).
    void printedHauls() {
        // Adds three uninvoiced hauls of 1.004 each. Not invoiced now has 5 rows: 100.5 + 300 +
        // 3.012 = 403.512, printed as 403,51.
        for (const char *n : {"000011/26", "000012/26", "000013/26"})
            porte("portes.DB", n, "2026-06-01", "SORIA", "SORIA", "GAMMA", 1.004, "No", "No", "No");
        MensajesGuionizados mensajes;
        auto v = abrir("portes", 20);
        // MotorListado lays out the window's listing definition with its printing data. Here the
        // first page carries every band checked.
        MotorListado motor(v->listado(), v->datosImpresion());
        const PaginaListado &p = motor.paginas().first();
        // The title band holds the listing name, the filter caption and the count. This mode lists
        // at once, so the count 5 follows Nº:.
        QCOMPARE(p.textos(Banda::Titulo),
                 QStringList({"LISTADO DE PORTES", "Filtro:", "LISTADO DE PORTES SIN FACTURAR",
                              "Nº:", "5"}));
        QCOMPARE(p.textos(Banda::Columnas),
                 QStringList({"Número", "Fecha", "Matrícula", "Cliente", "Carga", "Descarga",
                              "Precio", "Fa", "Pa", "ID", "Re"}));
        // The summary band prints the price total without a currency.
        QCOMPARE(p.textos(Banda::Resumen), QStringList({"Totales:", "403,51"}));
        QVERIFY(p.textos(Banda::PiePagina).contains(QStringLiteral("TRANSPORTES PRUEBA")));
        QVERIFY(p.textos(Banda::PiePagina).contains(QStringLiteral("Página: 1/1")));

        // The origin selection on 1 June keeps only the three SORIA hauls. This window shows no
        // count, so its title band ends at Nº: with no number after it.
        auto o = abrir("portes", 23);
        o->findChild<QComboBox *>("Lugar")->setEditText("soria");
        o->findChild<CajaFecha *>("Desde")->setFecha(QDate(2026, 6, 1));
        o->findChild<CajaFecha *>("Hasta")->setFecha(QDate(2026, 6, 1));
        o->filtrar();
        MotorListado origen(o->listado(), o->datosImpresion());
        const PaginaListado &q = origen.paginas().first();
        QCOMPARE(q.textos(Banda::Titulo),
                 QStringList({"LISTADO DE PORTES", "Filtro:",
                              "LISTADO DE PORTES CON UN MISMO ORIGEN: soria   Desde fecha: "
                              "01/06/26  Hasta fecha: 01/06/26",
                              "Nº:"}));
        QCOMPARE(q.textos(Banda::Resumen), QStringList({"Totales:", "3,01"}));
    }

    // The printed country selection shows no count and no total in its title band, and the sums
    // at the end, without decimals.
    void printedTripsByCountry() {
        // Carga is ticked and Descarga keeps its initial tick, so both are required and the
        // caption reads CARGA Y DESCARGA. In March only 000003 loads and unloads in France.
        MensajesGuionizados mensajes;
        auto v = abrir("viajes", 40);
        v->findChild<QCheckBox *>("Carga")->setChecked(true);
        v->findChild<QLineEdit *>("Pais")->setText("francia");
        v->findChild<CajaFecha *>("Desde")->setFecha(QDate(2026, 3, 1));
        v->findChild<CajaFecha *>("Hasta")->setFecha(QDate(2026, 3, 31));
        v->filtrar();
        MotorListado motor(v->listado(), v->datosImpresion());
        const PaginaListado &p = motor.paginas().first();
        // Nº: and Importe: both appear with no value after them.
        QCOMPARE(p.textos(Banda::Titulo),
                 QStringList({"LISTADO DE VIAJES", "Filtro:",
                              "VIAJES CON LUGAR DE CARGA Y DESCARGA: francia  Desde Fecha: "
                              "01/03/26  Hasta fecha: 31/03/26",
                              "Nº:", "Importe:"}));
        QCOMPARE(p.textos(Banda::Detalle).first(), QStringLiteral("000003/26"));
        // Over the single trip 000003: 2 days, 1000.6 km printed as 1.001, costs 10.004 as 10,
        // income 20.004 as 20, and profit -20.
        QCOMPARE(p.textos(Banda::Resumen),
                 QStringList({"Totales:", "2", "1.001", "10", "20", "-20"}));
    }

    // Every listing command of the menus opens its listing, and refuses while one of the same
    // kind is open.
    void menuCommands_data() {
        // accion is the name of the main form's action, ventana the name ventanaHija looks up, and
        // titulo the title the opened window must carry.
        QTest::addColumn<QString>("accion");
        QTest::addColumn<QString>("ventana");
        QTest::addColumn<QString>("titulo");
        // Hauls and reports open under different window names, FormLPortes and FormLReportes.
        // Every trip listing opens FormLViajes.
        const QList<std::tuple<const char *, const char *, const char *>> filas = {
            {"actPortesNoFacturados", "FormLPortes", "Listado de portes sin facturar..."},
            {"actPortesNoReportados", "FormLPortes", "Listado de portes sin reportar..."},
            {"actPortesNoCobrados", "FormLPortes", "Portes pendientes de cobrar..."},
            {"actPortesOrigen", "FormLPortes", "Portes con un mismo origen..."},
            {"actPortesDestino", "FormLPortes", "Portes con un mismo destino..."},
            {"actClientesPortes", "FormLPortes", "Portes pendientes de facturar a un cliente..."},
            {"actReportesNoFacturados", "FormLReportes", "Listado de reportes sin facturar..."},
            {"actReportesNoCobrados", "FormLReportes", "Reportes pendientes de cobrar..."},
            {"actReportesOrigen", "FormLReportes", "Reportes con un mismo origen..."},
            {"actReportesDestino", "FormLReportes", "Reportes con un mismo destino..."},
            {"actClientesReportes", "FormLReportes",
             "Reportes pendientes de facturar a un cliente..."},
            {"actViajesCamionero", "FormLViajes", "Viajes realizados por un camionero..."},
            {"actViajesNoCobrados", "FormLViajes", "Listado de viajes sin cobrar..."},
            {"actViajesOrigen", "FormLViajes", "Viajes con un mismo origen..."},
            {"actViajesDestino", "FormLViajes", "Viajes con un mismo destino..."},
            {"actViajesPais", "FormLViajes", "Viajes con carga/descarga un Lugar/País..."},
        };
        // Each row is named after its action. The title is decoded from UTF-8 for its accented
        // letters.
        for (const auto &[accion, ventana, titulo] : filas)
            QTest::newRow(accion) << accion << ventana << QString::fromUtf8(titulo);
    }
    void menuCommands() {
        QFETCH(QString, accion);
        QFETCH(QString, titulo);
        MensajesGuionizados mensajes;
        principal->show();
        QAction *a = principal->accion(accion);
        QVERIFY(a->isEnabled());
        // The first trigger opens the listing as a child window of the main form.
        a->trigger();
        QWidget *v = principal->ventanaHija(dato<QString>("ventana"));
        QVERIFY(v);
        QCOMPARE(v->windowTitle(), titulo);
        // A second trigger of the same action is refused with an informational message naming the
        // open window's title, and no second window appears.
        mensajes.esperar(TipoMensaje::Informacion);
        a->trigger();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Antes de realizar este proceso debe cerrar la ventana: ") +
                     titulo + QStringLiteral("."));
        QCOMPARE(principal->ventanasHijas().size(), 1);
        principal->ventanasHijas().first()->close();
    }
};

QTEST_MAIN(TstListados)
#include "tst_listados.moc"
