/*
 * Edits one record of the shared report table in a modal dialog, and works in one of three edit
 * modes: "nuevo", "modificar" or "zoom". Most controls are bound through m_fuente to fields of
 * that table. The two check boxes are not bound: empezar fills them from the stored "Sí"/"No"
 * text, and accept writes them back. On the first show, empezar reads the mode from
 * ValoresPrincipales and opens the lookup tables and the report table. accept checks the required
 * fields, writes pending field links and hands the record to GuardarReporte, which may also create
 * a trip. accept, reject and a close all end by cancelling any open edit and closing the shared
 * report table.
 */
#include "operations/TFormReportesG.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mascaras.h"
#include "common/Mensajes.h"
#include "common/TFormLugarG.h"
#include "common/Utilidades.h"
#include "operations/ColumnasBusqueda.h"
#include "operations/PorteViaje.h"
#include "store/DataSource.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace {
// The three mode strings are compared with ValoresPrincipales::modoEdicion. kSi and kNo are the
// only texts written to, or recognised in, the Facturado and Pagado fields.
const QString kNuevo = QStringLiteral("nuevo");
const QString kModificar = QStringLiteral("modificar");
const QString kZoom = QStringLiteral("zoom");
const QString kSi = QStringLiteral("Sí");
const QString kNo = QStringLiteral("No");

// Removes every '/' before trimming, so a date box showing only its separators counts as empty.
// For example, " / / " becomes "" and is empty, while "12/ /" becomes "12" and is not.
bool vacio(const QString &texto) {
    return QString(texto).remove(QLatin1Char('/')).trimmed().isEmpty();
}
} // namespace

// Only builds and binds the controls; no table is opened or moved here. All data work waits for
// empezar on the first show.
TFormReportesG::TFormReportesG(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormReportesG"));
    setWindowTitle(QStringLiteral("Reporte"));
    // The dialog is destroyed after it closes, so nothing may keep using its pointer once exec
    // returns.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    TDatos &d = *TDatos::instancia();
    // m_reportes is the same table object the rest of the program gets from TDatos, so appending,
    // editing and closing here act on that shared cursor.
    m_reportes = d.TReportes;
    m_fuente = new DataSource(m_reportes, this);

    m_numero = new CajaDatos(this);
    m_numero->setObjectName(QStringLiteral("TxtNumero"));
    m_numero->enlazar(m_fuente, QStringLiteral("Numero"), Mascaras::Numero);
    m_fecha = new CajaFechaDatos(this);
    m_fecha->setObjectName(QStringLiteral("TxtFecha"));
    m_fecha->enlazar(m_fuente, QStringLiteral("Fecha"));
    auto *calendario = new QToolButton(this);
    calendario->setObjectName(QStringLiteral("BCalendario"));
    calendario->setText(QStringLiteral("..."));
    calendario->setToolTip(QStringLiteral("Muestra un calendario"));
    calendario->setFocusPolicy(Qt::NoFocus);
    connect(calendario, &QToolButton::clicked, m_fecha, &CajaFecha::abrirCalendario);
    m_cliente = new ListaBusquedaDatos(this);
    m_cliente->setObjectName(QStringLiteral("Cliente"));
    m_cliente->setLista(d.TClientes, kColumnasCliente, QStringLiteral("Apellidos"), 20);
    // The client picked in this list is stored in the report's "Transportista" field.
    m_cliente->enlazar(m_fuente, QStringLiteral("Transportista"));
    m_precio = new CajaImporteDatos(this);
    m_precio->setObjectName(QStringLiteral("TxtPrecio"));
    m_precio->enlazar(m_fuente, QStringLiteral("Precio"), Formato::kMoneda);
    m_camion = new ListaBusquedaDatos(this);
    m_camion->setObjectName(QStringLiteral("Camion"));
    m_camion->setLista(d.TCamiones, kColumnasCamion, QStringLiteral("Matricula"), 20);
    m_camion->enlazar(m_fuente, QStringLiteral("Matricula"));
    m_carga = new ListaBusquedaDatos(this);
    m_carga->setObjectName(QStringLiteral("LCarga"));
    m_carga->setLista(d.TLugar, kColumnasLugar, QStringLiteral("Lugar"), 20);
    m_carga->enlazar(m_fuente, QStringLiteral("Carga"));
    m_descarga = new ListaBusquedaDatos(this);
    m_descarga->setObjectName(QStringLiteral("LDescarga"));
    m_descarga->setLista(d.TLugar, kColumnasLugar, QStringLiteral("Lugar"), 20);
    m_descarga->enlazar(m_fuente, QStringLiteral("Descarga"));
    auto *lugar = new QPushButton(QStringLiteral("&L"), this);
    lugar->setObjectName(QStringLiteral("BLugar"));
    lugar->setToolTip(QStringLiteral("Añadir lugar (carga/descarga)"));
    lugar->setFixedWidth(lugar->fontMetrics().horizontalAdvance(QStringLiteral("MMM")));
    connect(lugar, &QPushButton::clicked, this, &TFormReportesG::nuevoLugar);
    // These boxes have no binding; their state is copied by hand in empezar and accept.
    m_facturado = new QCheckBox(QStringLiteral("&Facturado"), this);
    m_facturado->setObjectName(QStringLiteral("CBFacturado"));
    m_pagado = new QCheckBox(QStringLiteral("&Pagado"), this);
    m_pagado->setObjectName(QStringLiteral("CBPagado"));
    m_notas = new MemoDatos(this);
    m_notas->setObjectName(QStringLiteral("TxtNotas"));
    m_notas->enlazar(m_fuente, QStringLiteral("Notas"));
    // Sized to four text lines plus 10 pixels for the frame. At a 15-pixel line spacing that gives
    // 15 * 4 + 10 = 70 pixels.
    m_notas->setFixedHeight(m_notas->fontMetrics().lineSpacing() * 4 + 10);

    m_aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_aceptar->setObjectName(QStringLiteral("BAceptar"));
    m_aceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("BCancelar"));
    m_cancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    connect(m_aceptar, &QPushButton::clicked, this, &TFormReportesG::accept);
    connect(m_cancelar, &QPushButton::clicked, this, &TFormReportesG::reject);

    auto *g = new QGridLayout;
    int f = 0;
    // Each call adds one labelled row. The label is the control's buddy, so its mnemonic focuses
    // the control. The control spans columns 1 and 2 unless an extra widget takes column 2. f
    // counts the rows.
    auto fila = [&](const QString &texto, QWidget *control, QWidget *extra = nullptr) {
        auto *l = new QLabel(texto, this);
        l->setBuddy(control);
        g->addWidget(l, f, 0);
        if (extra) {
            g->addWidget(control, f, 1);
            g->addWidget(extra, f, 2);
        } else {
            g->addWidget(control, f, 1, 1, 2);
        }
        ++f;
    };
    fila(QStringLiteral("&Número"), m_numero);
    fila(QStringLiteral("Fecha"), m_fecha, calendario);
    fila(QStringLiteral("Cliente"), m_cliente);
    fila(QStringLiteral("Precio"), m_precio);
    fila(QStringLiteral("Matrícula"), m_camion);
    fila(QStringLiteral("Carga"), m_carga, lugar);
    fila(QStringLiteral("Descarga"), m_descarga);
    auto *marcas = new QHBoxLayout;
    marcas->addWidget(m_facturado);
    marcas->addWidget(m_pagado);
    marcas->addStretch();
    // The check-box row has no label, so it is placed directly and advances f itself.
    g->addLayout(marcas, f++, 1, 1, 2);
    fila(QStringLiteral("Nota"), m_notas);
    g->setColumnStretch(1, 1);
    m_numero->setMaximumWidth(120);
    m_fecha->setMaximumWidth(120);
    m_precio->setMaximumWidth(120);
    m_cliente->setMinimumWidth(320);

    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_aceptar);
    botones->addWidget(m_cancelar);
    auto *capa = new QVBoxLayout(this);
    capa->addLayout(g);
    capa->addLayout(botones);

    // The notes memo is not in this list, so eventFilter never sees its events; only these nine
    // controls go through enterAlSiguiente.
    for (QWidget *w : {static_cast<QWidget *>(m_numero), static_cast<QWidget *>(m_fecha),
                       static_cast<QWidget *>(m_cliente), static_cast<QWidget *>(m_precio),
                       static_cast<QWidget *>(m_camion), static_cast<QWidget *>(m_carga),
                       static_cast<QWidget *>(m_descarga), static_cast<QWidget *>(m_facturado),
                       static_cast<QWidget *>(m_pagado)})
        w->installEventFilter(this);
}

TFormReportesG::~TFormReportesG() = default;

void TFormReportesG::showEvent(QShowEvent *e) {
    // The guard makes empezar run once, so showing the dialog again does not append a second blank
    // record or repeat the locate.
    if (!m_empezado) {
        m_empezado = true;
        empezar();
        centrarEnPantalla(this);
    }
    QDialog::showEvent(e);
}

void TFormReportesG::empezar() {
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    // Without a ValoresPrincipales instance the mode is empty. No branch below then matches, and
    // accept only closes the dialog.
    m_modo = valores ? valores->modoEdicion : QString();
    TDatos &d = *TDatos::instancia();
    try {
        // Filters left on the truck and client tables are removed, so their lookup lists offer
        // every row.
        for (Table *t : {d.TCamiones, d.TClientes}) {
            t->setFiltered(false);
            if (!t->isActive())
                t->open();
        }
        if (!d.TLugar->isActive())
            d.TLugar->open();
        if (!m_reportes->isActive())
            m_reportes->open();
        if (m_modo == kNuevo) {
            setWindowTitle(QStringLiteral("Añadir Reporte..."));
            // A new report starts with today's date; the record is then marked unmodified after
            // that default is set.
            m_reportes->append();
            m_reportes->setValue(QStringLiteral("Fecha"), QDate::currentDate());
            m_reportes->markUnmodified();
            m_numero->setFocus();
        } else if (m_modo == kModificar) {
            // The caller may already have put the record in edit state; edit is only called when
            // it has not.
            if (!m_reportes->isEditing())
                m_reportes->edit();
            setWindowTitle(QStringLiteral("Modificación de Reporte..."));
            m_numero->setFocus();
        } else if (m_modo == kZoom) {
            // valores is non-null here, because m_modo can only equal kZoom when it was read from
            // a live instance.
            m_reportes->locate(QStringLiteral("NumREgistro"), valores->claveEdicion);
            setWindowTitle(QStringLiteral("Visualizar Reporte..."));
            m_aceptar->hide();
            // Every edit, combo box, button and memo becomes read-only. This includes the calendar
            // and place buttons and both check boxes; only Cancelar stays usable.
            for (QWidget *w : findChildren<QWidget *>())
                if (w != m_cancelar &&
                    (w->inherits("QLineEdit") || w->inherits("QComboBox") ||
                     w->inherits("QAbstractButton") || w->inherits("QPlainTextEdit")))
                    w->setEnabled(false);
            m_cancelar->setEnabled(true);
            m_cancelar->setFocus();
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // This sits outside the try, so the boxes are still filled after an open error, as long as the
    // table is active and has rows. Only the exact text kSi ticks a box; null or any other text
    // leaves it clear.
    if (m_reportes->isActive() && !m_reportes->isEmpty()) {
        m_facturado->setChecked(m_reportes->value(QStringLiteral("Facturado")).toString() == kSi);
        m_pagado->setChecked(m_reportes->value(QStringLiteral("Pagado")).toString() == kSi);
    }
}

bool TFormReportesG::eventFilter(QObject *objeto, QEvent *e) {
    return enterAlSiguiente(objeto, e) || QDialog::eventFilter(objeto, e);
}

void TFormReportesG::nuevoLugar() {
    ValoresPrincipales *valores = ValoresPrincipales::instancia();
    // The place editor reads the same global mode, so it is forced to "nuevo" for the call and
    // restored afterwards. This dialog's own m_modo was read earlier and does not change.
    const QString modo = valores->modoEdicion;
    valores->modoEdicion = kNuevo;
    QPointer<TFormLugarG> editor = new TFormLugarG(this);
    editor->exec();
    valores->modoEdicion = modo;
}

void TFormReportesG::accept() {
    // In zoom mode, or with no known mode, Aceptar stores nothing and just closes.
    if (m_modo != kNuevo && m_modo != kModificar) {
        cerrarCursor();
        QDialog::accept();
        return;
    }
    // Shows the message and puts focus back on the failing control. seleccionar also selects its
    // text when it is a line edit.
    auto falta = [](QWidget *control, const QString &texto, bool seleccionar) {
        msError(texto, QStringLiteral("Error..."));
        if (seleccionar)
            if (auto *caja = qobject_cast<QLineEdit *>(control))
                caja->selectAll();
        control->setFocus();
    };
    // The checks run in a fixed order: number, date, truck, then client. Only the first missing
    // value is reported. The lists are tested on their chosen key, not their shown text.
    if (vacio(m_numero->text())) {
        falta(m_numero, QStringLiteral("El número debe tener un valor."), true);
        return;
    }
    if (vacio(m_fecha->texto())) {
        falta(m_fecha, QStringLiteral("La fecha debe tener un valor."), true);
        return;
    }
    if (m_camion->valorClave().toString().trimmed().isEmpty()) {
        falta(m_camion, QStringLiteral("La matrícula debe tener un valor."), false);
        return;
    }
    if (m_cliente->valorClave().toString().trimmed().isEmpty()) {
        falta(m_cliente, QStringLiteral("El cliente debe tener un valor."), false);
        return;
    }
    TDatos &d = *TDatos::instancia();
    QString numero;
    try {
        // What is still only in the boxes goes to the record.
        for (EnlaceCampo *enlace : findChildren<EnlaceCampo *>())
            if (enlace->pendiente() && !enlace->escribir())
                return;
        if (!m_reportes->isEditing())
            m_reportes->edit();
        m_reportes->setValue(QStringLiteral("Facturado"), m_facturado->isChecked() ? kSi : kNo);
        m_reportes->setValue(QStringLiteral("Pagado"), m_pagado->isChecked() ? kSi : kNo);
        // Read after the pending links are written, so it holds what the user typed even if the
        // box never lost focus.
        numero = m_reportes->value(QStringLiteral("Numero")).toString();
        bool crear = false;
        // A number another report has will be refused when stored: no question before that.
        if (!GuardarReporte::numeroOcupado(d, numero,
                                           m_reportes->value(QStringLiteral("NumREgistro"))) &&
            !GuardarReporte::hayViaje(d, numero))
            crear = msSi(QStringLiteral("No existe Viaje para este Reporte. ¿Desea generarlo?"));
        QString error;
        // ErrorReporte and ErrorViaje keep the dialog open with the record still in edit state.
        // ViajeCreado and any other result fall through to closing.
        switch (GuardarReporte::ejecutar(d, *m_reportes, crear, &error)) {
        case GuardarReporte::ErrorReporte:
            m_numero->setFocus();
            msError(error);
            return;
        case GuardarReporte::ErrorViaje:
            msError(QStringLiteral(
                "El viaje NO se ha añadido. Compruebe los datos y vuelva a intentarlo."));
            return;
        case GuardarReporte::ViajeCreado:
            msInfo(QStringLiteral("El reporte ha sido pasado a viaje correctamente."));
            break;
        default:
            break;
        }
    } catch (const StoreError &e) {
        m_numero->setFocus();
        msError(e.message());
        return;
    }
    cerrarCursor();
    QDialog::accept();
}

void TFormReportesG::reject() {
    if (m_modo == kNuevo || m_modo == kModificar) {
        try {
            // Only the modes that append or edit have a change to throw away. A failure here is
            // ignored, so the dialog still closes.
            m_reportes->cancel();
        } catch (const StoreError &) {
            // Nothing is left to abandon.
        }
    }
    cerrarCursor();
    QDialog::reject();
}

// Leaves the shared report table closed whichever way the dialog ends; any unsaved edit is
// cancelled before the close.
void TFormReportesG::cerrarCursor() {
    try {
        if (m_reportes->isEditing())
            m_reportes->cancel();
        m_reportes->close();
    } catch (const StoreError &) {
        // Closing fails only on a cursor already gone.
    }
}

void TFormReportesG::closeEvent(QCloseEvent *e) {
    // accept and reject already call cerrarCursor. Running it again here finds nothing in edit
    // state, and any error from the second close is swallowed.
    cerrarCursor();
    QDialog::closeEvent(e);
}
