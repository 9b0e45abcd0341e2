/*
 * Drives the invoice listing form against a temporary company rebuilt for each test. The company
 * has three clients and four invoices whose paid and booked flags differ, so each listing mode
 * picks a different subset. Every test gets its form through abrir, which writes the mode on the
 * main menu before the form is created and its listing prepared. The two per-client modes show
 * nothing until a key is set in the Clientes list and filtrar runs. Checks cover the caption,
 * table filter, count and amount texts, the current-invoice panel, the pages MotorListado lays out
 * from listado() and datosImpresion(), and the main menu actions.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "invoicing/TFormLFacturas.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

using Banda = ElementoPagina::Banda;

// The invoices listing: what each mode lists and how it is captioned, one client's pending
// invoices, the current invoice's panel and the two printed layouts.
class TstLFacturas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Holds the listing mode written by abrir and the company settings set in init; created after
    // the temporary program and released before it.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Base and amount to pay are both aPagar; the two flags are stored as 0 or 1 and decide which
    // modes list the invoice.
    void factura(const char *numero, const char *cif, double aPagar, bool pagado, bool facturado) {
        ProgramaTemporal::insertar(*datos->db, "facturas.DB",
                                   {{"NumFactura", numero},
                                    {"Fecha", "2026-03-01"},
                                    {"C", "FACTURA"},
                                    {"CIF", cif},
                                    {"Base", aPagar},
                                    {"APagar", aPagar},
                                    {"Pagado", pagado ? 1 : 0},
                                    {"Facturado", facturado ? 1 : 0}});
    }
    // Detail lines feed both the panel's lines grid and the printed detail band.
    void linea(const char *numero, const char *concepto, double importe) {
        ProgramaTemporal::insertar(*datos->db, "detalle.DB",
                                   {{"NumFactura", numero},
                                    {"Fecha", "2026-02-20"},
                                    {"Concepto", concepto},
                                    {"Importe", importe}});
    }
    // The mode is stored before the form exists and before prepararListado runs, so it must be set
    // here first; the caller owns the returned form.
    std::unique_ptr<TFormLFacturas> abrir(int modo) {
        principal->modoListado = modo;
        auto v = std::make_unique<TFormLFacturas>();
        v->prepararListado();
        return v;
    }
    // Reads a panel field by its object name.
    static QString caja(TFormLFacturas &v, const char *nombre) {
        return v.findChild<QLineEdit *>(QString::fromLatin1(nombre))->text();
    }
    // Rows the lines grid holds for the current invoice.
    static int lineasEnRejilla(TFormLFacturas &v) {
        return v.findChild<QTableView *>("RejillaLineas")->model()->rowCount();
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // Settings come from the temporary program's ini file, then the currency is forced to EUR,
        // which every amount text checked below ends with.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.moneda = QStringLiteral("EUR");
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "A1"}, {"Apellidos", "ALFA SA"}, {"Ciudad", "SORIA"}});
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "B1"}, {"Apellidos", "BETA SL"}});
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "C9"}, {"Apellidos", "CERO SL"}});
        // Unpaid are invoices 1 (A1, 100) and 2 (B1, 50.50); unbooked are 2 and 3 (A1, 25);
        // invoice 4 of C9 is paid and booked, so no mode lists it.
        factura("000001/26", "A1", 100, false, true);
        factura("000002/26", "B1", 50.5, false, false);
        factura("000003/26", "A1", 25, true, false);
        factura("000004/26", "C9", 80, true, true);
        // Invoice 1 gets two lines summing its 100, invoice 3 one line of 25 and invoice 2 none.
        linea("000001/26", "PORTE MADRID", 60);
        linea("000001/26", "PORTE SORIA", 40);
        linea("000003/26", "PORTE BURGOS", 25);
    }
    // Released in reverse order of creation.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Mode 10 keeps unpaid invoices 1 and 2: count 2, 100 + 50.50 = 150,50. Mode 11 keeps unbooked
    // 2 and 3: 50.50 + 25 = 75,50. Modes 12 and 13 have no filter, count or amount until a client
    // is chosen.
    void modes_data() {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("tituloListado");
        QTest::addColumn<bool>("porCliente");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("importe");
        QTest::newRow("not collected") << 10 << "Facturas pendientes de cobrar..."
                                       << "[Pagado] = 'False'"
                                       << "FACTURAS PENDIENTES DE COBRAR" << false << "2"
                                       << "150,50 EUR";
        QTest::newRow("not booked") << 11 << "Facturas pendientes de contabilizar..."
                                    << "[Facturado] = 'False'"
                                    << "FACTURAS PENDIENTES DE CONTABILIZAR" << false << "2"
                                    << "75,50 EUR";
        QTest::newRow("a client's not booked")
            << 12 << "Facturas pendientes de contabilizar a un cliente..."
            << ""
            << "FACTURAS PENDIENTES DE CONTABILIZAR A UN CLIENTE" << true << ""
            << "";
        QTest::newRow("a client's not collected")
            << 13 << "Facturas pendientes de cobrar de un cliente..."
            << ""
            << "FACTURAS PENDIENTES DE COBRAR DE UN CLIENTE" << true << ""
            << "";
    }
    void modes() {
        QFETCH(int, modo);
        QFETCH(QString, titulo);
        QFETCH(QString, filtro);
        QFETCH(QString, tituloListado);
        QFETCH(bool, porCliente);
        QFETCH(QString, numero);
        QFETCH(QString, importe);
        MensajesGuionizados mensajes;
        auto v = abrir(modo);
        QCOMPARE(v->windowTitle(), titulo);
        // An unfiltered table is compared as an empty filter, which is what the per-client modes
        // expect before a client is chosen.
        QCOMPARE(v->tabla()->filtered() ? v->tabla()->filter() : QString(), filtro);
        QCOMPARE(v->listado().titulo, tituloListado);
        // In per-client modes the data and navigator stay hidden and the Clientes list shows; the
        // other modes are the reverse.
        QCOMPARE(v->datosVisibles(), !porCliente);
        QCOMPARE(v->findChild<Navegador *>()->isHidden(), porCliente);
        QCOMPARE(v->findChild<ListaBusqueda *>("Clientes")->isHidden(), !porCliente);
        QCOMPARE(v->textoNumero(), numero);
        QCOMPARE(v->textoImporte(), importe);
    }

    // One client's pending invoices; a client with none shows 0, and another client replaces
    // the previous one.
    void oneClient_data() {
        QTest::addColumn<int>("modo");
        QTest::addColumn<QString>("cif");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("importe");
        // C9's only invoice is paid, so mode 13 finds none and shows 0 and "0 EUR" without
        // decimals; A1 has unpaid invoice 1 (100) and unbooked invoice 3 (25).
        QTest::newRow("nothing pending") << 13 << "C9"
                                         << "CIF = 'C9' AND [Pagado] = 'False'"
                                         << "0"
                                         << "0 EUR";
        QTest::newRow("not collected") << 13 << "A1"
                                       << "CIF = 'A1' AND [Pagado] = 'False'"
                                       << "1"
                                       << "100,00 EUR";
        QTest::newRow("not booked") << 12 << "A1"
                                    << "CIF = 'A1' AND [Facturado] = 'False'"
                                    << "1"
                                    << "25,00 EUR";
    }
    void oneClient() {
        QFETCH(int, modo);
        QFETCH(QString, cif);
        QFETCH(QString, filtro);
        QFETCH(QString, numero);
        QFETCH(QString, importe);
        MensajesGuionizados mensajes;
        auto v = abrir(modo);
        auto *clientes = v->findChild<ListaBusqueda *>("Clientes");
        // Filtering first by another client and then by the wanted one checks that the second
        // filter replaces the first, leaving a single CIF condition.
        clientes->setValorClave(cif == QLatin1String("B1") ? "A1" : "B1");
        v->filtrar();
        clientes->setValorClave(cif);
        v->filtrar();
        QCOMPARE(v->tabla()->filter(), filtro);
        QVERIFY(v->datosVisibles());
        QVERIFY(!v->findChild<Navegador *>()->isHidden());
        QCOMPARE(v->textoNumero(), numero);
        QCOMPARE(v->textoImporte(), importe);
    }

    void noClientChosen() {
        MensajesGuionizados mensajes;
        auto v = abrir(13);
        // The expected information message is registered before filtrar, which raises it instead
        // of showing data.
        mensajes.esperar(TipoMensaje::Informacion);
        v->filtrar();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Seleccione el cliente a filtrar."));
        QVERIFY(!v->datosVisibles());
        QCOMPARE(v->textoNumero(), QString());
    }

    // The panel follows the current invoice: its client, its lines, its figures and position.
    void currentInvoicePanel() {
        MensajesGuionizados mensajes;
        auto v = abrir(10);
        // The table starts on invoice 1, whose client A1 has a city and two lines.
        QCOMPARE(v->posicionFactura(), QStringLiteral("Factura 1 de 2"));
        QCOMPARE(caja(*v, "TxtNumFactura"), QStringLiteral("000001/26"));
        QCOMPARE(caja(*v, "TxtApellidos"), QStringLiteral("ALFA SA"));
        QCOMPARE(caja(*v, "TxtCiudad"), QStringLiteral("SORIA"));
        QCOMPARE(caja(*v, "TxtAPagar"), QStringLiteral("100,00"));
        QCOMPARE(lineasEnRejilla(*v), 2);
        // Moving the table alone must refresh the position label, client and amount, and empty the
        // grid since invoice 2 has no lines.
        v->tabla()->next();
        QCOMPARE(v->posicionFactura(), QStringLiteral("Factura 2 de 2"));
        QCOMPARE(v->findChild<QLabel *>("LPosicion")->text(), QStringLiteral("Factura 2 de 2"));
        QCOMPARE(caja(*v, "TxtApellidos"), QStringLiteral("BETA SL"));
        QCOMPARE(caja(*v, "TxtAPagar"), QStringLiteral("50,50"));
        QCOMPARE(lineasEnRejilla(*v), 0);
    }

    // All clients: each invoice under its client block with its head and lines; the total
    // counts each invoice once, however many lines it has, and one without lines still prints.
    void printedAllClients() {
        MensajesGuionizados mensajes;
        auto v = abrir(10);
        // Everything fits on one page for these two invoices.
        MotorListado motor(v->listado(), v->datosImpresion());
        QCOMPARE(motor.numeroPaginas(), 1);
        const PaginaListado &p = motor.paginas().first();
        QCOMPARE(p.textos(Banda::Titulo), QStringList({"FACTURAS PENDIENTES DE COBRAR", "Nº:", "2",
                                                       "Importe:", "150,50 EUR"}));
        const QStringList cabeceras = p.textos(Banda::CabeceraGrupo);
        QCOMPARE(cabeceras.count(QStringLiteral("CLIENTE:")), 2);
        // Header order is client A1, its invoice 1, then client B1, so each invoice sits under its
        // own client block.
        QVERIFY(cabeceras.indexOf("ALFA SA") < cabeceras.indexOf("000001/26"));
        QVERIFY(cabeceras.indexOf("000001/26") < cabeceras.indexOf("BETA SL"));
        QVERIFY(cabeceras.contains("000002/26"));
        QVERIFY(cabeceras.contains("100,00"));
        QCOMPARE(p.textos(Banda::Detalle), QStringList({"20/02/2026", "PORTE MADRID", "60,00",
                                                        "20/02/2026", "PORTE SORIA", "40,00"}));
        // 100 + 50,50 = 150,50; summing per line would count invoice 1 twice (250,50), and invoice
        // 2 adds its 50,50 despite having no lines.
        QCOMPARE(p.textos(Banda::Resumen), QStringList({"Totales:", "150,50"}));
        QVERIFY(p.textos(Banda::PiePagina).contains(QStringLiteral("Página: 1/1")));
    }

    // One client: the client block once, in the title band, and no summary.
    void printedOneClient() {
        MensajesGuionizados mensajes;
        // Mode 12 with A1 keeps only invoice 3, A1's unbooked one, with its single line of 25.
        auto c = abrir(12);
        c->findChild<ListaBusqueda *>("Clientes")->setValorClave("A1");
        c->filtrar();
        MotorListado motor(c->listado(), c->datosImpresion());
        const PaginaListado &p = motor.paginas().first();
        const QStringList titulo = p.textos(Banda::Titulo);
        QCOMPARE(titulo.mid(0, 5), QStringList({"FACTURAS PENDIENTES DE CONTABILIZAR A UN CLIENTE",
                                                "Nº:", "1", "Importe:", "25,00 EUR"}));
        QVERIFY(titulo.contains("CLIENTE:"));
        QVERIFY(titulo.contains("ALFA SA"));
        // The client block moves to the title band, so group headers carry only the invoice.
        QVERIFY(!p.textos(Banda::CabeceraGrupo).contains("CLIENTE:"));
        QVERIFY(p.textos(Banda::CabeceraGrupo).contains("000003/26"));
        QCOMPARE(p.textos(Banda::Detalle), QStringList({"20/02/2026", "PORTE BURGOS", "25,00"}));
        QVERIFY(p.textos(Banda::Resumen).isEmpty());
    }

    // Its four commands open it; one of them while it is open only says so.
    void menuCommands() {
        MensajesGuionizados mensajes;
        principal->show();
        // All four listing actions start enabled once the main menu is shown.
        for (const char *a : {"actFacturasNoCobradas", "actFacturasNoContabilizadas",
                              "actClientesFacturasNoFacturadas", "actClienteFacturasNoCobradas"})
            QVERIFY(principal->accion(a)->isEnabled());
        principal->accion("actFacturasNoCobradas")->trigger();
        QWidget *v = principal->ventanaHija("FormLFacturas");
        QVERIFY(v);
        QCOMPARE(v->windowTitle(), QStringLiteral("Facturas pendientes de cobrar..."));
        // A second listing action while the form is open only yields an information message naming
        // the open window, whose caption stays unchanged.
        mensajes.esperar(TipoMensaje::Informacion);
        principal->accion("actFacturasNoContabilizadas")->trigger();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Antes de realizar este proceso debe cerrar la ventana: Facturas "
                                "pendientes de cobrar...."));
        QCOMPARE(v->windowTitle(), QStringLiteral("Facturas pendientes de cobrar..."));
        // The listing window opened by the first action is closed before cleanup releases the main
        // menu.
        principal->ventanasHijas().first()->close();
    }
};

// A full application main, since the tests build widgets.
QTEST_MAIN(TstLFacturas)
#include "tst_lfacturas.moc"
