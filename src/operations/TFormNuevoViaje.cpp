/*
 * A modal three-step wizard that adds a porte, then its reporte, then the trip with its fuel
 * expenses. The first two panels hold boxes bound through m_fuentePorte and m_fuenteReporte to the
 * current records of m_portes and m_reportes, and each ">>" hands its table to m_ciclo to store
 * before the next panel is shown and the earlier one disabled. The trip panel uses unbound boxes
 * that llegada() reads for grabarViaje, and its grid edits m_combustible, a detail of m_viaje
 * keyed by NumViaje. showEvent opens the tables and calls empezarCiclo once; Validar stores the
 * rest and may start a new cycle, and reject undoes the cycle through m_ciclo.deshacer.
 */
#include "operations/TFormNuevoViaje.h"

#include "common/ColumnaRejilla.h"
#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/RejillaEdicion.h"
#include "common/TFormLugarG.h"
#include "common/Utilidades.h"
#include "common/VentanaRegistro.h"
#include "operations/ColumnasBusqueda.h"
#include "store/DataSource.h"
#include "store/Dates.h"
#include "store/Numbers.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

namespace {
// Tooltip shared by both ">>" buttons, Validar and Cancelar.
const QString kAyuda = QStringLiteral("Actualiza los datos");

// "L": a new place, kept out of the typing order.
QPushButton *botonLugar(QWidget *padre, const QString &nombre) {
    auto *lugar = new QPushButton(QStringLiteral("&L"), padre);
    lugar->setObjectName(nombre);
    lugar->setToolTip(QStringLiteral("Añadir un nuevo lugar"));
    lugar->setFocusPolicy(Qt::NoFocus);
    lugar->setAutoDefault(false);
    // NoFocus keeps Tab from stopping here, autoDefault off keeps Enter from pressing it, and the
    // width of three "M"s keeps it narrow beside the list.
    lugar->setFixedWidth(lugar->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    return lugar;
}

// Label and editor side by side in a grid of label/editor column pairs.
void par(QGridLayout *g, int fila, int columna, const QString &texto, QWidget *editor,
         QWidget *extra = nullptr) {
    // Pair `columna` takes grid columns 2c and 2c+1, so pair 1 puts its label in column 2 and its
    // editor in column 3; the buddy lets the label's mnemonic focus the editor.
    auto *l = new QLabel(texto, editor->parentWidget());
    l->setBuddy(editor);
    g->addWidget(l, fila, columna * 2);
    if (!extra) {
        g->addWidget(editor, fila, columna * 2 + 1);
        return;
    }
    // With an extra button, the editor gets stretch 1 so only it widens and the button keeps its
    // size.
    auto *caja = new QHBoxLayout;
    caja->setSpacing(2);
    caja->addWidget(editor, 1);
    caja->addWidget(extra);
    g->addLayout(caja, fila, columna * 2 + 1);
}

// Kept out of the Tab order; a click opens the calendar of `fecha`.
QToolButton *botonCalendario(QWidget *padre, CajaFecha *fecha) {
    auto *b = new QToolButton(padre);
    b->setText(QStringLiteral("..."));
    b->setToolTip(QStringLiteral("Muestra un calendario"));
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QToolButton::clicked, fecha, &CajaFecha::abrirCalendario);
    return b;
}

// autoDefault means Enter presses this button while it has focus.
QPushButton *botonSiguiente(QWidget *padre, const QString &nombre) {
    auto *b = new QPushButton(QStringLiteral(">>"), padre);
    b->setObjectName(nombre);
    b->setToolTip(kAyuda);
    b->setAutoDefault(true);
    return b;
}

// A search list filled from `tabla` with `clave` as its key column, whose choice is bound to field
// `campo` of `fuente`.
ListaBusquedaDatos *lista(QWidget *padre, const QString &nombre, DataSource *fuente,
                          const QString &campo, Table *tabla, const QList<ColumnaRejilla> &columnas,
                          const QString &clave) {
    auto *l = new ListaBusquedaDatos(padre);
    l->setObjectName(nombre);
    l->setLista(tabla, columnas, clave, 20);
    l->enlazar(fuente, campo);
    l->setMinimumWidth(200);
    return l;
}

// A null variant when Numbers::read gives no value, so an empty or unreadable box is stored as no
// value rather than zero.
QVariant numero(const QLineEdit *caja) {
    const std::optional<double> n = Numbers::read(caja->text());
    return n ? QVariant(*n) : QVariant();
}

// Null becomes an empty box; otherwise rounded to no decimals, so 1234.6 shows as "1235".
QString textoNumero(const QVariant &v) {
    return v.isNull() ? QString() : QString::number(v.toDouble(), 'f', 0);
}

// Writes what is still only in the boxes of `panel` to their records.
bool escribirPendientes(QWidget *panel) {
    // Stops at the first box that fails to write and returns false, so the caller does not move to
    // the next step; a panel with nothing pending returns true.
    for (EnlaceCampo *enlace : panel->findChildren<EnlaceCampo *>())
        if (enlace->pendiente() && !enlace->escribir())
            return false;
    return true;
}
} // namespace

// CustomizeWindowHint with only WindowTitleHint leaves a title bar without the usual window
// buttons; WA_DeleteOnClose deletes the wizard once it is closed.
TFormNuevoViaje::TFormNuevoViaje(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_ciclo(*TDatos::instancia()) {
    setObjectName(QStringLiteral("FormNuevoViaje"));
    setWindowTitle(QStringLiteral("Añadir un nuevo viaje"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    Connection *db = TDatos::instancia()->db;
    m_portes = new Table(db, QStringLiteral("portes.DB"), this);
    m_reportes = new Table(db, QStringLiteral("reportes.DB"), this);
    m_viaje = new Table(db, QStringLiteral("viaje.DB"), this);
    m_combustible = new Table(db, QStringLiteral("gascombu.DB"), this);
    // The index and master source make m_combustible follow the NumViaje of m_viaje's current
    // record, which is why m_viaje is refreshed and moved before the grid is refreshed.
    m_combustible->setIndexName(QStringLiteral("GasCombuNumViaje"));
    m_combustible->setMasterSource(m_viaje, QStringLiteral("NumViaje"));
    m_fuentePorte = new DataSource(m_portes, this);
    m_fuenteReporte = new DataSource(m_reportes, this);

    // The data sources above must exist before the panels bind to them, and the panel builders
    // assign m_siguientePorte and m_siguienteReporte, which the connects below use.
    m_panelPorte = crearPanelPorte();
    m_panelReporte = crearPanelReporte();
    m_panelViaje = crearPanelViaje();

    m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("BCancelar"));
    m_cancelar->setToolTip(kAyuda);
    m_cancelar->setAutoDefault(false);
    m_validar = new QPushButton(QStringLiteral("&Validar"), this);
    m_validar->setObjectName(QStringLiteral("BValidar"));
    m_validar->setToolTip(kAyuda);
    m_validar->setAutoDefault(true);
    connect(m_cancelar, &QPushButton::clicked, this, &TFormNuevoViaje::reject);
    connect(m_validar, &QPushButton::clicked, this, &TFormNuevoViaje::validar);
    connect(m_siguientePorte, &QPushButton::clicked, this, &TFormNuevoViaje::pasoReporte);
    connect(m_siguienteReporte, &QPushButton::clicked, this, &TFormNuevoViaje::pasoViaje);

    // Ctrl+Enter ends the step in hand, wherever the focus is.
    auto *avanzar = new QAction(this);
    avanzar->setObjectName(QStringLiteral("ActAvanzar"));
    avanzar->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    // Buttons are tried in step order; a button in a disabled panel is skipped, so in step two the
    // porte's ">>" is passed over and the reporte's is clicked. Focus moves first so the box being
    // left gets its focus-out before the click.
    connect(avanzar, &QAction::triggered, this, [this] {
        for (QPushButton *b : {m_siguientePorte, m_siguienteReporte, m_validar})
            if (b->isVisibleTo(this) && b->isEnabled() && b->window() == this &&
                b->parentWidget()->isEnabled()) {
                b->setFocus(Qt::ShortcutFocusReason);
                b->click();
                return;
            }
    });
    addAction(avanzar);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_validar);
    botones->addWidget(m_cancelar);
    auto *capa = new QVBoxLayout(this);
    capa->addWidget(m_panelPorte);
    capa->addWidget(m_panelReporte);
    capa->addWidget(m_panelViaje);
    capa->addLayout(botones);
    // The dialog takes the size of its layout, growing and shrinking as panels and Validar are
    // shown or hidden.
    capa->setSizeConstraint(QLayout::SetFixedSize);

    // Every line edit and combo box of the three panels goes through eventFilter, which fills days
    // and kilometres and passes keys to enterAlSiguiente.
    for (QWidget *panel : {m_panelPorte, m_panelReporte, m_panelViaje})
        for (QWidget *w : panel->findChildren<QWidget *>())
            if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w))
                w->installEventFilter(this);
}

TFormNuevoViaje::~TFormNuevoViaje() = default;

// Its boxes write into the record that empezarCiclo appends to m_portes; label columns 0 and 2
// keep their width while editor columns 1 and 3 stretch.
QGroupBox *TFormNuevoViaje::crearPanelPorte() {
    TDatos &d = *TDatos::instancia();
    auto *p = new QGroupBox(QStringLiteral("1/3 Introduzca los datos del PORTE:"), this);
    p->setObjectName(QStringLiteral("PanelPorte"));
    auto *g = new QGridLayout(p);

    m_numero = new CajaDatos(p);
    m_numero->setObjectName(QStringLiteral("TxtNumero"));
    m_numero->enlazar(m_fuentePorte, QStringLiteral("Numero"), Mascaras::Numero);
    m_numero->setMaximumWidth(110);
    auto *fecha = new CajaFechaDatos(p);
    fecha->setObjectName(QStringLiteral("TxtFecha"));
    fecha->enlazar(m_fuentePorte, QStringLiteral("Fecha"));
    fecha->setMaximumWidth(90);
    auto *cliente =
        lista(p, QStringLiteral("TxtTransportista"), m_fuentePorte, QStringLiteral("Transportista"),
              d.TClientes, kColumnasCliente, QStringLiteral("Apellidos"));
    auto *matricula =
        lista(p, QStringLiteral("TxtMatricula"), m_fuentePorte, QStringLiteral("Matricula"),
              d.TCamiones, kColumnasCamion, QStringLiteral("Matricula"));
    auto *carga = lista(p, QStringLiteral("TxtCarga"), m_fuentePorte, QStringLiteral("Carga"),
                        d.TLugar, kColumnasLugar, QStringLiteral("Lugar"));
    auto *descarga =
        lista(p, QStringLiteral("TxtDescarga"), m_fuentePorte, QStringLiteral("Descarga"), d.TLugar,
              kColumnasLugar, QStringLiteral("Lugar"));
    auto *lugar = botonLugar(p, QStringLiteral("BLugarPorte"));
    connect(lugar, &QPushButton::clicked, this, &TFormNuevoViaje::nuevoLugar);
    auto *precio = new CajaImporteDatos(p);
    precio->setObjectName(QStringLiteral("TxtPrecio"));
    precio->enlazar(m_fuentePorte, QStringLiteral("Precio"), Formato::kMoneda);
    precio->setMaximumWidth(110);
    auto *nota = new MemoDatos(p);
    nota->setObjectName(QStringLiteral("TxtObservaciones"));
    nota->enlazar(m_fuentePorte, QStringLiteral("Observaciones"));
    // Two text lines plus 12 pixels.
    nota->setFixedHeight(nota->fontMetrics().lineSpacing() * 2 + 12);
    m_siguientePorte = botonSiguiente(p, QStringLiteral("BSiguientePorte"));

    par(g, 0, 0, QStringLiteral("Número"), m_numero);
    par(g, 0, 1, QStringLiteral("Fecha"), fecha, botonCalendario(p, fecha));
    par(g, 1, 0, QStringLiteral("Cliente"), cliente);
    par(g, 1, 1, QStringLiteral("Matrícula"), matricula);
    par(g, 2, 0, QStringLiteral("Carga"), carga, lugar);
    par(g, 2, 1, QStringLiteral("Descarga"), descarga);
    par(g, 3, 0, QStringLiteral("Precio"), precio);
    auto *l = new QLabel(QStringLiteral("Nota:"), p);
    l->setBuddy(nota);
    g->addWidget(l, 4, 0);
    // The note spans editor column 1 through column 3.
    g->addWidget(nota, 4, 1, 1, 3);
    auto *fin = new QHBoxLayout;
    fin->addStretch();
    fin->addWidget(m_siguientePorte);
    g->addLayout(fin, 5, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    // Leaving the note goes to ">>".
    setTabOrder(nota, m_siguientePorte);
    return p;
}

// Built like the porte panel, but bound to m_fuenteReporte and so to the record
// m_ciclo.prepararReporte gets ready in m_reportes.
QGroupBox *TFormNuevoViaje::crearPanelReporte() {
    TDatos &d = *TDatos::instancia();
    auto *p = new QGroupBox(QStringLiteral("2/3 Introduzca los datos del REPORTE:"), this);
    p->setObjectName(QStringLiteral("PanelReporte"));
    auto *g = new QGridLayout(p);

    m_fechaReporte = new CajaFechaDatos(p);
    m_fechaReporte->setObjectName(QStringLiteral("TxtFechaReporte"));
    m_fechaReporte->enlazar(m_fuenteReporte, QStringLiteral("Fecha"));
    m_fechaReporte->setMaximumWidth(90);
    auto *cliente = lista(p, QStringLiteral("TxtTransportistaReporte"), m_fuenteReporte,
                          QStringLiteral("Transportista"), d.TClientes, kColumnasCliente,
                          QStringLiteral("Apellidos"));
    auto *carga = lista(p, QStringLiteral("TxtCargaReporte"), m_fuenteReporte,
                        QStringLiteral("Carga"), d.TLugar, kColumnasLugar, QStringLiteral("Lugar"));
    auto *descarga =
        lista(p, QStringLiteral("TxtDescargaReporte"), m_fuenteReporte, QStringLiteral("Descarga"),
              d.TLugar, kColumnasLugar, QStringLiteral("Lugar"));
    auto *lugar = botonLugar(p, QStringLiteral("BLugarReporte"));
    connect(lugar, &QPushButton::clicked, this, &TFormNuevoViaje::nuevoLugar);
    auto *precio = new CajaImporteDatos(p);
    precio->setObjectName(QStringLiteral("TxtPrecioReporte"));
    precio->enlazar(m_fuenteReporte, QStringLiteral("Precio"), Formato::kMoneda);
    precio->setMaximumWidth(110);
    auto *nota = new MemoDatos(p);
    nota->setObjectName(QStringLiteral("TxtNotas"));
    nota->enlazar(m_fuenteReporte, QStringLiteral("Notas"));
    nota->setFixedHeight(nota->fontMetrics().lineSpacing() * 2 + 12);
    m_siguienteReporte = botonSiguiente(p, QStringLiteral("BSiguienteReporte"));
    // Kept where the step's own validation used to be; it does nothing.
    auto *validar = new QPushButton(QStringLiteral("&Validar"), p);
    validar->setObjectName(QStringLiteral("BValidarReporte"));
    validar->setEnabled(false);
    validar->setAutoDefault(false);

    par(g, 0, 0, QStringLiteral("Fecha"), m_fechaReporte, botonCalendario(p, m_fechaReporte));
    par(g, 0, 1, QStringLiteral("Cliente"), cliente);
    par(g, 1, 0, QStringLiteral("Carga"), carga, lugar);
    par(g, 1, 1, QStringLiteral("Descarga"), descarga);
    par(g, 2, 0, QStringLiteral("Precio"), precio);
    auto *l = new QLabel(QStringLiteral("Nota"), p);
    l->setBuddy(nota);
    g->addWidget(l, 3, 0);
    g->addWidget(nota, 3, 1, 1, 3);
    auto *fin = new QHBoxLayout;
    fin->addStretch();
    fin->addWidget(validar);
    fin->addWidget(m_siguienteReporte);
    g->addLayout(fin, 4, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    // Tab from the note goes to ">>", passing the disabled Validar.
    setTabOrder(nota, m_siguienteReporte);
    return p;
}

// The trip boxes are not bound to any table: llegada() reads them and only grabarViaje stores
// them.
QGroupBox *TFormNuevoViaje::crearPanelViaje() {
    TDatos &d = *TDatos::instancia();
    auto *p = new QGroupBox(QStringLiteral("3/3 Introduzca los datos del VIAJE:"), this);
    p->setObjectName(QStringLiteral("PanelViaje"));
    auto *g = new QGridLayout(p);

    m_llegada = new CajaFecha(p);
    m_llegada->setObjectName(QStringLiteral("TxtFechaLlegada"));
    m_llegada->setMaximumWidth(90);
    // The patterns allow an empty box; days take an optional minus sign and up to five digits, so
    // "-3" is accepted, while the kilometre boxes take up to nine digits with no sign or decimals.
    auto cifras = [p](const QString &nombre, const QString &patron) {
        auto *c = new QLineEdit(p);
        c->setObjectName(nombre);
        c->setValidator(new QRegularExpressionValidator(QRegularExpression(patron), c));
        c->setAlignment(Qt::AlignRight);
        c->setMaximumWidth(110);
        return c;
    };
    m_dias = cifras(QStringLiteral("TxtNumDias"), QStringLiteral("-?\\d{0,5}"));
    m_kmSalida = cifras(QStringLiteral("TxtKmSalida"), QStringLiteral("\\d{0,9}"));
    m_kmLlegada = cifras(QStringLiteral("TxtKmLlegada"), QStringLiteral("\\d{0,9}"));
    m_kmTotales = cifras(QStringLiteral("TxtKmTotales"), QStringLiteral("\\d{0,9}"));
    m_remolque = new ListaBusqueda(p);
    m_remolque->setObjectName(QStringLiteral("TxtMatricRemolque"));
    m_remolque->setLista(d.TCamiones, kColumnasCamion, QStringLiteral("Matricula"), 20);
    m_remolque->setMinimumWidth(200);

    // Columns are given as title, field and width; Importe is shown in the money format.
    m_rejilla = new RejillaEdicion(
        QStringLiteral("Gastos comb&ustible:"), m_combustible,
        {{QStringLiteral("Lugar"), QStringLiteral("Lugar"), 150},
         {QStringLiteral("Litros"), QStringLiteral("Litros"), 70, true},
         {QStringLiteral("Precio"), QStringLiteral("Precio"), 70, true},
         {QStringLiteral("Importe"),
          QStringLiteral("Importe"),
          90,
          true,
          {},
          false,
          Formato::kMoneda}},
        ayudasMovimiento(QStringLiteral("Gasto"))
            << QStringLiteral("Nuevo Gasto") << QStringLiteral("Eliminar Gasto")
            << QStringLiteral("Validar Gasto") << QStringLiteral("Cancelar edición"),
        p);
    m_rejilla->setObjectName(QStringLiteral("RejillaCombustible"));
    // Only the record-moving buttons are hidden, leaving the grid's add, delete, post and cancel
    // buttons.
    for (Navegador::Boton b :
         {Navegador::Primero, Navegador::Anterior, Navegador::Siguiente, Navegador::Ultimo})
        m_rejilla->navegador()->boton(b)->hide();
    // Adding a fuel row first stores the trip, since rows hang from m_viaje by NumViaje; the grid
    // receives false when the trip could not be stored.
    m_rejilla->antesDeAnadir = [this] { return grabarViaje(); };
    m_rejilla->setMinimumHeight(m_rejilla->fontMetrics().height() * 8);

    par(g, 0, 0, QStringLiteral("Fecha Llegada"), m_llegada, botonCalendario(p, m_llegada));
    par(g, 0, 1, QStringLiteral("Nº Días"), m_dias);
    par(g, 1, 0, QStringLiteral("Km salida"), m_kmSalida);
    par(g, 1, 1, QStringLiteral("Km llegada"), m_kmLlegada);
    par(g, 2, 0, QStringLiteral("Km Totales"), m_kmTotales);
    par(g, 2, 1, QStringLiteral("Matrícula Remolque"), m_remolque);
    g->addWidget(m_rejilla, 3, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    // Any edit marks the trip as changed so grabarViaje stores it again even after an earlier
    // store.
    for (QLineEdit *c :
         {static_cast<QLineEdit *>(m_llegada), m_dias, m_kmSalida, m_kmLlegada, m_kmTotales})
        connect(c, &QLineEdit::textChanged, this, [this] { m_viajeCambiado = true; });
    connect(m_remolque, &QComboBox::currentIndexChanged, this, [this] { m_viajeCambiado = true; });
    return p;
}

// Only the first show opens tables; an open error is shown, yet the cycle still begins. Centring
// is queued to the event loop.
void TFormNuevoViaje::showEvent(QShowEvent *e) {
    if (!m_empezado) {
        m_empezado = true;
        TDatos &d = *TDatos::instancia();
        try {
            // The shared lookup tables lose any filter so the lists offer every client, truck and
            // place.
            for (Table *t : {d.TCamiones, d.TClientes, d.TLugar}) {
                t->setFiltered(false);
                if (!t->isActive())
                    t->open();
            }
            // m_viaje is not opened here: pasoViaje opens it filtered on the trip number.
            for (Table *t : {m_portes, m_reportes, m_combustible})
                t->open();
        } catch (const StoreError &err) {
            msError(err.message());
        }
        empezarCiclo();
        QTimer::singleShot(0, this, [this] { centrarEnPantalla(this); });
    }
    QDialog::showEvent(e);
}

// Unposted edits are cancelled detail first, and closing m_viaje before refreshing leaves the fuel
// grid with no master record.
void TFormNuevoViaje::empezarCiclo() {
    m_ciclo.empezarCiclo();
    for (Table *t : {m_combustible, m_reportes, m_portes})
        if (t->isActive() && t->isEditing())
            t->cancel();
    m_viaje->close();
    m_combustible->refresh();
    m_panelPorte->setEnabled(true);
    m_panelReporte->setEnabled(true);
    m_panelViaje->setEnabled(true);
    m_panelReporte->hide();
    m_panelViaje->hide();
    m_validar->hide();
    for (QLineEdit *c :
         {static_cast<QLineEdit *>(m_llegada), m_dias, m_kmSalida, m_kmLlegada, m_kmTotales})
        c->clear();
    m_remolque->setValorClave(QVariant());
    // Reset after the boxes are cleared, because clearing them fires textChanged, which sets the
    // flag.
    m_viajeCambiado = false;
    try {
        // The new porte record the first panel's bound boxes write into.
        m_portes->append();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    m_numero->setFocus();
    ajustarTamano();
}

// An inactive m_portes (a failed open) blocks the step. On a storing error the wizard stays in
// step one; otherwise the porte panel is disabled so the stored porte cannot be edited.
void TFormNuevoViaje::pasoReporte() {
    if (!m_portes->isActive() || !escribirPendientes(m_panelPorte))
        return;
    try {
        m_ciclo.grabarPorte(*m_portes);
        m_ciclo.prepararReporte(*m_reportes);
    } catch (const StoreError &e) {
        msError(e.message());
        recuperarFoco();
        return;
    }
    m_panelReporte->show();
    m_panelPorte->setEnabled(false);
    m_fechaReporte->setFocus();
    ajustarTamano();
}

// Once the reporte is stored its panel is disabled, whatever m_ciclo reports next.
void TFormNuevoViaje::pasoViaje() {
    if (!escribirPendientes(m_panelReporte))
        return;
    NuevoViaje::Paso3 paso;
    try {
        paso = m_ciclo.grabarReporte(*m_reportes);
    } catch (const StoreError &e) {
        msError(e.message());
        recuperarFoco();
        return;
    }
    m_panelReporte->setEnabled(false);
    switch (paso.tipo) {
    // With places incomplete neither ">>" nor Validar can be used, so focus goes to Cancelar, the
    // way out.
    case NuevoViaje::Paso3::LugaresIncompletos:
        for (const QString &error : std::as_const(paso.errores))
            msError(error);
        recuperarFoco();
        m_cancelar->setFocus();
        return;
    // A trip with this porte number exists: Validar is shown without the trip panel.
    case NuevoViaje::Paso3::ViajeEnlazado:
        msInfo(QStringLiteral("Ya existe un viaje con el número de porte [%1]. Se ha añadido el "
                              "ID del porte.")
                   .arg(m_ciclo.numero()));
        recuperarFoco();
        m_validar->show();
        m_validar->setFocus();
        ajustarTamano();
        return;
    case NuevoViaje::Paso3::ViajeNuevo:
        break;
    }
    if (paso.conductor.isEmpty())
        msInfo(QStringLiteral("El camión [%1]. no tiene ningún camionero asociado.")
                   .arg(m_portes->value(QStringLiteral("Matricula")).toString()));
    recuperarFoco();
    try {
        // Single quotes in the number are doubled for the filter, so 12'3 becomes '12''3'.
        m_viaje->setFilter(
            QStringLiteral("[NumViaje] = '%1'").arg(QString(m_ciclo.numero()).replace('\'', "''")));
        m_viaje->setFiltered(true);
        m_viaje->open();
        m_combustible->refresh();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // The trip step starts as unchanged, so leaving the trailer without edits stores nothing.
    m_viajeCambiado = false;
    m_panelViaje->show();
    m_validar->show();
    m_llegada->setFocus();
    ajustarTamano();
}

// An empty days box gives null; km boxes give null when unreadable; the trailer gives its key as
// text.
LlegadaViaje TFormNuevoViaje::llegada() const {
    LlegadaViaje l;
    l.fechaLlegada = m_llegada->fecha();
    l.numDias = m_dias->text().isEmpty() ? QVariant() : QVariant(m_dias->text().toInt());
    l.kmSalida = numero(m_kmSalida);
    l.kmLlegada = numero(m_kmLlegada);
    l.kmTotales = numero(m_kmTotales);
    l.remolque = m_remolque->valorClave().toString();
    return l;
}

// Skips storing when already stored and unchanged, so repeated focus-outs and Validar do not store
// twice. After a store, m_viaje is refreshed and moved to its first record so the grid follows the
// stored trip.
bool TFormNuevoViaje::grabarViaje() {
    if (m_ciclo.viajeGrabado() && !m_viajeCambiado)
        return true;
    // An arrival typed as no real day would read as none and be reported as missing.
    if (!Dates::isEmptyBox(m_llegada->texto()) && !m_llegada->fecha().isValid()) {
        msError(QStringLiteral("'%1' no es una fecha válida para el campo FechaLlegada.")
                    .arg(m_llegada->texto()));
        recuperarFoco();
        return false;
    }
    try {
        m_ciclo.grabarViaje(llegada());
        m_viajeCambiado = false;
        m_viaje->refresh();
        m_viaje->first();
        m_combustible->refresh();
    } catch (const StoreError &e) {
        msError(e.message());
        recuperarFoco();
        return false;
    }
    return true;
}

// Popup and window-activation focus changes are ignored, so opening a list or returning from a
// message box neither fills boxes nor stores the trip.
bool TFormNuevoViaje::eventFilter(QObject *objeto, QEvent *e) {
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        const Qt::FocusReason razon = static_cast<QFocusEvent *>(e)->reason();
        const bool delUsuario =
            razon != Qt::PopupFocusReason && razon != Qt::ActiveWindowFocusReason;
        if (e->type() == QEvent::FocusIn && delUsuario) {
            if (objeto == m_dias) {
                // Entering the days box fills it from the arrival date whenever m_ciclo gives a
                // value, over any typed number.
                const QVariant dias = m_ciclo.dias(m_llegada->fecha());
                if (!dias.isNull())
                    m_dias->setText(QString::number(dias.toInt()));
            } else if (objeto == m_kmTotales) {
                // Recomputed on each entry from departure and arrival kilometres; a null result
                // empties the box.
                m_kmTotales->setText(
                    textoNumero(NuevoViaje::kilometros(numero(m_kmSalida), numero(m_kmLlegada))));
            }
        }
        // Leaving the trailer stores the trip; going to "Cancelar" abandons it instead.
        if (e->type() == QEvent::FocusOut && delUsuario && objeto == m_remolque && !m_cerrando &&
            m_ciclo.pasoViaje() && QApplication::focusWidget() != m_cancelar) {
            // Deferred to the event loop and checked against m_cerrando again, since the dialog
            // may start closing in between. A failed store sends focus back to the trailer.
            QTimer::singleShot(0, this, [this] {
                if (m_cerrando)
                    return;
                if (!grabarViaje()) {
                    m_remolque->setFocus();
                    return;
                }
                if (QApplication::focusWidget() == m_validar)
                    return;
                m_rejilla->vista()->setFocus();
                if (m_combustible->isEmpty() && !m_combustible->isEditing())
                    m_rejilla->anadir();
                // Selects the last row, or row 0 when the grid is empty: with three rows, row 2.
                m_rejilla->vista()->setCurrentIndex(
                    m_rejilla->modelo()->index(qMax(0, m_rejilla->modelo()->rowCount() - 1), 0));
            });
        }
    }
    // enterAlSiguiente gets every event first; if it does not take it, QDialog's filter handles
    // it.
    return enterAlSiguiente(objeto, e) || QDialog::eventFilter(objeto, e);
}

// In the trip step the trip, then the grid's pending row, must store, or the wizard stays open.
// m_cerrando is set before accepting so reject, closeEvent and the deferred trailer store see the
// wizard as closing.
bool TFormNuevoViaje::validar() {
    if (m_ciclo.pasoViaje()) {
        if (!grabarViaje() || !m_rejilla->grabar())
            return false;
    }
    if (!msSi(QStringLiteral("El porte, reporte y viaje se ha añadido correctamente.\r\r¿Desea "
                             "añadir otro viaje?"))) {
        m_cerrando = true;
        QDialog::accept();
        return true;
    }
    recuperarFoco();
    empezarCiclo();
    return true;
}

// Also reached by Escape and the window's close. Declining keeps everything; a failed deshacer
// keeps the wizard open so nothing is left half undone.
void TFormNuevoViaje::reject() {
    if (m_cerrando) {
        QDialog::reject();
        return;
    }
    if (!msSi(QStringLiteral("¿Está seguro que desea cancelar las modificaciones?"))) {
        recuperarFoco();
        return;
    }
    // What was never stored is abandoned.
    for (Table *t : {m_combustible, m_reportes, m_portes})
        if (t->isActive() && t->isEditing())
            t->cancel();
    try {
        m_ciclo.deshacer();
    } catch (const StoreError &e) {
        msError(e.message());
        recuperarFoco();
        return;
    }
    m_cerrando = true;
    QDialog::reject();
}

// A close from the title bar goes through reject's confirmation; once m_cerrando is set the close
// proceeds.
void TFormNuevoViaje::closeEvent(QCloseEvent *e) {
    if (!m_cerrando) {
        e->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(e);
}

// The shared edit mode is set to "nuevo" only while the place editor runs modally, then the
// previous mode is put back.
void TFormNuevoViaje::nuevoLugar() {
    ValoresPrincipales *valores = ValoresPrincipales::instancia();
    const QString modo = valores->modoEdicion;
    valores->modoEdicion = QStringLiteral("nuevo");
    QPointer<TFormLugarG> editor = new TFormLugarG(this);
    editor->exec();
    valores->modoEdicion = modo;
}

// Only while visible; recentring is queued to the event loop.
void TFormNuevoViaje::ajustarTamano() {
    if (isVisible())
        QTimer::singleShot(0, this, [this] { centrarEnPantalla(this); });
}

void TFormNuevoViaje::recuperarFoco() {
    // A message box closed on a desktop without a window manager leaves no window active: the
    // wizard takes the keys back, so that the focus moves and the boxes react to it.
    activateWindow();
}
