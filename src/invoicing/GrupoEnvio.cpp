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
    connect(m_entorno, &QComboBox::activated, this, [this](int i) {
        m_direccion->setText(i == 1 ? ConexionEnvio::direccionProduccion()
                                    : ConexionEnvio::direccionPruebas());
    });
    m_certificado = new QLineEdit(this);
    m_certificado->setObjectName(QStringLiteral("TxtCertificado"));
    m_certificado->setToolTip(
        QStringLiteral("Certificado electrónico de la empresa (fichero PKCS#12: .p12 o .pfx)"));
    auto *buscar = new QToolButton(this);
    buscar->setObjectName(QStringLiteral("BCertificado"));
    buscar->setText(QStringLiteral("..."));
    buscar->setToolTip(QStringLiteral("Elegir el fichero del certificado"));
    connect(buscar, &QToolButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(
            this, QStringLiteral("Certificado de la empresa"), m_certificado->text(),
            QStringLiteral("Certificados PKCS#12 (*.p12 *.pfx);;Todos los ficheros (*)"));
        if (!f.isEmpty())
            m_certificado->setText(f);
    });
    m_clave = new QLineEdit(this);
    m_clave->setObjectName(QStringLiteral("TxtClaveCertificado"));
    m_clave->setEchoMode(QLineEdit::Password);
    auto *nota = new QLabel(QStringLiteral("La contraseña no se guarda: se pide una vez en cada "
                                           "sesión."),
                            this);
    nota->setObjectName(QStringLiteral("LNotaClave"));
    auto *filaCertificado = new QHBoxLayout;
    filaCertificado->addWidget(m_certificado, 1);
    filaCertificado->addWidget(buscar);
    auto *capa = new QFormLayout(this);
    capa->addRow(QStringLiteral("Servicio:"), m_entorno);
    capa->addRow(QStringLiteral("Dirección:"), m_direccion);
    capa->addRow(QStringLiteral("Certificado:"), filaCertificado);
    capa->addRow(QStringLiteral("Contraseña:"), m_clave);
    capa->addRow(nota);
}

void GrupoEnvio::cargar(const IniFile &ini) {
    const ConexionEnvio c = ConexionEnvio::leer(ini);
    m_entorno->setCurrentIndex(c.entorno);
    m_direccion->setText(c.direccion);
    m_certificado->setText(c.certificado);
    m_clave->setText(c.clave);
}

void GrupoEnvio::guardar(IniFile &ini) const {
    ConexionEnvio c = ConexionEnvio::leer(ini);
    c.entorno = m_entorno->currentIndex();
    c.direccion = m_direccion->text().trimmed();
    c.certificado = m_certificado->text().trimmed();
    c.escribir(ini);
    ClaveCertificado::guardarEnSesion(m_clave->text());
}
