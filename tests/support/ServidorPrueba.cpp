/*
 * Runs one private PostgreSQL server per test program, in a temporary folder. arrancar finds the
 * newest installed binaries, stops servers left by test programs that are gone, and writes the
 * owner's pid. It then initialises a trust-authenticated cluster and starts it on a Unix socket
 * only, with durability turned off. A detached watcher stops the server and deletes its folder
 * once the process has gone. Commands go through ejecutar, which runs server programs as "nobody"
 * when the process is root. compartido creates the server lazily, at most once per process, and
 * remembers why it failed.
 */
#include "ServidorPrueba.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {
// The newest installed server version's programs.
QString carpetaProgramas() {
    QDir base(QStringLiteral("/usr/lib/postgresql"));
    QStringList versiones = base.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Versions are sorted by number, highest first, so "16" comes before "14". Names that are not
    // numbers read as 0 and come last.
    std::sort(versiones.begin(), versiones.end(),
              [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
    // The first version that has both initdb and pg_ctl wins. The result is empty when none does.
    for (const QString &v : versiones) {
        const QString bin = base.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) &&
            QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return QString();
}

bool comoRoot() {
    return ::geteuid() == 0;
}

// The folder prefix is shared by the constructor's template and by the scan for abandoned servers.
// Each folder's kDueno file holds its owner's pid.
constexpr const char *kPatron = "velmora-pg-";
constexpr const char *kDueno = "dueno.pid";

// The command that stops the server of a folder at once, as the server's user.
QString ordenParar(const QString &bin, const QString &carpeta) {
    // Immediate mode stops without waiting for clients, and -w waits until the stop is done. The
    // paths are single-quoted for the shell.
    const QString parar =
        QStringLiteral("'%1/pg_ctl' -D '%2/datos' -m immediate -w stop >/dev/null 2>&1")
            .arg(bin, carpeta);
    // As root, the stop runs as "nobody", the user the server's files were given to.
    return comoRoot() ? QStringLiteral("runuser -u nobody -- ") + parar : parar;
}

// A test program that aborts (a crash, a kill, the test runner's timeout) never reaches the
// destructor: a watcher outside it stops the server and removes its folder once the program
// has gone, so that no server of the tests outlives them.
void vigilar(const QString &bin, const QString &carpeta) {
    // kill -0 checks every second whether the test program's pid still exists. Once it does not,
    // the server is stopped and its folder removed.
    const QString guion = QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; %2; "
                                         "rm -rf '%3'")
                              .arg(QString::number(::getpid()), ordenParar(bin, carpeta), carpeta);
    // Its output goes nowhere: an inherited pipe would keep the test runner waiting for it.
    QProcess vigia;
    vigia.setProgram(QStringLiteral("/bin/sh"));
    vigia.setArguments({QStringLiteral("-c"), guion});
    vigia.setStandardInputFile(QProcess::nullDevice());
    vigia.setStandardOutputFile(QProcess::nullDevice());
    vigia.setStandardErrorFile(QProcess::nullDevice());
    // A detached process is not tied to this QProcess object, so it outlives the test program.
    vigia.startDetached();
}

// Servers of the tests whose program is gone (left by an abort before the watcher existed, or
// whose watcher was killed too) are stopped before a new one starts.
void pararAbandonados(const QString &bin) {
    QDir tmp(QDir::tempPath());
    const QStringList carpetas = tmp.entryList({QLatin1String(kPatron) + QLatin1Char('*')},
                                               QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &nombre : carpetas) {
        const QString carpeta = tmp.filePath(nombre);
        QFile dueno(carpeta + QLatin1Char('/') + QLatin1String(kDueno));
        if (!dueno.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const pid_t pid = pid_t(dueno.readAll().trimmed().toLongLong(&ok));
        dueno.close();
        // A folder is skipped unless its pid was read and is positive, and kill reports ESRCH. A
        // live process, or one signalling refuses (for example with EPERM), keeps its server.
        if (!ok || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        // execute blocks until the stop finishes, and only then is the folder deleted.
        QProcess::execute(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), ordenParar(bin, carpeta)});
        QDir(carpeta).removeRecursively();
    }
}
} // namespace

// QTemporaryDir replaces "XXXXXX" with a unique suffix. Whether the folder could be made is
// checked in arrancar.
ServidorPrueba::ServidorPrueba()
    : m_dir(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kPatron) +
            QStringLiteral("XXXXXX")) {}

ServidorPrueba::~ServidorPrueba() {
    // Only a started server is stopped. The QTemporaryDir member then removes the folder.
    if (m_enMarcha)
        ejecutar(m_bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("datos")),
                  QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
                  QStringLiteral("stop")},
                 true);
}

QString ServidorPrueba::socket() const {
    // libpq treats a host that starts with a slash as the folder of a Unix socket.
    return m_dir.filePath(QStringLiteral("socket"));
}

bool ServidorPrueba::ejecutar(const QString &programa, const QStringList &argumentos,
                              bool comoServidor) {
    QProcess p;
    // Merged channels put both outputs into the error text.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (comoServidor && comoRoot())
        p.start(QStringLiteral("runuser"),
                QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--"),
                            programa} +
                    argumentos);
    else
        p.start(programa, argumentos);
    // A timeout after 120 s, a crash or a nonzero exit all count as failure. m_error becomes
    // "program: output".
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1: %2").arg(QFileInfo(programa).fileName(),
                                               QString::fromLocal8Bit(p.readAll()).trimmed());
        if (p.error() == QProcess::FailedToStart)
            m_error += QStringLiteral(" (no se pudo ejecutar)");
        return false;
    }
    return true;
}

bool ServidorPrueba::arrancar() {
    // A second call on a running server does nothing more.
    if (m_enMarcha)
        return true;
    m_bin = carpetaProgramas();
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("No está instalado el servidor (/usr/lib/postgresql/*/bin).");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("No se puede crear la carpeta temporal del servidor.");
        return false;
    }
    // Old servers are cleared before this folder's pid file is written.
    pararAbandonados(m_bin);
    QFile dueno(m_dir.filePath(QLatin1String(kDueno)));
    // The pid is written before the server starts, so a later run can reap this server even if the
    // process dies before the watcher exists.
    if (!dueno.open(QIODevice::WriteOnly) || dueno.write(QByteArray::number(::getpid())) <= 0) {
        m_error = QStringLiteral("No se puede escribir %1.").arg(dueno.fileName());
        return false;
    }
    dueno.close();
    const QString datos = m_dir.filePath(QStringLiteral("datos"));
    QDir().mkpath(datos);
    QDir().mkpath(socket());
    if (comoRoot()) {
        // The server's user must reach its folders; nobody else gets in.
        const passwd *nadie = ::getpwnam("nobody");
        if (!nadie) {
            m_error = QStringLiteral("No existe el usuario nobody para el servidor.");
            return false;
        }
        // Others may pass through the folder but not list it, which is enough for "nobody" to
        // reach datos and socket.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ExeGroup | QFile::ExeOther);
        for (const QString &c : {datos, socket()})
            if (::chown(QFile::encodeName(c).constData(), nadie->pw_uid, nadie->pw_gid) != 0) {
                m_error = QStringLiteral("No se puede ceder la carpeta %1 al servidor.").arg(c);
                return false;
            }
    }
    // Trust authentication means no passwords, with usuario() as the superuser. --no-sync skips
    // flushing to disk.
    if (!ejecutar(m_bin + QStringLiteral("/initdb"),
                  {QStringLiteral("-D"), datos, QStringLiteral("-U"), usuario(),
                   QStringLiteral("--auth=trust"), QStringLiteral("--encoding=UTF8"),
                   QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                  true))
        return false;
    // An empty listen_addresses turns off TCP, leaving only the socket in the folder given by -k.
    const QString opciones =
        QStringLiteral("-k %1 -c listen_addresses='' -c fsync=off -c full_page_writes=off "
                       "-c max_connections=40")
            .arg(socket());
    // The log is written in the socket folder.
    m_enMarcha =
        ejecutar(m_bin + QStringLiteral("/pg_ctl"),
                 {QStringLiteral("-D"), datos, QStringLiteral("-o"), opciones, QStringLiteral("-l"),
                  QDir(socket()).filePath(QStringLiteral("servidor.log")), QStringLiteral("-w"),
                  QStringLiteral("start")},
                 true);
    // A watcher is launched only for a server that actually started.
    if (m_enMarcha)
        vigilar(m_bin, m_dir.path());
    return m_enMarcha;
}

bool ServidorPrueba::crearBase(const QString &nombre) {
    // psql runs as the current user, because trust over the socket lets any local user connect.
    return ejecutar(m_bin + QStringLiteral("/psql"),
                    {QStringLiteral("-h"), socket(), QStringLiteral("-U"), usuario(),
                     QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-q"),
                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"),
                     QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8' "
                                    "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                         .arg(nombre)},
                    false);
}

bool ServidorPrueba::instalado() {
    return !carpetaProgramas().isEmpty();
}

ServidorPrueba *ServidorPrueba::compartido(QString *porque) {
    // Only the first call tries to start a server. Later calls return the same server, or nullptr
    // with the same reason; on success that reason is empty.
    static ServidorPrueba *servidor = nullptr;
    static QString razon;
    static bool intentado = false;
    if (!intentado) {
        intentado = true;
        auto *s = new ServidorPrueba;
        if (s->arrancar()) {
            servidor = s;
            // Stopped when the test program ends.
            std::atexit([] { delete servidor; });
        } else {
            razon = s->error();
            delete s;
        }
    }
    if (porque)
        *porque = razon;
    return servidor;
}
