/*
 * Builds a tabbed settings dialog over the main window, with check boxes for display and loading
 * options, a start-up password section, the user name, and data options for invoice printing plus
 * the GrupoRegistro and GrupoEnvio groups. Each check box is made through opcion, which records
 * its key and its box, and for options the main window keeps, a pointer into the main window's
 * AjustesEmpresa. guardar walks those records and writes the configuration file. cambiarContrasena
 * checks and writes the password from its own button, so a password change stays even when the
 * dialog is then closed without saving.
 */
#include "app/TFormConfiguracion.h"

#include "app/TFormMenuPrincipal.h"
#include "common/Configuracion.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "invoicing/GrupoEnvio.h"
#include "invoicing/GrupoRegistro.h"
#include "store/IniFile.h"
#include "store/TDatos.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Makes a line edit that masks what is typed, for the three password boxes of the security tab;
// the group passed as parent is the one whose form layout places it below.
QLineEdit *cajaOculta(QWidget *padre, const QString &nombre) {
    auto *caja = new QLineEdit(padre);
    caja->setObjectName(nombre);
    caja->setEchoMode(QLineEdit::Password);
    caja->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    return caja;
}
} // namespace

// Creates one check box and registers it in m_opciones so guardar can find it by key. The object
// name is "CB" plus the key without blanks, so a key "Cargar Formularios" names the box
// "CBCargarFormularios". When valor is null the initial state comes from the file, where a missing
// key reads as 1 and so shows checked; any stored value other than 1 shows unchecked.
QCheckBox *TFormConfiguracion::opcion(const QString &titulo, const QString &clave, int *valor) {
    auto *caja = new QCheckBox(titulo, this);
    caja->setObjectName(QStringLiteral("CB") + QString(clave).remove(' '));
    // Options kept in the main window show the value in force there; the others, the file's.
    const int actual =
        valor ? *valor : IniFile(Programa::ficheroIni()).readInteger(Clave::Aplicacion, clave, 1);
    caja->setChecked(actual == 1);
    m_opciones << Opcion{clave, valor, caja};
    return caja;
}

TFormConfiguracion::TFormConfiguracion(TFormMenuPrincipal *principal)
    : QDialog(principal), m_principal(principal) {
    setObjectName(QStringLiteral("FormConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración de la aplicación..."));
    // A reference, not a copy: the pointers handed to opcion point into the main window's own
    // settings, and guardar writes through them.
    AjustesEmpresa &a = principal->ajustes;
    auto *pestanas = new QTabWidget(this);
    pestanas->setObjectName(QStringLiteral("Pestanas"));
    // The dialog is as wide as its tab captions, every one of them whole.
    pestanas->setUsesScrollButtons(false);
    pestanas->setElideMode(Qt::ElideNone);

    auto *porDefecto = new QWidget;
    auto *grupoMostrar = new QGroupBox(QStringLiteral("Mostrar/Ocultar  "), porDefecto);
    auto *capaMostrar = new QVBoxLayout(grupoMostrar);
    capaMostrar->addWidget(
        opcion(QStringLiteral("Mostrar progresos en procesos"), Clave::Progreso, &a.progreso));
    capaMostrar->addWidget(
        opcion(QStringLiteral("Mostrar barras de botones tipo 'flat'"), Clave::Flat, &a.flat));
    capaMostrar->addWidget(opcion(QStringLiteral("Mostrar barra de botones en el menú principal"),
                                  Clave::MostrarBarrasDeBotones, &a.mostrarBarrasDeBotones));
    capaMostrar->addWidget(opcion(QStringLiteral("Mostrar barra de estado del menú principal"),
                                  Clave::MostrarBarraDeEstado, &a.mostrarBarraDeEstado));
    capaMostrar->addWidget(
        opcion(QStringLiteral("Mostrar barra de total"), Clave::MostrarTotal, &a.mostrarTotal));
    capaMostrar->addWidget(opcion(QStringLiteral("Mostrar barra de filtro aplicado"),
                                  Clave::MostrarFiltro, &a.mostrarFiltro));
    capaMostrar->addWidget(opcion(QStringLiteral("Mostrar barras de botones en las demás ventanas"),
                                  Clave::MostrarBBEnVentanas, &a.mostrarBBEnVentanas));
    (new QVBoxLayout(porDefecto))->addWidget(grupoMostrar);
    pestanas->addTab(porDefecto, QStringLiteral("   Opciones por defecto   "));

    auto *carga = new QWidget;
    auto *grupoVentanas = new QGroupBox(QStringLiteral("Ventanas  "), carga);
    auto *capaVentanas = new QVBoxLayout(grupoVentanas);
    // nullptr: this option lives only in the configuration file, so guardar writes the file but no
    // main-window field.
    capaVentanas->addWidget(opcion(QStringLiteral("Cargar ventanas al iniciar aplicación"),
                                   Clave::CargarFormularios, nullptr));
    capaVentanas->addWidget(opcion(QStringLiteral("Cargar ventanas maximizadas"),
                                   Clave::EstadoCargaVentanas, &a.estadoCargaVentanas));
    capaVentanas->addWidget(opcion(QStringLiteral("Mostrar ventana de inicio al cargar aplicación"),
                                   Clave::InicioAplicacion, nullptr));
    (new QVBoxLayout(carga))->addWidget(grupoVentanas);
    pestanas->addTab(carga, QStringLiteral("  Opciones de carga   "));

    auto *seguridad = new QWidget;
    auto *grupoContrasena = new QGroupBox(QStringLiteral("Contraseña    "), seguridad);
    const QString guardada =
        IniFile(Programa::ficheroIni()).readString(Clave::Aplicacion, Clave::Otros, QString());
    // Shows one asterisk per character of the stored password, never the password itself; with
    // none stored the box is empty, and it stays disabled so it cannot be edited.
    m_actual = new QLineEdit(QString(guardada.size(), '*'), grupoContrasena);
    m_actual->setObjectName(QStringLiteral("TxtContrasenaActual"));
    m_actual->setEnabled(false);
    auto *grupoCambiar = new QGroupBox(QStringLiteral("Cambiar contraseña  "), grupoContrasena);
    m_reintroducirActual = cajaOculta(grupoCambiar, QStringLiteral("TxtReintroducirActual"));
    m_nueva = cajaOculta(grupoCambiar, QStringLiteral("TxtNuevaContrasena"));
    m_reintroducirNueva = cajaOculta(grupoCambiar, QStringLiteral("TxtReintroducirNueva"));
    auto *cambiar = new QPushButton(QStringLiteral("Cambiar contraseña"), grupoCambiar);
    cambiar->setObjectName(QStringLiteral("BCambiarContrasena"));
    cambiar->setToolTip(
        QStringLiteral("Cambia la contraseña de inicio actual por la nueva introducida"));
    // Keeps Enter pressed in a password box from triggering the change; only an explicit click
    // does.
    cambiar->setAutoDefault(false);
    // The change is written as soon as this button's checks pass, independent of the dialog's own
    // save and close buttons.
    connect(cambiar, &QPushButton::clicked, this, &TFormConfiguracion::cambiarContrasena);
    auto *capaCambiar = new QFormLayout(grupoCambiar);
    capaCambiar->addRow(QStringLiteral("Reintroducir contraseña actual:"), m_reintroducirActual);
    capaCambiar->addRow(QStringLiteral("Nueva contraseña:"), m_nueva);
    capaCambiar->addRow(QStringLiteral("Reintroducir nueva contraseña:"), m_reintroducirNueva);
    capaCambiar->addRow(cambiar);
    auto *capaContrasena = new QFormLayout(grupoContrasena);
    capaContrasena->addRow(QStringLiteral("Contraseña actual:"), m_actual);
    capaContrasena->addRow(grupoCambiar);
    (new QVBoxLayout(seguridad))->addWidget(grupoContrasena);
    pestanas->addTab(seguridad, QStringLiteral("   Seguridad   "));

    auto *usuario = new QWidget;
    auto *grupoUsuario = new QGroupBox(QStringLiteral("Usuario"), usuario);
    // Filled from the Usuario key of the application section, empty when the key is missing.
    auto *cajaUsuario = new QLineEdit(
        IniFile(Programa::ficheroIni()).readString(Clave::Aplicacion, Clave::Usuario, QString()),
        grupoUsuario);
    cajaUsuario->setObjectName(QStringLiteral("TxtUsuario"));
    (new QVBoxLayout(grupoUsuario))->addWidget(cajaUsuario);
    (new QVBoxLayout(usuario))->addWidget(grupoUsuario);
    pestanas->addTab(usuario, QStringLiteral("   Usuario   "));
    auto *datos = new QWidget;
    auto *grupoFactura = new QGroupBox(QStringLiteral("Impresión de facturas  "), datos);
    // Exactly one of the two radio buttons starts checked: blank paper when the company's
    // facturaPapelBlanco is 1, preprinted for any other value.
    m_papelPreimpreso = new QRadioButton(
        QStringLiteral("En papel preimpreso (sólo los valores, en sus casillas)"), grupoFactura);
    m_papelPreimpreso->setObjectName(QStringLiteral("RBPapelPreimpreso"));
    m_papelBlanco = new QRadioButton(
        QStringLiteral("En papel en blanco (la factura completa, con los datos de la empresa)"),
        grupoFactura);
    m_papelBlanco->setObjectName(QStringLiteral("RBPapelBlanco"));
    (a.facturaPapelBlanco == 1 ? m_papelBlanco : m_papelPreimpreso)->setChecked(true);
    // A setting of the open company: without one there is nothing to set.
    grupoFactura->setEnabled(a.hayEmpresa());
    auto *capaFactura = new QVBoxLayout(grupoFactura);
    capaFactura->addWidget(m_papelPreimpreso);
    capaFactura->addWidget(m_papelBlanco);
    // The register group reads from the company database only when a company is open.
    m_registro = new GrupoRegistro(datos);
    // A missing TDatos instance hands the group a null database rather than skipping the call.
    if (a.hayEmpresa())
        m_registro->cargar(TDatos::instancia() ? TDatos::instancia()->db : nullptr);
    m_envio = new GrupoEnvio(datos);
    // Sending settings come from the configuration file whether or not a company is open, and
    // guardar writes them back the same way.
    m_envio->cargar(IniFile(Programa::ficheroIni()));
    auto *capaDatos = new QVBoxLayout(datos);
    capaDatos->addWidget(grupoFactura);
    capaDatos->addWidget(m_registro);
    capaDatos->addWidget(m_envio);
    capaDatos->addStretch();
    pestanas->addTab(datos, QStringLiteral("   Opciones de datos   "));

    auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("BCerrar"));
    cerrar->setToolTip(QStringLiteral("Cierra esta ventana y NO guarda la configuración"));
    auto *guardarBoton = new QPushButton(QStringLiteral("&Cerrar y guardar configuración"), this);
    guardarBoton->setObjectName(QStringLiteral("BGuardar"));
    guardarBoton->setToolTip(
        QStringLiteral("Guarda las modificaciones en la configuración y cierra esta ventana"));
    // Cerrar rejects without calling guardar, so check boxes, paper choice and both groups are
    // discarded; only a password already changed stays.
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    // Saves first, then closes the dialog with an accepted result.
    connect(guardarBoton, &QPushButton::clicked, this, [this] {
        guardar();
        accept();
    });
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(cerrar);
    botones->addWidget(guardarBoton);
    auto *capa = new QVBoxLayout(this);
    capa->addWidget(pestanas);
    capa->addLayout(botones);
}

// Writes each registered option as 1 or 0 to the application section, updating the main window's
// copy where one exists, then the sending group, and only with an open company the invoice paper
// choice and the register group.
void TFormConfiguracion::guardar() {
    IniFile ini(Programa::ficheroIni());
    // The main-window options in the order they are stored, then the file-only ones.
    static const QStringList orden = {
        Clave::MostrarBarraDeEstado,   Clave::MostrarTotal, Clave::MostrarBBEnVentanas,
        Clave::MostrarFiltro,          Clave::Progreso,     Clave::EstadoCargaVentanas,
        Clave::MostrarBarrasDeBotones, Clave::Flat,         Clave::CargarFormularios,
        Clave::InicioAplicacion};
    // The outer loop fixes the order of writing, the inner one finds the box for that key; a key
    // in m_opciones that is absent from orden is never written.
    for (const QString &clave : orden) {
        for (const Opcion &o : m_opciones) {
            if (o.clave != clave)
                continue;
            const int valor = o.caja->isChecked() ? 1 : 0;
            // Keeps the running main window in step with the file, so it holds the new values
            // without rereading the file.
            if (o.valor)
                *o.valor = valor;
            ini.writeInteger(Clave::Aplicacion, clave, valor);
        }
    }
    m_envio->guardar(ini);
    // The company's own setting: in its section, with its other details.
    if (!m_principal->ajustes.hayEmpresa())
        return;
    const int blanco = m_papelBlanco->isChecked() ? 1 : 0;
    m_principal->ajustes.facturaPapelBlanco = blanco;
    // The paper choice goes both to the Empresa section and, through escribirPapel, under the
    // company's code, so both places hold the same value.
    ini.writeInteger(Clave::Empresa, Clave::FacturaPapelBlanco, blanco);
    AjustesEmpresa::escribirPapel(ini, m_principal->ajustes.codigo, blanco);
    // The register group needs an open database; without one its settings are not saved, while
    // everything written above already is.
    if (TDatos::instancia() && TDatos::instancia()->db)
        m_registro->guardar(*TDatos::instancia()->db);
}

// Reads the stored password fresh from the file, then requires in order: the retyped current one
// to match it exactly, the two new entries to match each other, and no leading or trailing blanks.
// An empty new password disables the start-up password once the user confirms. Only after all
// checks pass does it write the file and the main window's copy.
void TFormConfiguracion::cambiarContrasena() {
    IniFile ini(Programa::ficheroIni());
    const QString guardada = ini.readString(Clave::Aplicacion, Clave::Otros, QString());
    // With no password stored, the retyped box must be left empty to pass.
    if (m_reintroducirActual->text() != guardada) {
        msError(QStringLiteral("No ha introducido correctamente la cotraseña actual."));
        return;
    }
    if (m_nueva->text() != m_reintroducirNueva->text()) {
        msError(QStringLiteral(
            "La nueva contraseña no coincide con la nueva contraseña reintroducida."));
        return;
    }
    // The configuration file keeps a value without the blanks around it: such a password could
    // never be typed again at the start.
    if (m_nueva->text() != m_nueva->text().trimmed()) {
        msError(QStringLiteral(
            "La nueva contraseña no puede empezar ni terminar con espacios en blanco."));
        return;
    }
    // Asked only for an empty new password; cancelling leaves both file and settings untouched.
    if (m_nueva->text().isEmpty() &&
        !msOK(QStringLiteral("La contraseña de inicio se desactivará. Pulse \"Aceptar\" para "
                             "continuar, \"Cancelar\" para no realizar cambios.")))
        return;
    ini.writeString(Clave::Aplicacion, Clave::Otros, m_nueva->text());
    // Keeps the main window's settings equal to the file, so the running program holds the same
    // password as the next start will.
    m_principal->ajustes.otros = m_nueva->text();
    msInfo(QStringLiteral("La contraseña se ha modificado correctamente."));
}
