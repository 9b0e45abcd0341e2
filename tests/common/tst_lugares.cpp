/*
 * Drives the places window (TFormLugares) and its editor dialog (TFormLugarG) as a user would,
 * through the main window's menu, the window's actions, the grid's header, the filter boxes and
 * the keyboard, and checks what is stored in Lugar.db. The main window, the temporary program of
 * company 1 and the shared cursors in TDatos live for the whole run. init empties the places and
 * the tables that use them, resets the shared cursors and the settings, and installs a new
 * MensajesGuionizados that answers the scripted message boxes. cleanup closes and really destroys
 * every window, and removes the saved grid layout, so each test opens a fresh window. Modal
 * dialogs are worked on from zero timers that fire inside their event loops.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/RejillaAgrupada.h"
#include "common/TFormLugarG.h"
#include "common/TFormLugares.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {
const QString kPortes = QStringLiteral("No se puede eliminar el lugar ya que existe en portes.");
const QString kReportes =
    QStringLiteral("No se puede eliminar el lugar ya que existe en reportes.");
const QString kViajes = QStringLiteral("No se puede eliminar el lugar ya que existe en viajes.");
const QString kRepetido =
    QStringLiteral("El lugar introudcido ya existe. Elimínelo antes de continuar.");

// Eleven places, so that the IDs 10 and 11 tell a numeric sort from a text one.
const QList<QPair<const char *, const char *>> kLugares = {
    {"BILBAO", "ESPAÑA"},   {"ÁVILA", "ESPAÑA"},    {"LYON", "FRANCIA"},  {"PARIS", "FRANCIA"},
    {"OPORTO", "PORTUGAL"}, {"LISBOA", "PORTUGAL"}, {"MADRID", "ESPAÑA"}, {"NIZA", "FRANCIA"},
    {"BRAGA", "PORTUGAL"},  {"CÁDIZ", "ESPAÑA"},    {"TOURS", "FRANCIA"},
};

// Types text with letters beyond ASCII too.
void teclear(QWidget *w, const QString &texto) {
    // Clicks one key per character. The key code comes from the upper-case character (Qt's letter
    // keys use the upper-case codes), and the event text is the character itself, so accented
    // letters such as "á" arrive as typed.
    for (const QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// Ends the test program when what it guards has not finished in time: a view that keeps laying
// itself out never gives the control back.
class Vigilante {
public:
    // The thread starts in the initializer list and waits up to plazo for the destructor's signal.
    // If the signal does not come in time, qFatal ends the whole test program with que in its
    // message.
    Vigilante(std::chrono::seconds plazo, const char *que)
        : m_hilo([this, plazo, que] {
              std::unique_lock<std::mutex> l(m_mutex);
              // The predicate form also covers spurious wake-ups and a destructor that set the
              // flag before the wait began.
              if (!m_fin.wait_for(l, plazo, [this] { return m_terminado; }))
                  qFatal("Sin terminar tras %lld s: %s", qlonglong(plazo.count()), que);
          }) {}
    // Sets the flag under the lock, wakes the thread and joins it, so the guard covers exactly the
    // lifetime of the object.
    ~Vigilante() {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_terminado = true;
        }
        m_fin.notify_all();
        m_hilo.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_fin;
    bool m_terminado = false;
    // Declared last, so the mutex, the condition and the flag are built before the thread that
    // uses them starts.
    std::thread m_hilo;
};

// Counts the resizes of a widget.
class ContadorTamanos : public QObject {
public:
    // Filters the widget's events. Destroying the counter removes the filter, so a local counter
    // only counts while it is in scope.
    explicit ContadorTamanos(QWidget *w) { w->installEventFilter(this); }
    int veces = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize)
            ++veces;
        // Returns false so that each resize still reaches the widget.
        return false;
    }
};

// Whether a view comes to rest: once its pending events are handled, handling more changes
// its viewport no further.
bool sosegada(QAbstractScrollArea *vista) {
    // First clears the events already pending. Then it counts viewport resizes over ten more
    // rounds; any resize means the layout is still moving, for example a scroll bar coming and
    // going.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ContadorTamanos contador(vista->viewport());
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    return contador.veces == 0;
}

QStringList titulos(QMenu *menu) {
    QStringList out;
    for (QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return out;
}
} // namespace

class TstLugares : public QObject {
    Q_OBJECT

    ProgramaTemporal *programa = nullptr;
    TFormMenuPrincipal *principal = nullptr;
    TDatos *datos = nullptr;
    MensajesGuionizados *mensajes = nullptr;

    // Returns the new row's ID. init empties Lugar.db, so the first place inserted in a test gets
    // ID 1.
    qint64 lugar(const QString &nombre, const QString &pais = QString()) {
        return ProgramaTemporal::insertar(*datos->db, QStringLiteral("Lugar.db"),
                                          {{"Lugar", nombre}, {"Pais", pais}});
    }
    void todosLosLugares() {
        for (const auto &l : kLugares)
            lugar(QString::fromUtf8(l.first), QString::fromUtf8(l.second));
    }
    // The stored places as "NAME/COUNTRY", by name.
    QStringList guardados() {
        Query q(datos->db);
        q.setSql(QStringLiteral("select Lugar, Pais from Lugar order by Lugar"));
        q.open();
        QStringList out;
        for (; !q.eof(); q.next())
            out << q.value(QStringLiteral("Lugar")).toString() + '/' +
                       q.value(QStringLiteral("Pais")).toString();
        return out;
    }

    TFormLugares *abrir() {
        principal->accion(QStringLiteral("ActLugares"))->trigger();
        // Null if the action did not open a window with that object name.
        return qobject_cast<TFormLugares *>(principal->ventanaHija(QStringLiteral("FormLugares")));
    }
    static QAction *accion(QWidget *w, const char *nombre) {
        return w->findChild<QAction *>(QString::fromLatin1(nombre));
    }
    static QStringList columna(RejillaAgrupada *r, const QString &campo) {
        QStringList out;
        for (int i = 0; i < r->filas(); ++i)
            out << r->texto(i, campo);
        return out;
    }
    // Makes the grid row with that name current; returns false if the grid does not show it.
    static bool elegir(RejillaAgrupada *r, const QString &nombre) {
        for (int i = 0; i < r->filas(); ++i)
            if (r->texto(i, QStringLiteral("Lugar")) == nombre) {
                r->setFilaActual(i);
                return true;
            }
        return false;
    }
    static void clicEnTitulo(RejillaAgrupada *r, const QString &campo,
                             Qt::KeyboardModifiers modificadores) {
        QHeaderView *h = r->vista()->header();
        // c is the position of the field in the grid's column list, used as the header's logical
        // section; the click lands on that section's centre in the header's viewport coordinates.
        int c = 0;
        while (r->columnas()[c].campo != campo)
            ++c;
        const QPoint centro(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, modificadores, centro);
    }

    // Runs `lanzar`; when a modal place editor comes up, `enEditor` works on it, and the
    // editor is cancelled if it is still open afterwards. Tells whether one came up.
    bool conEditor(const std::function<void()> &lanzar,
                   const std::function<void(TFormLugarG *)> &enEditor) {
        // The single-shot zero timer fires once the event loop runs inside whatever lanzar opens.
        // If the modal widget then is not a place editor, for example a message box, visto stays
        // false.
        bool visto = false;
        QTimer reloj;
        reloj.setSingleShot(true);
        connect(&reloj, &QTimer::timeout, this, [&] {
            auto *editor = qobject_cast<TFormLugarG *>(QApplication::activeModalWidget());
            if (!editor)
                return;
            visto = true;
            enEditor(editor);
            // The editor is cancelled only if enEditor left it open, so lanzar can return.
            if (editor->isVisible())
                editor->reject();
        });
        reloj.start(0);
        lanzar();
        // Stops the timer in case lanzar returned without running an event loop, so it cannot fire
        // later in another test.
        reloj.stop();
        return visto;
    }
    static QLineEdit *caja(QWidget *w, const char *nombre) {
        return w->findChild<QLineEdit *>(QString::fromLatin1(nombre));
    }
    static QPushButton *boton(QWidget *w, const char *nombre) {
        return w->findChild<QPushButton *>(QString::fromLatin1(nombre));
    }

private Q_SLOTS:
    void initTestCase() {
        programa = new ProgramaTemporal;
        principal = new TFormMenuPrincipal;
        // A shown main window of a fixed size gives the sub-windows real geometry to lay out in.
        principal->resize(1000, 700);
        principal->show();
        datos = new TDatos;
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("PRUEBAS"));
        datos->abrirTablasCompartidas();
    }

    void cleanupTestCase() {
        // Deleted in the reverse order of creation.
        delete datos;
        delete principal;
        delete programa;
    }

    void init() {
        // Removes every haul, report and trip, so no leftover use of a place blocks a deletion.
        for (const char *tabla : {"portes", "reportes", "viaje"})
            datos->db->exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(tabla)));
        // IDs start again at 1.
        ProgramaTemporal::vaciar(*datos->db, QStringLiteral("Lugar.db"));
        // Other windows and tests leave pending edits, filters and positions on the shared
        // cursors; these are cleared before each test.
        for (Table *t : {datos->TLugar, datos->TPortes, datos->TReportes, datos->TViajes}) {
            t->cancel();
            t->setFiltered(false);
            t->setFilter(QString());
            t->first();
        }
        // Each test starts from default company settings; tests that need a setting change it
        // before opening the window, which reads it on opening.
        principal->ajustes = AjustesEmpresa();
        mensajes = new MensajesGuionizados;
    }

    void cleanup() {
        // Flushing the deferred deletes destroys the closed windows now, so the next abrir builds
        // a new window and does not find the old one.
        principal->areaTrabajo()->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Removes the grid layout that closing the window saves, so a layout set by one test does
        // not carry into later ones.
        QFile::remove(TFormLugares::ficheroDiseno());
        delete mensajes;
        mensajes = nullptr;
    }

    void abreDesdeElMenuConSusMandatos() {
        TFormLugares *v = abrir();
        QVERIFY(v);
        QCOMPARE(v->windowTitle(), QStringLiteral("Lugares"));
        QHeaderView *h = v->rejilla()->vista()->header();
        QStringList vistos;
        // Goes through the sections in visual order and skips hidden ones, so the list shows what
        // the user sees, from left to right.
        for (int i = 0; i < h->count(); ++i)
            if (!h->isSectionHidden(h->logicalIndex(i)))
                vistos << h->model()->headerData(h->logicalIndex(i), Qt::Horizontal).toString();
        QCOMPARE(vistos, (QStringList{"ID", "Nombre", "País"}));

        // Name, text, tooltip and shortcut of each action; an empty shortcut means the action has
        // none.
        const struct {
            const char *nombre, *texto, *ayuda, *tecla;
        } mandatos[] = {
            {"actNuevo", "Nuevo", "Nuevo lugar", ""},
            {"actModificar", "Modificar", "Modifica el registro actual", ""},
            {"actEliminar", "Eliminar lugar", "Elimina el lugar seleccionado", ""},
            {"ActCerrar", "Cerrar", "Cierra esta ventana", "F12"},
            {"actNuevoLugar", "Nuevo lugar", "Añade un nuevo lugar", "Ctrl+N"},
        };
        for (const auto &m : mandatos) {
            QAction *a = accion(v, m.nombre);
            QVERIFY2(a, m.nombre);
            QCOMPARE(a->text(), QString::fromUtf8(m.texto));
            QCOMPARE(a->toolTip(), QString::fromUtf8(m.ayuda));
            QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(m.tecla)));
        }
        QStringList barra;
        // Toolbar items are compared by tooltip, with "|" for separators.
        for (QAction *a : v->findChild<QToolBar *>(QStringLiteral("BB"))->actions())
            barra << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
        QCOMPARE(barra, (QStringList{"Cierra esta ventana", "|", "Primer registro",
                                     "Registro anterior", "Registro siguiente", "Último registro",
                                     "|", "Elimina el lugar seleccionado", "Nuevo lugar",
                                     "Modifica el registro actual"}));

        // The window's "Fichero" menu is merged into the main menu bar while it is active.
        QMenu *fichero = principal->menuBar()->actions().first()->menu();
        QVERIFY(fichero);
        QCOMPARE(fichero->title(), QStringLiteral(" Fichero "));
        QCOMPARE(titulos(fichero), (QStringList{"Nuevo lugar", "|", "Cerrar"}));
        QCOMPARE(titulos(v->rejilla()->menuContextual()),
                 (QStringList{"Nuevo lugar", "Eliminar lugar", "|", "Cerrar"}));

        // Closing through the action, then flushing the deferred deletes, must leave no places
        // window in the work area.
        accion(v, "ActCerrar")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!principal->ventanaHija(QStringLiteral("FormLugares")));
    }

    void barraSegunAjustes_data() {
        QTest::addColumn<int>("mostrar");
        QTest::addColumn<int>("flat");
        QTest::newRow("oculta") << 0 << 1;
        QTest::newRow("visible y plana") << 1 << 1;
        QTest::newRow("visible en relieve") << 1 << 0;
    }
    void barraSegunAjustes() {
        QFETCH(int, mostrar);
        QFETCH(int, flat);
        // Set before abrir because the window applies the settings as it opens:
        // mostrarBBEnVentanas sets whether the toolbar is visible, and flat sets autoRaise on
        // every tool button.
        principal->ajustes.mostrarBBEnVentanas = mostrar;
        principal->ajustes.flat = flat;
        TFormLugares *v = abrir();
        auto *barra = v->findChild<QToolBar *>(QStringLiteral("BB"));
        QCOMPARE(barra->isVisible(), mostrar == 1);
        const QList<QToolButton *> botones = barra->findChildren<QToolButton *>();
        QVERIFY(!botones.isEmpty());
        for (QToolButton *b : botones)
            QCOMPARE(b->autoRaise(), flat == 1);
    }

    void eliminar_data() {
        // Each use is "table.field" and gets escrito. mensaje is the expected refusal, or empty
        // when the place is deleted. Rows with several uses show which table is checked first:
        // portes before viajes, and reportes before viajes. The last row shows that "Madrid" does
        // not count as a use of "MADRID".
        QTest::addColumn<QStringList>("usos");
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("mensaje");
        QTest::newRow("en portes y viajes")
            << QStringList{"viaje.Origen", "portes.Descarga"} << "MADRID" << kPortes;
        QTest::newRow("carga de un porte") << QStringList{"portes.Carga"} << "MADRID" << kPortes;
        QTest::newRow("reportes antes que viajes")
            << QStringList{"viaje.Destino", "reportes.Descarga"} << "MADRID" << kReportes;
        QTest::newRow("solo destino de viaje")
            << QStringList{"viaje.Destino"} << "MADRID" << kViajes;
        QTest::newRow("sin uso") << QStringList{} << ""
                                 << "";
        QTest::newRow("escrito de otra forma")
            << QStringList{"portes.Carga", "viaje.Destino"} << "Madrid"
            << "";
    }
    void eliminar() {
        QFETCH(QStringList, usos);
        QFETCH(QString, escrito);
        QFETCH(QString, mensaje);
        lugar(QStringLiteral("MADRID"), QStringLiteral("ESPAÑA"));
        lugar(QStringLiteral("LISBOA"), QStringLiteral("PORTUGAL"));
        int n = 0;
        for (const QString &uso : usos) {
            // Splits "viaje.Origen" into the table "viaje" and the field "Origen".
            const QString tabla = uso.section('.', 0, 0), campo = uso.section('.', 1);
            const QString numero = QStringLiteral("%1/05").arg(++n, 6, 10, QChar('0'));
            // Trip rows need only their number. Hauls and reports also get a date, a plate and
            // their flags, and only hauls get Reportado.
            QVariantMap fila{{campo, escrito}};
            if (tabla == QLatin1String("viaje")) {
                fila.insert(QStringLiteral("NumViaje"), numero);
            } else {
                fila.insert(QStringLiteral("Numero"), numero);
                fila.insert(QStringLiteral("Fecha"), QStringLiteral("2005-03-01"));
                fila.insert(QStringLiteral("Matricula"), QStringLiteral("1234ABC"));
                fila.insert(QStringLiteral("Facturado"), QStringLiteral("No"));
                fila.insert(QStringLiteral("Pagado"), QStringLiteral("No"));
                if (tabla == QLatin1String("portes"))
                    fila.insert(QStringLiteral("Reportado"), QStringLiteral("No"));
            }
            ProgramaTemporal::insertar(*datos->db, tabla + QStringLiteral(".DB"), fila);
        }
        // Filters other windows left on the shared cursors do not hide a use.
        datos->TPortes->setFilter(QStringLiteral("[Matricula] = 'NINGUNA'"));
        datos->TReportes->setFilter(QStringLiteral("[Matricula] = 'NINGUNA'"));
        datos->TViajes->setFilter(QStringLiteral("[NumViaje] = 'NINGUNO'"));
        for (Table *t : {datos->TPortes, datos->TReportes, datos->TViajes})
            t->setFiltered(true);

        TFormLugares *v = abrir();
        QVERIFY(elegir(v->rejilla(), QStringLiteral("MADRID")));
        // The information box is scripted only when a refusal is expected. pendientes() at 0 then
        // shows that every scripted message was shown.
        if (!mensaje.isEmpty())
            mensajes->esperar(TipoMensaje::Informacion);
        accion(v, "actEliminar")->trigger();
        QCOMPARE(mensajes->pendientes(), 0);
        if (mensaje.isEmpty()) {
            // With no refusal, no message at all is shown, and MADRID is gone from both the table
            // and the grid.
            QVERIFY(mensajes->vistos().isEmpty());
            QCOMPARE(guardados(), QStringList{"LISBOA/PORTUGAL"});
            QCOMPARE(columna(v->rejilla(), QStringLiteral("Lugar")), QStringList{"LISBOA"});
        } else {
            QCOMPARE(mensajes->ultimoTexto(), mensaje);
            QCOMPARE(guardados(), (QStringList{"LISBOA/PORTUGAL", "MADRID/ESPAÑA"}));
        }
        // Deleting must leave the filters of the shared cursors as they were.
        QVERIFY(datos->TPortes->filtered());
        QCOMPARE(datos->TPortes->filter(), QStringLiteral("[Matricula] = 'NINGUNA'"));
    }

    void nuevoLugarEnMayusculas() {
        TFormLugares *v = abrir();
        const bool visto =
            conEditor([&] { accion(v, "actNuevo")->trigger(); },
                      [&](TFormLugarG *d) {
                          QCOMPARE(d->windowTitle(), QStringLiteral("Añadir Lugar..."));
                          QLineEdit *nombre = caja(d, "TxtLugar");
                          // Typed in lower case; the check after the country is typed shows the
                          // box keeps the name in upper case.
                          teclear(nombre, QStringLiteral("zaragoza"));
                          // Enter moves on to the next box, without accepting.
                          QTest::keyClick(nombre, Qt::Key_Return);
                          QVERIFY(d->isVisible());
                          QCOMPARE(d->focusWidget(), static_cast<QWidget *>(caja(d, "TxtPais")));
                          teclear(d->focusWidget(), QStringLiteral("españa"));
                          QCOMPARE(nombre->text(), QStringLiteral("ZARAGOZA"));
                          boton(d, "BAceptar")->click();
                          QVERIFY(!d->isVisible());
                      });
        QVERIFY(visto);
        QCOMPARE(guardados(), QStringList{"ZARAGOZA/ESPAÑA"});
        // After saving, the shared cursor is back in browse mode, and the grid has the new row,
        // made current.
        QCOMPARE(datos->TLugar->state(), DataSet::Browse);
        // The list shows it at once, as the current place.
        RejillaAgrupada *r = v->rejilla();
        QCOMPARE(r->filas(), 1);
        QCOMPARE(r->texto(r->filaActual(), QStringLiteral("Lugar")), QStringLiteral("ZARAGOZA"));
    }

    void nuevoSinNombreNoGuardaNada() {
        lugar(QStringLiteral("MADRID"), QStringLiteral("ESPAÑA"));
        TFormLugares *v = abrir();
        const bool visto = conEditor(
            [&] { accion(v, "actNuevoLugar")->trigger(); },
            [&](TFormLugarG *d) {
                // Only the country is filled in, so accepting must show the error and keep the
                // editor open with nothing stored.
                teclear(caja(d, "TxtPais"), QStringLiteral("francia"));
                mensajes->esperar(TipoMensaje::Error);
                boton(d, "BAceptar")->click();
                QCOMPARE(mensajes->vistos().last().titulo, QStringLiteral("Error..."));
                QCOMPARE(mensajes->ultimoTexto(), QStringLiteral("El nombre debe tener un valor."));
                QVERIFY(d->isVisible());
                QCOMPARE(guardados(), QStringList{"MADRID/ESPAÑA"});
                boton(d, "BCancelar")->click();
                QVERIFY(!d->isVisible());
            });
        QVERIFY(visto);
        QCOMPARE(mensajes->pendientes(), 0);
        QCOMPARE(datos->TLugar->state(), DataSet::Browse);
        QCOMPARE(guardados(), QStringList{"MADRID/ESPAÑA"});
        QCOMPARE(v->rejilla()->filas(), 1);
    }

    void nombreRepetidoMantieneElEditor() {
        lugar(QStringLiteral("MADRID"), QStringLiteral("ESPAÑA"));
        TFormLugares *v = abrir();
        const bool visto =
            conEditor([&] { accion(v, "actNuevo")->trigger(); },
                      [&](TFormLugarG *d) {
                          // "madrid" becomes MADRID, which already exists, so accepting must be
                          // refused.
                          teclear(caja(d, "TxtLugar"), QStringLiteral("madrid"));
                          teclear(caja(d, "TxtPais"), QStringLiteral("portugal"));
                          mensajes->esperar(TipoMensaje::Error);
                          boton(d, "BAceptar")->click();
                          QCOMPARE(mensajes->ultimoTexto(), kRepetido);
                          QVERIFY(d->isVisible());
                          // The editor keeps what was typed, and the cursor stays in insert mode,
                          // so the user can correct it. Cancelling then brings it back to browse
                          // mode with nothing added.
                          QCOMPARE(caja(d, "TxtLugar")->text(), QStringLiteral("MADRID"));
                          QCOMPARE(caja(d, "TxtPais")->text(), QStringLiteral("PORTUGAL"));
                          QCOMPARE(datos->TLugar->state(), DataSet::Insert);
                          boton(d, "BCancelar")->click();
                      });
        QVERIFY(visto);
        QCOMPARE(datos->TLugar->state(), DataSet::Browse);
        QCOMPARE(guardados(), QStringList{"MADRID/ESPAÑA"});
    }

    void modificarConListaVacia() {
        TFormLugares *v = abrir();
        // With no places, modifying shows "No hay datos." and no editor, so conEditor's timer
        // finds only the scripted message box.
        mensajes->esperar(TipoMensaje::Informacion);
        const bool visto =
            conEditor([&] { accion(v, "actModificar")->trigger(); }, [](TFormLugarG *) {});
        QVERIFY(!visto);
        QCOMPARE(mensajes->ultimoTexto(), QStringLiteral("No hay datos."));
    }

    void modificarMuestraElCambio() {
        lugar(QStringLiteral("MADRID"), QStringLiteral("ESPAÑA"));
        // Stored with the wrong country, so that the change to PORTUGAL shows in the grid's
        // current row.
        const qint64 id = lugar(QStringLiteral("LISBOA"), QStringLiteral("ESPAÑA"));
        TFormLugares *v = abrir();
        QVERIFY(elegir(v->rejilla(), QStringLiteral("LISBOA")));
        const bool visto =
            conEditor([&] { accion(v, "actModificar")->trigger(); },
                      [&](TFormLugarG *d) {
                          QCOMPARE(d->windowTitle(), QStringLiteral("Modificación de Lugar..."));
                          QCOMPARE(caja(d, "TxtLugar")->text(), QStringLiteral("LISBOA"));
                          // The editor shows the place's ID in the code box.
                          QCOMPARE(caja(d, "TxtCodigo")->text(), QString::number(id));
                          caja(d, "TxtPais")->clear();
                          teclear(caja(d, "TxtPais"), QStringLiteral("portugal"));
                          boton(d, "BAceptar")->click();
                      });
        QVERIFY(visto);
        QCOMPARE(guardados(), (QStringList{"LISBOA/PORTUGAL", "MADRID/ESPAÑA"}));
        RejillaAgrupada *r = v->rejilla();
        QCOMPARE(r->texto(r->filaActual(), QStringLiteral("Pais")), QStringLiteral("PORTUGAL"));
        QCOMPARE(datos->TLugar->state(), DataSet::Browse);
    }

    void zoomSoloMuestra() {
        lugar(QStringLiteral("MADRID"), QStringLiteral("ESPAÑA"));
        const qint64 id = lugar(QStringLiteral("LISBOA"), QStringLiteral("PORTUGAL"));
        // The editor reads the mode and the key from the main window when it is built, so both are
        // set first. "zoom" shows the record read-only.
        principal->modoEdicion = QStringLiteral("zoom");
        principal->claveEdicion = QString::number(id);
        // Built on its own, without the places window. After Escape and the flush of deferred
        // deletes it is gone, which the QPointer shows by reading null.
        QPointer<TFormLugarG> d = new TFormLugarG;
        d->show();
        QCOMPARE(d->windowTitle(), QStringLiteral("Visualizar Lugar..."));
        QCOMPARE(caja(d, "TxtLugar")->text(), QStringLiteral("LISBOA"));
        QCOMPARE(caja(d, "TxtPais")->text(), QStringLiteral("PORTUGAL"));
        QVERIFY(caja(d, "TxtLugar")->isReadOnly());
        QVERIFY(boton(d, "BAceptar")->isHidden());
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(boton(d, "BCancelar")));
        QTest::keyClick(d, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!d);
        QCOMPARE(datos->TLugar->state(), DataSet::Browse);
    }

    void ordenarPorTitulos_data() {
        QTest::addColumn<QStringList>("clics"); // "^": with Ctrl, "+": with Shift
        QTest::addColumn<QStringList>("esperado");
        // Spanish order puts ÁVILA before BILBAO and CÁDIZ after BRAGA.
        QTest::newRow("nombre, a la española")
            << QStringList{"Lugar"}
            << QStringList{"ÁVILA",  "BILBAO", "BRAGA",  "CÁDIZ", "LISBOA", "LYON",
                           "MADRID", "NIZA",   "OPORTO", "PARIS", "TOURS"};
        QTest::newRow("segundo clic invierte")
            << QStringList{"Lugar", "Lugar"}
            << QStringList{"TOURS",  "PARIS", "OPORTO", "NIZA",   "MADRID", "LYON",
                           "LISBOA", "CÁDIZ", "BRAGA",  "BILBAO", "ÁVILA"};
        // A second click gives descending IDs 11, 10, 9 … 1, so TOURS (11) comes before CÁDIZ
        // (10). In text order, "9" would sort above "11".
        QTest::newRow("ID como número")
            << QStringList{"Id", "Id"}
            << QStringList{"TOURS",  "CÁDIZ", "BRAGA", "NIZA",  "MADRID", "LISBOA",
                           "OPORTO", "PARIS", "LYON",  "ÁVILA", "BILBAO"};
        // Ctrl-click adds Lugar as a second key, and a second Ctrl-click turns it descending:
        // ESPAÑA first, then FRANCIA and PORTUGAL, each with its names in reverse.
        QTest::newRow("país y nombre descendente")
            << QStringList{"Pais", "^Lugar", "^Lugar"}
            << QStringList{"MADRID", "CÁDIZ", "BILBAO", "ÁVILA",  "TOURS", "PARIS",
                           "NIZA",   "LYON",  "OPORTO", "LISBOA", "BRAGA"};
        // Shift also adds a key. Shift-clicking Pais again turns Pais descending and keeps Lugar
        // ascending, so PORTUGAL comes first and ESPAÑA last.
        QTest::newRow("país descendente y nombre")
            << QStringList{"Pais", "+Lugar", "+Pais"}
            << QStringList{"BRAGA", "LISBOA", "OPORTO", "LYON",  "NIZA",  "PARIS",
                           "TOURS", "ÁVILA",  "BILBAO", "CÁDIZ", "MADRID"};
        // A plain click on Id replaces both keys and sorts by ascending ID, which is insertion
        // order.
        QTest::newRow("un clic simple deja una columna")
            << QStringList{"Pais", "+Lugar", "Id"}
            << QStringList{"BILBAO", "ÁVILA", "LYON",  "PARIS", "OPORTO", "LISBOA",
                           "MADRID", "NIZA",  "BRAGA", "CÁDIZ", "TOURS"};
    }
    void ordenarPorTitulos() {
        QFETCH(QStringList, clics);
        QFETCH(QStringList, esperado);
        todosLosLugares();
        TFormLugares *v = abrir();
        RejillaAgrupada *r = v->rejilla();
        // Taken by value, so removing the prefix leaves the data row's list alone. "^" means Ctrl
        // and "+" means Shift.
        for (QString clic : clics) {
            Qt::KeyboardModifiers mod = Qt::NoModifier;
            if (clic.startsWith('^'))
                mod = Qt::ControlModifier;
            else if (clic.startsWith('+'))
                mod = Qt::ShiftModifier;
            if (mod != Qt::NoModifier)
                clic.remove(0, 1);
            clicEnTitulo(r, clic, mod);
        }
        QCOMPARE(columna(r, QStringLiteral("Lugar")), esperado);
    }

    void filaDeFiltro_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("pais");
        QTest::addColumn<QStringList>("esperado");
        // Filters match any part of the text and ignore case. Both boxes together keep only places
        // matching both: "o" and "port" give LISBOA and OPORTO, and BRAGA has no "o".
        QTest::newRow("parte del país, en minúsculas")
            << ""
            << "fran" << QStringList{"LYON", "NIZA", "PARIS", "TOURS"};
        QTest::newRow("en medio del nombre") << "ri"
                                             << "" << QStringList{"MADRID", "PARIS"};
        QTest::newRow("las dos cajas") << "o"
                                       << "port" << QStringList{"LISBOA", "OPORTO"};
        QTest::newRow("nada") << "zz"
                              << "" << QStringList{};
    }
    void filaDeFiltro() {
        QFETCH(QString, nombre);
        QFETCH(QString, pais);
        QFETCH(QStringList, esperado);
        todosLosLugares();
        TFormLugares *v = abrir();
        RejillaAgrupada *r = v->rejilla();
        // Sorted by name, so the expected lists are in name order.
        r->setOrdenacion({{QStringLiteral("Lugar"), Qt::AscendingOrder}});
        // BILBAO is hidden by every filter here, so the window's cursor has to move to a row the
        // list still shows.
        elegir(r, QStringLiteral("BILBAO"));
        teclear(r->cajaFiltro(QStringLiteral("Lugar")), nombre);
        teclear(r->cajaFiltro(QStringLiteral("Pais")), pais);
        QCOMPARE(columna(r, QStringLiteral("Lugar")), esperado);
        // Filtering only hides rows; the grid still holds all 11 it loaded.
        QCOMPARE(r->filasCargadas(), int(kLugares.size()));
        // The window's cursor stays on a place the list shows.
        if (!esperado.isEmpty()) {
            QCOMPARE(r->filaActual(), 0);
            QCOMPARE(v->lugares()->value(QStringLiteral("Lugar")).toString(), esperado.first());
        } else {
            QCOMPARE(r->filaActual(), -1);
        }
        r->quitarFiltros();
        QCOMPARE(r->filas(), int(kLugares.size()));
    }

    void busquedaAlTeclear_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<QString>("esperado");
        // buscado is the search text the grid keeps. A key with no match is dropped: "mx" stays on
        // MADRID with "m".
        QTest::addColumn<QString>("buscado");
        QTest::newRow("una letra, desde arriba") << "Lugar"
                                                 << "b"
                                                 << "BILBAO"
                                                 << "b";
        QTest::newRow("varias letras") << "Lugar"
                                       << "ly"
                                       << "LYON"
                                       << "ly";
        // Searching in the Pais column lands on the first row by name whose country starts with
        // "por", which is BRAGA.
        QTest::newRow("en la columna país") << "Pais"
                                            << "por"
                                            << "BRAGA"
                                            << "por";
        QTest::newRow("letra sin coincidencia") << "Lugar"
                                                << "mx"
                                                << "MADRID"
                                                << "m";
        QTest::newRow("acento") << "Lugar"
                                << "cá"
                                << "CÁDIZ"
                                << "cá";
    }
    void busquedaAlTeclear() {
        QFETCH(QString, campo);
        QFETCH(QString, teclas);
        QFETCH(QString, esperado);
        QFETCH(QString, buscado);
        todosLosLugares();
        TFormLugares *v = abrir();
        RejillaAgrupada *r = v->rejilla();
        r->setOrdenacion({{QStringLiteral("Lugar"), Qt::AscendingOrder}});
        // Starts from the last row (TOURS), so finding BILBAO with "b" shows the search starts
        // from the top and not from the current row.
        r->setFilaActual(r->filas() - 1);
        r->setColumnaActual(campo);
        teclear(r->vista(), teclas);
        QCOMPARE(r->texto(r->filaActual(), QStringLiteral("Lugar")), esperado);
        QCOMPARE(v->lugares()->value(QStringLiteral("Lugar")).toString(), esperado);
        QCOMPARE(r->textoBuscado(), buscado);
    }

    void navegadorYCursorSeSiguen() {
        todosLosLugares();
        principal->ajustes.mostrarBBEnVentanas = 1;
        TFormLugares *v = abrir();
        RejillaAgrupada *r = v->rejilla();
        // With Pais descending and then Lugar: BRAGA, LISBOA, OPORTO, LYON … TOURS, ÁVILA, BILBAO,
        // CÁDIZ, MADRID. The navigator must step through the grid's order.
        r->setOrdenacion({{QStringLiteral("Pais"), Qt::DescendingOrder},
                          {QStringLiteral("Lugar"), Qt::AscendingOrder}});
        const QString actual = QStringLiteral("Lugar");
        accion(v, "NavPrimero")->trigger();
        QCOMPARE(v->lugares()->value(actual).toString(), QStringLiteral("BRAGA"));
        accion(v, "NavSiguiente")->trigger();
        QCOMPARE(v->lugares()->value(actual).toString(), QStringLiteral("LISBOA"));
        accion(v, "NavUltimo")->trigger();
        QCOMPARE(v->lugares()->value(actual).toString(), QStringLiteral("MADRID"));
        accion(v, "NavAnterior")->trigger();
        QCOMPARE(v->lugares()->value(actual).toString(), QStringLiteral("CÁDIZ"));
        // Moving the cursor moves the list.
        QVERIFY(v->lugares()->locate(actual, QStringLiteral("NIZA")));
        QCOMPARE(r->texto(r->filaActual(), actual), QStringLiteral("NIZA"));
    }

    // Beside another window, maximised as the program opens them, with a few more places than
    // fit: the list settles at every height around the one where the rows stop fitting, and
    // its titles show above its filter row.
    void juntoAOtraVentanaConMasLugaresDeLosQueCaben() {
        // 63 places named "LUGAR 01" to "LUGAR 63".
        for (int i = 1; i <= 63; ++i)
            lugar(QStringLiteral("LUGAR %1").arg(i, 2, 10, QLatin1Char('0')),
                  QStringLiteral("ESPAÑA"));
        principal->ajustes.estadoCargaVentanas = 1;
        principal->ajustes.mostrarBBEnVentanas = 1;
        // Lives until the end of the function, so all the resizing below is covered by the
        // 30-second limit.
        const Vigilante vigilante(std::chrono::seconds(30), "la lista de lugares no se asienta");
        // Opens the hauls window first, so the places window opens beside another window.
        principal->accion(QStringLiteral("ActMostrarPortes"))->trigger();
        TFormLugares *v = abrir();
        QVERIFY(v);
        QTreeView *vista = v->rejilla()->vista();
        const QSize antes = principal->size();
        QVERIFY(sosegada(vista));
        // filas is the height of all 63 rows, and resto is the window height minus the viewport
        // height. At a window height of filas + resto, every row fits exactly.
        const int filas = 63 * vista->sizeHintForRow(0);
        const int resto = principal->height() - vista->viewport()->height();
        const int filtro = v->rejilla()->cajaFiltro(QStringLiteral("Lugar"))->height();
        // Sweeps the window height one pixel at a time, from a filter row's height plus 4 px above
        // the fitting height to as far below it. For example, rows of 20 px, resto 300 and a 24 px
        // filter box give heights 1588 down to 1532.
        for (int alto = filas + resto + filtro + 4; alto >= filas + resto - filtro - 4; --alto) {
            principal->resize(principal->width(), alto);
            QVERIFY2(sosegada(vista), qPrintable(QStringLiteral("alto %1").arg(alto)));
        }
        // The sweep ends below the fitting height, so the scroll bar must be showing.
        QVERIFY(vista->verticalScrollBar()->isVisible());
        // The titles show above the filter row, and both above the rows.
        QHeaderView *h = vista->header();
        QWidget *caja = v->rejilla()->cajaFiltro(QStringLiteral("Lugar"));
        // Positions in the view's coordinates. The filter box starts at least one text line below
        // the header's top, its bottom meets the header's bottom, and it ends above the rows'
        // viewport.
        const int cabecera = h->mapTo(vista, QPoint(0, 0)).y();
        const int cajaEnVista = caja->mapTo(vista, QPoint(0, 0)).y();
        QVERIFY(h->isVisible());
        QVERIFY(cajaEnVista - cabecera >= h->fontMetrics().height());
        QCOMPARE(cajaEnVista + caja->height(), cabecera + h->height());
        QVERIFY(cajaEnVista + caja->height() <= vista->viewport()->mapTo(vista, QPoint(0, 0)).y());
        // Restores the main window's size for later tests.
        principal->resize(antes);
        // And it stays the window the user is on: the one behind it does not take it back.
        QTest::qWait(50);
        QCOMPARE(principal->areaTrabajo()->activeSubWindow()->widget(), v);
    }

    void disenoSobreviveAlCerrar() {
        todosLosLugares();
        TFormLugares *v = abrir();
        RejillaAgrupada *r = v->rejilla();
        // Changes the layout: Pais moved first, Lugar 333 px wide, and Id hidden. Two plain clicks
        // sort Pais descending, and Ctrl-click adds Lugar ascending as a second key.
        r->moverColumna(QStringLiteral("Pais"), 0);
        r->setAnchoColumna(QStringLiteral("Lugar"), 333);
        r->setColumnaOculta(QStringLiteral("Id"), true);
        clicEnTitulo(r, QStringLiteral("Pais"), Qt::NoModifier);
        clicEnTitulo(r, QStringLiteral("Pais"), Qt::NoModifier);
        clicEnTitulo(r, QStringLiteral("Lugar"), Qt::ControlModifier);
        const QStringList orden = r->ordenColumnas();
        const QList<ClaveOrden> claves = r->ordenacion();
        QCOMPARE(claves.size(), 2);
        accion(v, "ActCerrar")->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The layout is saved under RejillaLugares in the file given by ficheroDiseno(), not in
        // the company's ini.
        QVERIFY(QFile::exists(programa->ruta(QStringLiteral("velmora.ini"))));
        QVERIFY(
            IniFile(TFormLugares::ficheroDiseno()).sectionExists(QStringLiteral("RejillaLugares")));
        QVERIFY(!IniFile(programa->ini()).sectionExists(QStringLiteral("RejillaLugares")));

        v = abrir();
        r = v->rejilla();
        QCOMPARE(r->ordenColumnas(), orden);
        QCOMPARE(r->ordenColumnas().first(), QStringLiteral("Pais"));
        QCOMPARE(r->anchoColumna(QStringLiteral("Lugar")), 333);
        QVERIFY(r->columnaOculta(QStringLiteral("Id")));
        // Observacion stays hidden, as it is when the window opens.
        QVERIFY(r->columnaOculta(QStringLiteral("Observacion")));
        QVERIFY(!r->columnaOculta(QStringLiteral("Pais")));
        QCOMPARE(r->ordenacion(), claves);
        // With Pais descending and Lugar ascending, the first three rows are the PORTUGAL places
        // in name order.
        QCOMPARE(columna(r, QStringLiteral("Lugar")).mid(0, 3),
                 (QStringList{"BRAGA", "LISBOA", "OPORTO"}));
    }

    void fallaAlGuardarElCursorPropio() {
        lugar(QStringLiteral("MADRID"), QStringLiteral("ESPAÑA"));
        lugar(QStringLiteral("LISBOA"), QStringLiteral("PORTUGAL"));
        TFormLugares *v = abrir();
        RejillaAgrupada *r = v->rejilla();
        r->setOrdenacion({{QStringLiteral("Lugar"), Qt::AscendingOrder}});
        QVERIFY(elegir(r, QStringLiteral("LISBOA")));
        // Renames LISBOA to MADRID straight on the window's cursor. Moving to the last record then
        // tries to save it, and the save fails as a duplicate.
        v->lugares()->edit();
        v->lugares()->setValue(QStringLiteral("Lugar"), QStringLiteral("MADRID"));
        mensajes->esperar(TipoMensaje::Error);
        accion(v, "NavUltimo")->trigger();
        QCOMPARE(mensajes->pendientes(), 0);
        QCOMPARE(mensajes->ultimoTexto(), kRepetido);
        // After the failed save the cursor is back in browse mode, and the stored places are
        // unchanged.
        QCOMPARE(v->lugares()->state(), DataSet::Browse);
        QCOMPARE(guardados(), (QStringList{"LISBOA/PORTUGAL", "MADRID/ESPAÑA"}));
    }
};

QTEST_MAIN(TstLugares)
#include "tst_lugares.moc"
