/*
 * A list window over Lugar.db that uses its own Table, separate from the shared TDatos::TLugar
 * that the editor dialog works on. The new, modify, delete and close actions appear in the File
 * menu, the grid's context menu and a tool bar that also holds the grid's navigator. New and
 * modify set modoEdicion and run TFormLugarG modally. Afterwards the list reloads and moves to the
 * place just stored. Before deleting, the window checks that no porte, reporte or viaje names the
 * place. The grid's layout is restored from velmora.ini in the program folder and saved there when
 * the window closes.
 */
#include "common/TFormLugares.h"

#include "common/Utilidades.h"

#include "common/Configuracion.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "common/RejillaAgrupada.h"
#include "common/TFormLugarG.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TFormLugares::TFormLugares(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormLugares"));
    setWindowTitle(QStringLiteral("Lugares"));
    // A cursor of its own, so that sorting, filtering and moving in the list do not move the
    // shared TLugar.
    m_lugares = new Table(TDatos::instancia()->db, QStringLiteral("Lugar.db"), this);
    m_lugares->setObjectName(QStringLiteral("TLugares"));

    m_actNuevo = crearAccion(QStringLiteral("actNuevo"), QStringLiteral("Nuevo"),
                             QStringLiteral("Nuevo lugar"));
    m_actModificar = crearAccion(QStringLiteral("actModificar"), QStringLiteral("Modificar"),
                                 QStringLiteral("Modifica el registro actual"));
    m_actEliminar = crearAccion(QStringLiteral("actEliminar"), QStringLiteral("Eliminar lugar"),
                                QStringLiteral("Elimina el lugar seleccionado"));
    m_actCerrar = crearAccion(QStringLiteral("ActCerrar"), QStringLiteral("Cerrar"),
                              QStringLiteral("Cierra esta ventana"), QKeySequence(Qt::Key_F12));
    // Both this action and m_actNuevo run nuevo. This one carries Ctrl+N and serves the menus,
    // while the other carries the icon and sits on the bar.
    m_actNuevoLugar =
        crearAccion(QStringLiteral("actNuevoLugar"), QStringLiteral("Nuevo lugar"),
                    QStringLiteral("Añade un nuevo lugar"), QKeySequence(QStringLiteral("Ctrl+N")));
    m_actNuevo->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_actModificar->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_actEliminar->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    m_actCerrar->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(m_actNuevo, &QAction::triggered, this, &TFormLugares::nuevo);
    connect(m_actNuevoLugar, &QAction::triggered, this, &TFormLugares::nuevo);
    connect(m_actModificar, &QAction::triggered, this, &TFormLugares::modificar);
    connect(m_actEliminar, &QAction::triggered, this, &TFormLugares::eliminar);
    connect(m_actCerrar, &QAction::triggered, this, &TFormLugares::cerrar);

    m_fichero = new QMenu(QStringLiteral(" Fichero "), this);
    m_fichero->setObjectName(QStringLiteral("Fichero"));
    m_fichero->addAction(m_actNuevoLugar);
    m_fichero->addSeparator();
    m_fichero->addAction(m_actCerrar);

    m_menuRejilla = new QMenu(this);
    m_menuRejilla->setObjectName(QStringLiteral("MenuRejilla"));
    m_menuRejilla->addAction(m_actNuevoLugar);
    m_menuRejilla->addAction(m_actEliminar);
    m_menuRejilla->addSeparator();
    m_menuRejilla->addAction(m_actCerrar);

    m_rejilla = new RejillaAgrupada(this);
    m_rejilla->setObjectName(QStringLiteral("RejillaLugares"));
    auto columna = [](const char *campo, const QString &titulo, int ancho, bool oculta = false) {
        ColumnaRejilla c;
        c.campo = QString::fromLatin1(campo);
        c.titulo = titulo;
        c.ancho = ancho;
        c.oculta = oculta;
        return c;
    };
    ColumnaRejilla id = columna("Id", QStringLiteral("ID"), 60);
    id.alineacion = Qt::AlignRight | Qt::AlignVCenter;
    // The list declares the place's other codes too; they are never shown.
    m_rejilla->setColumnas({id, columna("Lugar", QStringLiteral("Nombre"), 260),
                            columna("Pais", QStringLiteral("País"), 200),
                            columna("Codigo", QStringLiteral("Código"), 80, true),
                            columna("CodigoPais", QStringLiteral("Código país"), 80, true),
                            columna("Observacion", QStringLiteral("Observación"), 200, true)});
    m_rejilla->setMenuContextual(m_menuRejilla);
    // Errors raised while the grid stores a cell edit go to errorAlGuardar, which reports them and
    // cancels the edit.
    m_rejilla->setManejadorErrores([this](const StoreError &e) { errorAlGuardar(e); });
    m_rejilla->setDataSet(m_lugares);
    // The saved layout is read before the bar is built and before the table is opened.
    m_rejilla->restaurarDiseno(ficheroDiseno());

    crearBarra();
    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(m_barra);
    capa->addWidget(m_rejilla);
    resize(600, 400);
}

TFormLugares::~TFormLugares() = default;

QString TFormLugares::ficheroDiseno() {
    // One file is used both for restoring the layout here and for saving it in closeEvent.
    return QDir(Programa::carpeta()).filePath(QStringLiteral("velmora.ini"));
}

QAction *TFormLugares::crearAccion(const QString &nombre, const QString &texto,
                                   const QString &ayuda, const QKeySequence &tecla) {
    return accionVentana(this, nombre, texto, ayuda, tecla);
}

void TFormLugares::crearBarra() {
    m_barra = new QToolBar(this);
    m_barra->setObjectName(QStringLiteral("BB"));
    m_barra->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_barra->addAction(m_actCerrar);
    m_barra->addSeparator();
    // The navigator walks the list as it is shown, sorted and filtered.
    m_rejilla->anadirNavegador(
        this, m_barra,
        {QStringLiteral("Primer registro"), QStringLiteral("Registro anterior"),
         QStringLiteral("Registro siguiente"), QStringLiteral("Último registro")});
    m_barra->addSeparator();
    m_barra->addAction(m_actEliminar);
    m_barra->addAction(m_actNuevo);
    m_barra->addAction(m_actModificar);
    // The bar stays hidden until showEvent applies the company setting.
    m_barra->hide();
}

void TFormLugares::aplicarAjustesBarra() {
    const AjustesEmpresa &ajustes = ValoresPrincipales::instancia()->ajustes;
    m_barra->setVisible(ajustes.mostrarBBEnVentanas == 1);
    // findChildren reaches every button on the bar, including the navigator's.
    for (QToolButton *boton : m_barra->findChildren<QToolButton *>())
        boton->setAutoRaise(ajustes.flat == 1);
}

void TFormLugares::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    try {
        // The table is opened on show rather than in the constructor. A failure leaves the grid
        // empty instead of stopping the window.
        if (!m_lugares->isActive())
            m_lugares->open();
    } catch (const StoreError &) {
        // The window opens with what could be opened.
    }
    aplicarAjustesBarra();
    // Any visible top-level window named FormI is hidden when this window shows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("FormI") && w->isVisible())
            w->hide();
    // restoreOverrideCursor removes one stacked cursor per call, so the loop runs until none is
    // left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TFormLugares::closeEvent(QCloseEvent *e) {
    // The layout is saved while the grid still has its data set, before the table closes.
    m_rejilla->guardarDiseno(ficheroDiseno());
    m_lugares->close();
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QWidget::closeEvent(e);
}

void TFormLugares::cerrar() {
    // Inside the work area the frame closes, and closes this window with it.
    if (auto *marco = qobject_cast<QMdiSubWindow *>(parentWidget()))
        marco->close();
    else
        close();
}

void TFormLugares::nuevo() {
    ValoresPrincipales::instancia()->modoEdicion = QStringLiteral("nuevo");
    mostrarEditor();
}

void TFormLugares::modificar() {
    // A closed table or no current row (-1) leaves nothing to modify.
    if (!m_lugares->isActive() || m_rejilla->filaActual() < 0) {
        msInfo(QStringLiteral("No hay datos."));
        return;
    }
    const QVariant id = m_lugares->value(QStringLiteral("Id"));
    // A place without an Id cannot be found in the shared table below.
    if (id.isNull()) {
        msError(QStringLiteral(
            "Atención, el Lugar actual no tiene código, elimínelo antes de continuar."));
        return;
    }
    ValoresPrincipales::instancia()->modoEdicion = QStringLiteral("modificar");
    // The editor edits the shared TLugar, so that table is moved to the same Id here and put in
    // edit state before the dialog opens.
    Table *compartido = TDatos::instancia()->TLugar;
    try {
        if (!compartido->isActive())
            compartido->open();
        if (!compartido->locate(QStringLiteral("Id"), id)) {
            // Someone else deleted it meanwhile.
            m_rejilla->recargar();
            return;
        }
        compartido->edit();
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    mostrarEditor();
}

void TFormLugares::mostrarEditor() {
    // QDialog::exec deletes a dialog that has WA_DeleteOnClose before it returns, so only exec's
    // result is used and the QPointer ends up null.
    QPointer<TFormLugarG> editor = new TFormLugarG(this);
    const bool aceptado = editor->exec() == QDialog::Accepted;
    // The list may have been closed while the dialog was open. In that case there is nothing to
    // refresh.
    if (!m_lugares->isActive())
        return;
    try {
        m_rejilla->recargar();
        // The list shows the place just stored.
        Table *compartido = TDatos::instancia()->TLugar;
        // Only an accepted edit moves the list, and it moves to the Id the shared table now holds.
        // A cancel leaves the list wherever recargar put it.
        if (aceptado && compartido->isActive() && !compartido->isEmpty())
            m_lugares->locate(QStringLiteral("Id"), compartido->value(QStringLiteral("Id")));
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

// Returns the message of the first table that names the place in either of its two columns, or an
// empty string when none does. The match is on the name, not the Id. For example, a place used
// only as a viaje's Destino gives no count in portes or reportes, a count of 1 or more in viaje,
// and the viajes message.
QString TFormLugares::usoDelLugar(const QVariant &nombre) const {
    struct Uso {
        const char *tabla;
        const char *campo1;
        const char *campo2;
        const char *mensaje;
    };
    static const Uso usos[] = {
        {"portes", "Carga", "Descarga", "No se puede eliminar el lugar ya que existe en portes."},
        {"reportes", "Carga", "Descarga",
         "No se puede eliminar el lugar ya que existe en reportes."},
        {"viaje", "Origen", "Destino", "No se puede eliminar el lugar ya que existe en viajes."},
    };
    // Counted on the company connection: the shared cursors stay where other windows left them,
    // and their filters do not hide a use.
    for (const Uso &u : usos) {
        // A new query for each table. The place name is bound as a parameter, and the table and
        // column names come only from the fixed list above.
        Query q(m_lugares->connection());
        q.setSql(QStringLiteral("select count(*) as N from %1 where %2 = :Lugar or %3 = :Lugar")
                     .arg(QString::fromLatin1(u.tabla), QString::fromLatin1(u.campo1),
                          QString::fromLatin1(u.campo2)));
        q.setParam(QStringLiteral("Lugar"), nombre);
        q.open();
        const bool usado = q.value(QStringLiteral("N")).toLongLong() > 0;
        q.close();
        // Stops at the first table that uses the place, so later tables are not queried.
        if (usado)
            return QString::fromUtf8(u.mensaje);
    }
    return QString();
}

void TFormLugares::eliminar() {
    if (!m_lugares->isActive() || m_rejilla->filaActual() < 0)
        return;
    try {
        // Any store error, whether raised by the checks or by the removal, is shown and the row
        // stays.
        const QString uso = usoDelLugar(m_lugares->value(QStringLiteral("Lugar")));
        if (!uso.isEmpty()) {
            msInfo(uso);
            return;
        }
        m_lugares->remove();
    } catch (const StoreError &e) {
        msError(e.message());
    }
}

void TFormLugares::errorAlGuardar(const StoreError &e) {
    msError(e.code() == StoreError::kKeyViolation
                ? QStringLiteral("El lugar introudcido ya existe. Elimínelo antes de continuar.")
                : QStringLiteral(
                      "Hay algún dato incorrecto. Compruebe los datos y vuelva a intentarlo."));
    // Discards the grid's pending change, so the row returns to its stored values.
    m_lugares->cancel();
}
