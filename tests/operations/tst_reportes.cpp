/*
 * Drives the reports screens through their widgets against a temporary company database, then
 * checks what is stored or printed. Each test gets a fresh ProgramaTemporal, main form and TDatos
 * from init(), seeded with two trucks, one client and one place; cleanup() releases them in
 * reverse order. editorNuevo fills a new-report editor box by box. MensajesGuionizados is told,
 * before each step, which message box to expect and what to answer. conDialogo reaches a modal
 * dialog opened by a call, and the print tests replace TFormImprimir's previsualizar and
 * imprimirEn hooks to collect pages instead of showing or printing them.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "common/RejillaAgrupada.h"
#include "operations/TFormImprimir.h"
#include "operations/TFormReportes.h"
#include "operations/TFormReportesG.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPrinter>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

// The reports window, the report editor with the trip it links or makes, and the reports
// listing.
class TstReportes : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Created per test in init() and released in cleanup(). The tests use it as the editors'
    // parent and as the holder of modoEdicion, ajustes and filtroImpresion.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Inserts a report row straight into the table, unbilled and unpaid, with a fixed date and
    // fixed places. precio may be a null QVariant.
    void reporte(const char *num, const char *cliente, const char *mat, QVariant precio) {
        ProgramaTemporal::insertar(*datos->db, "reportes.DB",
                                   {{"Numero", num},
                                    {"Fecha", QDate(2026, 2, 1)},
                                    {"Transportista", cliente},
                                    {"Matricula", mat},
                                    {"Carga", "ZARAGOZA"},
                                    {"Descarga", "MADRID"},
                                    {"Precio", precio},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"}});
    }
    QVariantMap fila(const QString &sql) { return ProgramaTemporal::fila(*datos->db, sql); }
    int cuenta(const QString &tabla) {
        // Reads the aliased count column, e.g. cuenta("reportes") runs select count(*) as N from
        // reportes.
        return fila(QStringLiteral("select count(*) as N from %1").arg(tabla)).value("N").toInt();
    }

    // A new report typed in the editor: only the boxes given are filled.
    struct Tecleo {
        QString numero, fecha, cliente, matricula, carga;
        // Zero leaves the price box untouched.
        double precio = 0;
        bool facturado = false;
    };
    // modoEdicion is set before the editor is constructed. Each written box is followed by
    // enlace()->modificado() so the change reaches its data link. The number is always written,
    // even when empty.
    TFormReportesG *editorNuevo(const Tecleo &t) {
        principal->modoEdicion = QStringLiteral("nuevo");
        auto *e = new TFormReportesG(principal.get());
        e->show();
        auto *numero = e->findChild<CajaDatos *>(QStringLiteral("TxtNumero"));
        numero->setText(t.numero);
        numero->enlace()->modificado();
        auto *fecha = e->findChild<CajaFechaDatos *>(QStringLiteral("TxtFecha"));
        // A null fecha leaves the date box as built; tests that want it empty pass the blank mask
        // instead.
        if (!t.fecha.isNull()) {
            fecha->setText(t.fecha);
            fecha->enlace()->modificado();
        }
        auto lista = [&](const char *nombre, const QString &valor) {
            auto *l = e->findChild<ListaBusquedaDatos *>(QString::fromLatin1(nombre));
            // An empty value clears the key with a null QVariant, not an empty string.
            l->setValorClave(valor.isEmpty() ? QVariant() : QVariant(valor));
            l->enlace()->modificado();
        };
        lista("Cliente", t.cliente);
        lista("Camion", t.matricula);
        lista("LCarga", t.carga);
        if (t.precio != 0) {
            auto *precio = e->findChild<CajaImporteDatos *>(QStringLiteral("TxtPrecio"));
            // The box uses a comma separator: 250.5 is typed as "250,5".
            precio->setText(QString::number(t.precio).replace('.', ','));
            precio->enlace()->modificado();
        }
        // Always set, so a default Tecleo leaves the box unchecked.
        e->findChild<QCheckBox *>(QStringLiteral("CBFacturado"))->setChecked(t.facturado);
        return e;
    }
    // Fills every box the editor checks (number, date, client, plate and loading place), with a
    // price of 250,5.
    static Tecleo completo(const char *numero) {
        Tecleo t;
        t.numero = QString::fromLatin1(numero);
        t.fecha = QStringLiteral("15/03/26");
        t.cliente = QStringLiteral("TRANSPORTES ANA");
        t.matricula = QStringLiteral("1111AAA");
        t.carga = QStringLiteral("ZARAGOZA");
        t.precio = 250.5;
        return t;
    }

    // Runs `lanzar`; when a modal dialog of type T comes up, `enDialogo` works on it, and it is
    // closed if still open afterwards.
    template <typename T>
    bool conDialogo(const std::function<void()> &lanzar,
                    const std::function<void(T *)> &enDialogo) {
        // The zero-delay timer is queued before lanzar runs, so it fires inside the modal dialog's
        // own event loop, where activeModalWidget is that dialog. If no modal of type T is up
        // then, enDialogo is not called and false is returned.
        bool visto = false;
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!d)
                return;
            visto = true;
            enDialogo(d);
            // Rejecting only when still visible leaves alone a dialog that enDialogo already
            // accepted or closed.
            if (d->isVisible())
                d->reject();
        });
        lanzar();
        return visto;
    }

private Q_SLOTS:
    // Test mode points standard locations at test-only directories, so files written here stay
    // apart from the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        datos->abrirTablasCompartidas();
        // Settings are read from the temporary program's ini once the company is open.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // Only the first truck has a driver CIF; a generated trip is expected to copy it. The
        // second truck is used where no trip is wanted.
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "2222BBB"}});
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"Apellidos", "TRANSPORTES ANA"}, {"CIF", "B1"}});
        ProgramaTemporal::insertar(*datos->db, "Lugar.db", {{"Lugar", "ZARAGOZA"}});
    }
    void cleanup() {
        // Removes the design file the reports window may save, so grid layout does not pass from
        // one test to the next.
        QFile::remove(TFormReportes::ficheroDiseno());
        // Released in reverse of the order of creation in init().
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Each row names the box left empty, the expected error and the widget that should get focus.
    void editorCompruebaEnOrden_data() {
        QTest::addColumn<QString>("falta");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("foco");
        QTest::newRow("número") << "numero"
                                << "El número debe tener un valor."
                                << "TxtNumero";
        QTest::newRow("fecha") << "fecha"
                               << "La fecha debe tener un valor."
                               << "TxtFecha";
        QTest::newRow("matrícula") << "matricula"
                                   << "La matrícula debe tener un valor."
                                   << "Camion";
        QTest::newRow("cliente") << "cliente"
                                 << "El cliente debe tener un valor."
                                 << "Cliente";
    }
    void editorCompruebaEnOrden() {
        QFETCH(QString, falta);
        QFETCH(QString, mensaje);
        QFETCH(QString, foco);
        Tecleo t = completo("000010/26");
        // Everything after the missing box is missing too: the first check wins.
        const QStringList orden{"numero", "fecha", "matricula", "cliente"};
        // Blanks the named box and every one after it in orden. For example, falta "fecha" also
        // blanks plate and client, so the date error must be the one shown.
        for (int i = int(orden.indexOf(falta)); i < orden.size(); ++i) {
            if (orden[i] == "numero")
                t.numero = QStringLiteral("      /  ");
            if (orden[i] == "fecha")
                t.fecha = QStringLiteral("  /  /  ");
            if (orden[i] == "matricula")
                t.matricula.clear();
            if (orden[i] == "cliente")
                t.cliente.clear();
        }
        MensajesGuionizados mensajes;
        QPointer<TFormReportesG> e = editorNuevo(t);
        QCOMPARE(e->windowTitle(), QStringLiteral("Añadir Reporte..."));
        mensajes.esperar(TipoMensaje::Error);
        e->accept();
        QCOMPARE(mensajes.vistos().last().titulo, QStringLiteral("Error..."));
        QCOMPARE(mensajes.ultimoTexto(), mensaje);
        QVERIFY(e->isVisible());
        QWidget *objetivo = e->findChild<QWidget *>(foco);
        QWidget *enfocado = e->focusWidget();
        // Focus may land on a child of a compound widget such as a search list, so a descendant of
        // the target also counts.
        QVERIFY(enfocado && (enfocado == objetivo || objetivo->isAncestorOf(enfocado)));
        // Neither the refused accept nor the reject stores a row.
        QCOMPARE(cuenta("reportes"), 0);
        e->reject();
        QCOMPARE(cuenta("reportes"), 0);
    }

    void nuevoReporteEnlazaSuViajeSinPreguntar() {
        // An existing trip with the report's number; its distinct Origen shows it is linked, not
        // rewritten.
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000010/26"}, {"Origen", "OTRO"}});
        MensajesGuionizados mensajes; // no box at all
        QPointer<TFormReportesG> e = editorNuevo(completo("000010/26"));
        e->accept();
        // QPointer becomes null if the editor deletes itself on closing, so either state counts as
        // closed.
        QVERIFY(!e || !e->isVisible());
        const QVariantMap r = fila("select * from reportes");
        QCOMPARE(r.value("Numero").toString(), QStringLiteral("000010/26"));
        QCOMPARE(r.value("Fecha").toDate(), QDate(2026, 3, 15));
        QCOMPARE(r.value("Transportista").toString(), QStringLiteral("TRANSPORTES ANA"));
        QCOMPARE(r.value("Precio").toDouble(), 250.5);
        // Flags never clicked are stored as "No", so the pending listings see the report.
        QCOMPARE(r.value("Facturado").toString(), QStringLiteral("No"));
        QCOMPARE(r.value("Pagado").toString(), QStringLiteral("No"));
        const QVariantMap v = fila("select * from viaje");
        // The trip points to the report through the report's record number NumREgistro.
        QCOMPARE(v.value("NumeroReporte").toInt(), r.value("NumREgistro").toInt());
        QCOMPARE(v.value("Origen").toString(), QStringLiteral("OTRO"));
        QCOMPARE(cuenta("viaje"), 1);
        QCOMPARE(datos->TReportes->isActive(), false);
    }

    void reporteSinViajeLoGeneraSiSeQuiere() {
        MensajesGuionizados mensajes;
        Tecleo t = completo("000011/26");
        // A checked CBFacturado stores "Sí" instead of "No".
        t.facturado = true;
        QPointer<TFormReportesG> e = editorNuevo(t);
        // Yes to generating the trip, then the notice that it was created.
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Informacion);
        e->accept();
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("No existe Viaje para este Reporte. ¿Desea generarlo?"));
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El reporte ha sido pasado a viaje correctamente."));
        const QVariantMap r = fila("select * from reportes");
        QCOMPARE(r.value("Facturado").toString(), QStringLiteral("Sí"));
        const QVariantMap v = fila("select * from viaje");
        // The new trip takes the report's number as both NumViaje and NumPorte, its loading place
        // as Origen, its plate as MatricTractor and its date as FechaSalida. CondCIF is looked up
        // from the truck row. NumeroPorte and Destino stay null.
        QCOMPARE(v.value("NumViaje").toString(), QStringLiteral("000011/26"));
        QCOMPARE(v.value("NumPorte").toString(), QStringLiteral("000011/26"));
        QCOMPARE(v.value("NumeroReporte").toInt(), r.value("NumREgistro").toInt());
        QVERIFY(v.value("NumeroPorte").isNull());
        QCOMPARE(v.value("Origen").toString(), QStringLiteral("ZARAGOZA"));
        QVERIFY(v.value("Destino").isNull());
        QCOMPARE(v.value("MatricTractor").toString(), QStringLiteral("1111AAA"));
        QCOMPARE(v.value("FechaSalida").toDate(), QDate(2026, 3, 15));
        QCOMPARE(v.value("CondCIF").toString(), QStringLiteral("11111111H"));
    }

    void reporteSinViajeYSinQuererloSeGuardaSolo() {
        MensajesGuionizados mensajes;
        Tecleo t = completo("000012/26");
        // This truck has no CIF.
        t.matricula = QStringLiteral("2222BBB");
        QPointer<TFormReportesG> e = editorNuevo(t);
        // Answering no still saves the report alone.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        e->accept();
        QVERIFY(!e || !e->isVisible());
        QCOMPARE(cuenta("reportes"), 1);
        QCOMPARE(cuenta("viaje"), 0);
    }

    void numeroRepetidoNoPreguntaNiGuarda() {
        // A report with this number already exists, so the new one is refused before any trip
        // question.
        reporte("000013/26", "X", "1111AAA", 1.0);
        MensajesGuionizados mensajes;
        QPointer<TFormReportesG> e = editorNuevo(completo("000013/26"));
        mensajes.esperar(TipoMensaje::Error);
        e->accept();
        QVERIFY(e->isVisible());
        QCOMPARE(e->focusWidget()->objectName(), QStringLiteral("TxtNumero"));
        QCOMPARE(cuenta("reportes"), 1);
        QCOMPARE(cuenta("viaje"), 0);
        e->reject();
    }

    void viajeQueNoSeGuardaDeshaceElReporte() {
        // A trip table that refuses every new trip.
        datos->db->exec(QStringLiteral("CREATE TRIGGER sin_viajes BEFORE INSERT ON viaje BEGIN "
                                       "SELECT RAISE(ABORT, 'no'); END"));
        MensajesGuionizados mensajes;
        QPointer<TFormReportesG> e = editorNuevo(completo("000014/26"));
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Error);
        e->accept();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral(
                     "El viaje NO se ha añadido. Compruebe los datos y vuelva a intentarlo."));
        QVERIFY(e->isVisible());
        // The report insert is undone together with the refused trip, and the editor stays open
        // with its values.
        QCOMPARE(cuenta("reportes"), 0);
        // What was typed is still there: once trips can be stored, accepting stores both.
        datos->db->exec(QStringLiteral("DROP TRIGGER sin_viajes"));
        // A second accept on the same editor, now that trips can be stored.
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Informacion);
        e->accept();
        QCOMPARE(cuenta("reportes"), 1);
        QCOMPARE(cuenta("viaje"), 1);
        QCOMPARE(fila("select Precio from reportes").value("Precio").toDouble(), 250.5);
    }

    void ventanaModificaElReporteActual() {
        MensajesGuionizados mensajes;
        principal->show();
        // The reports window is opened through the main menu action and found among the MDI
        // children by object name.
        principal->accion(QStringLiteral("ActMostrarReportes"))->trigger();
        auto *v =
            qobject_cast<TFormReportes *>(principal->ventanaHija(QStringLiteral("FormReportes")));
        QVERIFY(v);
        QCOMPARE(v->windowTitle(), QStringLiteral("Reportes"));
        mensajes.esperar(TipoMensaje::Informacion);
        // On an empty grid, modify and print both give the same notice and open nothing.
        v->findChild<QAction *>(QStringLiteral("actModificar"))->trigger();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("No hay datos."));
        mensajes.esperar(TipoMensaje::Informacion);
        v->imprimir();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("No hay datos."));

        reporte("000001/26", "TRANSPORTES ANA", "1111AAA", 100.0);
        reporte("000002/26", "TRANSPORTES ANA", "2222BBB", 40.0);
        // Rows inserted behind the grid need recargar. Row 1 is the second report.
        v->rejilla()->recargar();
        v->rejilla()->setFilaActual(1);
        const bool visto = conDialogo<TFormReportesG>(
            [&] { v->modificar(); },
            [&](TFormReportesG *e) {
                QCOMPARE(e->windowTitle(), QStringLiteral("Modificación de Reporte..."));
                auto *precio = e->findChild<CajaImporteDatos *>(QStringLiteral("TxtPrecio"));
                precio->setText(QStringLiteral("75,5"));
                precio->enlace()->modificado();
                // A changed report without a trip is asked about too.
                mensajes.esperar(TipoMensaje::Confirmacion, false);
                e->accept();
            });
        QVERIFY(visto);
        // The edit is stored, and the summary follows it: 100 + 75,5 gives "175,50". The current
        // row stays on the edited report.
        QCOMPARE(fila("select Precio from reportes where Numero = '000002/26'")
                     .value("Precio")
                     .toDouble(),
                 75.5);
        QCOMPARE(v->rejilla()->textoSumario(QStringLiteral("Precio")), QStringLiteral("175,50"));
        QCOMPARE(v->rejilla()->texto(v->rejilla()->filaActual(), QStringLiteral("Numero")),
                 QStringLiteral("000002/26"));

        // Yes to the delete confirmation removes the current report only.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v->eliminar();
        QCOMPARE(cuenta("reportes"), 1);
        // The reports window is closed before cleanup releases the main form.
        principal->areaTrabajo()->closeAllSubWindows();
    }

    void imprimirLlevaElFiltroDeLaRejilla() {
        reporte("000001/26", "TRANSPORTES ANA", "1111AAA", 100.0);
        // A report with no price still appears when the filter lets it through.
        reporte("000002/26", "LOGÍSTICA SUR", "2222BBB", QVariant());
        reporte("000003/26", "TRANSPORTES ANA", "2222BBB", 250.5);
        MensajesGuionizados mensajes;
        TFormReportes v;
        v.show();
        // The grid filter on Matricula becomes the LIKE clause shown by the print dialog and
        // printed on the pages.
        v.rejilla()->setFiltro(QStringLiteral("Matricula"), QStringLiteral("2222"));
        QString filtroMostrado;
        QStringList paginas;
        // Replaces the preview with a collector of each page's texts, so pantalla() yields text
        // rather than a window.
        TFormImprimir::previsualizar = [&](MotorListado &motor, QWidget *) {
            for (const PaginaListado &p : motor.paginas())
                paginas << p.textos();
        };
        const bool visto = conDialogo<TFormImprimir>(
            [&] { v.imprimir(); },
            [&](TFormImprimir *d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Impresión de reportes..."));
                filtroMostrado = d->findChild<QLabel *>(QStringLiteral("LFiltro"))->text();
                // The fourth order option, which the heading names as Matrícula.
                d->findChild<QRadioButton *>(QStringLiteral("RBOrden4"))->setChecked(true);
                d->pantalla();
            });
        QVERIFY(visto);
        QCOMPARE(filtroMostrado, QStringLiteral("[Matricula] LIKE '%2222%'"));
        const QString texto = paginas.join('\n');
        QVERIFY2(texto.contains(QStringLiteral("LISTADO DE REPORTES (ordenado por: Matrícula)")),
                 qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("[Matricula] LIKE '%2222%'")));
        QVERIFY(texto.contains(QStringLiteral("000002/26")));
        QVERIFY(texto.contains(QStringLiteral("000003/26")));
        QVERIFY(!texto.contains(QStringLiteral("000001/26")));
        // Prices are printed with two decimals and a comma: 250.5 as "250,50".
        QVERIFY(texto.contains(QStringLiteral("250,50")));
        QVERIFY(texto.contains(QStringLiteral("Nº:")));
        QVERIFY(texto.contains(QStringLiteral("Total:")));
        // The header carries the number and name of the company opened in init().
        QVERIFY(texto.contains(QStringLiteral("1 -  TRANSPORTES PRUEBA")));
        QCOMPARE(datos->TC->isActive(), false);
    }

    void dialogoDeImpresionSinFiltroYSusErrores() {
        reporte("000001/26", "TRANSPORTES ANA", "1111AAA", 100.0);
        MensajesGuionizados mensajes;
        // The dialogs built here take their filter from principal->filtroImpresion; cleared, they
        // list every report.
        principal->filtroImpresion.clear();
        QPointer<TFormImprimir> d = new TFormImprimir;
        d->setTipo(TFormImprimir::kReportes);
        d->show();
        QStringList paginas;
        TFormImprimir::previsualizar = [&](MotorListado &motor, QWidget *) {
            for (const PaginaListado &p : motor.paginas())
                paginas << p.textos();
        };
        auto *copias = d->findChild<QLineEdit *>(QStringLiteral("TxtCopias"));
        // A zero and a non-numeric copy count both fail with the same error, and the preview is
        // never reached.
        for (const char *malo : {"0", "dos"}) {
            copias->setText(QString::fromLatin1(malo));
            mensajes.esperar(TipoMensaje::Error);
            d->pantalla();
            QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Hay datos incorrectos."));
            QCOMPARE(mensajes.vistos().last().titulo, QStringLiteral("Impresión..."));
        }
        QVERIFY(paginas.isEmpty());
        // Printing asks first; Cancel prints nothing and keeps the dialog.
        copias->setText(QStringLiteral("2"));
        int impresas = 0;
        int copiasPedidas = 0;
        // Replaces printer output, counting the calls and recording the copy count set on the
        // QPrinter.
        TFormImprimir::imprimirEn = [&](MotorListado &, QPrinter &p) {
            ++impresas;
            copiasPedidas = p.copyCount();
            return true;
        };
        // The print confirmation shows the page count. No prints nothing and keeps the dialog
        // open.
        mensajes.esperar(TipoMensaje::Atencion, false);
        d->imprimir();
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("  Número de páginas: 1")));
        QCOMPARE(impresas, 0);
        QVERIFY(d->isVisible());
        mensajes.esperar(TipoMensaje::Atencion, true);
        d->imprimir();
        QCOMPARE(impresas, 1);
        QCOMPARE(copiasPedidas, 2);
        // Printing closes the dialog, which may delete it.
        QVERIFY(!d || !d->isVisible());

        // Without a filter the listing says "Todos"; a filter that leaves nothing says so.
        d = new TFormImprimir;
        d->setTipo(TFormImprimir::kReportes);
        d->show();
        d->pantalla();
        QVERIFY(paginas.join('\n').contains(QStringLiteral("Todos")));
        QVERIFY(paginas.join('\n').contains(
            QStringLiteral("LISTADO DE REPORTES (ordenado por: Número)")));
        // A filter matching no row gives a notice and leaves the dialog open.
        principal->filtroImpresion = QStringLiteral("[Matricula] LIKE '%9999%'");
        d = new TFormImprimir;
        d->setTipo(TFormImprimir::kReportes);
        d->show();
        mensajes.esperar(TipoMensaje::Informacion);
        d->pantalla();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El listado actual no tiene datos."));
        QVERIFY(d->isVisible());
        // This last dialog stays open, so it is deleted here.
        delete d;
    }
};

// QTEST_MAIN creates the QApplication the widgets need.
QTEST_MAIN(TstReportes)
#include "tst_reportes.moc"
