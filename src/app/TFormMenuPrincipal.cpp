/*
 * Runs the application's main window: a multiple-document work area with a two-panel status bar, a
 * menu bar and a toolbar built from the menuPrincipal and barraPrincipal tables. Every menu action
 * starts disabled and becomes usable once the constructor registers what it does: a dialog or
 * function (registrarModal), a single child window looked up by object name (registrarVentana), or
 * a listing opened in a numbered mode (registrarListado). Commands carrying a warning refuse to
 * run, and lose their shortcut, while any child window is open. AbrirEmpresa loads the company
 * settings the rest of the program reads through ajustes.
 */
#include "app/TFormMenuPrincipal.h"

#include "app/MenuPrincipal.h"
#include "app/TFormAcercaDe.h"
#include "app/TFormConfiguracion.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "common/TFormCalendario.h"
#include "common/TFormLugares.h"
#include "common/Utilidades.h"
#include "companies/TFormCopiaSeguridad.h"
#include "companies/TFormEmpresas.h"
#include "expenses/TFormCargas.h"
#include "expenses/TFormGastos.h"
#include "expenses/TFormGastosAnuales.h"
#include "expenses/TFormGastosCamion.h"
#include "expenses/TFormGastosMensuales.h"
#include "fleet/TFormCamioneros.h"
#include "fleet/TFormCamiones.h"
#include "fleet/TFormKmCamion.h"
#include "fleet/TFormKmCamionero.h"
#include "fleet/TFormVencimientosSeguros.h"
#include "invoicing/TFormClientes.h"
#include "invoicing/TFormEnvioRegistros.h"
#include "invoicing/TFormFacturacion.h"
#include "invoicing/TFormLFacturas.h"
#include "invoicing/TFormLIPRC.h"
#include "invoicing/VerificacionRegistro.h"
#include "operations/TFormLPortes.h"
#include "operations/TFormLViajes.h"
#include "operations/TFormNuevoViaje.h"
#include "operations/TFormPortes.h"
#include "operations/TFormReportes.h"
#include "operations/TFormViajes.h"
#include "store/Dates.h"
#include "store/IniFile.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QAction>
#include <QTimer>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <stdexcept>

namespace {
// Set at the end of the constructor and cleared by the destructor; instancia returns it.
TFormMenuPrincipal *g_instancia = nullptr;

// Restores the normal cursor however the work ends.
struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
};
} // namespace

TFormMenuPrincipal *TFormMenuPrincipal::instancia() {
    return g_instancia;
}

TFormMenuPrincipal::TFormMenuPrincipal(QWidget *parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMenuPrincipal"));
    setWindowTitle(Programa::titulo());
    m_area = new QMdiArea(this);
    m_area->setObjectName(QStringLiteral("AreaTrabajo"));
    setCentralWidget(m_area);
    // When the active child changes its Fichero menu moves into the menu bar; an activation with
    // null, when no child is active, only removes the previous one.
    connect(m_area, &QMdiArea::subWindowActivated, this, &TFormMenuPrincipal::fusionarFichero);
    // Queued with a zero timer so the shortcut check runs after the work area has finished
    // updating its window list.
    connect(m_area, &QMdiArea::subWindowActivated, this,
            [this] { QTimer::singleShot(0, this, &TFormMenuPrincipal::atajosSegunVentanas); });

    auto *barra = new QStatusBar(this);
    barra->setObjectName(QStringLiteral("BE"));
    setStatusBar(barra);
    m_panelAyuda = new QLabel(barra);
    m_panelAyuda->setObjectName(QStringLiteral("BEAyuda"));
    // A fixed width keeps the company panel in the same place whatever hint is shown.
    m_panelAyuda->setFixedWidth(500);
    m_panelEmpresa = new QLabel(barra);
    m_panelEmpresa->setObjectName(QStringLiteral("BEEmpresa"));
    barra->addWidget(m_panelAyuda);
    barra->addWidget(m_panelEmpresa, 1);

    // Must run before any registrar call: those look up the actions crearMenus creates and assert
    // that they exist.
    crearMenus();

    registrarModal(QStringLiteral("ActMostrarConfiguracion"), [this] {
        TFormConfiguracion dialogo(this);
        dialogo.exec();
    });
    registrarModal(QStringLiteral("actCargaGastos"), [this] {
        TFormCargas cargas(this);
        cargas.exec();
    });
    registrarModal(QStringLiteral("ActSalir"), [this] { Salir(); });
    registrarModal(QStringLiteral("ActAcercaDe"), [this] {
        TFormAcercaDe acerca(false, this);
        acerca.exec();
    });
    registrarModal(QStringLiteral("actInformacion"), [this] {
        TFormAcercaDe informacion(true, this);
        informacion.exec();
    });
    registrarModal(QStringLiteral("ActMostrarCalculadora"), [this] { calculadora(); });
    registrarModal(QStringLiteral("ActAyudaContenido"), [this] { ayuda(); });
    registrarModal(QStringLiteral("actVentanaCerrarTodas"),
                   [this] { m_area->closeAllSubWindows(); });
    registrarModal(QStringLiteral("actVentanaMinimizarTodas"), [this] {
        QMdiSubWindow *activa = m_area->activeSubWindow();
        for (QMdiSubWindow *sub : m_area->subWindowList())
            sub->showMinimized();
        if (activa)
            activa->showMinimized();
    });
    registrarModal(QStringLiteral("actVentanaMosaico"), [this] { m_area->tileSubWindows(); });
    registrarModal(QStringLiteral("actVentanaCascada"), [this] { m_area->cascadeSubWindows(); });
    registrarModal(QStringLiteral("actVentanaOrdenarIconos"), [this] { ordenarIconos(); });
    registrarModal(QStringLiteral("AcrMostrarCalendario"), [this] {
        TFormCalendario calendario(this);
        calendario.exec();
    });
    registrarVentana(QStringLiteral("ActViajes"), QStringLiteral("FormViajes"),
                     [] { return new TFormViajes; });
    registrarModal(QStringLiteral("ActNuevoViaje"), [this] {
        // Held in a QPointer: the wizard has this window as parent, and the pointer turns null if
        // the wizard is destroyed while exec runs.
        QPointer<TFormNuevoViaje> asistente = new TFormNuevoViaje(this);
        asistente->exec();
    });
    registrarVentana(QStringLiteral("ActMostrarPortes"), QStringLiteral("FormPortes"),
                     [] { return new TFormPortes; });
    registrarVentana(QStringLiteral("ActMostrarReportes"), QStringLiteral("FormReportes"),
                     [] { return new TFormReportes; });
    // With the warning given, the backup command shows it instead of opening while any child
    // window is open, and loses its shortcut for that time.
    registrarModal(
        QStringLiteral("ActMostrarCopiaSeguridad"),
        [this] {
            TFormCopiaSeguridad copia(this);
            copia.exec();
        },
        QStringLiteral("Antes de abrir COPIA DE SEGURIDAD debe cerrar todas las ventanas."));
    registrarModal(
        QStringLiteral("ActMostrarEmpresas"),
        [this] {
            // The companies dialog receives AbrirEmpresa as a callback, so opening a company there
            // refreshes this window's settings, title and status panel.
            TFormEmpresas empresas([this] { return AbrirEmpresa(); }, this);
            empresas.exec();
        },
        QStringLiteral("Antes de abrir EMPRESAS debe cerrar todas las ventanas."));
    registrarVentana(QStringLiteral("ActGastosCamiones"), QStringLiteral("FormGastos"),
                     [] { return new TFormGastos; });
    registrarVentana(QStringLiteral("ActMostrarGastosMensuales"),
                     QStringLiteral("FormGastosMensuales"),
                     [] { return new TFormGastosMensuales; });
    registrarVentana(QStringLiteral("ActGastosAnuales"), QStringLiteral("FormGastosAnuales"),
                     [] { return new TFormGastosAnuales; });
    registrarVentana(QStringLiteral("actCamionGastos"), QStringLiteral("FormGastosCamion"),
                     [] { return new TFormGastosCamion; });
    registrarVentana(QStringLiteral("ActMostrarCamioneros"), QStringLiteral("FormCamioneros"),
                     [] { return new TFormCamioneros; });
    registrarVentana(QStringLiteral("ActMostrarCamiones"), QStringLiteral("FormCamiones"),
                     [] { return new TFormCamiones; });
    registrarVentana(QStringLiteral("actViajesCamion"), QStringLiteral("FormKmCamion"),
                     [] { return new TFormKmCamion; });
    registrarVentana(QStringLiteral("ActKmCamionero"), QStringLiteral("FormKmCamionero"),
                     [] { return new TFormKmCamionero; });
    registrarVentana(QStringLiteral("actSegurosVencimiento"),
                     QStringLiteral("FormVencimientosSeguros"),
                     [] { return new TFormVencimientosSeguros; });
    registrarVentana(QStringLiteral("ActTotalClientes"), QStringLiteral("FormLIPRC"),
                     [] { return new TFormLIPRC; });
    registrarVentana(QStringLiteral("ActFacturas"), QStringLiteral("FormFacturacion"),
                     [] { return new TFormFacturacion; });
    registrarVentana(QStringLiteral("ActEnvioRegistros"), QStringLiteral("FormEnvioRegistros"),
                     [] { return new TFormEnvioRegistros; });
    registrarModal(QStringLiteral("ActEnviarRegistros"), [this] {
        TDatos *datos = TDatos::instancia();
        // Sending needs an open company database; any missing link in the chain stops here with a
        // notice.
        if (!datos || !datos->db || !datos->db->isOpen()) {
            msAtencion(QStringLiteral("Abra una empresa antes de continuar."));
            return;
        }
        enviarRegistrosPendientes(*datos->db, this, MotivoEnvio::AMano,
                                  [this](const ResultadoEnvio &) {
                                      if (auto *v = qobject_cast<TFormEnvioRegistros *>(
                                              ventanaHija(QStringLiteral("FormEnvioRegistros"))))
                                          v->actualizar();
                                  });
    });
    registrarVentana(QStringLiteral("ActClientes"), QStringLiteral("FormClientes"),
                     [] { return new TFormClientes; });
    registrarVentana(QStringLiteral("ActLugares"), QStringLiteral("FormLugares"),
                     [] { return new TFormLugares; });
    // The listings: each command opens its listing in the mode that selects what it shows.
    for (const auto &[nombre, modo] :
         {std::pair{"actPortesNoFacturados", 20}, std::pair{"actPortesNoReportados", 40},
          std::pair{"actPortesNoCobrados", 21}, std::pair{"actPortesDestino", 22},
          std::pair{"actPortesOrigen", 23}, std::pair{"actClientesPortes", 24}})
        registrarListado(QString::fromLatin1(nombre), QStringLiteral("FormLPortes"), modo,
                         [] { return new TFormLPortes(TFormLPortes::Documento::Portes); });
    // The report listings reuse modes 20 to 24 of the porte listings but open under their own
    // window name, FormLReportes, built from the same class with Documento::Reportes.
    for (const auto &[nombre, modo] :
         {std::pair{"actReportesNoFacturados", 20}, std::pair{"actReportesNoCobrados", 21},
          std::pair{"actReportesDestino", 22}, std::pair{"actReportesOrigen", 23},
          std::pair{"actClientesReportes", 24}})
        registrarListado(QString::fromLatin1(nombre), QStringLiteral("FormLReportes"), modo,
                         [] { return new TFormLPortes(TFormLPortes::Documento::Reportes); });
    // Each listing action stores its own number in modoListado before opening:
    // actViajesNoCobrados, for instance, stores 31 and opens FormLViajes.
    for (const auto &[nombre, modo] :
         {std::pair{"actViajesCamionero", 30}, std::pair{"actViajesNoCobrados", 31},
          std::pair{"actViajesOrigen", 32}, std::pair{"actViajesDestino", 33},
          std::pair{"actViajesPais", 40}})
        registrarListado(QString::fromLatin1(nombre), QStringLiteral("FormLViajes"), modo,
                         [] { return new TFormLViajes; });
    for (const auto &[nombre, modo] :
         {std::pair{"actFacturasNoCobradas", 10}, std::pair{"actFacturasNoContabilizadas", 11},
          std::pair{"actClientesFacturasNoFacturadas", 12},
          std::pair{"actClienteFacturasNoCobradas", 13}})
        registrarListado(QString::fromLatin1(nombre), QStringLiteral("FormLFacturas"), modo,
                         [] { return new TFormLFacturas; });
    // Registered only when the desktop folder exists; otherwise the action keeps the disabled
    // state crearMenus gave it.
    if (!programaCarpeta(CarpetaEscritorio::RedLocal).isEmpty())
        registrarModal(QStringLiteral("actMisSitiosRed"),
                       [] { Carpeta(CarpetaEscritorio::RedLocal); });
    if (!programaCarpeta(CarpetaEscritorio::Impresoras).isEmpty())
        registrarModal(QStringLiteral("actImpresoras"),
                       [] { Carpeta(CarpetaEscritorio::Impresoras); });
    // Published last, so instancia returns null while the window is still being built.
    g_instancia = this;
}

TFormMenuPrincipal::~TFormMenuPrincipal() {
    // Child windows still open go with the work area, after the menu bar is gone.
    disconnect(m_area, nullptr, this, nullptr);
    if (g_instancia == this)
        g_instancia = nullptr;
}

// An action name that appears in more than one submenu gets one QAction shared by every menu
// listing it, so registering the name once enables all its entries.
void TFormMenuPrincipal::crearMenus() {
    QMenuBar *barraMenu = menuBar();
    barraMenu->setObjectName(QStringLiteral("Menu"));
    for (const SubmenuPrincipal &sub : menuPrincipal()) {
        QMenu *menu = barraMenu->addMenu(sub.titulo);
        menu->setObjectName(QStringLiteral("Menu") + sub.titulo);
        for (const EntradaMenu &e : sub.entradas) {
            const QString nombre = QString::fromLatin1(e.accion);
            QAction *a = m_acciones.value(nombre);
            if (!a) {
                a = new QAction(QString::fromUtf8(e.titulo), this);
                a->setObjectName(nombre);
                a->setStatusTip(QString::fromUtf8(e.ayuda));
                a->setToolTip(QString::fromUtf8(e.ayuda));
                // An entry with empty shortcut text gets no shortcut.
                if (*e.atajo)
                    a->setShortcut(QKeySequence(QString::fromLatin1(e.atajo)));
                // Disabled until registered: an entry the constructor never registers stays greyed
                // out.
                a->setEnabled(false);
                m_acciones.insert(nombre, a);
            }
            if (e.separadorAntes)
                menu->addSeparator();
            menu->addAction(a);
        }
    }
    m_barra = addToolBar(QStringLiteral("Principal"));
    m_barra->setObjectName(QStringLiteral("Principal"));
    m_barra->setMovable(false);
    m_barra->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Icons of the style in use, so the bar needs no image files; the caption is the tip.
    static const QHash<QString, QStyle::StandardPixmap> iconos = {
        {QStringLiteral("ActMostrarEmpresas"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("ActMostrarPortes"), QStyle::SP_FileIcon},
        {QStringLiteral("ActMostrarReportes"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("ActViajes"), QStyle::SP_ArrowForward},
        {QStringLiteral("ActNuevoViaje"), QStyle::SP_FileDialogNewFolder},
        {QStringLiteral("ActLugares"), QStyle::SP_DriveNetIcon},
        {QStringLiteral("ActFacturas"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("ActClientes"), QStyle::SP_DirOpenIcon},
        {QStringLiteral("ActMostrarCamioneros"), QStyle::SP_DialogYesButton},
        {QStringLiteral("ActMostrarCamiones"), QStyle::SP_DriveHDIcon},
        {QStringLiteral("ActGastosCamiones"), QStyle::SP_DialogSaveButton},
        {QStringLiteral("ActMostrarGastosMensuales"), QStyle::SP_FileDialogListView},
        {QStringLiteral("ActGastosAnuales"), QStyle::SP_FileDialogInfoView},
        {QStringLiteral("ActMostrarCopiaSeguridad"), QStyle::SP_DriveFDIcon},
        {QStringLiteral("ActMostrarCalculadora"), QStyle::SP_ComputerIcon},
        {QStringLiteral("ActSalir"), QStyle::SP_DialogCloseButton},
    };
    // A null entry in barraPrincipal marks a separator; every other name must be one the menus
    // above created, since its action is used without a null check.
    for (const char *nombre : ::barraPrincipal()) {
        if (!nombre) {
            m_barra->addSeparator();
            continue;
        }
        QAction *a = m_acciones.value(QString::fromLatin1(nombre));
        // Names missing from the table fall back to the generic file icon.
        a->setIcon(style()->standardIcon(iconos.value(a->objectName(), QStyle::SP_FileIcon)));
        // Since the action is shared with the menus, this replaces the help text set as its
        // tooltip there; the status tip keeps the help.
        a->setToolTip(a->text());
        m_barra->addAction(a);
    }
}

QAction *TFormMenuPrincipal::accion(const QString &nombre) const {
    return m_acciones.value(nombre);
}

// Earlier triggered connections to this window are dropped first, so registering the same name
// again replaces the behaviour instead of running both. With a non-empty warning the command shows
// the warning and does nothing while the work area has any child window.
void TFormMenuPrincipal::registrarModal(const QString &nombre, std::function<void()> mostrar,
                                        const QString &avisoSiHayVentanas) {
    QAction *a = accion(nombre);
    Q_ASSERT_X(a, "registrarModal", qPrintable(nombre));
    disconnect(a, &QAction::triggered, this, nullptr);
    connect(a, &QAction::triggered, this, [this, mostrar, avisoSiHayVentanas] {
        if (!avisoSiHayVentanas.isEmpty() && !m_area->subWindowList().isEmpty()) {
            msInfo(avisoSiHayVentanas);
            return;
        }
        mostrar();
    });
    a->setEnabled(true);
    // The shortcut is saved only the first time: once atajosSegunVentanas has cleared it, a second
    // registration would otherwise store an empty sequence.
    if (!avisoSiHayVentanas.isEmpty() && !m_atajosSinVentanas.contains(a) &&
        !a->shortcut().isEmpty())
        m_atajosSinVentanas.insert(a, a->shortcut());
    atajosSegunVentanas();
}

// Clears the saved shortcuts while any child window is open and puts them back when none is; only
// actions registered with a warning that had a shortcut are in the map.
void TFormMenuPrincipal::atajosSegunVentanas() {
    const bool hayVentanas = !m_area->subWindowList().isEmpty();
    for (auto it = m_atajosSinVentanas.cbegin(); it != m_atajosSinVentanas.cend(); ++it)
        it.key()->setShortcut(hayVentanas ? QKeySequence() : it.value());
}

void TFormMenuPrincipal::registrarVentana(const QString &nombre, const QString &nombreVentana,
                                          Fabrica crear) {
    // Each such command reaches abrirVentana, which reuses an open window of that name instead of
    // creating a second.
    registrarModal(nombre, [this, nombreVentana, crear] { abrirVentana(nombreVentana, crear); });
}

void TFormMenuPrincipal::registrarListado(const QString &nombre, const QString &nombreVentana,
                                          int modo, Fabrica crear) {
    registrarModal(
        nombre, [this, nombreVentana, modo, crear] { abrirListado(nombreVentana, modo, crear); });
}

QList<QMdiSubWindow *> TFormMenuPrincipal::ventanasHijas() const {
    return m_area->subWindowList();
}

// Compares object names ignoring case, so "formviajes" matches "FormViajes"; the first match wins
// and null means none is open.
QWidget *TFormMenuPrincipal::ventanaHija(const QString &nombreVentana) const {
    for (QMdiSubWindow *sub : m_area->subWindowList())
        if (sub->widget() &&
            sub->widget()->objectName().compare(nombreVentana, Qt::CaseInsensitive) == 0)
            return sub->widget();
    return nullptr;
}

void TFormMenuPrincipal::mostrarHija(QMdiSubWindow *sub) {
    // 1 opens maximised; any other value opens at normal size.
    if (ajustes.estadoCargaVentanas == 1)
        sub->showMaximized();
    else
        sub->showNormal();
    m_area->setActiveSubWindow(sub);
}

QWidget *TFormMenuPrincipal::abrirVentana(const QString &nombreVentana, const Fabrica &crear) {
    CursorEspera espera;
    // Updates stay off while the child is found or created, shown and activated, so the steps
    // appear as one change; CursorEspera holds the wait cursor for the same span and restores it
    // on any exit.
    setUpdatesEnabled(false);
    QWidget *ventana = ventanaHija(nombreVentana);
    if (ventana) {
        // The widget's parent is taken as its work-area frame, as every window opened here was
        // added through addSubWindow.
        auto *sub = qobject_cast<QMdiSubWindow *>(ventana->parentWidget());
        // A minimised window is restored in the configured state; one already showing is just
        // brought forward.
        if (sub->isMinimized())
            mostrarHija(sub);
        else
            m_area->setActiveSubWindow(sub);
        sub->raise();
    } else {
        ventana = crear();
        // Both the content and its frame delete on close, so a closed window leaves subWindowList
        // and the next command builds it anew.
        ventana->setAttribute(Qt::WA_DeleteOnClose);
        QMdiSubWindow *sub = m_area->addSubWindow(ventana);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        // The work area forgets the window only after `destroyed`: look once it has.
        connect(sub, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, &TFormMenuPrincipal::atajosSegunVentanas); });
        // Checked now as well, since the new window already counts in the list.
        atajosSegunVentanas();
        mostrarHija(sub);
    }
    setUpdatesEnabled(true);
    return ventana;
}

QWidget *TFormMenuPrincipal::abrirListado(const QString &nombreVentana, int modo,
                                          const Fabrica &crear) {
    // The mode is kept in modoListado until the next listing command replaces it;
    // actFacturasNoCobradas, for example, stores 10.
    modoListado = modo;
    // Only one listing per window name at a time: with that window open, the user is told to close
    // it first and nothing opens.
    if (QWidget *abierta = ventanaHija(nombreVentana)) {
        msInfo(QStringLiteral("Antes de realizar este proceso debe cerrar la ventana: ") +
               abierta->windowTitle() + QStringLiteral("."));
        return nullptr;
    }
    return abrirVentana(nombreVentana, crear);
}

// Moves the active child's own menu named Fichero to the front of the menu bar; the previously
// merged menu is removed first, so at most one child menu is merged at a time.
void TFormMenuPrincipal::fusionarFichero(QMdiSubWindow *activa) {
    if (m_ficheroFusionado)
        menuBar()->removeAction(m_ficheroFusionado->menuAction());
    m_ficheroFusionado = nullptr;
    if (!activa || !activa->widget())
        return;
    QMenu *fichero = activa->widget()->findChild<QMenu *>(QStringLiteral("Fichero"));
    if (!fichero)
        return;
    const QList<QAction *> menus = menuBar()->actions();
    // With an empty bar the menu is appended; otherwise it goes before the first menu.
    menuBar()->insertMenu(menus.isEmpty() ? nullptr : menus.first(), fichero);
    m_ficheroFusionado = fichero;
}

// The minimised windows in a row along the bottom of the work area, as icons are arranged.
void TFormMenuPrincipal::ordenarIconos() {
    int x = 0;
    const int fondo = m_area->viewport()->height();
    for (QMdiSubWindow *sub : m_area->subWindowList()) {
        if (!sub->isMinimized())
            continue;
        const QSize tam = sub->size();
        // Wraps back to the left edge, on the same bottom row, when the next frame would pass the
        // right edge: with a 500-pixel viewport and 160-pixel frames, x runs 0, 160, 320, and the
        // fourth goes back to 0. The x > 0 test keeps the first frame at 0 even when it is wider
        // than the viewport.
        if (x > 0 && x + tam.width() > m_area->viewport()->width())
            x = 0;
        sub->move(x, fondo - tam.height());
        x += tam.width();
    }
}

void TFormMenuPrincipal::Salir() {
    // close goes through event below, where a child window may still refuse and keep the program
    // open.
    if (msSi(QStringLiteral("¿Está seguro que desea cerrar la aplicación?")))
        close();
}

// Reads the program from the Calculadora key, defaulting to the desktop's calculator. The action
// stays disabled for as long as Esperar takes, so it cannot be started again meanwhile; a
// runtime_error from launching or waiting is shown and the action enabled again.
void TFormMenuPrincipal::calculadora() {
    QAction *a = accion(QStringLiteral("ActMostrarCalculadora"));
    const QString programa = IniFile(Programa::ficheroIni())
                                 .readString(Clave::Aplicacion, QStringLiteral("Calculadora"),
                                             calculadoraDelEscritorio());
    a->setEnabled(false);
    try {
        QProcess *proceso =
            Ejecutar(programa, QString(),
                     QStringLiteral("No se ha podido iniciar la calculadora de Windows."));
        Esperar(proceso);
    } catch (const std::runtime_error &e) {
        msError(QString::fromStdString(e.what()));
    }
    a->setEnabled(true);
}

void TFormMenuPrincipal::ayuda() {
    // The help ships inside the program and is written to the program folder when missing.
    const QString fichero = Programa::ficheroAyuda();
    if (!QFile::exists(fichero)) {
        QDir().mkpath(Programa::carpetaAyuda());
        // Copied out of the program's resources; such a copy is read-only, so the permissions
        // below let the owner write it.
        QFile::copy(QStringLiteral(":/ayuda/ayuda.html"), fichero);
        QFile::setPermissions(fichero, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    // Opened with the desktop's default handler for the file type.
    QDesktopServices::openUrl(QUrl::fromLocalFile(fichero));
}

QString TFormMenuPrincipal::textoEstado() const {
    return m_panelEmpresa->text();
}
QString TFormMenuPrincipal::textoAyuda() const {
    return m_panelAyuda->text();
}

bool TFormMenuPrincipal::event(QEvent *e) {
    // Command hints go to the first panel and leave the company text in view.
    if (e->type() == QEvent::StatusTip) {
        // Handled here so the default status-bar message does not cover both panels.
        m_panelAyuda->setText(static_cast<QStatusTipEvent *>(e)->tip());
        return true;
    }
    // The child windows close as the user would close them, storing their pending edits and
    // their layouts; one that refuses keeps the program open.
    if (e->type() == QEvent::Close) {
        // Each child is asked to close; any still visible afterwards refused, and ignoring the
        // event keeps the main window open.
        m_area->closeAllSubWindows();
        for (const QMdiSubWindow *sub : m_area->subWindowList())
            if (sub->isVisible()) {
                e->ignore();
                return true;
            }
    }
    return QMainWindow::event(e);
}

// Resets the settings to a default AjustesEmpresa and empties the company panel, leaving the
// program with no company open.
void TFormMenuPrincipal::SinEmpresa() {
    ajustes = AjustesEmpresa();
    setWindowTitle(QStringLiteral("No hay ninguna empresa abierta..."));
    m_panelEmpresa->clear();
}

// Reads the company settings from the configuration file, titles the window with code and name,
// and opens the shared tables. When a company name is set it also shows the start date and record
// counts, checks the register and queues sending. Returns false only after a StoreError; an empty
// name still returns true with a prompt in the status panel.
bool TFormMenuPrincipal::AbrirEmpresa() {
    bool completa = true;
    {
        CursorEspera espera;
        ajustes = AjustesEmpresa::leer(IniFile(Programa::ficheroIni()));
        setWindowTitle(QStringLiteral("Empresa: %1 - %2").arg(ajustes.codigo).arg(ajustes.nombre));
        try {
            TDatos *datos = TDatos::instancia();
            // Opened even without a company name, so the shared tables are open either way.
            datos->abrirTablasCompartidas();
            if (ajustes.nombre.isEmpty()) {
                m_panelEmpresa->setText(QStringLiteral("Abra una empresa antes de continuar."));
            } else {
                // An invalid start date is raised as a store error and reported through the catch
                // below.
                if (!ajustes.inicio.isValid())
                    throw StoreError(StoreError::InvalidValue,
                                     QStringLiteral("La fecha de inicio del periodo de la empresa "
                                                    "no es una fecha válida."));
                // Gives, for example, "Inicio: <date>**120 Portes**45 Reportes**30 Viajes", using
                // the total record count of each table.
                m_panelEmpresa->setText(
                    QStringLiteral("Inicio: %1**%2 Portes**%3 Reportes**%4 Viajes")
                        .arg(Dates::shortText(ajustes.inicio))
                        .arg(datos->TPortes->totalRecords())
                        .arg(datos->TReportes->totalRecords())
                        .arg(datos->TViajes->totalRecords()));
                verificarRegistroAlAbrir(*datos->db, this);
                // Records that could not go before wait for this opening; asked once it ends.
                QTimer::singleShot(0, this, [this] {
                    if (TDatos *d = TDatos::instancia(); d && d->db && d->db->isOpen())
                        enviarRegistrosPendientes(*d->db, this, MotivoEnvio::AlAbrir);
                });
            }
        } catch (const StoreError &e) {
            completa = false;
            // The cursor is released for the message box and taken again afterwards, so
            // CursorEspera's restore at the end of the block stays balanced.
            QApplication::restoreOverrideCursor();
            msError(QStringLiteral("Se ha producido el siguiente error al intentar abrir la "
                                   "empresa\r\r%1 - %2\r\r%3\r De la clase: %4")
                        .arg(ajustes.codigo)
                        .arg(ajustes.nombre, e.message(), e.className()));
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    // Set whether or not the opening succeeded.
    ficheroAyuda = Programa::ficheroAyuda();
    return completa;
}
