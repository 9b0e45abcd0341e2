/*
 * Shows and stores a company's invoice register settings: whether the register is on, the date it
 * starts and whether its records are sent. Settings come either from an open `Connection`
 * (`cargar`) or from a closed database file (`cargarFichero`). Both reset `m_leidos`, treat a
 * `StoreError` as "no database" and hand the outcome to `mostrar`. `valor` lays the widgets' state
 * over `m_leidos`, and `cambiado` compares the two. `guardar` writes the result in one
 * transaction, switching sending on through `EnvioRegistros` when asked, then reloads so the box
 * matches what was stored.
 */
#include "invoicing/GrupoRegistro.h"

#include "common/ControlesDatos.h"
#include "common/Mensajes.h"
#include "invoicing/EnvioRegistros.h"
#include "store/Connection.h"
#include "store/Dates.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>

GrupoRegistro::GrupoRegistro(QWidget *parent)
    : QGroupBox(QStringLiteral("Registro de facturación  "), parent) {
    setObjectName(QStringLiteral("GrupoRegistro"));
    m_activo = new QCheckBox(QStringLiteral("Registro de facturación VERI*FACTU"), this);
    m_activo->setObjectName(QStringLiteral("CBRegistroFacturacion"));
    m_activo->setToolTip(QStringLiteral("Las facturas emitidas se registran encadenadas, con su "
                                        "huella, y llevan el código QR de la Agencia Tributaria"));
    m_envia = new QCheckBox(QStringLiteral("Enviar los registros a la Agencia Tributaria"), this);
    m_envia->setObjectName(QStringLiteral("CBEnviaRegistros"));
    m_envia->setToolTip(QStringLiteral("Cada registro se envía al servicio VERI*FACTU de la "
                                       "Agencia Tributaria al emitir o anular la factura"));
    m_inicio = new CajaFecha(this);
    m_inicio->setObjectName(QStringLiteral("TxtInicioRegistro"));
    m_inicio->setMaximumWidth(90);
    m_estado = new QLabel(this);
    m_estado->setObjectName(QStringLiteral("LEstadoRegistro"));
    auto *capa = new QFormLayout(this);
    capa->addRow(m_activo);
    capa->addRow(QStringLiteral("Desde:"), m_inicio);
    capa->addRow(m_envia);
    capa->addRow(m_estado);
    // Switching the register on with no date fills in today's date. The send checkbox is usable
    // only while the register is on.
    connect(m_activo, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_inicio->fecha().isNull())
            m_inicio->setFecha(QDate::currentDate());
        m_envia->setEnabled(on);
    });
    // The box stays disabled until a load finds a readable database.
    setEnabled(false);
}

void GrupoRegistro::cargar(Connection *db) {
    // Reset first, so a failed load shows default settings instead of the previous company's.
    m_leidos = AjustesRegistro();
    int registros = 0;
    bool valida = db && db->isOpen();
    if (valida) {
        try {
            RegistroFacturacion r(*db);
            m_leidos = r.ajustes();
            registros = r.numeroRegistros();
        } catch (const StoreError &) {
            // A read error is shown the same way as a missing database: the box is disabled with
            // the "no files" text.
            valida = false;
        }
    }
    mostrar(valida, registros);
}

void GrupoRegistro::cargarFichero(const QString &fichero) {
    m_leidos = AjustesRegistro();
    // An empty name or a path that is not a regular file is not read at all.
    bool valida = !fichero.isEmpty() && QFileInfo(fichero).isFile();
    int registros = 0;
    if (valida) {
        try {
            m_leidos = RegistroFacturacion::ajustesEnFichero(fichero);
            // Here the count is the number of fingerprints the file holds, not a count taken from
            // an open register.
            registros = int(RegistroFacturacion::huellasEnFichero(fichero).size());
        } catch (const StoreError &) {
            valida = false;
        }
    }
    mostrar(valida, registros);
}

void GrupoRegistro::mostrar(bool valida, int registros) {
    setEnabled(valida);
    // `setChecked` emits `toggled` only when the state actually changes, so the send checkbox's
    // enabled state is also set explicitly just after.
    m_activo->setChecked(m_leidos.activo);
    m_envia->setChecked(m_leidos.envia);
    m_envia->setEnabled(m_leidos.activo);
    // Set after the checkbox, so the stored date replaces the today's date that the `toggled`
    // handler may just have filled in.
    m_inicio->setFecha(m_leidos.inicio);
    // For example, a valid database with 0 records shows "Sin facturas registradas.", and one with
    // 12 shows "12 registros de facturación.".
    m_estado->setText(!valida ? QStringLiteral("La empresa no tiene ficheros.")
                      : registros == 0
                          ? QStringLiteral("Sin facturas registradas.")
                          : QStringLiteral("%1 registros de facturación.").arg(registros));
}

AjustesRegistro GrupoRegistro::valor() const {
    AjustesRegistro a = m_leidos;
    a.activo = m_activo->isChecked();
    a.inicio = m_inicio->fecha();
    // Sending is stored as off whenever the register is off, even if the disabled send checkbox is
    // still ticked.
    a.envia = a.activo && m_envia->isChecked();
    return a;
}

bool GrupoRegistro::cambiado() const {
    const AjustesRegistro a = valor();
    // A changed start date counts only while the register is on. With the register off, editing
    // the date alone leaves nothing to store.
    return a.activo != m_leidos.activo || a.envia != m_leidos.envia ||
           (a.activo && a.inicio != m_leidos.inicio);
}

bool GrupoRegistro::guardar(Connection &db) {
    // A disabled box (no database) or an unchanged one writes nothing and reports success.
    if (!isEnabled() || !cambiado())
        return true;
    const AjustesRegistro a = valor();
    // Confirmation is asked only when the register goes from off to on. Declining returns false
    // before anything is written.
    if (a.activo && !m_leidos.activo &&
        !msSi(QStringLiteral("Se va a activar el registro de facturación VERI*FACTU desde el %1."
                             "\r\rCada factura emitida quedará registrada y ya no se podrá "
                             "modificar ni eliminar: se corrige con facturas rectificativas o se "
                             "anula.\r\r¿Desea continuar?")
                  .arg(Dates::shortText(a.inicio))))
        return false;
    try {
        // The settings and the switching on of sending are written in the same transaction, and
        // `commit` is reached only if both steps raised no `StoreError`.
        Transaction t(db);
        RegistroFacturacion(db).guardarAjustes(a);
        // Only a setting with sending on calls `activar`. Turning sending off just stores the
        // flag.
        if (a.envia)
            EnvioRegistros(db, EmisorRegistro()).activar();
        t.commit();
    } catch (const StoreError &e) {
        msError(e.message());
        return false;
    }
    // Reloading makes `m_leidos` equal what is now stored, so `cambiado` returns false until the
    // user edits again.
    cargar(&db);
    return true;
}
