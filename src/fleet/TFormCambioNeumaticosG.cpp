/*
 * Edits one record of the shared tyre table through a DataSource whose data boxes are laid out in
 * a grid. On the first show it reads the edit mode and key left in ValoresPrincipales. In "nuevo"
 * it appends a record and lets Neumaticos::empezarCambio fill it for the key's plate. In
 * "finalizar" it puts the current record in edit and lets Neumaticos::finalizarCambio complete it.
 * Accepting writes every bound box back, checks the plate and the figures, then posts; rejecting
 * cancels any pending edit. The "..." button or a "+" typed in the plate box opens the truck
 * picker, only while a new change is being added.
 */
#include "fleet/TFormCambioNeumaticosG.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Formato.h"
#include "common/Mensajes.h"
#include "common/TFormSeleccion.h"
#include "common/Utilidades.h"
#include "fleet/Neumaticos.h"
#include "store/DataSource.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Compared with ValoresPrincipales::modoEdicion; TFormCamiones sets exactly these two texts before
// it opens the dialog.
const QString kNuevo = QStringLiteral("nuevo");
const QString kFinalizar = QStringLiteral("finalizar");

// Choices of the list bound to Posicion.
const QStringList kPosiciones = {
    QStringLiteral("Delantera derecha"), QStringLiteral("Delantera izquierda"),
    QStringLiteral("Trasera derecha 1"), QStringLiteral("Trasera izquierda 1"),
    QStringLiteral("Trasera derecha 2"), QStringLiteral("Trasera izquierda 2"),
    QStringLiteral("Eje 1 derecha"),     QStringLiteral("Eje 1 izquierda"),
    QStringLiteral("Eje 2 derecha"),     QStringLiteral("Eje 2 izquierda"),
    QStringLiteral("Eje 3 derecha"),     QStringLiteral("Eje 3 izquierda"),
    QStringLiteral("Eje 4 derecha"),     QStringLiteral("Eje 4 izquierda ")};

const QStringList kMotivos = {QStringLiteral("Desgaste"), QStringLiteral("Rotura"),
                              QStringLiteral("Otro")};

} // namespace

// CustomizeWindowHint with only WindowTitleHint drops the other title-bar hints, so the dialog is
// meant to end through Aceptar, Cancelar or reject().
TFormCambioNeumaticosG::TFormCambioNeumaticosG(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormCambioNeumaticosG"));
    setWindowTitle(QStringLiteral("Cambio neumáticos"));
    // The dialog deletes itself when closed, so callers that exec() it hold it in a QPointer;
    // their later delete then meets a null pointer instead of freeing it twice.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // This is the shared table from TDatos, not a private copy; in "finalizar" mode the dialog
    // works on whatever record the caller left current.
    m_tabla = TDatos::instancia()->TNeumaticos;
    m_fuente = new DataSource(m_tabla, this);

    auto *g = new QGridLayout;
    int fila = 0;
    // Puts the label in the given column and the control in the next, on the current row, and does
    // not advance fila; callers add ++fila after each row. Columns 0/1 and 2/3 give two
    // label-control pairs per row.
    auto poner = [&](const QString &etiqueta, QWidget *control, int columna = 0) {
        auto *l = new QLabel(etiqueta, this);
        l->setBuddy(control);
        g->addWidget(l, fila, columna);
        g->addWidget(control, fila, columna + 1);
    };
    // Each helper below names its box "Txt" plus the field and binds it to m_fuente, so
    // escribirCajas() later finds it among the dialog's children.
    auto caja = [&](const char *campo) {
        auto *c = new CajaDatos(this);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(m_fuente, QString::fromLatin1(campo));
        return c;
    };
    auto cifra = [&](const char *campo, const QString &formato) {
        auto *c = new CajaImporteDatos(this);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(m_fuente, QString::fromLatin1(campo), formato);
        c->setMaximumWidth(120);
        return c;
    };
    auto fecha = [&](const char *campo) {
        auto *c = new CajaFechaDatos(this);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(m_fuente, QString::fromLatin1(campo));
        c->setMaximumWidth(90);
        return c;
    };
    auto lista = [&](const char *campo, const QStringList &valores) {
        auto *c = new ListaValoresDatos(valores, this, true);
        c->setObjectName(QStringLiteral("Txt") + QString::fromLatin1(campo));
        c->enlazar(m_fuente, QString::fromLatin1(campo));
        return c;
    };

    m_matricula = caja("Matricula");
    m_matricula->setReadOnly(true);
    m_matricula->setMaximumWidth(110);
    m_elegir = new QPushButton(QStringLiteral("..."), this);
    m_elegir->setObjectName(QStringLiteral("BMatricula"));
    m_elegir->setToolTip(QStringLiteral("Selección de matrícula"));
    m_elegir->setFixedWidth(30);
    // Enabled only by empezar(), and only in "nuevo" mode; a change being finished keeps its
    // plate.
    m_elegir->setEnabled(false);
    connect(m_elegir, &QPushButton::clicked, this, &TFormCambioNeumaticosG::elegirMatricula);
    m_descripcion = new QLabel(this);
    m_descripcion->setObjectName(QStringLiteral("LDescripcion"));
    auto *placa = new QHBoxLayout;
    placa->addWidget(m_matricula);
    placa->addWidget(m_elegir);
    placa->addWidget(m_descripcion, 1);
    auto *lMatricula = new QLabel(QStringLiteral("Matrícula"), this);
    lMatricula->setBuddy(m_matricula);
    g->addWidget(lMatricula, fila, 0);
    // The plate row spans columns 1 to 3, and fila moves to the next row here because poner() is
    // not used.
    g->addLayout(placa, fila++, 1, 1, 3);

    m_marca = caja("Marca");
    poner(QStringLiteral("&Marca"), m_marca);
    poner(QStringLiteral("&Numeración"), caja("Numeracion"), 2);
    ++fila;
    poner(QStringLiteral("&Posición"), lista("Posicion", kPosiciones));
    poner(QStringLiteral("M&otivo"), lista("Motivo", kMotivos), 2);
    ++fila;
    poner(QStringLiteral("Fecha &Inicio"), fecha("FechaInicio"));
    m_fechaFin = fecha("FechaFin");
    poner(QStringLiteral("Fecha &Fin"), m_fechaFin, 2);
    ++fila;
    poner(QStringLiteral("&Días Totales"), cifra("DiasTotales", Formato::kEntero));
    poner(QStringLiteral("I&mporte"), cifra("Importe", Formato::kMoneda), 2);
    ++fila;
    poner(QStringLiteral("&Km Inicio"), cifra("KmInicio", Formato::kEntero));
    poner(QStringLiteral("K&m Fin"), cifra("KmFin", Formato::kEntero), 2);
    ++fila;
    poner(QStringLiteral("Km &Totales"), cifra("KmTotales", Formato::kEntero));
    ++fila;
    auto *observacion = new MemoDatos(this);
    observacion->setObjectName(QStringLiteral("TxtObservacion"));
    observacion->enlazar(m_fuente, QStringLiteral("Observacion"));
    observacion->setFixedHeight(70);
    auto *lObservacion = new QLabel(QStringLiteral("O&bservación"), this);
    lObservacion->setBuddy(observacion);
    g->addWidget(lObservacion, fila, 0, Qt::AlignTop);
    g->addWidget(observacion, fila++, 1, 1, 3);
    // Only the two control columns stretch, so the labels keep their width when the dialog widens.
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);

    auto *aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    aceptar->setObjectName(QStringLiteral("BAceptar"));
    aceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    // Neither button is a default one, so Enter in a box is left to the event filter instead of
    // accepting or cancelling.
    aceptar->setAutoDefault(false);
    auto *cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("BCancelar"));
    cancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    cancelar->setAutoDefault(false);
    connect(aceptar, &QPushButton::clicked, this, &TFormCambioNeumaticosG::accept);
    connect(cancelar, &QPushButton::clicked, this, &TFormCambioNeumaticosG::reject);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto *capa = new QVBoxLayout(this);
    capa->addLayout(g);
    capa->addLayout(botones);
    setMinimumWidth(560);

    // Only widgets that exist now get the filter. It is what catches "+" in the plate box and
    // Enter in every box.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// Setup runs on the first show only; without the m_empezado guard, a second show would append
// another record or call finalizarCambio again.
void TFormCambioNeumaticosG::showEvent(QShowEvent *e) {
    if (!m_empezado) {
        m_empezado = true;
        empezar();
        centrarEnPantalla(this);
    }
    QDialog::showEvent(e);
}

// With no ValoresPrincipales, or a mode other than the two known ones, the table is only opened
// and no record is put in edit, so accept() then posts nothing.
void TFormCambioNeumaticosG::empezar() {
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    m_modo = valores ? valores->modoEdicion : QString();
    const QString clave = valores ? valores->claveEdicion : QString();
    Connection &db = *m_tabla->connection();
    try {
        if (!m_tabla->isActive())
            m_tabla->open();
        if (m_modo == kNuevo) {
            setWindowTitle(QStringLiteral("Añadir Cambio de neumáticos..."));
            m_tabla->append();
            m_elegir->setEnabled(true);
            // If the plate is not found, the error is shown but the appended record stays open, so
            // the user can still pick a plate with the picker.
            if (!Neumaticos::empezarCambio(db, *m_tabla, clave, QDate::currentDate()))
                msError(QStringLiteral("La matrícula no existe."));
            m_marca->setFocus();
        } else if (m_modo == kFinalizar) {
            setWindowTitle(QStringLiteral("Finalizar Cambio de neumáticos..."));
            // Focus is placed before edit() and finalizarCambio(), so if either throws, the dialog
            // still opens on the end date with the error shown.
            m_fechaFin->setFocus();
            m_tabla->edit();
            Neumaticos::finalizarCambio(db, *m_tabla, QDate::currentDate());
        }
    } catch (const StoreError &e) {
        // A store error leaves the dialog open; the description is still refreshed below.
        msError(e.message());
    }
    mostrarDescripcion();
}

void TFormCambioNeumaticosG::mostrarDescripcion() {
    QString descripcion;
    // The description is shown only when the table is open and has a "Descripción" field;
    // otherwise the label is cleared.
    if (m_tabla->isActive() && m_tabla->hasField(QStringLiteral("Descripción")))
        descripcion = m_tabla->value(QStringLiteral("Descripción")).toString();
    m_descripcion->setText(descripcion);
}

void TFormCambioNeumaticosG::elegirMatricula() {
    // Picking a plate only makes sense for a new change still in edit; in any other state the
    // call, whether from the button or from "+", does nothing.
    if (m_modo != kNuevo || !m_tabla->isEditing())
        return;
    // The selector is held in a QPointer so the delete after exec() is harmless if it deleted
    // itself on close.
    QPointer<TFormSeleccion> selector = new TFormSeleccion(this);
    selector->setTipo(TFormSeleccion::kCamiones);
    selector->exec();
    delete selector;
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    const QString matricula = valores ? valores->valorSeleccionado : QString();
    // An empty selection is read as a cancelled picker and leaves the record as it was.
    if (matricula.isEmpty())
        return;
    try {
        Connection &db = *m_tabla->connection();
        m_tabla->setValue(QStringLiteral("Matricula"), matricula);
        const auto km = Neumaticos::odometro(db, matricula);
        // KmInicio takes the truck's odometer when Neumaticos::odometro returns one, and is set to
        // null when it returns none.
        m_tabla->setValue(QStringLiteral("KmInicio"), km ? QVariant(*km) : QVariant());
    } catch (const StoreError &e) {
        msError(e.message());
    }
    mostrarDescripcion();
}

// Stops at the first bound box that refuses to write its text and returns false, so accept() stops
// before any check or post.
bool TFormCambioNeumaticosG::escribirCajas() {
    for (EnlaceCampo *enlace : findChildren<EnlaceCampo *>())
        if (!enlace->escribir())
            return false;
    return true;
}

void TFormCambioNeumaticosG::accept() {
    // The boxes are written first so the checks below see what the user typed, not the values
    // loaded earlier.
    if (!m_tabla->isActive() || !escribirCajas())
        return;
    const QString matricula = m_tabla->value(QStringLiteral("Matricula")).toString();
    Connection &db = *m_tabla->connection();
    // A plate of only spaces counts as empty.
    if (matricula.trimmed().isEmpty()) {
        msError(QStringLiteral("La matrícula no puede estar vacía."));
        return;
    }
    try {
        if (!Neumaticos::existeCamion(db, matricula)) {
            msError(QStringLiteral("La matrícula no existe."));
            return;
        }
        // Kilometres or days that run backwards are never stored.
        const QString error = Neumaticos::comprobarCambio(*m_tabla);
        if (!error.isEmpty()) {
            msError(error);
            return;
        }
        // Only an edited or appended record is posted; in any other state accept() just closes
        // after the checks.
        if (m_tabla->isEditing())
            m_tabla->post();
    } catch (const StoreError &e) {
        msError(e.message());
        return;
    }
    QDialog::accept();
}

// Cancel errors are swallowed so that Cancelar always closes the dialog.
void TFormCambioNeumaticosG::reject() {
    try {
        if (m_tabla->isEditing())
            m_tabla->cancel();
    } catch (const StoreError &) {
    }
    QDialog::reject();
}

bool TFormCambioNeumaticosG::eventFilter(QObject *objeto, QEvent *e) {
    // "+" in the plate box opens the picker and is consumed, so it never reaches the box.
    if (objeto == m_matricula && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->text() == QLatin1String("+")) {
        elegirMatricula();
        return true;
    }
    // Every other event goes first to enterAlSiguiente and then, if that does not take it, to the
    // base filter.
    return enterAlSiguiente(objeto, e) || QDialog::eventFilter(objeto, e);
}
