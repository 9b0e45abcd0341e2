/*
 * A modal editor for one record of the shared TDatos::TLugar table, which other windows also move
 * and edit. The mode comes from ValoresPrincipales::modoEdicion: "nuevo" appends a record,
 * "modificar" edits the table's current record, and "zoom" locates claveEdicion and shows it
 * read-only. On its first show, empezar puts the table into that state and copies the record into
 * the fields. accept checks the name, writes Lugar and Pais in capitals and posts, while reject
 * cancels the append or edit. For "modificar", the caller must already have positioned the shared
 * table on the wanted record. The dialog deletes itself when closed.
 */
#include "common/TFormLugarG.h"

#include "common/Configuracion.h"
#include "common/ControlesDatos.h"
#include "common/Mensajes.h"
#include "common/Utilidades.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {
const QString kNuevo = QStringLiteral("nuevo");
const QString kModificar = QStringLiteral("modificar");
const QString kZoom = QStringLiteral("zoom");

// Letters become capitals as they are typed; place names are compared as stored.
class Mayusculas : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &texto, int &) const override {
        // The text is changed in place and always accepted, so empty text passes here and is
        // checked in accept.
        texto = texto.toUpper();
        return Acceptable;
    }
};
} // namespace

TFormLugarG::TFormLugarG(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FormLugarG"));
    setWindowTitle(QStringLiteral("Lugares"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // The shared table, not a copy: its position and edit state are the ones other windows see.
    m_lugar = TDatos::instancia()->TLugar;

    auto *mayusculas = new Mayusculas(this);
    m_txtLugar = new QLineEdit(this);
    m_txtLugar->setObjectName(QStringLiteral("TxtLugar"));
    m_txtLugar->setMaxLength(50);
    m_txtLugar->setValidator(mayusculas);
    limitarPegado(m_txtLugar, QStringLiteral("Lugar"));
    m_txtCodigo = new QLineEdit(this);
    m_txtCodigo->setObjectName(QStringLiteral("TxtCodigo"));
    // The Id is only shown. It can neither be typed nor reached with Tab.
    m_txtCodigo->setReadOnly(true);
    m_txtCodigo->setFocusPolicy(Qt::NoFocus);
    m_txtPais = new QLineEdit(this);
    m_txtPais->setObjectName(QStringLiteral("TxtPais"));
    m_txtPais->setMaxLength(70);
    m_txtPais->setValidator(mayusculas);
    limitarPegado(m_txtPais, QStringLiteral("Pais"));

    m_aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    m_aceptar->setObjectName(QStringLiteral("BAceptar"));
    m_aceptar->setToolTip(QStringLiteral("Valida las modiciaciones"));
    m_cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    m_cancelar->setObjectName(QStringLiteral("BCancelar"));
    m_cancelar->setToolTip(QStringLiteral("Cancela la modificación"));
    connect(m_aceptar, &QPushButton::clicked, this, &TFormLugarG::accept);
    connect(m_cancelar, &QPushButton::clicked, this, &TFormLugarG::reject);

    auto *campos = new QGridLayout;
    auto etiqueta = [this](const QString &texto, QLineEdit *caja) {
        auto *l = new QLabel(texto, this);
        l->setBuddy(caja);
        return l;
    };
    campos->addWidget(etiqueta(QStringLiteral("Lugar"), m_txtLugar), 0, 0);
    campos->addWidget(m_txtLugar, 0, 1);
    campos->addWidget(etiqueta(QStringLiteral("Código"), m_txtCodigo), 1, 0);
    campos->addWidget(m_txtCodigo, 1, 1);
    campos->addWidget(etiqueta(QStringLiteral("País"), m_txtPais), 2, 0);
    campos->addWidget(m_txtPais, 2, 1);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(m_aceptar);
    botones->addWidget(m_cancelar);
    auto *capa = new QVBoxLayout(this);
    capa->addLayout(campos);
    capa->addLayout(botones);
    m_txtLugar->setMinimumWidth(320);

    // Lets Enter move to the next field through eventFilter.
    for (QLineEdit *caja : {m_txtLugar, m_txtCodigo, m_txtPais})
        caja->installEventFilter(this);
}

void TFormLugarG::showEvent(QShowEvent *e) {
    // Only the first show starts the edit, so showing the dialog again does not append or edit a
    // second time.
    if (!m_empezado) {
        m_empezado = true;
        empezar();
        centrarEnPantalla(this);
    }
    QDialog::showEvent(e);
}

void TFormLugarG::empezar() {
    const ValoresPrincipales *valores = ValoresPrincipales::instancia();
    // Without ValoresPrincipales the mode is empty. No branch runs, the fields show the current
    // record, and accept stores nothing.
    m_modo = valores ? valores->modoEdicion : QString();
    try {
        if (!m_lugar->isActive())
            m_lugar->open();
        if (m_modo == kNuevo) {
            setWindowTitle(QStringLiteral("Añadir Lugar..."));
            m_lugar->append();
            m_txtLugar->setFocus();
        } else if (m_modo == kModificar) {
            m_lugar->edit();
            setWindowTitle(QStringLiteral("Modificación de Lugar..."));
            m_txtLugar->setFocus();
        } else if (m_modo == kZoom) {
            // Zoom moves the shared cursor to the record with Id claveEdicion. Nothing is edited,
            // and only Cancel remains.
            m_lugar->locate(QStringLiteral("Id"), valores->claveEdicion);
            setWindowTitle(QStringLiteral("Visualizar Lugar..."));
            m_aceptar->hide();
            m_txtLugar->setReadOnly(true);
            m_txtPais->setReadOnly(true);
            m_cancelar->setFocus();
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
    mostrarValores();
}

void TFormLugarG::mostrarValores() {
    // A closed or empty table leaves the fields as they are.
    if (!m_lugar->isActive() || m_lugar->isEmpty())
        return;
    m_txtLugar->setText(m_lugar->value(QStringLiteral("Lugar")).toString());
    m_txtCodigo->setText(m_lugar->value(QStringLiteral("Id")).toString());
    m_txtPais->setText(m_lugar->value(QStringLiteral("Pais")).toString());
}

bool TFormLugarG::eventFilter(QObject *objeto, QEvent *e) {
    return enterAlSiguiente(objeto, e) || QDialog::eventFilter(objeto, e);
}

void TFormLugarG::accept() {
    // A name made only of spaces counts as empty. The dialog stays open with the name selected.
    if (m_txtLugar->text().trimmed().isEmpty()) {
        msError(QStringLiteral("El nombre debe tener un valor."), QStringLiteral("Error..."));
        m_txtLugar->selectAll();
        m_txtLugar->setFocus();
        return;
    }
    // In zoom mode, or when the table is not in an edit state, Accept just closes. When posting
    // fails, the dialog stays open and the record keeps its pending changes so they can be
    // corrected.
    if (m_lugar->isEditing() && (m_modo == kNuevo || m_modo == kModificar)) {
        try {
            m_lugar->setValue(QStringLiteral("Lugar"), m_txtLugar->text().toUpper());
            m_lugar->setValue(QStringLiteral("Pais"), m_txtPais->text().toUpper());
            m_lugar->post();
        } catch (const StoreError &e) {
            m_txtLugar->setFocus();
            // A key violation means a place with that key is already stored. Other errors show the
            // store's own message.
            msError(e.code() == StoreError::kKeyViolation
                        ? QStringLiteral("El lugar introudcido ya existe. Elimínelo antes de "
                                         "continuar.")
                        : e.message());
            return;
        }
    }
    QDialog::accept();
}

void TFormLugarG::reject() {
    // Zoom leaves the table located where it was. Only an append or edit is abandoned.
    if (m_modo == kNuevo || m_modo == kModificar) {
        try {
            m_lugar->cancel();
        } catch (const StoreError &) {
            // Nothing is left to abandon.
        }
    }
    QDialog::reject();
}
