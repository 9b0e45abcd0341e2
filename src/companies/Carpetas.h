#pragma once

#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Connection;

// What the commands that write or remove a company's files (backup, restore, creation,
// deletion) need of the file system: folders compared as the file system reaches them, the
// folders none of them may touch, the companies of the registry with their folders, and the
// journal that replaces a folder's files all or nothing.
namespace Carpetas {

// A folder as the file system reaches it: links followed, "." and ".." resolved; for a folder
// that does not exist yet, its nearest existing ancestor resolved and the rest appended. Empty
// when a link on the way leads nowhere.
QString resuelta(const QString &carpeta);

// Both name one folder: the same resolved path, or the same device and inode (another letter
// case on a file system that ignores it, a bind mount).
bool misma(const QString &a, const QString &b);

// The device and inode of what a path leads to.
using Identidad = std::pair<quint64, quint64>;

// A folder a command must not reach: the folder alone, or also everything inside it.
struct Prohibida {
    QString ruta;
    std::optional<Identidad> id;
    bool interior = true;
    QString motivo;
    // Folders inside this one, themselves strictly inside it, where it does not apply (the home
    // folder of a user whose home lies in a system folder).
    QStringList salvo;
};
Prohibida prohibida(const QString &carpeta, bool interior, const QString &motivo,
                    const QStringList &salvo = {});

// "/", the home folder, "/home", "/media", "/mnt" and "/tmp" themselves; the system's own
// folders with everything inside them, except inside the folders `salvo`.
QList<Prohibida> delSistema(const QStringList &salvo);

// The home folder, resolved.
QString inicio();

// The first folder of `lista` that `carpeta` reaches, as the reason it gives; nothing when none.
// A folder that cannot be reached (a link that leads nowhere) gives `inalcanzable`.
std::optional<QString> rechazo(const QString &carpeta, const QList<Prohibida> &lista,
                               const QString &inalcanzable);

// A company of the registry with its folder as the program reaches it (a relative one within
// the program folder; an empty one, the program folder's "Emp" + code).
struct Registrada {
    int codigo = 0;
    QString nombre;
    QString carpeta;
    QString ruta; // as the registry holds it
};
// Every company of the registry; none when there is no registry yet. Throws StoreError when it
// cannot be read.
QList<Registrada> registradas(const QString &carpetaPrograma);
QString carpetaRegistrada(const QString &carpetaPrograma, int codigo, const QString &ruta);
// The registry, opened (and created when missing) on its own connection. Throws StoreError.
std::unique_ptr<Connection> registro(const QString &carpetaPrograma);
QString nombreEmpresa(int codigo, const QString &nombre);

// The journal of a replacement in progress, inside the folder being written.
inline const QString kPreparacion = QStringLiteral(".velmora-copia");

// Replaces the files `ficheros` of `carpeta`, all or nothing: `preparar` writes each new file
// into the journal folder it is given (other files it leaves there go with the journal) and
// returns false, with the file that failed, when it cannot; once every file is whole on disk a
// mark says so, and only then they are renamed over the old ones, the company database first
// (its old journal files removed, since the engine would apply them to the new file). An
// earlier interrupted replacement in `carpeta` is finished or discarded first. False, with the
// file that failed, when the old files are still there; no other file of the folder is touched.
bool sustituir(const QString &carpeta, const QStringList &ficheros,
               const std::function<bool(const QDir &preparacion, QString *fallido)> &preparar,
               QString *fallido = nullptr);

// Finishes the replacement a kill or a crash interrupted in `carpeta`: one marked complete is
// carried through, any other discarded, so that the folder holds either its old files or the
// new ones. True when no journal is left. Call before the folder's database is opened or copied.
bool recuperar(const QString &carpeta);

// The moments of a replacement at which tests may stop it, as a kill would: the database
// prepared, the other file (a backup's log) prepared, the mark written, the database replaced,
// the other file replaced.
enum class Paso {
    BasePreparada = 1,
    LogPreparado,
    Marcada,
    BaseReemplazada,
    LogReemplazado,
};
// Called at each of those moments (nullptr: nothing); a replacement it throws out of stops
// there and leaves its files as they are.
void fijarCorte(std::function<void(Paso)> corte);
void corte(Paso paso);

// Writes a whole file and syncs it to disk; on failure nothing of it is left.
bool escribirSincronizado(const QString &fichero, const QByteArray &contenido);
// Syncs a file or a folder (its entries) to disk.
bool sincronizar(const QString &ruta);

} // namespace Carpetas
