/*
 * Backs up, restores and registers companies. A backup copies "datos.db" and the log into the
 * backup folder through copiarFicheros; a company on a server is first copied with
 * CopiaAlmacen::copiar into a temporary working folder, which is then backed up the same way. A
 * restore into a folder writes a note in the program folder before any file changes and removes it
 * only at the end, so that terminarRestauracion can register the company or drop the folder it
 * made after a kill. A restore onto a server hands a copy of the backup's database to
 * CopiaAlmacen::reemplazar. The program's registry (registro) supplies the company details written
 * into the log, and registrarEmpresa adds them back from the log.
 */
#include "companies/CopiaSeguridad.h"

#include "companies/CopiaAlmacen.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>
#include <memory>

namespace CopiaSeguridad {
namespace {

using namespace Carpetas;

// Short names for the log's two sections, "empresa" details and the backup's own stamp.
const QString &kEmpresa = kSeccionEmpresa;
const QString &kCopia = kSeccionCopia;

} // namespace

// Builds the forbidden folders: the system's, the program folder with its "Tablas" and "TEMP", the
// open company's folder, and every registered company's folder. The destination is allowed only
// when rechazo finds no match.
bool destinoPermitido(const QString &destino, const QString &carpetaEmpresa,
                      const QString &carpetaPrograma) {
    QList<Prohibida> lista = delSistema({inicio()});
    lista << prohibida(carpetaPrograma, true, QString())
          << prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("Tablas")), true, QString())
          << prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("TEMP")), true, QString());
    // With no company open the blank path adds no entry.
    if (!carpetaEmpresa.trimmed().isEmpty())
        lista << prohibida(carpetaEmpresa, true, QString());
    // The other companies' folders come from the registry; when it cannot be read every
    // destination is refused.
    try {
        for (const Registrada &r : registradas(carpetaPrograma))
            lista << prohibida(r.carpeta, true, QString());
    } catch (const StoreError &) {
        return false; // other companies' folders unknown
    }
    return !rechazo(destino, lista, QString());
}

// Returns carpetaRegistrada's folder for the company `codigo`, given the path the registry holds
// for it. With no registry file the path stays empty and carpetaRegistrada works from the code
// alone.
QString carpetaRestauracion(const QString &carpetaPrograma, int codigo) {
    QString ruta;
    if (QFileInfo::exists(StoreFiles::registryFile(carpetaPrograma))) {
        std::unique_ptr<Connection> reg = registro(carpetaPrograma);
        Statement &st =
            reg->cached(QStringLiteral("SELECT Ruta FROM empresas WHERE Id = ? LIMIT 1"));
        st.bind(1, codigo);
        if (st.step())
            ruta = st.column(0).toString();
        // Resets the cached statement so the next call can bind it again.
        st.reset();
    }
    return carpetaRegistrada(carpetaPrograma, codigo, ruta);
}

// Gives the reason, in words for the user, why `destino` cannot receive the backup; empty when it
// can. Only the program folder itself and the backup folder are forbidden exactly; the others also
// forbid what lies inside them, as their messages say.
QString motivoRestauracionRechazada(const QString &destino, const QString &carpetaCopia, int codigo,
                                    const QString &carpetaPrograma, const Empresa &abierta) {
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
    // The open company counts even when the registry does not list it, so restoring over it is
    // refused unless it is the company being restored.
    if (!abierta.carpeta.trimmed().isEmpty())
        empresas << Registrada{abierta.codigo, abierta.nombre, abierta.carpeta, abierta.carpeta};
    // The company being restored (`codigo`) is skipped: restoring over its own folder is allowed.
    for (const Registrada &r : empresas)
        if (r.codigo != codigo)
            lista << prohibida(r.carpeta, true,
                               QStringLiteral("es la carpeta de la empresa %1 o está dentro de "
                                              "ella.")
                                   .arg(nombreEmpresa(r.codigo, r.nombre)));
    // The last argument is the reason given when rechazo cannot reach the destination at all.
    return rechazo(destino, lista, QStringLiteral("no se puede llegar a esa carpeta."))
        .value_or(QString());
}

namespace {

// Writes every key of the log into `fichero`.
bool escribirClaves(const QString &fichero, const Empresa &empresa, const QString &carpetaPrograma,
                    const QDateTime &ahora) {
    IniFile log(fichero);
    // The log's own keys come first; the && chain stops at the first write that fails.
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
        // An unreachable registry is not a failure: the log keeps the keys already written.
        reg = registro(carpetaPrograma);
    } catch (...) {
        return true; // without a registry the log names the company only
    }
    Statement &st = reg->cached(QStringLiteral(
        "SELECT Id, FechaAlta, FechaBaja, Moneda, Cambio, Nota, Usuario, CIF, Domicilio, "
        "Poblacion, Provincia, CP, Telefono, Fax, Email, RutaLogotipo, AjustarTamano FROM "
        "empresas WHERE Id = ? LIMIT 1"));
    st.bind(1, empresa.codigo);
    // A company missing from the registry also leaves only the keys written above.
    if (!st.step()) {
        st.reset();
        return true;
    }
    // From here `ok` only falls: each lambda writes only while it is still true, so the first
    // failure skips the rest.
    ok = log.writeInteger(kEmpresa, QStringLiteral("ID"), int(st.columnInt64(0)));
    // Empty registry values are not written: the log keeps what an earlier backup wrote.
    auto texto = [&](int col, const char *clave) {
        const QString v = st.column(col).toString();
        if (!v.isEmpty())
            ok = ok && log.writeString(kEmpresa, QString::fromLatin1(clave), v);
    };
    // An invalid or empty date is not written, leaving the earlier backup's value.
    auto fecha = [&](int col, const char *clave) {
        const QDate d = st.columnAs(col, FieldType::Date).toDate();
        if (d.isValid())
            ok = ok && log.writeDate(kEmpresa, QString::fromLatin1(clave), d);
    };
    // A NULL number is skipped; a zero is written.
    auto real = [&](int col, const char *clave) {
        if (!st.column(col).isNull())
            ok = ok && log.writeFloat(kEmpresa, QString::fromLatin1(clave), st.columnDouble(col));
    };
    // The column numbers follow the SELECT list: 1 is FechaAlta, 4 Cambio, 16 AjustarTamano. The
    // keys are spelled as registrarEmpresa reads them back ("EMail", "Rutalogotipo").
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
    // "Ficheros" goes in last, and only when every earlier write succeeded.
    return ok && log.writeString(kEmpresa, QStringLiteral("Ficheros"), QStringLiteral("1"));
}

} // namespace

bool escribirLog(const Empresa &empresa, const QString &carpetaPrograma, const QDateTime &ahora) {
    // The keys go into a working copy inside the folder's journal, which replaces the log at once
    // when all are written: a kill leaves the log of the last backup or of this one, never a mix,
    // and the next opening discards the working copy with the journal.
    const QString log = QDir(empresa.carpeta).filePath(kLog);
    const QString prep = QDir(empresa.carpeta).filePath(kPreparacion);
    // Records whether this call made the journal folder, so that only then is it removed at the
    // end.
    const bool creada = !QFileInfo::exists(prep);
    if (creada && !QDir().mkpath(prep))
        return false;
    const QString nuevo = QDir(prep).filePath(kLog + QStringLiteral(".nuevo"));
    // Drops a working copy left by an earlier run cut short.
    QFile::remove(nuevo);
    // The old log is copied first so that the keys this backup skips keep their values. The rename
    // over the log is the single step that switches to the new keys; the folder is then synced so
    // that the switch persists.
    const bool ok = (!QFileInfo::exists(log) || QFile::copy(log, nuevo)) &&
                    escribirClaves(nuevo, empresa, carpetaPrograma, ahora) &&
                    std::rename(QFile::encodeName(nuevo).constData(),
                                QFile::encodeName(log).constData()) == 0 &&
                    sincronizar(empresa.carpeta);
    // After a successful rename the working copy is gone already; this clears it after a failure.
    QFile::remove(nuevo);
    // rmdir removes only an empty folder, so a journal holding anything else stays.
    if (creada)
        QDir().rmdir(prep);
    return ok;
}

// Hands `hasta`'s "datos.db" and log to sustituir, whose preparer fills the folder `prep` with
// copies from `desde`. `antesDeCopiar` is told each file before it is copied; on failure the
// preparer names the file in `error`.
bool copiarFicheros(const QString &desde, const QString &hasta,
                    const std::function<void(const QString &)> &antesDeCopiar, QString *fallido) {
    return sustituir(
        hasta, {kBase, kLog},
        [&](const QDir &prep, QString *error) {
            if (antesDeCopiar)
                antesDeCopiar(kBase);
            try {
                // The database is copied through Connection, not as a plain file; any StoreError
                // is reported as a failure of "datos.db".
                Connection::copyDatabase(QDir(desde).filePath(kBase), prep.filePath(kBase));
            } catch (const StoreError &) {
                *error = kBase;
                return false;
            }
            corte(Paso::BasePreparada);
            if (antesDeCopiar)
                antesDeCopiar(kLog);
            QFile log(QDir(desde).filePath(kLog));
            if (!log.open(QIODevice::ReadOnly)) {
                *error = kLog;
                return false;
            }
            const QByteArray contenido = log.readAll();
            // readAll does not report failures itself, so the device's error is checked before the
            // contents are written.
            if (log.error() != QFileDevice::NoError ||
                !escribirSincronizado(prep.filePath(kLog), contenido)) {
                *error = kLog;
                return false;
            }
            corte(Paso::LogPreparado);
            return true;
        },
        fallido);
}

// Adds the restored company to the registry from the backup's log, with `carpetaEmpresa` as its
// path, unless the registry already has its ID (0 when the log lacks one).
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
    // An empty value is stored as NULL, not as an empty text.
    auto texto = [&](const char *clave, const QString &def = QString()) -> QVariant {
        const QString v = log.readString(kEmpresa, QString::fromLatin1(clave), def);
        return v.isEmpty() ? QVariant() : QVariant(v);
    };
    Statement &st = reg->cached(QStringLiteral(
        "INSERT INTO empresas (NombreEmpresa, Id, Ruta, Ficheros, FechaAlta, FechaBaja, Moneda, "
        "Cambio, Nota, Usuario, CIF, Domicilio, Poblacion, Provincia, Telefono, Fax, Email, CP, "
        "RutaLogotipo, AjustarTamano) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)"));
    // Values follow the INSERT's column order, Email before CP. Missing keys default to `hoy` for
    // both dates, "pta", a rate of 1, a CP of 0 and no resizing.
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

namespace {

// The note of a restore in progress, in the program folder: the backup folder and the
// destination, one a line.
QString notaRestauracion(const QString &carpetaPrograma) {
    return QDir(carpetaPrograma).filePath(QStringLiteral(".velmora-restauracion"));
}

// A missing file and an unreadable or empty one all give an empty array.
QByteArray contenido(const QString &fichero) {
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The third line of a note whose restore made its destination folder.
const QString kNueva = QStringLiteral("nueva");

// For ("/copias/a", "/emp/b", true) gives "/copias/a\n/emp/b\nnueva"; with false the third line is
// left out.
QByteArray textoNota(const QString &carpetaCopia, const QString &destino, bool nueva) {
    return (carpetaCopia + QLatin1Char('\n') + destino + (nueva ? '\n' + kNueva : QString()))
        .toUtf8();
}

// A destination folder this restore made, still without the backup's files, goes: nothing but
// this program's lock can be in it.
void quitarSiVacia(const QString &destino) {
    QDir d(destino);
    // A folder that is gone, or already holds "datos.db", is left as it is.
    if (!d.exists() || QFileInfo::exists(d.filePath(kBase)))
        return;
    const QString bloqueo = QString::fromLatin1(Connection::kLockFile);
    const QStringList resto =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Any entry besides the lock keeps the folder.
    if (!resto.isEmpty() && resto != QStringList{bloqueo})
        return;
    QFile::remove(d.filePath(bloqueo));
    // The parent is synced so that the removal persists.
    if (QDir().rmdir(destino))
        sincronizar(QFileInfo(QDir::cleanPath(destino)).absolutePath());
}

} // namespace

// The note, marked "nueva", is written and synced before the folder is made, so that a kill after
// mkpath leaves a note that lets terminarRestauracion remove the folder. On failure the note goes.
bool crearDestino(const QString &carpetaPrograma, const QString &carpetaCopia,
                  const QString &destino) {
    const QString nota = notaRestauracion(carpetaPrograma);
    if (!escribirSincronizado(nota, textoNota(carpetaCopia, destino, true)) ||
        !sincronizar(carpetaPrograma) || !QDir().mkpath(destino)) {
        QFile::remove(nota);
        return false;
    }
    // Syncs the parent so that the new folder's entry persists; its result does not fail the call.
    sincronizar(QFileInfo(QDir::cleanPath(destino)).absolutePath());
    return true;
}

// Undoes crearDestino for a restore that does not go on: the folder goes only while it holds
// nothing but the lock.
void quitarDestino(const QString &carpetaPrograma, const QString &destino) {
    quitarSiVacia(destino);
    QFile::remove(notaRestauracion(carpetaPrograma));
}

bool restaurar(const QString &carpetaPrograma, const QString &carpetaCopia, const QString &destino,
               const std::function<void(const QString &)> &antesDeCopiar, QString *fallido,
               const QDate &hoy) {
    const QString nota = notaRestauracion(carpetaPrograma);
    // The note of crearDestino says this restore made the folder; it keeps saying so.
    const bool nueva = contenido(nota) == textoNota(carpetaCopia, destino, true);
    // The note is rewritten and synced before any file of the destination changes.
    if (!escribirSincronizado(nota, textoNota(carpetaCopia, destino, nueva)) ||
        !sincronizar(carpetaPrograma)) {
        QFile::remove(nota);
        if (fallido)
            *fallido = nota;
        return false;
    }
    // On a failed copy the note goes, but a folder made by crearDestino stays; `fallido` is set by
    // copiarFicheros.
    if (!copiarFicheros(carpetaCopia, destino, antesDeCopiar, fallido)) {
        QFile::remove(nota);
        return false;
    }
    // The note is removed only after registering; if registrarEmpresa throws, the note stays for
    // terminarRestauracion.
    registrarEmpresa(carpetaPrograma, carpetaCopia, destino, hoy);
    QFile::remove(nota);
    sincronizar(carpetaPrograma);
    return true;
}

void terminarRestauracion(const QString &carpetaPrograma, const QDate &hoy) {
    const QString nota = notaRestauracion(carpetaPrograma);
    // A note whose writing was cut short never replaced the one before it.
    QFile::remove(nota + QStringLiteral(".escribiendo"));
    if (!QFileInfo::exists(nota))
        return;
    // A complete note splits into two lines, or three when the third is "nueva".
    const QStringList partes = QString::fromUtf8(contenido(nota)).split(QLatin1Char('\n'));
    // A note cut short by the kill names no restore that got as far as the files.
    if ((partes.size() == 2 || (partes.size() == 3 && partes[2] == kNueva)) &&
        !partes[0].isEmpty() && !partes[1].isEmpty()) {
        const QString &copia = partes[0];
        const QString &destino = partes[1];
        recuperar(destino);
        const QByteArray log = contenido(QDir(copia).filePath(kLog));
        // The restore counts as done when "datos.db" is there and the destination's log equals the
        // backup's, the log being the last file copied. Otherwise only a folder this restore made
        // is removed, and only while it is empty; a two-line note leaves the folder.
        if (!log.isEmpty() && QFileInfo::exists(QDir(destino).filePath(kBase)) &&
            contenido(QDir(destino).filePath(kLog)) == log)
            registrarEmpresa(carpetaPrograma, copia, destino, hoy);
        else if (partes.size() == 3)
            quitarSiVacia(destino);
    }
    // The note goes in every case, malformed ones included.
    QFile::remove(nota);
    sincronizar(carpetaPrograma);
}

namespace {
// The records of the company's invoice register (by fingerprint) the backup lacks.
int sinCopia(const QStringList &enEmpresa, const QString &carpetaCopia) {
    // Each company fingerprint missing from the backup counts once per appearance: a company with
    // h1, h2, h3 and a backup with h1 gives 2.
    const QStringList enCopia =
        RegistroFacturacion::huellasEnFichero(QDir(carpetaCopia).filePath(kBase));
    const QSet<QString> copia(enCopia.begin(), enCopia.end());
    int perdidos = 0;
    for (const QString &h : enEmpresa)
        if (!copia.contains(h))
            ++perdidos;
    return perdidos;
}
} // namespace

// Counts the register records of the company in `destino` that the backup lacks; 0 when the
// destination has no "datos.db" or no register records.
int registrosPerdidos(const QString &carpetaCopia, const QString &destino) {
    const QString actual = QDir(destino).filePath(kBase);
    if (!QFileInfo(actual).isFile())
        return 0;
    // The company's tables are closed while it is restored: both files are read as they lie.
    const QStringList enEmpresa = RegistroFacturacion::huellasEnFichero(actual);
    if (enEmpresa.isEmpty())
        return 0;
    return sinCopia(enEmpresa, carpetaCopia);
}

bool copiarDelServidor(const ServerParams &servidor, const Empresa &empresa,
                       const QString &carpetaPrograma, const QString &carpetaCopia,
                       const QDateTime &ahora,
                       const std::function<void(const QString &)> &antesDeCopiar,
                       QString *fallido) {
    // The working copy goes into the program's temporary folder when it has one: the system's
    // may be too small for a large company.
    const QString temp = QDir(carpetaPrograma).filePath(QStringLiteral("TEMP"));
    // The working folder, with the copy in it, is removed when `trabajo` goes out of scope.
    QTemporaryDir trabajo(QFileInfo(temp).isDir()
                              ? QDir(temp).filePath(QStringLiteral("copia-XXXXXX"))
                              : QDir::temp().filePath(QStringLiteral("velmora-copia-XXXXXX")));
    if (!trabajo.isValid())
        throw StoreError::engine(QStringLiteral("No se puede crear la carpeta de trabajo de la "
                                                "copia de seguridad."),
                                 trabajo.errorString());
    const QString carpeta = trabajo.filePath(QStringLiteral("empresa"));
    CopiaAlmacen::Almacen origen, destino;
    origen.servidor = servidor;
    destino.carpeta = carpeta;
    // `antesDeCopiar` hears of "datos.db" here, before the server copy, and again when
    // copiarFicheros copies it.
    if (antesDeCopiar)
        antesDeCopiar(kBase);
    // A failed copy throws StoreError out of this function.
    CopiaAlmacen::copiar(origen, destino);
    Empresa enTrabajo = empresa;
    enTrabajo.carpeta = carpeta;
    // escribirLog stores the working folder as "Ruta"; the second write puts the company's own
    // folder back.
    if (!escribirLog(enTrabajo, carpetaPrograma, ahora) ||
        !IniFile(QDir(carpeta).filePath(kLog))
             .writeString(kEmpresa, QStringLiteral("Ruta"), empresa.carpeta)) {
        if (fallido)
            *fallido = kLog;
        return false;
    }
    return copiarFicheros(carpeta, carpetaCopia, antesDeCopiar, fallido);
}

// Replaces the server's company by the backup's. Throws NotFound when the folder holds no
// "datos.db".
void restaurarEnServidor(const QString &carpetaCopia, const ServerParams &servidor) {
    const QString base = QDir(carpetaCopia).filePath(kBase);
    if (!QFileInfo(base).isFile())
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("La carpeta %1 no tiene ninguna copia de seguridad.")
                             .arg(QDir::toNativeSeparators(carpetaCopia)));
    // A damaged backup is refused before anything of the server changes, as a folder's restore
    // refuses it: the check reads a copy, so that the backup itself is never written.
    QTemporaryDir trabajo;
    Connection::copyDatabase(base, trabajo.filePath(kBase));
    CopiaAlmacen::reemplazar(trabajo.path(), servidor);
}

int registrosPerdidos(const QString &carpetaCopia, const ServerParams &servidor) {
    PgSession s(servidor);
    // Table names are compared in lower case; a server without the invoice register has nothing to
    // lose.
    if (!s.tableNames().contains(Schema::invoiceRegister().sqlName.toLower()))
        return 0;
    Connection c(QStringLiteral("RESTAURACION"));
    c.setServer(servidor);
    c.open();
    QStringList enEmpresa;
    // The order does not change the count, only which fingerprints are read.
    Statement st(c, QStringLiteral("SELECT Huella FROM RegistroFacturas ORDER BY NumRegistro"));
    while (st.step())
        enEmpresa << st.column(0).toString();
    // An empty register returns before the backup is read.
    if (enEmpresa.isEmpty())
        return 0;
    return sinCopia(enEmpresa, carpetaCopia);
}

} // namespace CopiaSeguridad
