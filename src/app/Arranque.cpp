#include "app/Arranque.h"

#include "app/TFormI.h"
#include "app/TFormMenuPrincipal.h"
#include "app/TformConexion.h"
#include "common/Configuracion.h"
#include "common/Mensajes.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "companies/CopiaSeguridad.h"
#include "companies/Empresas.h"
#include "companies/TFormContrasenaServidor.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/TMDatos.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QScreen>

namespace {
// The engine's quick check of the whole file; a file it cannot even read is not sound either.
bool baseSana(Connection &db) {
    try {
        Statement st(db, QStringLiteral("PRAGMA quick_check"));
        return st.step() && st.column(0).toString() == QLatin1String("ok");
    } catch (const StoreError &) {
        return false;
    }
}
} // namespace

Arranque::Arranque() = default;

Arranque::~Arranque() {
    // The progress window is a child of the main window; everything goes before the lock.
    m_progreso.reset();
    m_ventana.reset();
    m_mdatos.reset();
    m_datos.reset();
}

bool Arranque::iniciar() {
    if (!Connection::engineAvailable()) {
        msAtencion(QStringLiteral("Esta aplicación necesita tener el BDE instalado, instálelo y "
                                  "vuelva a intentarlo."));
        return false;
    }
    // A backup or restore a kill interrupted in a company folder is finished or undone before
    // the company's database opens.
    Connection::setFolderRecovery(&CopiaSeguridad::recuperar);
    const QString alias = QStringLiteral("VIvozed");
    if (!Connection::aliasExists(alias))
        Connection::addAlias(alias, Programa::carpetaTablas());

    const QString titulo = Programa::titulo();
    m_bloqueo = std::make_unique<QLockFile>(Programa::ficheroBloqueo());
    // Never stale by age: only the lock of a program that is gone is taken over.
    m_bloqueo->setStaleLockTime(0);
    if (!m_bloqueo->tryLock(0)) {
        const bool otro = m_bloqueo->error() == QLockFile::LockFailedError;
        m_bloqueo.reset();
        if (otro)
            msAtencion(titulo + QStringLiteral(" ya está abierto."));
        else
            msError(QStringLiteral("No se puede escribir en la carpeta del programa %1. "
                                   "Compruebe que existe y que tiene permiso para escribir en "
                                   "ella.")
                        .arg(QDir::toNativeSeparators(Programa::carpeta())));
        return false;
    }

    // A first start without any company gets what creating one needs.
    try {
        Programa::prepararCarpeta();
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // A restore a kill interrupted between the company's files and its registry record.
    try {
        CopiaSeguridad::terminarRestauracion(Programa::carpeta());
    } catch (const StoreError &e) {
        msError(e.message());
    }

    // An unreadable configuration reads as empty: the user is told why no company opens.
    if (const QFileInfo fi(Programa::ficheroIni());
        fi.exists() && (!fi.isFile() || !fi.isReadable()))
        msError(QStringLiteral("No se puede leer el fichero de configuración %1. Compruebe que "
                               "es un fichero y que tiene permiso para leerlo.")
                    .arg(QDir::toNativeSeparators(fi.filePath())));
    const IniFile ini(Programa::ficheroIni());
    const QString contrasena = ini.readString(Clave::Aplicacion, Clave::Otros, QString());
    const QString usuario = ini.readString(Clave::Aplicacion, Clave::Usuario, QString());

    m_ventana = std::make_unique<TFormMenuPrincipal>();
    QApplication::setApplicationDisplayName(titulo);
    if (!contrasena.isEmpty()) {
        TformConexion conexion(contrasena, usuario, QStringLiteral("v. ") + Programa::version());
        if (conexion.exec() != QDialog::Accepted)
            return false;
    }

    m_ventana->ficheroAyuda.clear();
    m_progreso = std::make_unique<TFormI>(m_ventana.get());
    MotorListado::fijarAvisoProgreso({[](const QString &texto) {
                                          if (TFormI *f = TFormI::instancia())
                                              f->mostrar(texto);
                                      },
                                      [] {
                                          if (TFormI *f = TFormI::instancia())
                                              f->cerrar();
                                      }});
    m_mdatos = std::make_unique<TMDatos>(nullptr);
    m_datos = std::make_unique<TDatos>();
    m_mdatos->TCGastos->setConnection(m_datos->db);

    const AjustesEmpresa empresa = AjustesEmpresa::leer(ini);
    m_datos->db->close();
    m_datos->db->setAliasName(QString());
    if (!empresa.hayEmpresa())
        m_ventana->SinEmpresa();
    else
        abrirEmpresaConfigurada(empresa);

    m_ventana->tituloAplicacion = titulo;
    m_ventana->version = Programa::version();
    return true;
}

bool Arranque::abrirEmpresaConfigurada(const AjustesEmpresa &empresa) {
    Connection *db = m_datos->db;
    Empresas::apuntar(*db, Programa::carpeta(), empresa);
    try {
        if (db->isPostgres())
            Empresas::abrirEnServidor(*db, &TFormContrasenaServidor::pedir);
        else
            db->open();
    } catch (const StoreError &e) {
        // A missing or broken company folder, or a server out of reach, must not lock the user
        // out: the program starts with no company, from where another one can be opened.
        msError((empresa.enServidor()
                     ? QStringLiteral("No se ha podido abrir la empresa de la base de datos %1 "
                                      "del servidor %2\r\r%3")
                           .arg(empresa.baseDatos,
                                QDir::toNativeSeparators(empresa.servidor.isEmpty()
                                                             ? QStringLiteral("local")
                                                             : empresa.servidor),
                                e.message())
                     : QStringLiteral("No se ha podido abrir la empresa de la carpeta %1\r\r%2")
                           .arg(QDir::toNativeSeparators(empresa.ruta), e.message())));
        m_ventana->SinEmpresa();
        return false;
    }
    if (m_ventana->AbrirEmpresa())
        return true;
    // A damaged database is not worked on half open: the program goes on without a company.
    if (!db->isPostgres() && db->isOpen() && !baseSana(*db)) {
        db->close();
        m_ventana->SinEmpresa();
    }
    return false;
}

int Arranque::ejecutar(QApplication &app) {
    if (!iniciar())
        return 1;
    // Without a window manager "maximised" means nothing; the screen's size is asked for too.
    if (QScreen *pantalla = QApplication::primaryScreen())
        m_ventana->setGeometry(pantalla->availableGeometry());
    m_ventana->showMaximized();
    return app.exec();
}
