#include "companies/CopiaSeguridad.h"

#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace CopiaSeguridad {
namespace {

const QString kEmpresa = QStringLiteral("Empresa");
const QString kCopia = QStringLiteral("Copia Seguridad");
// Written in the journal once both files are whole there.
const QString kMarca = QStringLiteral("completa");

std::function<void(Paso)> g_corte;

void corte(Paso paso) {
    if (g_corte)
        g_corte(paso);
}

std::unique_ptr<Connection> registro(const QString &carpetaPrograma) {
    StoreFiles::ensureRegistry(carpetaPrograma);
    auto c = std::make_unique<Connection>(QStringLiteral("REGISTRO_COPIA"));
    c->setDatabaseFile(StoreFiles::registryFile(carpetaPrograma));
    c->setTables({&Schema::registry()});
    c->open();
    return c;
}

// The device and inode of what a path leads to: two spellings of one folder (a link, another
// letter case on a file system that ignores it, a bind mount) have the same.
using Identidad = std::pair<quint64, quint64>;

std::optional<Identidad> identidad(const QString &ruta) {
    struct stat st {};
    if (::stat(QFile::encodeName(ruta).constData(), &st) != 0)
        return std::nullopt;
    return Identidad{quint64(st.st_dev), quint64(st.st_ino)};
}

QString absoluta(const QString &carpeta) {
    return QDir::isAbsolutePath(carpeta) ? carpeta
                                         : QDir::currentPath() + QLatin1Char('/') + carpeta;
}

// A folder a copy must not reach: the folder alone, or also everything inside it.
struct Prohibida {
    QString ruta;
    std::optional<Identidad> id;
    bool interior = true;
    QString motivo;
    // Folders inside this one, themselves strictly inside it, where it does not apply (the home
    // folder of a user whose home lies in a system folder).
    QStringList salvo;
};

// The target with the identities of itself and each existing folder above it.
struct Destino {
    QString ruta;
    std::optional<Identidad> propia;
    QList<Identidad> cadena;
};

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

bool mismaOInterior(const QString &ruta, const QString &carpeta) {
    if (carpeta == QLatin1String("/"))
        return true;
    return ruta == carpeta || ruta.startsWith(carpeta + QLatin1Char('/'));
}

bool alcanza(const Destino &d, const Prohibida &p) {
    for (const QString &s : p.salvo)
        if (s != p.ruta && mismaOInterior(s, p.ruta) && mismaOInterior(d.ruta, s))
            return false;
    if (d.ruta == p.ruta || (p.id && d.propia && *p.id == *d.propia))
        return true;
    if (!p.interior)
        return false;
    if (p.ruta != QLatin1String("/") && mismaOInterior(d.ruta, p.ruta))
        return true;
    return p.id && p.ruta != QLatin1String("/") && d.cadena.contains(*p.id);
}

Prohibida prohibida(const QString &carpeta, bool interior, const QString &motivo,
                    const QStringList &salvo = {}) {
    Prohibida p;
    p.ruta = resuelta(carpeta);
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

const QString kMotivoSistema = QStringLiteral("es una carpeta del sistema.");

// "/", the home folder and the folders that hold other folders are refused themselves; the
// system's own folders with everything inside them.
QList<Prohibida> delSistema(const QStringList &salvo) {
    QList<Prohibida> lista;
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

QString carpetaRegistrada(const QString &carpetaPrograma, int codigo, const QString &ruta) {
    const QString r = ruta.trimmed();
    return QDir::cleanPath(r.isEmpty()
                               ? QDir(carpetaPrograma).filePath(QStringLiteral("Emp%1").arg(codigo))
                               : QDir(carpetaPrograma).filePath(r));
}

struct Registrada {
    int codigo = 0;
    QString nombre;
    QString carpeta;
};

// Every company of the registry with its folder; none when there is no registry yet.
QList<Registrada> registradas(const QString &carpetaPrograma) {
    QList<Registrada> lista;
    if (!QFileInfo::exists(StoreFiles::registryFile(carpetaPrograma)))
        return lista;
    std::unique_ptr<Connection> reg = registro(carpetaPrograma);
    Statement &st = reg->cached(QStringLiteral("SELECT Id, NombreEmpresa, Ruta FROM empresas"));
    while (st.step()) {
        const int codigo = int(st.columnInt64(0));
        lista << Registrada{codigo, st.column(1).toString(),
                            carpetaRegistrada(carpetaPrograma, codigo, st.column(2).toString())};
    }
    st.reset();
    return lista;
}

QString nombreEmpresa(int codigo, const QString &nombre) {
    return QStringLiteral("%1 - %2").arg(codigo).arg(nombre);
}

bool sincronizar(const QString &ruta) {
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool escribirSincronizado(const QString &fichero, const QByteArray &contenido) {
    QFile f(fichero);
    bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
              f.write(contenido) == contenido.size() && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    ok = ok && f.error() == QFileDevice::NoError;
    if (!ok)
        QFile::remove(fichero);
    return ok;
}

bool renombrar(const QString &de, const QString &a) {
    return ::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData()) == 0;
}

bool hay(const QString &ruta) {
    const QFileInfo fi(ruta);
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
    sincronizar(carpeta);
    return ok;
}

// Carries a marked copy through. Each prepared file still in the journal replaces its own; it
// can be run again after any stop. The old database's journal files go first, since the engine
// would apply them to the new file.
bool completar(const QString &carpeta, QString *fallido) {
    const QDir dir(carpeta);
    const QDir prep(dir.filePath(kPreparacion));
    if (hay(prep.filePath(kBase))) {
        for (const char *resto : {"-wal", "-shm", "-journal"}) {
            const QString f = dir.filePath(kBase + QLatin1String(resto));
            if (hay(f) && !QFile::remove(f)) {
                if (fallido)
                    *fallido = kBase;
                return false;
            }
        }
        if (!renombrar(prep.filePath(kBase), dir.filePath(kBase))) {
            if (fallido)
                *fallido = kBase;
            return false;
        }
        corte(Paso::BaseReemplazada);
    }
    if (hay(prep.filePath(kLog))) {
        if (!renombrar(prep.filePath(kLog), dir.filePath(kLog))) {
            if (fallido)
                *fallido = kLog;
            return false;
        }
        corte(Paso::LogReemplazado);
    }
    if (!sincronizar(carpeta)) {
        if (fallido)
            *fallido = kLog;
        return false;
    }
    return quitarPreparacion(carpeta);
}

} // namespace

QString resuelta(const QString &carpeta) {
    if (carpeta.trimmed().isEmpty())
        return QString();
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

bool destinoPermitido(const QString &destino, const QString &carpetaEmpresa,
                      const QString &carpetaPrograma) {
    const Destino d = leerDestino(destino);
    if (d.ruta.isEmpty())
        return false;
    QList<Prohibida> lista = delSistema({inicio()});
    lista << prohibida(carpetaPrograma, true, QString())
          << prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("Tablas")), true, QString())
          << prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("TEMP")), true, QString());
    if (!carpetaEmpresa.trimmed().isEmpty())
        lista << prohibida(carpetaEmpresa, true, QString());
    try {
        for (const Registrada &r : registradas(carpetaPrograma))
            lista << prohibida(r.carpeta, true, QString());
    } catch (const StoreError &) {
        return false; // other companies' folders unknown
    }
    for (const Prohibida &p : lista)
        if (alcanza(d, p))
            return false;
    return true;
}

QString carpetaRestauracion(const QString &carpetaPrograma, int codigo) {
    QString ruta;
    if (QFileInfo::exists(StoreFiles::registryFile(carpetaPrograma))) {
        std::unique_ptr<Connection> reg = registro(carpetaPrograma);
        Statement &st =
            reg->cached(QStringLiteral("SELECT Ruta FROM empresas WHERE Id = ? LIMIT 1"));
        st.bind(1, codigo);
        if (st.step())
            ruta = st.column(0).toString();
        st.reset();
    }
    return carpetaRegistrada(carpetaPrograma, codigo, ruta);
}

QString motivoRestauracionRechazada(const QString &destino, const QString &carpetaCopia, int codigo,
                                    const QString &carpetaPrograma, const Empresa &abierta) {
    const Destino d = leerDestino(destino);
    if (d.ruta.isEmpty())
        return QStringLiteral("no se puede llegar a esa carpeta.");
    QList<Prohibida> lista = delSistema({inicio(), resuelta(carpetaPrograma)});
    lista << prohibida(carpetaPrograma, false, QStringLiteral("es la carpeta del programa."))
          << prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("Tablas")), true,
                       QStringLiteral("es la carpeta de las tablas del programa o está dentro de "
                                      "ella."))
          << prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("TEMP")), true,
                       QStringLiteral("es la carpeta de los ficheros temporales del programa o "
                                      "está dentro de ella."))
          << prohibida(carpetaCopia, false,
                       QStringLiteral("es la carpeta de la propia copia de seguridad."));
    QList<Registrada> empresas = registradas(carpetaPrograma);
    if (!abierta.carpeta.trimmed().isEmpty())
        empresas << Registrada{abierta.codigo, abierta.nombre, abierta.carpeta};
    for (const Registrada &r : empresas)
        if (r.codigo != codigo)
            lista << prohibida(r.carpeta, true,
                               QStringLiteral("es la carpeta de la empresa %1 o está dentro de "
                                              "ella.")
                                   .arg(nombreEmpresa(r.codigo, r.nombre)));
    for (const Prohibida &p : lista)
        if (alcanza(d, p))
            return p.motivo;
    return QString();
}

bool escribirLog(const Empresa &empresa, const QString &carpetaPrograma, const QDateTime &ahora) {
    IniFile log(QDir(empresa.carpeta).filePath(kLog));
    bool ok = log.writeString(kEmpresa, QStringLiteral("Nombre"), empresa.nombre) &&
              log.writeString(kEmpresa, QStringLiteral("Ruta"), empresa.carpeta) &&
              log.writeDate(kCopia, QStringLiteral("Fecha"), ahora.date()) &&
              log.writeString(kCopia, QStringLiteral("Hora"),
                              ahora.time().toString(QStringLiteral("HH:mm:ss"))) &&
              log.writeString(kCopia, QStringLiteral("Usuario"), empresa.usuario);
    if (!ok)
        return false;
    std::unique_ptr<Connection> reg;
    try {
        reg = registro(carpetaPrograma);
    } catch (...) {
        return true; // without a registry the log names the company only
    }
    Statement &st = reg->cached(QStringLiteral(
        "SELECT Id, FechaAlta, FechaBaja, Moneda, Cambio, Nota, Usuario, CIF, Domicilio, "
        "Poblacion, Provincia, CP, Telefono, Fax, Email, RutaLogotipo, AjustarTamano FROM "
        "empresas WHERE Id = ? LIMIT 1"));
    st.bind(1, empresa.codigo);
    if (!st.step()) {
        st.reset();
        return true;
    }
    ok = log.writeInteger(kEmpresa, QStringLiteral("ID"), int(st.columnInt64(0)));
    // Empty registry values are not written: the log keeps what an earlier backup wrote.
    auto texto = [&](int col, const char *clave) {
        const QString v = st.column(col).toString();
        if (!v.isEmpty())
            ok = ok && log.writeString(kEmpresa, QString::fromLatin1(clave), v);
    };
    auto fecha = [&](int col, const char *clave) {
        const QDate d = st.columnAs(col, FieldType::Date).toDate();
        if (d.isValid())
            ok = ok && log.writeDate(kEmpresa, QString::fromLatin1(clave), d);
    };
    auto real = [&](int col, const char *clave) {
        if (!st.column(col).isNull())
            ok = ok && log.writeFloat(kEmpresa, QString::fromLatin1(clave), st.columnDouble(col));
    };
    fecha(1, "FechaAlta");
    fecha(2, "FechaBaja");
    texto(3, "Moneda");
    real(4, "Cambio");
    texto(5, "Nota");
    texto(6, "Usuario");
    texto(7, "CIF");
    texto(8, "Domicilio");
    texto(9, "Poblacion");
    texto(10, "Provincia");
    real(11, "CP");
    texto(12, "Telefono");
    texto(13, "Fax");
    texto(14, "EMail");
    texto(15, "Rutalogotipo");
    if (!st.column(16).isNull())
        ok =
            ok && log.writeBool(kEmpresa, QStringLiteral("AjustarTamano"), st.columnInt64(16) != 0);
    st.reset();
    return ok && log.writeString(kEmpresa, QStringLiteral("Ficheros"), QStringLiteral("1"));
}

Datos leerLog(const QString &carpeta) {
    Datos d;
    const QString fichero = QDir(carpeta).filePath(kLog);
    if (!QFileInfo::exists(fichero))
        return d;
    const IniFile log(fichero);
    d.nombre = log.readString(kEmpresa, QStringLiteral("Nombre"), QString());
    d.id = log.readInteger(kEmpresa, QStringLiteral("ID"), 0);
    d.conId = log.keyExists(kEmpresa, QStringLiteral("ID"));
    d.ruta = log.readString(kEmpresa, QStringLiteral("Ruta"), QString());
    d.fecha = log.readDate(kCopia, QStringLiteral("Fecha"), QDate::currentDate());
    const QTime hora = QTime::fromString(log.readString(kCopia, QStringLiteral("Hora"), QString()),
                                         QStringLiteral("HH:mm:ss"));
    d.hora = hora.isValid() ? hora : QTime::currentTime();
    d.usuario = log.readString(kCopia, QStringLiteral("Usuario"), QString());
    return d;
}

bool copiarFicheros(const QString &desde, const QString &hasta,
                    const std::function<void(const QString &)> &antesDeCopiar, QString *fallido) {
    const auto falla = [&](const QString &fichero) {
        if (fallido)
            *fallido = fichero;
        quitarPreparacion(hasta);
        return false;
    };
    // A marked copy that cannot be finished stays for the next try: discarding it would leave
    // the folder half replaced.
    if (!recuperar(hasta)) {
        if (fallido)
            *fallido = kBase;
        return false;
    }
    const QDir destino(hasta);
    if (!QFileInfo(hasta).isDir())
        return falla(kBase);
    // A name held by a folder could not be replaced once the copy is marked complete.
    for (const QString &f : {kBase, kLog})
        if (QFileInfo(destino.filePath(f)).isDir())
            return falla(f);
    if (!destino.mkdir(kPreparacion))
        return falla(kBase);
    const QDir prep(destino.filePath(kPreparacion));

    if (antesDeCopiar)
        antesDeCopiar(kBase);
    try {
        Connection::copyDatabase(QDir(desde).filePath(kBase), prep.filePath(kBase));
    } catch (const StoreError &) {
        return falla(kBase);
    }
    corte(Paso::BasePreparada);

    if (antesDeCopiar)
        antesDeCopiar(kLog);
    QFile log(QDir(desde).filePath(kLog));
    if (!log.open(QIODevice::ReadOnly))
        return falla(kLog);
    const QByteArray contenido = log.readAll();
    if (log.error() != QFileDevice::NoError ||
        !escribirSincronizado(prep.filePath(kLog), contenido))
        return falla(kLog);
    corte(Paso::LogPreparado);

    // Both files are whole on disk before the mark says so.
    if (!sincronizar(prep.path()) || !escribirSincronizado(prep.filePath(kMarca), "1") ||
        !sincronizar(prep.path()))
        return falla(kBase);
    corte(Paso::Marcada);
    return completar(hasta, fallido);
}

bool recuperar(const QString &carpeta) {
    if (carpeta.trimmed().isEmpty())
        return true; // no folder, not the current one
    const QString prep = QDir(carpeta).filePath(kPreparacion);
    if (!hay(prep))
        return true;
    const QFileInfo fi(prep);
    if (fi.isDir() && !fi.isSymLink() && hay(QDir(prep).filePath(kMarca)))
        return completar(carpeta, nullptr);
    return quitarPreparacion(carpeta);
}

void fijarCorte(std::function<void(Paso)> corte) {
    g_corte = std::move(corte);
}

void registrarEmpresa(const QString &carpetaPrograma, const QString &carpetaCopia,
                      const QString &carpetaEmpresa, const QDate &hoy) {
    const IniFile log(QDir(carpetaCopia).filePath(kLog));
    const int id = log.readInteger(kEmpresa, QStringLiteral("ID"), 0);
    std::unique_ptr<Connection> reg = registro(carpetaPrograma);
    Statement &existe = reg->cached(QStringLiteral("SELECT 1 FROM empresas WHERE Id = ?"));
    existe.bind(1, id);
    const bool registrada = existe.step();
    existe.reset();
    if (registrada)
        return;
    auto texto = [&](const char *clave, const QString &def = QString()) -> QVariant {
        const QString v = log.readString(kEmpresa, QString::fromLatin1(clave), def);
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    Statement &st = reg->cached(QStringLiteral(
        "INSERT INTO empresas (NombreEmpresa, Id, Ruta, Ficheros, FechaAlta, FechaBaja, Moneda, "
        "Cambio, Nota, Usuario, CIF, Domicilio, Poblacion, Provincia, Telefono, Fax, Email, CP, "
        "RutaLogotipo, AjustarTamano) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)"));
    st.bindAll({texto("Nombre"), id, carpetaEmpresa,
                log.readDate(kEmpresa, QStringLiteral("FechaAlta"), hoy),
                log.readDate(kEmpresa, QStringLiteral("FechaBaja"), hoy),
                texto("Moneda", QStringLiteral("pta")),
                log.readFloat(kEmpresa, QStringLiteral("Cambio"), 1), texto("Nota"),
                texto("Usuario"), texto("CIF"), texto("Domicilio"), texto("Poblacion"),
                texto("Provincia"), texto("Telefono"), texto("Fax"), texto("EMail"),
                log.readFloat(kEmpresa, QStringLiteral("CP"), 0), texto("Rutalogotipo"),
                log.readBool(kEmpresa, QStringLiteral("AjustarTamano"), false)});
    st.exec();
    st.reset();
}

} // namespace CopiaSeguridad
