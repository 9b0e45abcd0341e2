/*
 * Exercises the main window: its menu bar and toolbar built from named actions, child windows
 * opened through registered creation functions, the progress window, the exit question, the
 * calculator command read from the ini, the help file and the month-name helper Mes. Child windows
 * are plain QWidgets made by ventanaFalsa, and actions are reached by object name through
 * v.accion, so triggering them follows the same path as a menu click. Messages are scripted with
 * MensajesGuionizados: esperar names the next expected type and answer, and ultimoTexto returns
 * what was shown. Each test builds its own TFormMenuPrincipal, most of them with a
 * ProgramaTemporal, so nothing carries over between tests.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormI.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Programa.h"
#include "common/Progreso.h"
#include "common/Utilidades.h"
#include "store/IniFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {
// Stands in for a window of a later subsystem.
QWidget *ventanaFalsa(const QString &nombre, const QString &titulo, bool conFichero = false) {
    auto *w = new QWidget;
    w->setObjectName(nombre);
    w->setWindowTitle(titulo);
    // With conFichero the widget owns a QMenu named and titled "Fichero", which
    // activeChildMergesItsFileMenu expects to lead the main menu bar while that child is active.
    if (conFichero) {
        auto *m = new QMenu(QStringLiteral("Fichero"), w);
        m->setObjectName(QStringLiteral("Fichero"));
        m->addAction(QStringLiteral("Lista"));
    }
    return w;
}

// Returns a menu's entries in order, with "|" for each separator, the form used by the expected
// lists in menuBarAsDeclared_data.
QStringList titulos(QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}
} // namespace

// Receives the URL that QDesktopServices passes to the handler registered for a scheme, so the
// help test sees which file would be opened without starting any viewer; abrir must stay a slot
// because setUrlHandler calls it by name.
class UrlCapturada : public QObject {
    Q_OBJECT
public:
    QUrl url;
public Q_SLOTS:
    void abrir(const QUrl &u) { url = u; }
};

class TstMenuPrincipal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One row per submenu; texts are compared exactly, so spelling and trailing spaces such as
    // "Mantenimiento de Gastos " must match the menu entries.
    void menuBarAsDeclared_data() {
        QTest::addColumn<QString>("submenu");
        QTest::addColumn<QStringList>("entradas");
        QTest::newRow("Global") << "Global" << QStringList{"Empresas", "Información", "|", "Salir"};
        QTest::newRow("Portes") << "Portes" << QStringList{"Mantenimiento portes", "|",
                                                           "No reportados",        "No facturados",
                                                           "No cobrados",          "|",
                                                           "Mismo origen",         "Mismo destino"};
        QTest::newRow("Viajes")
            << "Viajes"
            << QStringList{"Mantenimiento viajes", "Nuevo viaje", "|",
                           "No cobrados",          "|",           "Mismo origen",
                           "Mismo destino",        "|",           "Viajes por camionero",
                           "Viajes por camión",    "|",           "Lugares (origen, destino)"};
        QTest::newRow("Camioneros") << "Camioneros"
                                    << QStringList{"Mantenimiento camioneros", "|",
                                                   "Km por camionero", "Viajes por camionero"};
        QTest::newRow("Camiones") << "Camiones"
                                  << QStringList{
                                         "Mantenimiento camiones", "Mantenimiento de Gastos ",
                                         "Vencimiento de seguros", "|",
                                         "Viajes por camión",      "Total gastos por camión"};
        QTest::newRow("Totales") << "Totales"
                                 << QStringList{"Gatos e ingresos mensuales camiones",
                                                "Gatos e ingresos anuales de camiones",
                                                "|",
                                                "Viajes por camión",
                                                "Km por camionero",
                                                "|",
                                                "Totales por clientes",
                                                "|",
                                                "Viajes por país (carga/descarga)"};
        QTest::newRow("Herram.") << "Herram." << QStringList{"Copia de seguridad",
                                                             "Configuración",
                                                             "|",
                                                             "Carga externa de Gastos",
                                                             "|",
                                                             "Calendario",
                                                             "Calculadora",
                                                             "|",
                                                             "Configurar red local",
                                                             "Configurar impresoras"};
        QTest::newRow("Ventana") << "Ventana"
                                 << QStringList{"Cerrar todas", "Minimizar todas", "|", "Mosaico",
                                                "Cascada",      "Ordenar iconos"};
        QTest::newRow("?") << "?" << QStringList{"Contenido", "|", "Acerca de..."};
    }

    void menuBarAsDeclared() {
        QFETCH(QString, submenu);
        QFETCH(QStringList, entradas);
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        QMenu *menu = nullptr;
        QStringList barra;
        // Collects every top-level title, so the bar order is checked on each row, and keeps the
        // submenu whose title equals the row's name; menu stays null when no title matches.
        for (QAction *a : v.menuBar()->actions()) {
            barra << a->text();
            if (a->text() == submenu)
                menu = a->menu();
        }
        QCOMPARE(barra,
                 (QStringList{"Global", "Portes", "Reportes", "Viajes", "Facturas", "Clientes",
                              "Camioneros", "Camiones", "Totales", "Herram.", "Ventana", "?"}));
        QVERIFY(menu);
        QCOMPARE(titulos(menu), entradas);
    }

    void commandsNamesKeysAndHints() {
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        // Ctrl+E here is the main window's own shortcut; ctrlEReachesTheOpenChild covers the clash
        // with a child's Ctrl+E.
        QCOMPARE(v.accion("ActMostrarEmpresas")->shortcut(), QKeySequence("Ctrl+E"));
        QCOMPARE(v.accion("ActAyudaContenido")->shortcut(), QKeySequence(Qt::Key_F1));
        QCOMPARE(v.accion("actPortesNoFacturados")->statusTip(),
                 QStringLiteral("Listado de portes no facurados"));
        QCOMPARE(v.accion("ActTotalClientes")->statusTip(),
                 QStringLiteral("Totala velmora por cliente"));
        // A command in two submenus is one action.
        int apariciones = 0;
        // Counts occurrences of the same QAction pointer in every submenu; 3 means actViajesCamion
        // is one shared object listed under Viajes, Camiones and Totales, as in the data rows.
        for (QAction *m : v.menuBar()->actions())
            if (m->menu())
                apariciones += int(m->menu()->actions().count(v.accion("actViajesCamion")));
        QCOMPARE(apariciones, 3);
        QVERIFY(v.accion("ActKmCamionero")->isEnabled());
        QVERIFY(v.accion("actSegurosVencimiento")->isEnabled());
        QVERIFY(v.accion("ActMostrarCamiones")->isEnabled());
        QVERIFY(v.accion("ActFacturas")->isEnabled());
        QVERIFY(v.accion("ActMostrarConfiguracion")->isEnabled());
        QVERIFY(v.accion("ActSalir")->isEnabled());

        QStringList botones;
        // Toolbar entries are compared by object name rather than text, with "|" for separators.
        for (QAction *a : v.barraPrincipal()->actions())
            botones << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(botones, (QStringList{"ActMostrarEmpresas",
                                       "|",
                                       "ActMostrarPortes",
                                       "ActMostrarReportes",
                                       "ActViajes",
                                       "|",
                                       "ActNuevoViaje",
                                       "ActLugares",
                                       "|",
                                       "ActFacturas",
                                       "ActClientes",
                                       "|",
                                       "ActMostrarCamioneros",
                                       "ActMostrarCamiones",
                                       "ActGastosCamiones",
                                       "|",
                                       "ActMostrarGastosMensuales",
                                       "ActGastosAnuales",
                                       "|",
                                       "ActMostrarCopiaSeguridad",
                                       "ActMostrarCalculadora",
                                       "|",
                                       "ActSalir"}));
    }

    // A process shows the progress window with its text and bar, without any button, under the
    // hourglass; when it ends the window is gone, not merely hidden, and so is the hourglass.
    // Shown again it is a new window.
    void progressWindowLeavesNothingBehind() {
        TFormMenuPrincipal v;
        // Progreso's static calls are answered by this TFormI, as the checks on progreso after
        // each call show; before any call it has no window.
        TFormI progreso(&v);
        QVERIFY(!progreso.ventana());
        // A process may show it more than once.
        Progreso::mostrar(QStringLiteral("Recalculando viajes..."), 5);
        Progreso::mostrar(QStringLiteral("Recalculando viajes..."), 5);
        // A QPointer turns null when its dialog is deleted, which is how the test later tells
        // destruction apart from hiding.
        QPointer<QDialog> ventana = progreso.ventana();
        QVERIFY(ventana && ventana->isVisible());
        QVERIFY(progreso.barraVisible());
        QCOMPARE(progreso.textoActual(), QStringLiteral("Recalculando viajes..."));
        // Nothing hidden in it either: what it holds shows.
        for (const QWidget *w : ventana->findChildren<QWidget *>())
            QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
        // The progress window offers no button, so a process cannot be interrupted from it.
        QVERIFY(ventana->findChildren<QAbstractButton *>().isEmpty());
        Progreso::posicion(3);
        QCOMPARE(progreso.posicionActual(), 3);
        QVERIFY(QApplication::overrideCursor());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        Progreso::cerrar();
        QVERIFY(ventana.isNull());
        QVERIFY(!progreso.ventana());
        // Although mostrar ran twice, a single cerrar leaves no override cursor.
        QVERIFY(!QApplication::overrideCursor());
        // A top-level widget still named FormI would mean the window was only hidden.
        for (const QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(w->objectName() != QLatin1String("FormI"), "a progress window is left");

        // The animation form shows the Animacion widget instead of the bar.
        progreso.mostrar(QStringLiteral("Realizando copia de seguridad, espere por favor..."),
                         TFormI::Animacion::CopiarFicheros);
        QVERIFY(progreso.ventana());
        QVERIFY(!progreso.barraVisible());
        QVERIFY(progreso.ventana()->findChild<QWidget *>("Animacion")->isVisible());
        Progreso::cerrar();
        QVERIFY(!QApplication::overrideCursor());
    }

    void recordWindowOpensOnce() {
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        // With estadoCargaVentanas at 1 the child opens maximized, as checked on sub below.
        v.ajustes.estadoCargaVentanas = 1;
        int creadas = 0;
        // The creation function runs only when no window named FormPortes is open; creadas counts
        // its calls.
        v.registrarVentana("ActMostrarPortes", "FormPortes", [&] {
            ++creadas;
            return ventanaFalsa("FormPortes", "Portes");
        });
        v.accion("ActMostrarPortes")->trigger();
        v.accion("ActMostrarPortes")->trigger();
        QCOMPARE(creadas, 1);
        QCOMPARE(v.ventanasHijas().size(), 1);
        QMdiSubWindow *sub = v.ventanasHijas().first();
        QVERIFY(sub->isMaximized());
        // Triggering the action again restores a minimized child to maximized rather than opening
        // a second one.
        sub->showMinimized();
        v.accion("ActMostrarPortes")->trigger();
        QVERIFY(sub->isMaximized());
        // The lookup is given the name in lower case and still finds FormPortes.
        QVERIFY(v.ventanaHija("formportes"));
    }

    void listingRefusedWhileOpen() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        TFormMenuPrincipal v;
        auto crear = [] { return ventanaFalsa("FormLPortes", "Portes no facturados"); };
        // Both listings share the window name FormLPortes, with modes 20 and 21.
        v.registrarListado("actPortesNoFacturados", "FormLPortes", 20, crear);
        v.registrarListado("actPortesNoCobrados", "FormLPortes", 21, crear);
        v.accion("actPortesNoFacturados")->trigger();
        QCOMPARE(v.modoListado, 20);
        mensajes.esperar(TipoMensaje::Informacion);
        // The second listing is refused while FormLPortes is open, and the message names the open
        // window's title; modoListado reads 21 afterwards, yet only one child exists.
        v.accion("actPortesNoCobrados")->trigger();
        QCOMPARE(
            mensajes.ultimoTexto(),
            QStringLiteral(
                "Antes de realizar este proceso debe cerrar la ventana: Portes no facturados."));
        QCOMPARE(v.modoListado, 21);
        QCOMPARE(v.ventanasHijas().size(), 1);
    }

    void companiesRefusedWithAMinimisedChild() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        TFormMenuPrincipal v;
        bool abierta = false;
        v.registrarModal(
            "ActMostrarEmpresas", [&] { abierta = true; },
            QStringLiteral("Antes de abrir EMPRESAS debe cerrar todas las ventanas."));
        // Opens a child directly, without an action; a minimized child still counts as open for
        // the check made by registrarModal.
        v.abrirVentana("FormClientes", [] { return ventanaFalsa("FormClientes", "Clientes"); });
        v.ventanasHijas().first()->showMinimized();
        mensajes.esperar(TipoMensaje::Informacion);
        v.accion("ActMostrarEmpresas")->trigger();
        QVERIFY(!abierta);
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Antes de abrir EMPRESAS debe cerrar todas las ventanas."));
        v.accion("actVentanaCerrarTodas")->trigger();
        // QTRY_VERIFY keeps processing events until the children are gone, because closing them
        // may finish only after the trigger returns.
        QTRY_VERIFY(v.ventanasHijas().isEmpty());
        v.accion("ActMostrarEmpresas")->trigger();
        QVERIFY(abierta);
    }

    // Ctrl+E is "Empresas" in the main window and "Eliminar" in the record windows: while a
    // child window is open the key must reach the child's command, not be lost as ambiguous.
    void ctrlEReachesTheOpenChild() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        TFormMenuPrincipal v;
        int empresas = 0, eliminar = 0;
        v.registrarModal(
            "ActMostrarEmpresas", [&] { ++empresas; },
            QStringLiteral("Antes de abrir EMPRESAS debe cerrar todas las ventanas."));
        v.show();
        // Keyboard shortcuts are delivered only to an active window.
        QVERIFY(QTest::qWaitForWindowActive(&v));
        QWidget *hija = v.abrirVentana("FormClientes", [&] {
            QWidget *w = ventanaFalsa("FormClientes", "Clientes");
            auto *caja = new QLineEdit(w);
            caja->setObjectName(QStringLiteral("caja"));
            auto *a = new QAction(QStringLiteral("Eliminar"), w);
            a->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
            // WidgetWithChildrenShortcut makes the child's Ctrl+E live only while focus is inside
            // w, here in caja.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            QObject::connect(a, &QAction::triggered, [&] { ++eliminar; });
            w->addAction(a);
            return w;
        });
        auto *caja = hija->findChild<QLineEdit *>(QStringLiteral("caja"));
        caja->setFocus();
        QTRY_VERIFY(caja->hasFocus());
        QTest::keyClick(caja, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(eliminar, 1);
        QCOMPARE(empresas, 0);

        v.accion("actVentanaCerrarTodas")->trigger();
        QTRY_VERIFY(v.ventanasHijas().isEmpty());
        // The main window's Ctrl+E returns only after every child has closed, and may need events
        // to do so, hence QTRY_COMPARE.
        QTRY_COMPARE(v.accion("ActMostrarEmpresas")->shortcut(), QKeySequence("Ctrl+E"));
        QTest::keyClick(&v, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(empresas, 1);
    }

    void activeChildMergesItsFileMenu() {
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        v.show();
        v.abrirVentana("FormPortes", [] { return ventanaFalsa("FormPortes", "Portes", true); });
        // While FormPortes is active its Fichero menu leads the bar; activating FormClientes,
        // which has none, puts Global first again.
        QCOMPARE(v.menuBar()->actions().first()->text(), QStringLiteral("Fichero"));
        v.abrirVentana("FormClientes", [] { return ventanaFalsa("FormClientes", "Clientes"); });
        QCOMPARE(v.menuBar()->actions().first()->text(), QStringLiteral("Global"));
    }

    void exitAsks() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        TFormMenuPrincipal v;
        v.show();
        // Answering No keeps the window shown; the Yes below hides it.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.accion("ActSalir")->trigger();
        QVERIFY(v.isVisible());
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("¿Está seguro que desea cerrar la aplicación?"));
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.accion("ActSalir")->trigger();
        QVERIFY(!v.isVisible());
    }

    void calculatorThatCannotStart() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        // A path that cannot be started must produce the error message and leave the action
        // enabled for another try.
        IniFile(programa.ini()).writeString("Aplicacion", "Calculadora", "/no/existe/calculadora");
        TFormMenuPrincipal v;
        mensajes.esperar(TipoMensaje::Error);
        v.accion("ActMostrarCalculadora")->trigger();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("No se ha podido iniciar la calculadora de Windows."));
        QVERIFY(v.accion("ActMostrarCalculadora")->isEnabled());
    }

    void calculatorDisabledWhileRunning() {
        ProgramaTemporal programa;
        // A short-lived command: the timer at 100 ms fires while the trigger is still waiting for
        // it, so desactivada proves the action is disabled during the run and the next check
        // proves it is enabled again once the command ends.
        IniFile(programa.ini()).writeString("Aplicacion", "Calculadora", "sleep 0.3");
        TFormMenuPrincipal v;
        bool desactivada = false;
        QTimer::singleShot(100,
                           [&] { desactivada = !v.accion("ActMostrarCalculadora")->isEnabled(); });
        v.accion("ActMostrarCalculadora")->trigger();
        QVERIFY(desactivada);
        QVERIFY(v.accion("ActMostrarCalculadora")->isEnabled());
    }

    void helpOpensTheShippedFile() {
        ProgramaTemporal programa;
        UrlCapturada captura;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &captura, "abrir");
        TFormMenuPrincipal v;
        v.accion("ActAyudaContenido")->trigger();
        // The handler is removed before the checks, so a failing comparison leaves no handler
        // installed for later tests.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(captura.url.toLocalFile(), Programa::ficheroAyuda());
        QFile f(Programa::ficheroAyuda());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The help file read from disk must describe the menu entries.
        QVERIFY(f.readAll().contains("Mantenimiento portes"));
    }

    void monthNames_data() {
        QTest::addColumn<int>("mes");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("1") << 1 << "Enero";
        QTest::newRow("9") << 9 << "Septiembre";
        QTest::newRow("12") << 12 << "Diciembre";
        // Months outside 1 to 12 leave the string untouched, as the "sin cambiar" rows show.
        QTest::newRow("0 leaves the text") << 0 << "sin cambiar";
        QTest::newRow("13 leaves the text") << 13 << "sin cambiar";
    }

    void monthNames() {
        QFETCH(int, mes);
        QFETCH(QString, esperado);
        QString nombre = QStringLiteral("sin cambiar");
        // Mes writes the month's name into its second argument.
        Mes(mes, nombre);
        QCOMPARE(nombre, esperado);
    }
};

QTEST_MAIN(TstMenuPrincipal)
#include "tst_menuprincipal.moc"
