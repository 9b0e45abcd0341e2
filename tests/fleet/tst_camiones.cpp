/*
 * Opens a temporary company for each test, with driver ARANDA on tractor 1111AAA, a second tractor
 * 2222BBB without a driver, and trailer R-1, each with its own ITV date. The tests drive
 * TFormCamiones through its methods, its policy grid and its expense grid, and check the stored
 * result by SQL through valor. The modal tyre editor is reached through conEditor, which works on
 * it from a timer while the call that opened it is still blocked. MensajesGuionizados scripts the
 * message boxes and their answers in the order the window raises them.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "common/RejillaEdicion.h"
#include "fleet/TFormCambioNeumaticosG.h"
#include "fleet/TFormCamiones.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

// The trucks window: delete refused for a vehicle in use and otherwise taking its policies, the
// filters and searches, the policies and their total, the expense totals, the tyre changes
// through their editor, the failed posts and the vehicle sheet.
class TstCamiones : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Holds the company settings read in init for the length of each test.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Owns the database connection that the helpers insert and query through.
    std::unique_ptr<TDatos> datos;

    // Writes one row straight into the named table, bypassing every window.
    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Returns the first column of the first row, or a null QVariant when the query gives no row.
    QVariant valor(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(q.fieldNames().first());
    }
    // Stores only the plates and the arrival reading Kmllegada; the trailer may be empty.
    void viaje(const char *num, const char *tractor, const char *remolque, double km) {
        insertar("viaje.DB", {{"NumViaje", num},
                              {"MatricTractor", tractor},
                              {"MatricRemolque", remolque},
                              {"Kmllegada", km}});
    }

    // Runs `lanzar`; when the tyre editor comes up, `enEditor` works on it, and it is cancelled
    // if still open afterwards. Tells whether it came up.
    bool conEditor(const std::function<void()> &lanzar,
                   const std::function<void(TFormCambioNeumaticosG *)> &enEditor) {
        // A zero-delay single-shot timer fires only once an event loop runs, which here is the
        // loop of the modal editor that lanzar opens. If no TFormCambioNeumaticosG is the active
        // modal widget at that moment, it does nothing and visto stays false. The editor is
        // rejected if still visible so that lanzar can return. The timer is stopped afterwards so
        // it cannot fire during a later step.
        bool visto = false;
        QTimer reloj;
        reloj.setSingleShot(true);
        connect(&reloj, &QTimer::timeout, this, [&] {
            auto *editor =
                qobject_cast<TFormCambioNeumaticosG *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            visto = true;
            enEditor(editor);
            if (editor->isVisible())
                editor->reject();
        });
        reloj.start(0);
        lanzar();
        reloj.stop();
        return visto;
    }
    // Reads the text of the editor's line edit with that object name.
    static QString caja(QWidget *w, const char *nombre) {
        return w->findChild<QLineEdit *>(QString::fromLatin1(nombre))->text();
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // The telephone and names are read back on the vehicle sheet.
        insertar("Camioner.DB", {{"CIF", "11111111H"},
                                 {"Nombre", "JUAN"},
                                 {"Apellidos", "ARANDA"},
                                 {"Telefono", "612345678"}});
        // The ITV dates, 2005-06-01, 2006-02-01 and 2005-09-01, are what the date filter and date
        // search select on.
        insertar("camiones.DB", {{"Matricula", "1111AAA"},
                                 {"Tipo", "Cabeza"},
                                 {"CIF", "11111111H"},
                                 {"Descripcion", "VOLVO"},
                                 {"FechaITV", QDate(2005, 6, 1)}});
        insertar("camiones.DB",
                 {{"Matricula", "2222BBB"}, {"Tipo", "Cabeza"}, {"FechaITV", QDate(2006, 2, 1)}});
        insertar("camiones.DB",
                 {{"Matricula", "R-1"}, {"Tipo", "Remolque"}, {"FechaITV", QDate(2005, 9, 1)}});
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void deleteRefusedOrWithPolicies() {
        // The trip's tractor is an unknown plate, and R-1 appears only as its trailer, yet it
        // still blocks deletion.
        viaje("000001/05", "9999ZZZ", "R-1", 1000.0);
        insertar("Seguros.DB", {{"Matricula", "2222BBB"}, {"Importe", 10.0}});
        insertar("Seguros.DB", {{"Matricula", "2222BBB"}, {"Importe", 20.0}});
        insertar("Seguros.DB", {{"Matricula", "1111AAA"}, {"Importe", 30.0}});
        // 2222BBB has two policies and a tyre record; deleting it removes its policies but leaves
        // the tyre record.
        insertar("Neumaticos.db", {{"Matricula", "2222BBB"}, {"Marca", "M"}});
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.preparar();
        QVERIFY(v.tabla()->locate("Matricula", "R-1"));
        mensajes.esperar(TipoMensaje::Informacion);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El camión R-1 no se puede eliminar ya que tiene viajes."));
        QCOMPARE(valor("select count(*) from camiones").toInt(), 3);

        QVERIFY(v.tabla()->locate("Matricula", "2222BBB"));
        QCOMPARE(v.seguros()->recordCount(), 2);
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("¿Está seguro que desea eliminar el camión/remolque 2222BBB?"));
        QCOMPARE(valor("select count(*) from camiones").toInt(), 3);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.eliminar();
        QCOMPARE(valor("select count(*) from camiones where Matricula = '2222BBB'").toInt(), 0);
        QCOMPARE(valor("select count(*) from Seguros where Matricula = '2222BBB'").toInt(), 0);
        // Only 1111AAA's policy remains.
        QCOMPARE(valor("select count(*) from Seguros").toInt(), 1);
        QCOMPARE(valor("select count(*) from Neumaticos").toInt(), 1);
    }

    void filtersAccumulate() {
        TFormCamiones v;
        v.preparar();
        QCOMPARE(v.findChild<QLabel *>("LBuscar")->text(), QStringLiteral("Matrícula a &buscar"));
        v.setAcumular(true);
        v.filtrarPorValor("Tipo", "Cabeza");
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Tipo] = 'Cabeza'"));
        // The period filter comes first in the text and the type filter last, and the dates are
        // compared as the dd/MM/yy strings given. Only 1111AAA is a Cabeza with an ITV in 2005.
        v.filtrarPorPeriodo("FechaITV", "01/01/05", "31/12/05");
        QCOMPARE(v.textoFiltro(), QStringLiteral("[FechaITV] >= '01/01/05' AND [FechaITV] <= "
                                                 "'31/12/05' AND [Tipo] = 'Cabeza'"));
        QCOMPARE(v.tabla()->recordCount(), 1);
        // Removing the filters empties the text and shows all three vehicles again.
        v.quitarFiltros();
        QCOMPARE(v.textoFiltro(), QString());
        QCOMPARE(v.tabla()->recordCount(), 3);
        v.setAcumular(false);
        v.filtrarPorValor("Tipo", "Cabeza");
        v.filtrarPorPeriodo("FechaITV", "01/01/05", "31/12/05");
        QCOMPARE(v.textoFiltro(),
                 QStringLiteral("[FechaITV] >= '01/01/05' AND [FechaITV] <= '31/12/05'"));
        // Without accumulation, the period alone matches 1111AAA and R-1.
        QCOMPARE(v.tabla()->recordCount(), 2);
    }

    void searches_data() {
        QTest::addColumn<int>("busqueda"); // 0: ITV date, 1: plate
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("encontrada"); // empty: the message
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("date found") << 0 << "01/09/05"
                                    << "R-1" << QString();
        // Both searches need an exact match: a date one day off finds nothing, and so does a plate
        // missing one character.
        QTest::newRow("date missing") << 0 << "02/09/05" << QString()
                                      << "No se ha encontrado ningún camión con esa fecha de ITV.";
        QTest::newRow("plate found") << 1 << "2222BBB"
                                     << "2222BBB" << QString();
        QTest::newRow("plate missing")
            << 1 << "2222BB" << QString() << "No se ha encontrado ningún camión con esa matrícula.";
    }
    void searches() {
        QFETCH(int, busqueda);
        QFETCH(QString, texto);
        QFETCH(QString, encontrada);
        QFETCH(QString, mensaje);
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.preparar();
        // The search kind, an empty second member and the field to search on; noEncontrado holds
        // the message shown on a miss.
        DeclBusqueda b{busqueda == 0 ? DeclBusqueda::Fecha : DeclBusqueda::Lista,
                       {},
                       busqueda == 0 ? "FechaITV" : "Matricula"};
        b.noEncontrado = busqueda == 0 ? "No se ha encontrado ningún camión con esa fecha de ITV."
                                       : "No se ha encontrado ningún camión con esa matrícula.";
        if (!mensaje.isEmpty())
            mensajes.esperar(TipoMensaje::Informacion);
        // buscarPorCampo returns true only when a record is found, and then switches to the list
        // page.
        QCOMPARE(v.buscarPorCampo(b, texto), mensaje.isEmpty());
        if (mensaje.isEmpty()) {
            QCOMPARE(v.tabla()->value("Matricula").toString(), encontrada);
            QCOMPARE(v.paginaActual(), Pagina::Lista);
        } else {
            QCOMPARE(mensajes.ultimoTexto(), mensaje);
        }
    }

    // Two policies typed in the grid, one without premium; the total follows "Calcular
    // totales" and is cleared by moving to another vehicle.
    void policiesAndTheirTotal() {
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.show();
        QVERIFY(v.tabla()->locate("Matricula", "1111AAA"));
        RejillaEdicion *r = v.rejillaSeguros();
        QAbstractItemModel *m = r->vista()->model();
        // Each anadir appends a row to the grid; as used here, column 2 takes the company and
        // column 3 the amount.
        r->anadir();
        QVERIFY(m->setData(m->index(0, 2), "MAPFRE A TERCERO", Qt::EditRole));
        QVERIFY(m->setData(m->index(0, 3), "1.200,5", Qt::EditRole));
        r->anadir();
        QVERIFY(m->setData(m->index(1, 2), "MI ASEGURADORA", Qt::EditRole));
        r->anadir();
        // The third row has an amount and no company. The total is 1200.5 + 300.25 = 1500.75, with
        // the second row adding nothing.
        QVERIFY(m->setData(m->index(2, 3), "300,25", Qt::EditRole));
        v.calcularTotales();
        // All three rows are stored, the one without a premium included.
        QCOMPARE(valor("select count(*) from Seguros where Matricula = '1111AAA'").toInt(), 3);
        QCOMPARE(v.textoTotalSeguros(), QStringLiteral("1.500,75 Euros"));
        // Moving to another vehicle clears the total until calcularTotales runs again; a zero
        // total prints as "0 Euros", without decimals.
        v.tabla()->next();
        QCOMPARE(v.textoTotalSeguros(), QString());
        v.calcularTotales();
        QCOMPARE(v.textoTotalSeguros(), QStringLiteral("0 Euros"));
    }

    // Keys in the policies grid: Enter in a cell being typed stores the cell ("." as the
    // decimal comma); Down past the line stores it and starts another.
    void enterInAPolicyCell() {
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.show();
        // The window must be active so that the keys reach the view and focusWidget returns the
        // cell editor.
        QApplication::setActiveWindow(&v);
        QVERIFY(QTest::qWaitForWindowActive(&v));
        v.mostrarPagina(Pagina::Edicion);
        QVERIFY(v.tabla()->locate("Matricula", "2222BBB"));
        QTableView *t = v.rejillaSeguros()->vista();
        v.rejillaSeguros()->anadir();
        t->setCurrentIndex(t->model()->index(0, 3));
        // A key pressed on the view opens the cell editor, seeded with that key, so "9" then "9.5"
        // gives 99.5, with the dot taken as the decimal comma.
        QTest::keyClick(t, Qt::Key_9);
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != t);
        QTest::keyClicks(editor, "9.5");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(t->model()->index(0, 3).data().toString(), QStringLiteral("99,50"));
        t->setCurrentIndex(t->model()->index(0, 1));
        // The same applies to text: "R" opens the editor and the rest of the word follows.
        QTest::keyClick(t, Qt::Key_R);
        editor = QApplication::focusWidget();
        QVERIFY(editor && editor != t);
        QTest::keyClicks(editor, "emolque");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(t->model()->index(0, 1).data().toString(), QStringLiteral("Remolque"));
        // Down past the typed line stores it and starts another, once.
        QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(valor("select Tipo from Seguros where Matricula = '2222BBB'").toString(),
                 QStringLiteral("Remolque"));
        QCOMPARE(t->model()->rowCount(), 2);
        QTest::keyClick(t, Qt::Key_Down);
        QCOMPARE(t->model()->rowCount(), 2);
        v.calcularTotales();
        // The empty appended row adds nothing to the total.
        QCOMPARE(v.textoTotalSeguros(), QStringLiteral("99,50 Euros"));
    }

    void expenseTotalsFollowTheVehicle() {
        // The two Impuestos amounts are grouped into one row, 100 + 50 = 150, beside Telefono at
        // 20.5.
        for (const auto &[tipo, importe] :
             {std::pair{"Impuestos", 100.0}, std::pair{"Telefono", 20.5},
              std::pair{"Impuestos", 50.0}})
            insertar("Gastos.DB",
                     {{"Matricula", "1111AAA"}, {"Tipo", tipo}, {"ImporteTotal", importe}});
        TFormCamiones v;
        v.preparar();
        QVERIFY(v.tabla()->locate("Matricula", "1111AAA"));
        QTableWidget *g = v.rejillaGastos();
        QCOMPARE(g->rowCount(), 2);
        QCOMPARE(g->item(0, 0)->text(), QStringLiteral("Impuestos"));
        QCOMPARE(g->item(0, 1)->text(), QStringLiteral("150,00 Euros"));
        QCOMPARE(g->item(1, 1)->text(), QStringLiteral("20,50 Euros"));
        QVERIFY(v.tabla()->locate("Matricula", "2222BBB"));
        // 2222BBB has no expenses, so moving to it empties the grid.
        QCOMPARE(g->rowCount(), 0);
    }

    // A change started with the tractor's odometer, finished after a trip with that trip's
    // reading; finishing it again is refused.
    void tyreChangeStartedAndFinished() {
        viaje("000001/05", "1111AAA", "R-1", 120000.0);
        // Both trips are 1111AAA's; the new change starts at 125500, the reading of 000002/05, not
        // the 120000 of 000001/05.
        viaje("000002/05", "1111AAA", "", 125500.0);
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.show();
        QVERIFY(v.tabla()->locate("Matricula", "1111AAA"));
        mensajes.esperar(TipoMensaje::Informacion);
        // Before any change exists, finishing is refused with a message and no editor.
        v.finalizarCambio();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("No hay cambios para finalizar en este camión."));

        QVERIFY(conEditor([&] { v.nuevoCambio(); },
                          [](TFormCambioNeumaticosG *d) {
                              QCOMPARE(d->windowTitle(),
                                       QStringLiteral("Añadir Cambio de neumáticos..."));
                              QCOMPARE(caja(d, "TxtMatricula"), QStringLiteral("1111AAA"));
                              // Readings are shown with the dot as thousands separator.
                              QCOMPARE(caja(d, "TxtKmInicio"), QStringLiteral("125.500"));
                              auto *marca = d->findChild<QLineEdit *>("TxtMarca");
                              marca->setFocus();
                              QTest::keyClicks(marca, "MICHELIN");
                              d->accept();
                          }));
        QCOMPARE(v.neumaticos()->recordCount(), 1);
        QCOMPARE(v.neumaticos()->value("Marca").toString(), QStringLiteral("MICHELIN"));
        QCOMPARE(v.neumaticos()->value("KmInicio").toDouble(), 125500.0);
        QCOMPARE(v.neumaticos()->value("Cambiado").toBool(), false);

        // This trip's 127300 becomes the end reading, so the total is 127300 − 125500 = 1800.
        viaje("000003/05", "1111AAA", "R-1", 127300.0);
        // Cancelling leaves the change open as it was.
        QVERIFY(conEditor([&] { v.finalizarCambio(); }, [](TFormCambioNeumaticosG *) {}));
        QCOMPARE(valor("select Cambiado from Neumaticos").toInt(), 0);
        QVERIFY(valor("select FechaFin from Neumaticos").isNull());
        QVERIFY(conEditor([&] { v.finalizarCambio(); },
                          [](TFormCambioNeumaticosG *d) {
                              QCOMPARE(caja(d, "TxtKmFin"), QStringLiteral("127.300"));
                              QCOMPARE(caja(d, "TxtKmTotales"), QStringLiteral("1.800"));
                              d->accept();
                          }));
        QCOMPARE(valor("select Cambiado from Neumaticos").toInt(), 1);
        QCOMPARE(valor("select KmTotales from Neumaticos").toDouble(), 1800.0);
        // DiasTotales is stored as 0 for this change.
        QCOMPARE(valor("select DiasTotales from Neumaticos").toDouble(), 0.0);
        mensajes.esperar(TipoMensaje::Informacion);
        // Once the change is finished, no editor opens and a message is shown instead.
        QVERIFY(!conEditor([&] { v.finalizarCambio(); }, [](TFormCambioNeumaticosG *) {}));
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Este cambio ya está finalizado."));
    }

    // An end reading below the start is refused and nothing is stored; no vehicle, no editor.
    void tyreChangeRefusals() {
        // R-1 has an open change that started three days ago at 5000 km, and no trip in this test
        // gives it a reading.
        insertar("Neumaticos.db", {{"Matricula", "R-1"},
                                   {"Cambiado", false},
                                   {"FechaInicio", QDate::currentDate().addDays(-3)},
                                   {"KmInicio", 5000.0},
                                   {"KmFin", 0.0}});
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.show();
        QVERIFY(v.tabla()->locate("Matricula", "R-1"));
        mensajes.esperar(TipoMensaje::Error);
        // Accepting with the end reading below 5000 raises the error and leaves the editor open;
        // conEditor then cancels it.
        QVERIFY(conEditor([&] { v.finalizarCambio(); },
                          [](TFormCambioNeumaticosG *d) {
                              d->accept();
                              QVERIFY(d->isVisible());
                          }));
        QVERIFY(mensajes.ultimoTexto().startsWith("El Km Fin no puede ser menor"));
        QCOMPARE(valor("select Cambiado from Neumaticos").toInt(), 0);
        // KmTotales stays null, so the query returns a null QVariant.
        QCOMPARE(valor("select KmTotales from Neumaticos"), QVariant());

        // A filter that matches no vehicle leaves no current plate, so nuevoCambio refuses with an
        // error before opening any editor.
        v.filtrarPorValor("Tipo", "Nada");
        mensajes.esperar(TipoMensaje::Error);
        QVERIFY(!conEditor([&] { v.nuevoCambio(); }, [](TFormCambioNeumaticosG *) {}));
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Atención, el camión actual no tiene "
                                                        "matrícula, anádala antes de continuar."));
    }

    void failedPosts_data() {
        QTest::addColumn<QString>("matricula");
        // A repeated plate and an empty plate both fail the post with the same message.
        QTest::newRow("repeated") << "2222BBB";
        QTest::newRow("empty") << "";
    }
    void failedPosts() {
        QFETCH(QString, matricula);
        MensajesGuionizados mensajes;
        TFormCamiones v;
        v.preparar();
        v.nuevo();
        v.tabla()->setValue("Matricula", matricula);
        v.tabla()->setValue("Descripcion", "NUEVO");
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        // grabar returns false and raises two errors; only the first one's text is checked.
        QVERIFY(!v.grabar());
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("La matrícula del camión ya existe o no la ha introducido "
                                "correctamente, cámbiela y vuelva a intentarlo."));
        // The insert stays open with its typed description, and no row is added.
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
        QCOMPARE(v.tabla()->value("Descripcion").toString(), QStringLiteral("NUEVO"));
        QCOMPARE(valor("select count(*) from camiones").toInt(), 3);
    }

    // The sheet of the vehicle with its driver and policies; the list keeps its filter and
    // vehicle.
    void vehicleSheet() {
        // Only 1111AAA's policy should appear on the sheet; 2222BBB's OTRA must not.
        insertar("Seguros.DB", {{"Matricula", "1111AAA"},
                                {"Tipo", "Cabeza"},
                                {"Compañia", "PLUS ULTRA"},
                                {"Vencimiento", QDate(2005, 12, 31)},
                                {"Importe", 1234.5}});
        insertar("Seguros.DB", {{"Matricula", "2222BBB"}, {"Compañia", "OTRA"}});
        TFormCamiones v;
        v.preparar();
        v.filtrarPorValor("Tipo", "Cabeza");
        QVERIFY(v.tabla()->locate("Matricula", "1111AAA"));
        // The sheet pairs the vehicle with its policies, taken from segurosHoja.
        MotorListado motor(v.hoja(), v.segurosHoja());
        const QStringList textos = motor.paginas().first().textos();
        // Dates print as dd/MM/yyyy and amounts with the dot for thousands and the comma for
        // decimals. The last text is the open company's number and name.
        for (const char *t :
             {"LISTADO DE CAMIÓN", "Matrícula: 1111AAA", "Tipo: Cabeza", "Descripción: VOLVO",
              "Fecha I.T.V.: 01/06/2005", "Nombre: JUAN", "Apellidos: ARANDA", "N.I.F.: 11111111H",
              "Teléfono: 612345678", "SEGUROS", "PLUS ULTRA", "31/12/2005", "1.234,50",
              "GATOS DE TALLER", "1 -  TRANSPORTES PRUEBA"})
            QVERIFY2(textos.contains(QString::fromUtf8(t)), t);
        QVERIFY(!textos.contains("OTRA"));
        // Printing the sheet leaves both the list's filter and its current vehicle unchanged.
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Tipo] = 'Cabeza'"));
        QCOMPARE(v.tabla()->value("Matricula").toString(), QStringLiteral("1111AAA"));
    }
};

// Builds the application and runs each private slot in turn, with init before and cleanup after
// each one, once per data row where a _data slot exists.
QTEST_MAIN(TstCamiones)
#include "tst_camiones.moc"
