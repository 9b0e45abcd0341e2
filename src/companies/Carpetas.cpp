/*
 * Resolves folder paths, tests them against lists of forbidden folders, and replaces sets of files
 * in a company folder so that an interruption leaves either the old files or the new ones. Paths
 * are compared through resuelta, which gives an absolute path with links resolved, and through the
 * device and inode identity of each path. sustituir has a caller fill a preparation folder, syncs
 * it, writes a mark file, and then completar renames each prepared file over its own. recuperar
 * runs before every sustituir: it finishes a marked journal and discards an unmarked one. corte
 * calls an optional hook at each step, so a stop can be simulated there.
 */
#include "companies/Carpetas.h"

#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Carpetas {
namespace {

// Written in the journal once every file is whole there.
const QString kMarca = QStringLiteral("completa");
// The company database file. It is carried first, and its -wal, -shm and -journal companions are
// removed before it.
const QString kBase = QString::fromLatin1(Connection::kCompanyFile);

// When this is empty, corte does nothing.
std::function<void(Paso)> g_corte;

// Uses stat, which follows links, so a link and its target share an identity. Gives nullopt when
// the path cannot be stat'd.
std::optional<Identidad> identidad(const QString &ruta) {
    struct stat st {};
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0)
        return std::nullopt;
    return Identidad{quint64(st.st_dev), quint64(st.st_ino)};
}

// The relative path is joined but not cleaned; resuelta or cleanPath tidies it later.
QString absoluta(const QString &carpeta) {
    return QDir::isAbsolutePath(carpeta) ? carpeta
                                         : QDir::currentPath() + QLatin1Char('/') + carpeta;
}

// The target with the identities of itself and each existing folder above it.
struct Destino {
    QString ruta;
    std::optional<Identidad> propia;
    QList<Identidad> cadena;
};

// For /a/b/c, the loop collects the identities of /a/b/c, /a/b, /a and / that exist. An
// unresolvable folder gives an empty path and no identities.
Destino leerDestino(const QString &carpeta) {
    Destino d;
    d.ruta = resuelta(carpeta);
    if (d.ruta.isEmpty())
        return d;
    d.propia = identidad(d.ruta);
    for (QString r = d.ruta;;) {
        if (const auto i = identidad(r))
            d.cadena << *i;
        if (r == QLatin1String("/"))
            break;
        r = QFileInfo(r).path();
    }
    return d;
}

// The added slash keeps /varx from counting as inside /var. Every path is inside "/".
bool mismaOInterior(const QString &ruta, const QString &carpeta) {
    if (carpeta == QLatin1String("/"))
        return true;
    return ruta == carpeta || ruta.startsWith(carpeta + QLatin1Char('/'));
}

bool alcanza(const Destino &d, const Prohibida &p) {
    // An exception that lies strictly inside the forbidden folder and contains the target lets the
    // target through before any other test.
    for (const QString &s : p.salvo)
        if (s != p.ruta && mismaOInterior(s, p.ruta) && mismaOInterior(d.ruta, s))
            return false;
    // An exact path or the same identity matches, which also catches a link to the forbidden
    // folder itself.
    if (d.ruta == p.ruta || (p.id && d.propia && *p.id == *d.propia))
        return true;
    if (!p.interior)
        return false;
    if (p.ruta != QLatin1String("/") && mismaOInterior(d.ruta, p.ruta))
        return true;
    // A target reached through a link into the forbidden folder has that folder's identity among
    // its parents. "/" is left out because every folder is below it.
    return p.id && p.ruta != QLatin1String("/") && d.cadena.contains(*p.id);
}

const QString kMotivoSistema = QStringLiteral("es una carpeta del sistema.");

// Within one file system, rename replaces an existing target in a single step.
bool renombrar(const QString &de, const QString &a) {
    return ::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) == 0;
}

bool hay(const QString &ruta) {
    const QFileInfo fi(ruta);
    // exists() follows links, so a dangling link would count as absent without the isSymLink test.
    return fi.exists() || fi.isSymLink();
}

bool quitarPreparacion(const QString &carpeta) {
    const QString prep = QDir(carpeta).filePath(kPreparacion);
    const QFileInfo fi(prep);
    if (!hay(prep))
        return true;
    // A link in its place goes, never what it leads to.
    const bool ok =
        fi.isDir() && !fi.isSymLink() ? QDir(prep).removeRecursively() : QFile::remove(prep);
    // The folder is synced so the removal is on disk; the result reports the removal, not the
    // sync.
    sincronizar(carpeta);
    return ok;
}

// The files a marked journal replaces: the database first, then the others by name.
QStringList preparados(const QDir &prep) {
    QStringList lista =
        prep.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    lista.removeAll(kMarca);
    if (lista.removeAll(kBase))
        lista.prepend(kBase);
    return lista;
}

// Carries a marked replacement through. Each prepared file still in the journal replaces its
// own; it can be run again after any stop.
bool completar(const QString &carpeta, QString *fallido) {
    const QDir dir(carpeta);
    const QDir prep(dir.filePath(kPreparacion));
    // Each rename takes its file out of the journal, so a rerun finds only the files that are
    // left.
    for (const QString &fichero : preparados(prep)) {
        if (fichero == kBase) {
            // The old database's companion files are removed so they are not left beside the new
            // database.
            for (const char *resto : {"-wal", "-shm", "-journal"}) {
                const QString f = dir.filePath(kBase + QLatin1String(resto));
                if (hay(f) && !QFile::remove(f)) {
                    if (fallido)
                        *fallido = kBase;
                    return false;
                }
            }
        }
        if (!renombrar(prep.filePath(fichero), dir.filePath(fichero))) {
            if (fallido)
                *fallido = fichero;
            return false;
        }
        corte(fichero == kBase ? Paso::BaseReemplazada : Paso::LogReemplazado);
    }
    // The renames must be on disk before the journal, mark included, is removed. Otherwise a crash
    // could lose both the mark and the renames.
    if (!sincronizar(carpeta)) {
        if (fallido)
            *fallido = kBase;
        return false;
    }
    return quitarPreparacion(carpeta);
}

} // namespace

void fijarCorte(std::function<void(Paso)> c) {
    g_corte = std::move(c);
}

void corte(Paso paso) {
    if (g_corte)
        g_corte(paso);
}

QString resuelta(const QString &carpeta) {
    if (carpeta.trimmed().isEmpty())
        return QString();
    // For /srv/datos/Emp1, where only /srv/datos exists, the loop tries n = 3, then finds n = 2
    // and gives the canonical /srv/datos followed by /Emp1. When n = 0 the path is "/".
    const QStringList partes = absoluta(carpeta).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The longest part that exists, taken as written, so that ".." after a link goes where the
    // file system takes it.
    for (qsizetype n = partes.size(); n >= 0; --n) {
        const QString parte = QLatin1Char('/') + partes.mid(0, n).join(QLatin1Char('/'));
        const QFileInfo fi(parte);
        if (fi.exists()) {
            const QString base = fi.canonicalFilePath();
            if (base.isEmpty())
                return QString();
            const QStringList resto = partes.mid(n);
            if (resto.isEmpty())
                return base;
            const QString r =
                QDir::cleanPath(base + QLatin1Char('/') + resto.join(QLatin1Char('/')));
            // The rest climbed back into folders that exist: those may be links too.
            return resto.contains(QStringLiteral("..")) ? resuelta(r) : r;
        }
        if (fi.isSymLink())
            return QString(); // a link that leads nowhere
    }
    return QString();
}

// False when either path cannot be resolved. Otherwise the paths match by text or by device and
// inode.
bool misma(const QString &a, const QString &b) {
    const QString ra = resuelta(a);
    const QString rb = resuelta(b);
    if (ra.isEmpty() || rb.isEmpty())
        return false;
    if (ra == rb)
        return true;
    const auto ia = identidad(ra);
    const auto ib = identidad(rb);
    return ia && ib && *ia == *ib;
}

Prohibida prohibida(const QString &carpeta, bool interior, const QString &motivo,
                    const QStringList &salvo) {
    Prohibida p;
    p.ruta = resuelta(carpeta);
    // When resolution fails, the cleaned absolute path is kept so the entry still matches by text,
    // and id may stay nullopt.
    if (p.ruta.isEmpty())
        p.ruta = QDir::cleanPath(absoluta(carpeta));
    p.id = identidad(p.ruta);
    p.interior = interior;
    p.motivo = motivo;
    p.salvo = salvo;
    return p;
}

QString inicio() {
    return resuelta(QDir::homePath());
}

QList<Prohibida> delSistema(const QStringList &salvo) {
    QList<Prohibida> lista;
    // "/", the home folder, /home, /media, /mnt and /tmp are refused themselves only, not what is
    // inside them.
    lista << prohibida(QStringLiteral("/"), false, kMotivoSistema)
          << prohibida(QDir::homePath(), false,
                       QStringLiteral("es la carpeta personal del usuario."));
    for (const char *c : {"/home", "/media", "/mnt", "/tmp"})
        lista << prohibida(QString::fromLatin1(c), false, kMotivoSistema);
    for (const char *c :
         {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/opt", "/proc",
          "/run", "/sbin", "/srv", "/sys", "/usr", "/var", "/root"}) {
        Prohibida p = prohibida(QString::fromLatin1(c), true, kMotivoSistema, salvo);
        // The superuser's home is refused itself only, as any home.
        if (p.ruta == inicio())
            continue;
        lista << p;
    }
    return lista;
}

std::optional<QString> rechazo(const QString &carpeta, const QList<Prohibida> &lista,
                               const QString &inalcanzable) {
    // An unresolvable target gives inalcanzable. Otherwise the first matching entry in list order
    // supplies the reason.
    const Destino d = leerDestino(carpeta);
    if (d.ruta.isEmpty())
        return inalcanzable;
    for (const Prohibida &p : lista)
        if (alcanza(d, p))
            return p.motivo;
    return std::nullopt;
}

std::unique_ptr<Connection> registro(const QString &carpetaPrograma) {
    // The registry is made if missing and opened with the registry schema; the caller owns the
    // connection.
    StoreFiles::ensureRegistry(carpetaPrograma);
    auto c = std::make_unique<Connection>(QStringLiteral("REGISTRO_CARPETAS"));
    c->setDatabaseFile(StoreFiles::registryFile(carpetaPrograma));
    c->setTables({&Schema::registry()});
    c->open();
    return c;
}

QString carpetaRegistrada(const QString &carpetaPrograma, int codigo, const QString &ruta) {
    const QString r = ruta.trimmed();
    // For code 7, an empty Ruta gives <program>/Emp7. A relative Ruta is joined to the program
    // folder, and an absolute one is kept as it is.
    return QDir::cleanPath(r.isEmpty()
                               ? QDir(carpetaPrograma).filePath(QStringLiteral("Emp%1").arg(codigo))
                               : QDir(carpetaPrograma).filePath(r));
}

QList<Registrada> registradas(const QString &carpetaPrograma) {
    QList<Registrada> lista;
    // A missing registry gives an empty list, instead of calling registro, which would ensure it.
    if (!QFileInfo::exists(StoreFiles::registryFile(carpetaPrograma)))
        return lista;
    std::unique_ptr<Connection> reg = registro(carpetaPrograma);
    // A company on a server has no folder.
    Statement &st = reg->cached(QStringLiteral(
        "SELECT Id, NombreEmpresa, Ruta FROM empresas WHERE coalesce(BaseDatos, '') = ''"));
    while (st.step()) {
        const int codigo = int(st.columnInt64(0));
        const QString ruta = st.column(2).toString();
        lista << Registrada{codigo, st.column(1).toString(),
                            carpetaRegistrada(carpetaPrograma, codigo, ruta), ruta};
    }
    // The cached statement belongs to the connection and is reset so it can be stepped again.
    st.reset();
    return lista;
}

QString nombreEmpresa(int codigo, const QString &nombre) {
    // For example, 7 and "Norte" give "7 - Norte".
    return QStringLiteral("%1 - %2").arg(codigo).arg(nombre);
}

bool sincronizar(const QString &ruta) {
    // The path is opened read-only so folders can be synced too. A path that cannot be opened
    // gives false.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool escribirSincronizado(const QString &fichero, const QByteArray &contenido) {
    // Written beside it and renamed over it: a kill leaves the old file or the new one whole,
    // never a truncated one that would read as another content.
    const QString nuevo = fichero + QStringLiteral(".escribiendo");
    QFile f(nuevo);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              f.write(contenido) == contenido.size() && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    ok = ok && f.error() == QFileDevice::NoError &&
         std::rename(QFile::encodeName(nuevo).constData(),
                     QFile::encodeName(fichero).constData()) == 0;
    // On any failure both the temporary file and the target are removed, so no file of that name
    // remains.
    if (!ok) {
        QFile::remove(nuevo);
        QFile::remove(fichero);
    }
    return ok;
}

bool sustituir(const QString &carpeta, const QStringList &ficheros,
               const std::function<bool(const QDir &, QString *)> &preparar, QString *fallido) {
    // When the list is empty, failures are reported against the database file.
    const QString primero = ficheros.value(0, kBase);
    const auto falla = [&](const QString &fichero) {
        if (fallido)
            *fallido = fichero;
        // Every failure before the mark removes the preparation, so the folder keeps its old
        // files.
        quitarPreparacion(carpeta);
        return false;
    };
    // A marked replacement that cannot be finished stays for the next try: discarding it would
    // leave the folder half replaced.
    if (!recuperar(carpeta)) {
        if (fallido)
            *fallido = primero;
        return false;
    }
    const QDir destino(carpeta);
    if (!QFileInfo(carpeta).isDir())
        return falla(primero);
    // A name held by a folder could not be replaced once the journal is marked complete.
    for (const QString &f : ficheros)
        if (QFileInfo(destino.filePath(f)).isDir())
            return falla(f);
    // mkdir fails when the name exists, but recuperar has cleared any leftover preparation by this
    // point.
    if (!destino.mkdir(kPreparacion))
        return falla(primero);
    const QDir prep(destino.filePath(kPreparacion));
    QString error;
    if (!preparar(prep, &error))
        return falla(error.isEmpty() ? primero : error);
    // Only the files asked for are carried through; whatever else the preparation left goes.
    for (const QString &f : prep.entryList(QDir::Files | QDir::Hidden | QDir::System |
                                           QDir::AllDirs | QDir::NoDotAndDotDot)) {
        if (ficheros.contains(f))
            continue;
        const QFileInfo fi(prep.filePath(f));
        // A link in the preparation is removed itself, never what it points to.
        if (!(fi.isDir() && !fi.isSymLink() ? QDir(fi.filePath()).removeRecursively()
                                            : QFile::remove(fi.filePath())))
            return falla(f);
    }
    // Each requested name must now be a file in the preparation, or nothing is replaced.
    for (const QString &f : ficheros)
        if (!QFileInfo(prep.filePath(f)).isFile())
            return falla(f);
    // Every file is whole on disk before the mark says so.
    if (!sincronizar(prep.path()) || !escribirSincronizado(prep.filePath(kMarca), "1") ||
        !sincronizar(prep.path()))
        return falla(primero);
    corte(Paso::Marcada);
    // When completar fails, the marked journal stays, so recuperar finishes it on the next call.
    return completar(carpeta, fallido);
}

bool recuperar(const QString &carpeta) {
    if (carpeta.trimmed().isEmpty())
        return true; // no folder, not the current one
    const QString prep = QDir(carpeta).filePath(kPreparacion);
    if (!hay(prep))
        return true;
    const QFileInfo fi(prep);
    // Only a real folder that holds the mark is completed. An unmarked folder, or a file or link
    // in its place, is removed.
    if (fi.isDir() && !fi.isSymLink() && hay(QDir(prep).filePath(kMarca)))
        return completar(carpeta, nullptr);
    return quitarPreparacion(carpeta);
}

} // namespace Carpetas
