/*
 * Builds the box where the user sets how the register's records reach the tax agency's service: a
 * combo choosing the test or production service, an editable address, the certificate file with
 * its password, and an optional authority file. `cargar` fills the widgets from what
 * `ConexionEnvio::leer` returns. `guardar` writes them back through `ConexionEnvio::escribir`, and
 * the password goes only to `ClaveCertificado`'s session store. Choosing a service in the combo
 * overwrites the address with that service's default, so a custom address has to be typed after
 * the service is chosen.
 */
#include "invoicing/GrupoEnvio.h"

#include "invoicing/EnvioRegistros.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

GrupoEnvio::GrupoEnvio(QWidget *parent)
    : QGroupBox(QStringLiteral("Envío de registros a la Agencia Tributaria  "), parent) {
    setObjectName(QStringLiteral("GrupoEnvio"));
    m_entorno = new QComboBox(this);
    m_entorno->setObjectName(QStringLiteral("CBEntornoEnvio"));
    m_entorno->addItems({QStringLiteral("Pruebas"), QStringLiteral("Producción")});
    m_direccion = new QLineEdit(this);
    m_direccion->setObjectName(QStringLiteral("TxtDireccionEnvio"));
    m_direccion->setToolTip(QStringLiteral("Dirección del servicio VERI*FACTU de la Agencia "
                                           "Tributaria"));
    // `activated` is emitted only when the user picks an item, not on `setCurrentIndex`, so
    // `cargar` never replaces a stored custom address. Index 1 gives the production address and
    // any other index the test one, matching `ConexionEnvio::entorno`.
    connect(m_entorno, &QComboBox::activated, this, [this](int i) {
        m_direccion->setText(i == 1 ? ConexionEnvio::direccionProduccion()
                                    : ConexionEnvio::direccionPruebas());
    });
    // A file name typed or chosen with the button beside it.
    auto fila = [this](QLineEdit *&campo, const QString &nombre, const QString &boton,
                       const QString &ayuda, const QString &titulo, const QString &tipos) {
        // The field is created through the reference, so the caller's member (`m_certificado` or
        // `m_autoridad`) is set before the row is returned and laid out.
        campo = new QLineEdit(this);
        campo->setObjectName(nombre);
        campo->setToolTip(ayuda);
        auto *buscar = new QToolButton(this);
        buscar->setObjectName(boton);
        buscar->setText(QStringLiteral("..."));
        buscar->setToolTip(QStringLiteral("Elegir el fichero"));
        // The click handler keeps this pointer value rather than the lambda's reference parameter,
        // which no longer exists once `fila` returns.
        QLineEdit *destino = campo;
        connect(buscar, &QToolButton::clicked, this, [this, destino, titulo, tipos] {
            // The dialog opens at whatever path is already typed. Cancelling returns an empty
            // name, which leaves the field as it was.
            const QString f = QFileDialog::getOpenFileName(this, titulo, destino->text(), tipos);
            if (!f.isEmpty())
                destino->setText(f);
        });
        // The field gets stretch 1 and takes the spare width, while the button keeps its own size.
        auto *capa = new QHBoxLayout;
        capa->addWidget(campo, 1);
        capa->addWidget(buscar);
        return capa;
    };
    auto *filaCertificado =
        fila(m_certificado, QStringLiteral("TxtCertificado"), QStringLiteral("BCertificado"),
             QStringLiteral("Certificado electrónico de la empresa (fichero PKCS#12: .p12 o .pfx)"),
             QStringLiteral("Certificado de la empresa"),
             QStringLiteral("Certificados PKCS#12 (*.p12 *.pfx);;Todos los ficheros (*)"));
    auto *filaAutoridad =
        fila(m_autoridad, QStringLiteral("TxtAutoridad"), QStringLiteral("BAutoridad"),
             QStringLiteral("Solo para un servicio de pruebas con certificado propio: el "
                            "certificado de su autoridad. Vacío para el servicio de la Agencia "
                            "Tributaria."),
             QStringLiteral("Autoridad de certificación del servicio"),
             QStringLiteral("Certificados (*.crt *.pem *.cer *.der);;Todos los ficheros (*)"));
    m_clave = new QLineEdit(this);
    m_clave->setObjectName(QStringLiteral("TxtClaveCertificado"));
    m_clave->setEchoMode(QLineEdit::Password);
    auto *nota = new QLabel(QStringLiteral("La contraseña no se guarda: se pide una vez en cada "
                                           "sesión."),
                            this);
    nota->setObjectName(QStringLiteral("LNotaClave"));
    auto *capa = new QFormLayout(this);
    capa->addRow(QStringLiteral("Servicio:"), m_entorno);
    capa->addRow(QStringLiteral("Dirección:"), m_direccion);
    capa->addRow(QStringLiteral("Certificado:"), filaCertificado);
    capa->addRow(QStringLiteral("Contraseña:"), m_clave);
    capa->addRow(QStringLiteral("Autoridad de certificación:"), filaAutoridad);
    capa->addRow(nota);
}

void GrupoEnvio::cargar(const IniFile &ini) {
    const ConexionEnvio c = ConexionEnvio::leer(ini);
    m_entorno->setCurrentIndex(c.entorno);
    m_direccion->setText(c.direccion);
    m_certificado->setText(c.certificado);
    m_autoridad->setText(c.autoridad);
    m_clave->setText(c.clave);
}

void GrupoEnvio::guardar(IniFile &ini) const {
    // Starting from the stored settings keeps those this box does not show, such as
    // `segundosRespuesta`, when they are written back. Only the fields shown here are replaced,
    // trimmed of spaces.
    ConexionEnvio c = ConexionEnvio::leer(ini);
    c.entorno = m_entorno->currentIndex();
    c.direccion = m_direccion->text().trimmed();
    c.certificado = m_certificado->text().trimmed();
    c.autoridad = m_autoridad->text().trimmed();
    c.escribir(ini);
    // The password is passed as typed, untrimmed, and only to the session store, never to `ini`.
    ClaveCertificado::guardarEnSesion(m_clave->text());
}
