/*
 * Tests the clients window against a temporary company. init builds a fresh program folder, main
 * window and data module for every test. It stores four clients with hauls, reports and invoices
 * pointing at them, some only by a name that differs in case or trailing blanks. Each test opens
 * its own TFormClientes, drives it through storing, deleting, renaming and searching, and answers
 * its dialogs with MensajesGuionizados in the expected order. Results are checked on the window's
 * table and by counting rows with SQL.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "invoicing/TFormClientes.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QDate>
#include <QPushButton>
#include <QTest>

// The clients window: deleting a client in use, the CIF of a stored client, and a new name
// carried into hauls and reports.
class TstClientes : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Clients are keyed by CIF. Hauls and reports name their client in Transportista, while
    // invoices refer to it by CIF.
    void cliente(const char *cif, const char *nombre) {
        ProgramaTemporal::insertar(*datos->db, "cliente.DB", {{"CIF", cif}, {"Apellidos", nombre}});
    }
    void porte(const char *num, const char *cliente) {
        ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                   {{"Numero", num},
                                    {"Fecha", QDate(2005, 2, 1)},
                                    {"Matricula", "1111AAA"},
                                    {"Transportista", cliente},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
    }
    void reporte(const char *num, const char *cliente) {
        ProgramaTemporal::insertar(*datos->db, "reportes.DB",
                                   {{"Numero", num}, {"Transportista", cliente}});
    }
    void factura(const char *num, const char *cif) {
        ProgramaTemporal::insertar(
            *datos->db, "facturas.DB",
            {{"NumFactura", num}, {"Fecha", QDate(2005, 3, 1)}, {"CIF", cif}});
    }
    // Runs a single-value query and returns the first column of its first row as an int; meant for
    // count(*) queries.
    int cuenta(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.value(q.fieldNames().first()).toInt();
    }
    // The button that carries a changed name into other tables; its enabled state shows whether a
    // rename is pending.
    static QPushButton *actualizar(TFormClientes &v) {
        return v.findChild<QPushButton *>(QStringLiteral("BActActualizarCambios"));
    }
    // On failure QVERIFY returns from this helper only, but the failure is still recorded against
    // the test.
    static void irA(TFormClientes &v, const char *nombre) {
        QVERIFY(v.tabla()->locate(QStringLiteral("Apellidos"), QString::fromUtf8(nombre)));
    }

private Q_SLOTS:
    // Runs before each test, so every test starts from the same four clients and their documents.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // The main window's settings are read from the temporary program's ini file after the
        // company is opened.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        cliente("A1", "ALFA");
        cliente("B2", "BETA");
        cliente("C3", "GAMMA");
        cliente("D4", "DELTA");
        porte("000001/05", "ALFA");
        factura("000001/05", "A1");
        reporte("000002/05", "BETA");
        // BETA is tied only by a report and GAMMA only by the invoice with CIF C3.
        factura("000002/05", "C3");
        // Differs from a client's name only in letter case or trailing blanks.
        porte("000003/05", "delta");
        reporte("000004/05", "DELTA ");
    }
    // Released in reverse order of creation.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // The checks stop at the first hit, in the order hauls, reports, invoices; names and CIFs
    // compare exactly.
    void deleteChecks_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("mensaje");
        // ALFA has both a haul and an invoice; the message names hauls because hauls are checked
        // first.
        QTest::newRow("hauls and invoices") << "ALFA"
                                            << "El cliente ALFA tiene portes. No se "
                                               "puede eliminar.";
        QTest::newRow("reports") << "BETA"
                                 << "El cliente BETA tiene reportes. No se puede "
                                    "eliminar.";
        QTest::newRow("invoices") << "GAMMA"
                                  << "El cliente GAMMA tiene facturas. No se puede "
                                     "eliminar.";
        // An empty message means no block is expected, so the deletion goes on to the confirmation
        // question.
        QTest::newRow("other case and blanks") << "DELTA" << QString();
    }
    void deleteChecks() {
        QFETCH(QString, nombre);
        QFETCH(QString, mensaje);
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        irA(v, nombre.toUtf8().constData());
        if (!mensaje.isEmpty()) {
            mensajes.esperar(TipoMensaje::Informacion);
            v.eliminar();
            QCOMPARE(mensajes.ultimoTexto(), mensaje);
            // A refused deletion leaves all four clients.
            QCOMPARE(v.tabla()->recordCount(), 4);
            return;
        }
        const QString pregunta = QStringLiteral("¿Está seguro que desea eliminar el cliente [") +
                                 nombre +
                                 QStringLiteral("] permanentemente? Recuerde que no podrá "
                                                "recuperarlo.");
        // The confirmation is first answered no, which keeps four clients, and then yes, which
        // removes DELTA.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(), pregunta);
        QCOMPARE(v.tabla()->recordCount(), 4);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.eliminar();
        QCOMPARE(v.tabla()->recordCount(), 3);
        // Checked in the database as well as in the window's table.
        QCOMPARE(cuenta("select count(*) from cliente where Apellidos = 'DELTA'"), 0);
    }

    // Renaming ALFA carries the new name into its hauls and reports only; the exact-match rule
    // leaves "delta" and "DELTA " alone when DELTA is renamed.
    void renameCarriedIntoHaulsAndReports() {
        // Together with 000001/05 this gives ALFA three hauls and one report, the counts the final
        // message must show.
        porte("000005/05", "ALFA");
        porte("000006/05", "ALFA");
        reporte("000007/05", "ALFA");
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        irA(v, "ALFA");
        // No rename is pending before the name has changed.
        QVERIFY(!actualizar(v)->isEnabled());
        v.tabla()->edit();
        v.tabla()->setValue("Apellidos", "ALFA NUEVA");
        mensajes.esperar(TipoMensaje::Informacion);
        // Storing the new name shows a notice and enables the button; actualizarCambios still
        // knows the old name ALFA.
        v.validar();
        QVERIFY(mensajes.ultimoTexto().startsWith("Si ha modificado el nombre del cliente"));
        QVERIFY(actualizar(v)->isEnabled());

        // Cancelled at the question: nothing changes.
        mensajes.esperar(TipoMensaje::Informacion, false);
        // The question is answered no, so no table changes and three hauls still name ALFA.
        v.actualizarCambios();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("ATENCIÓN: se va a modificar el nombre del cliente [ALFA] por el "
                                "nuevo nombre [ALFA NUEVA] en velmora.  ¡¡¡CONTINÚE SÓLO SI ESTÁ "
                                "SEGURO!!!"));
        QCOMPARE(cuenta("select count(*) from portes where Transportista = 'ALFA'"), 3);

        // Answers yes to the question and then expects the closing report with its counts.
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Informacion);
        v.actualizarCambios();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El proceso ha finalizado correctamente. Se han realizado [3] "
                                "modificaciones en portes y [1] modificaciones en reportes."));
        QCOMPARE(cuenta("select count(*) from portes where Transportista = 'ALFA NUEVA'"), 3);
        QCOMPARE(cuenta("select count(*) from reportes where Transportista = 'ALFA NUEVA'"), 1);
        // The lower-case haul of DELTA is untouched by ALFA's rename.
        QCOMPARE(cuenta("select count(*) from portes where Transportista = 'delta'"), 1);
        // Run again: nothing left to change.
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Informacion);
        // The rows already carry ALFA NUEVA, so a repeat finds nothing to change.
        v.actualizarCambios();
        QVERIFY(mensajes.ultimoTexto().contains("[0] modificaciones en portes y [0]"));

        // DELTA renamed: the haul "delta" and the report "DELTA " keep their names.
        irA(v, "DELTA");
        v.tabla()->edit();
        v.tabla()->setValue("Apellidos", "OMEGA");
        mensajes.esperar(TipoMensaje::Informacion);
        v.validar();
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Informacion);
        v.actualizarCambios();
        // Exact matching means "delta" and "DELTA " both differ from DELTA, so both counts are 0.
        QVERIFY(mensajes.ultimoTexto().contains("[0] modificaciones en portes y [0]"));
        QCOMPARE(cuenta("select count(*) from reportes where Transportista = 'DELTA '"), 1);

        // A new client has no former name: nothing to carry, and hauls without a client keep
        // none.
        porte("000008/05", "");
        // After nuevo the button is disabled again, since a new client has no earlier name.
        v.nuevo();
        QVERIFY(!actualizar(v)->isEnabled());
        v.tabla()->setValue("CIF", "F6");
        v.tabla()->setValue("Apellidos", "NUEVO");
        v.validar();
        mensajes.esperar(TipoMensaje::Informacion);
        v.actualizarCambios();
        // The haul with an empty Transportista is not given the new client's name.
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("No ha modificado el nombre del cliente."));
        QCOMPARE(cuenta("select count(*) from portes where Transportista = 'NUEVO'"), 0);
    }

    // Without a new name nothing is offered: an edit that keeps the name, and a new client.
    void noRenameOffered() {
        MensajesGuionizados mensajes; // any message fails the test
        TFormClientes v;
        v.preparar();
        irA(v, "BETA");
        v.tabla()->edit();
        v.tabla()->setValue("Ciudad", "ZARAGOZA");
        // Changing a field other than the name stores without any message and leaves the button
        // disabled.
        v.validar();
        QVERIFY(!actualizar(v)->isEnabled());
        v.nuevo();
        v.tabla()->setValue("CIF", "E5");
        v.tabla()->setValue("Apellidos", "ÉPSILON");
        v.validar();
        // The Browse state after validar shows the new client was stored.
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        QVERIFY(!actualizar(v)->isEnabled());
        // No expected message is left waiting.
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // The CIF box takes input for a new client only; the data panel only while editing.
    void cifLockedWhileEditingAStoredClient() {
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        v.mostrarPagina(Pagina::Edicion);
        auto *cif = v.findChild<CajaDatos *>(QStringLiteral("TxtCIF"));
        auto *panel = v.findChild<QWidget *>(QStringLiteral("PanelDatos"));
        // Outside editing the data panel is disabled. edit enables it but keeps the CIF box
        // locked, cancel disables it again, and nuevo enables both.
        QVERIFY(!panel->isEnabled());
        v.tabla()->edit();
        QVERIFY(panel->isEnabled());
        QVERIFY(!cif->isEnabled());
        v.tabla()->cancel();
        QVERIFY(!panel->isEnabled());
        v.nuevo();
        QVERIFY(panel->isEnabled());
        QVERIFY(cif->isEnabled());
    }

    // A repeated or missing CIF gets the window's message and the typed client stays.
    void badCifKeepsTheRecord_data() {
        QTest::addColumn<QVariant>("cif");
        QTest::newRow("repeated") << QVariant("A1");
        // "a-1" repeats A1 with another letter case and a hyphen. The blank and symbol-only rows
        // must also count as missing.
        QTest::newRow("repeated, written otherwise") << QVariant("a-1");
        QTest::newRow("missing") << QVariant();
        QTest::newRow("blank") << QVariant("  ");
        QTest::newRow("no letter or digit") << QVariant(" - ");
    }
    void badCifKeepsTheRecord() {
        QFETCH(QVariant, cif);
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        v.nuevo();
        v.tabla()->setValue("CIF", cif);
        v.tabla()->setValue("Apellidos", "OTRO");
        // Two error messages are expected in a row, but only the first one's text is checked.
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        v.validar();
        QCOMPARE(mensajes.vistos().size(), 2);
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("El CIF del cliente ya existe o no lo ha introducido "
                                "correctamente, cámbielo y vuelva a intentarlo."));
        // The record stays in Insert with the typed name, and the client count stays at 4.
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
        QCOMPARE(v.tabla()->value("Apellidos").toString(), QStringLiteral("OTRO"));
        QCOMPARE(cuenta("select count(*) from cliente"), 4);
    }

    // The CIF typed in its box counts, also while the box still has the focus when the client
    // is stored.
    void cifTypedAndStoredAtOnce() {
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        // Shown so that focus and key clicks reach the boxes.
        v.show();
        v.nuevo();
        auto *cif = v.findChild<CajaDatos *>(QStringLiteral("TxtCIF"));
        auto *nombre = v.findChild<CajaDatos *>(QStringLiteral("TxtApellidos"));
        QVERIFY(cif && nombre);
        QTest::keyClicks(nombre, "EPSILON");
        // The CIF box keeps the focus while validar runs, so its typed text must reach the record
        // without the box losing focus.
        cif->setFocus();
        QTest::keyClicks(cif, "E5");
        v.validar();
        QCOMPARE(mensajes.vistos().size(), 0);
        QCOMPARE(cuenta("select count(*) from cliente where CIF = 'E5' and Apellidos = 'EPSILON'"),
                 1);
    }

    // Invoices keep their client's CIF however it was written: such a client cannot go.
    void invoiceWithTheCifWrittenOtherwise() {
        cliente("E5", "ÉPSILON");
        // The invoice holds the CIF as e-5, yet it still counts as an invoice of E5.
        factura("000009/05", "e-5");
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        irA(v, "ÉPSILON");
        mensajes.esperar(TipoMensaje::Informacion);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El cliente ÉPSILON tiene facturas. No se puede eliminar."));
        QCOMPARE(cuenta("select count(*) from cliente"), 5);
    }

    void searchesAndOrders() {
        MensajesGuionizados mensajes;
        TFormClientes v;
        v.preparar();
        // Opened by name.
        v.tabla()->first();
        // The list opens ordered by name, so ALFA comes first.
        QCOMPARE(v.tabla()->value("Apellidos").toString(), QStringLiteral("ALFA"));
        v.buscarIncremental(QStringLiteral("DE"));
        QCOMPARE(v.tabla()->value("Apellidos").toString(), QStringLiteral("DELTA"));
        const DeclBusqueda porNombre{DeclBusqueda::Mascara, "Nombre:", "Apellidos", "",
                                     "No se ha encontrado ningún cliente con ese nombre"};
        mensajes.esperar(TipoMensaje::Informacion);
        // Name search is case-sensitive: "beta" is not found, the message is shown and DELTA stays
        // current.
        QVERIFY(!v.buscarPorCampo(porNombre, QStringLiteral("beta")));
        QCOMPARE(v.tabla()->value("Apellidos").toString(), QStringLiteral("DELTA"));
        QVERIFY(v.buscarPorCampo(porNombre, QStringLiteral("BETA")));
        // A successful search leaves the window on the list page.
        QCOMPARE(v.paginaActual(), Pagina::Lista);
        // After ordenar(0) the incremental search matches on CIF, landing on C3.
        v.ordenar(0);
        v.buscarIncremental(QStringLiteral("C"));
        QCOMPARE(v.tabla()->value("CIF").toString(), QStringLiteral("C3"));
        // A CIF is found however it is typed.
        const DeclBusqueda porCif{DeclBusqueda::Mascara, "CIF:", "CIF", "",
                                  "No se ha encontrado ningún cliente con ese CIF."};
        // "b-2" finds B2, so CIF search ignores case and hyphens.
        QVERIFY(v.buscarPorCampo(porCif, QStringLiteral("b-2")));
        QCOMPARE(v.tabla()->value("Apellidos").toString(), QStringLiteral("BETA"));
    }

    void listing() {
        TFormClientes v;
        v.preparar();
        // The report built from the window's listing definition and its table must fit one page
        // and show the title, column headers and clients.
        MotorListado motor(v.listado(), v.tabla());
        QCOMPARE(motor.numeroPaginas(), 1);
        const QStringList textos = motor.paginas().first().textos();
        QVERIFY(textos.contains("LISTADO DE CLIENTES"));
        for (const char *t : {"C.I.F.", "Nombre", "Dirección", "Provincia", "Ciudad", "País",
                              "Teléfono", "ALFA", "DELTA"})
            QVERIFY2(textos.contains(QString::fromUtf8(t)), t);
    }
};

// Creates the application the widgets need and runs each private slot, calling init before it and
// cleanup after it.
QTEST_MAIN(TstClientes)
#include "tst_clientes.moc"
