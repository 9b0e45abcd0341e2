/*
 * Creates, checks and deletes company folders, and writes a company's settings and server
 * connection. Creation runs in two layers: crear checks the periods and builds a filling step that
 * attaches a consistent copy of the source company's database and copies the chosen groups'
 * tables, trimming the dated ones to their periods. crearCon copies the template into the journal
 * folder through sustituir, runs that step, and only then puts the file in place, holding the
 * folder lock throughout. Each motivo function builds a list of forbidden folders and hands it to
 * rechazo. abrirEnServidor keeps server passwords in a table shared by the whole process.
 */
#include "companies/Empresas.h"

#include "common/Configuracion.h"
#include "companies/Carpetas.h"
#include "companies/CopiaSeguridad.h"
#include "store/Connection.h"
#include "store/DataSet.h"
#include "store/IniFile.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <cmath>

namespace Empresas {
namespace {

using namespace Carpetas;

// The database file name of a company folder, taken from the connection's company file constant,
// so creation, copying and deletion all handle the same file.
const QString kBase = QString::fromLatin1(Connection::kCompanyFile);
// The consistent copy of the source company read by a creation, inside the journal.
const QString kOrigen = QStringLiteral("origen.db");

// Pairs a group with a table file name, which crear resolves through Schema::find.
struct TablaGrupo {
    Grupo grupo;
    const char *tabla;
};

// The tables of each group, in the order they are copied.
const QList<TablaGrupo> &tablasGrupos() {
    // crear finds a group's last table by looking at the next entry's group, so the tables of a
    // dated group must stay next to each other. Camioneros is split by Lugar.db, but it is undated
    // and never trimmed.
    static const QList<TablaGrupo> lista{
        {Grupo::Clientes, "cliente.DB"},    {Grupo::Camiones, "camiones.DB"},
        {Grupo::Camioneros, "Camioner.DB"}, {Grupo::Lugares, "Lugar.db"},
        {Grupo::Camioneros, "ConGasto.db"}, {Grupo::Portes, "portes.DB"},
        {Grupo::Reportes, "reportes.DB"},   {Grupo::Viajes, "viaje.DB"},
        {Grupo::Viajes, "gasviaje.DB"},     {Grupo::Viajes, "gascombu.DB"},
        {Grupo::Viajes, "gasautop.DB"},     {Grupo::Facturas, "facturas.DB"},
        {Grupo::Facturas, "detalle.DB"},
    };
    return lista;
}

// The groups whose records carry a date, so that a creation trims them to a period.
bool fechado(Grupo g) {
    return g == Grupo::Portes || g == Grupo::Reportes || g == Grupo::Viajes || g == Grupo::Facturas;
}

// The group's name in the period messages. It is empty for undated groups, which comprobarPeriodos
// never names.
QString nombreGrupo(Grupo g) {
    switch (g) {
    case Grupo::Portes:
        return QStringLiteral("portes");
    case Grupo::Reportes:
        return QStringLiteral("reportes");
    case Grupo::Viajes:
        return QStringLiteral("viajes");
    case Grupo::Facturas:
        return QStringLiteral("facturas");
    default:
        return QString();
    }
}

QString texto(const QString &carpeta) {
    return QDir::toNativeSeparators(carpeta);
}

// The companies whose folders are forbidden to company `codigo`: every registry record with
// another code, plus the open company when it has a folder and another code. The open company's
// folder fills both folder fields of its Registrada. A company's own record never forbids its own
// folder.
QList<Registrada> otras(const QString &carpetaPrograma, int codigo, const Empresa &abierta) {
    QList<Registrada> lista;
    for (const Registrada &r : registradas(carpetaPrograma))
        if (r.codigo != codigo)
            lista << r;
    if (!abierta.carpeta.trimmed().isEmpty() && abierta.codigo != codigo)
        lista << Registrada{abierta.codigo, abierta.nombre, abierta.carpeta, abierta.carpeta};
    return lista;
}

// The program folder is passed with false, and Tablas and TEMP with true, matching their messages,
// which also cover folders inside them.
QList<Prohibida> delPrograma(const QString &carpetaPrograma) {
    return {prohibida(carpetaPrograma, false, QStringLiteral("es la carpeta del programa.")),
            prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("Tablas")), true,
                      QStringLiteral("es la carpeta de las tablas del programa o está dentro de "
                                     "ella.")),
            prohibida(QDir(carpetaPrograma).filePath(QStringLiteral("TEMP")), true,
                      QStringLiteral("es la carpeta de los ficheros temporales del programa o "
                                     "está dentro de ella."))};
}

QString deEmpresa(const Registrada &r) {
    return QStringLiteral("es la carpeta de la empresa %1.").arg(nombreEmpresa(r.codigo, r.nombre));
}

// Reads the attached base's table_info and keeps the schema's fields that the source has, matched
// without regard to case and quoted in schema order. A source lacking some columns still gives the
// shared ones. A missing table gives no rows, and therefore the NotFound error.
QString columnas(Connection &c, const QString &base, const TableDef &def) {
    QSet<QString> hay;
    Statement st(
        c.handle(),
        QStringLiteral("PRAGMA %1.table_info(%2)").arg(base, Schema::quoteIdent(def.sqlName)));
    while (st.step())
        hay.insert(st.column(1).toString().toLower());
    QStringList lista;
    for (const FieldDef &f : def.fields)
        if (hay.contains(f.name.toLower()))
            lista << Schema::quoteIdent(f.name);
    if (lista.isEmpty())
        throw StoreError(
            StoreError::NotFound,
            QStringLiteral("La empresa de origen no tiene la tabla %1.").arg(def.fileName));
    return lista.join(QLatin1Char(','));
}

// Appends the source rows to the new database, naming the same column list on both sides, so
// columns the source lacks take their defaults.
void copiarTabla(Connection &c, const TableDef &def) {
    const QString cols = columnas(c, QStringLiteral("origen"), def);
    c.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM origen.%1")
               .arg(Schema::quoteIdent(def.sqlName), cols));
}

// The invoice register goes with the invoices, whole whatever the period, and locked again
// once the invoices are trimmed.
void copiarRegistro(Connection &c) {
    // Looks for the register in the source by name without regard to case. Without it, none of the
    // three tables is made.
    Statement existe(c.handle(), QStringLiteral("SELECT 1 FROM origen.sqlite_master WHERE type = "
                                                "'table' AND lower(name) = lower(?)"));
    existe.bind(1, Schema::invoiceRegister().sqlName);
    if (!existe.step())
        return;
    // Finishes the lookup query before the tables are created.
    existe = Statement();
    const QList<const TableDef *> tablas{&Schema::invoiceRegister(),
                                         &Schema::invoiceRegisterSettings(),
                                         &Schema::correctiveInvoices()};
    // Each table is created with its indexes and filled before any trigger exists, so the inserts
    // of the copy are not subject to them.
    for (const TableDef *def : tablas) {
        c.exec(def->createSql());
        for (const QString &sql : def->createIndexSql())
            c.exec(sql);
        copiarTabla(c, *def);
    }
    // Triggers are added only once all three tables are filled, which locks the register again for
    // later changes.
    for (const TableDef *def : tablas)
        for (const QString &sql : def->triggers)
            c.exec(sql);
}

// The records dated outside the period; undated ones are never outside.
QString fuera(const QString &campo) {
    // Cuts the stored value to its first ten characters and compares it as text with the bounds,
    // inclusive at both ends. Null or empty dates match nothing, so they are never deleted.
    return QStringLiteral("(%1 IS NOT NULL AND %1 <> '' AND (substr(%1, 1, 10) < :desde OR "
                          "substr(%1, 1, 10) > :hasta))")
        .arg(Schema::quoteIdent(campo));
}

// Binds both bounds as ISO text. The text comparison in fuera orders them as dates for values
// stored in the same year-month-day form.
void borrar(Connection &c, const QString &sql, const Importado &g) {
    Statement st(c.handle(), sql);
    st.bind(QStringLiteral(":desde"), g.desde.toString(Qt::ISODate));
    st.bind(QStringLiteral(":hasta"), g.hasta.toString(Qt::ISODate));
    st.exec();
}

void recortar(Connection &c, const Importado &g) {
    switch (g.grupo) {
    case Grupo::Portes:
        borrar(c, QStringLiteral("DELETE FROM portes WHERE ") + fuera(QStringLiteral("Fecha")), g);
        break;
    case Grupo::Reportes:
        borrar(c, QStringLiteral("DELETE FROM reportes WHERE ") + fuera(QStringLiteral("Fecha")),
               g);
        break;
    case Grupo::Viajes:
        // The lines of each trip are deleted first, while their trip rows are still there for the
        // subquery to find. Deleting the trips first would leave their lines behind.
        for (const char *lineas : {"gascombu", "gasviaje", "gasautop"})
            borrar(c,
                   QStringLiteral("DELETE FROM %1 WHERE NumViaje IN (SELECT NumViaje FROM viaje "
                                  "WHERE %2)")
                       .arg(QString::fromLatin1(lineas), fuera(QStringLiteral("FechaSalida"))),
                   g);
        borrar(c, QStringLiteral("DELETE FROM viaje WHERE ") + fuera(QStringLiteral("FechaSalida")),
               g);
        break;
    case Grupo::Facturas:
        // Invoice details go before their invoices for the same reason: the subquery needs the
        // invoice rows.
        borrar(c,
               QStringLiteral("DELETE FROM detalle WHERE NumFactura IN (SELECT NumFactura FROM "
                              "facturas WHERE %1)")
                   .arg(fuera(QStringLiteral("Fecha"))),
               g);
        borrar(c, QStringLiteral("DELETE FROM facturas WHERE ") + fuera(QStringLiteral("Fecha")),
               g);
        break;
    default:
        break;
    }
}

// Removes a folder made for a creation that did not complete: only when nothing else is in it.
void quitarNueva(const QString &carpeta) {
    // rmdir removes only an empty folder, so anything put there meanwhile stays.
    QDir().rmdir(carpeta);
}

} // namespace

// With the program folder /p and code 7, this gives /p/Emp7, cleaned of any trailing separator or
// dot parts.
QString carpetaNueva(const QString &carpetaPrograma, int codigo) {
    return QDir::cleanPath(QDir(carpetaPrograma).filePath(QStringLiteral("Emp%1").arg(codigo)));
}

// Forbidden list for a new company's folder: the source company's folder, the open company's
// folder, the program's own folders, other companies' folders, and the system folders through
// delSistema, with the home folder and the program folder passed to it. Returns empty when nothing
// refuses, and the unreachable message as rechazo's fallback.
QString motivoCreacionRechazada(const QString &destino, int codigo, const QString &origen,
                                const QString &carpetaPrograma, const Empresa &abierta) {
    QList<Prohibida> lista;
    if (!origen.trimmed().isEmpty())
        lista << prohibida(origen, false,
                           QStringLiteral("es la carpeta de la empresa de la que se importan los "
                                          "datos."));
    if (!abierta.carpeta.trimmed().isEmpty())
        lista << prohibida(abierta.carpeta, false,
                           QStringLiteral("es la carpeta de la empresa abierta."));
    lista << delPrograma(carpetaPrograma);
    for (const Registrada &r : otras(carpetaPrograma, codigo, abierta))
        lista << prohibida(r.carpeta, false, deEmpresa(r));
    lista << delSistema({inicio(), resuelta(carpetaPrograma)});
    return rechazo(destino, lista, QStringLiteral("no se puede llegar a esa carpeta."))
        .value_or(QString());
}

// Walks the four dated groups in a fixed order, whatever the list's order, and returns the first
// problem. The bool is true when the fault lies in the "hasta" date. Equal dates pass. Undated
// groups are never checked.
std::optional<FaltaFecha> comprobarPeriodos(const QList<Importado> &grupos) {
    for (Grupo g : {Grupo::Portes, Grupo::Reportes, Grupo::Viajes, Grupo::Facturas}) {
        for (const Importado &i : grupos) {
            if (i.grupo != g)
                continue;
            const QString nombre = nombreGrupo(g);
            if (!i.desde.isValid())
                return FaltaFecha{g, false,
                                  QStringLiteral("Atención: debe introducir la fecha desde la "
                                                 "que importar los %1.")
                                      .arg(nombre)};
            if (!i.hasta.isValid())
                return FaltaFecha{g, true,
                                  QStringLiteral("Atención: debe introducir la fecha hasta la "
                                                 "que importar los %1.")
                                      .arg(nombre)};
            if (i.hasta < i.desde)
                return FaltaFecha{g, true,
                                  QStringLiteral("Atención: la fecha hasta la que importar los "
                                                 "%1 es anterior a la fecha desde.")
                                      .arg(nombre)};
        }
    }
    return std::nullopt;
}

// Ensures the template exists, makes the destination when it is absent, holds the folder lock, and
// has sustituir write datos.db through preparar. The result is Creada, Cancelada or Fallida, with
// a message for the user.
Creacion crearCon(const QString &carpetaPrograma, const QString &destino, const Avisos &avisos,
                  const Rellenar &rellenar) {
    Creacion r;
    const auto progreso = [&](const QString &t) {
        if (avisos.progreso)
            avisos.progreso(t);
    };
    const QString plantilla = StoreFiles::templateFile(carpetaPrograma);
    try {
        StoreFiles::ensureTemplate(carpetaPrograma);
    } catch (const StoreError &e) {
        r.error = e.message();
        return r;
    }
    const QFileInfo fi(destino);
    // A dangling link reports that it does not exist, so the isSymLink test keeps it from being
    // treated as a new folder to create.
    const bool nueva = !fi.exists() && !fi.isSymLink();
    if (nueva && !QDir().mkpath(destino)) {
        r.error = QStringLiteral("No se ha podido crear la carpeta %1.").arg(texto(destino));
        return r;
    }
    std::shared_ptr<QLockFile> bloqueo;
    try {
        bloqueo = Connection::holdFolder(destino);
    } catch (const StoreError &e) {
        if (nueva)
            quitarNueva(destino);
        r.error = e.message();
        return r;
    }

    bool cancelada = false;
    // Runs inside the journal folder. It copies the template, opens it, runs rellenar, switches to
    // a single-file journal mode and closes, then syncs the file. A failure sets *fallido. A
    // cancellation sets only `cancelada` and leaves no error.
    const auto preparar = [&](const QDir &prep, QString *fallido) {
        const QString base = prep.filePath(kBase);
        progreso(QStringLiteral("Copiando fichero ") + kBase);
        try {
            Connection::copyDatabase(plantilla, base);
        } catch (const StoreError &e) {
            r.error = QStringLiteral("No se ha podido copiar el fichero %1: %2")
                          .arg(texto(plantilla), e.message());
            *fallido = kBase;
            return false;
        }
        try {
            Connection c(QStringLiteral("CREACION_EMPRESA"));
            c.setDatabaseFile(base);
            c.open();
            // A false result from rellenar means cancellation, not failure.
            if (rellenar && !rellenar(c, prep)) {
                cancelada = true;
                return false;
            }
            // One file, whole, before it is moved into place.
            c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            c.close();
        } catch (const StoreError &e) {
            r.error = e.message();
            *fallido = kBase;
            return false;
        }
        return sincronizar(base);
    };
    QString fallido;
    const bool ok = sustituir(destino, {kBase}, preparar, &fallido);
    // The lock is dropped before the new folder is removed, so that its lock file does not keep
    // the folder from being empty.
    bloqueo.reset();
    if (!ok) {
        if (nueva)
            quitarNueva(destino);
        // A cancelled creation keeps whatever message it has, which may be none. A failure without
        // a message gets one naming the file and the folder.
        r.resultado = cancelada ? Resultado::Cancelada : Resultado::Fallida;
        if (r.error.isEmpty() && !cancelada)
            r.error = QStringLiteral("No se ha podido escribir el fichero %1 en la carpeta %2.")
                          .arg(fallido, texto(destino));
        return r;
    }
    r.resultado = Resultado::Creada;
    return r;
}

Creacion crear(const QString &carpetaPrograma, const QString &destino, const Empresa &origen,
               const QList<Importado> &grupos, const Avisos &avisos) {
    // Periods are checked before anything is made, so a missing date leaves no folder behind.
    if (const auto falta = comprobarPeriodos(grupos)) {
        Creacion r;
        r.error = falta->mensaje;
        return r;
    }
    QSet<Grupo> marcados;
    for (const Importado &i : grupos)
        marcados.insert(i.grupo);
    const QString origenBase = QDir(origen.carpeta).filePath(kBase);
    // With no group marked, the new company stays a bare template. Otherwise a consistent copy of
    // the source goes into the journal as origen.db, is attached, and its tables are copied in one
    // transaction.
    const auto rellenar = [&](Connection &c, const QDir &prep) {
        if (marcados.isEmpty())
            return true;
        const QString base = prep.filePath(kBase);
        const QString progresoOrigen =
            QStringLiteral("Importando datos de empresa [%1], copiando fichero ")
                .arg(origen.nombre);
        try {
            // When the source cannot be copied, fallo decides: true continues without its data,
            // while false or a missing fallo cancels the creation.
            Connection::copyDatabase(origenBase, prep.filePath(kOrigen));
        } catch (const StoreError &) {
            // Skipped, the new company goes without the other's data.
            return avisos.fallo && avisos.fallo(origenBase, base);
        }
        {
            Statement adjuntar(c.handle(), QStringLiteral("ATTACH DATABASE ? AS origen"));
            adjuntar.bind(1, prep.filePath(kOrigen));
            adjuntar.exec();
        }
        {
            Transaction t(c);
            const QList<TablaGrupo> &tablas = tablasGrupos();
            for (int n = 0; n < tablas.size(); ++n) {
                const TablaGrupo &tg = tablas[n];
                if (!marcados.contains(tg.grupo))
                    continue;
                const TableDef *def = Schema::find(QString::fromLatin1(tg.tabla));
                if (avisos.progreso)
                    avisos.progreso(progresoOrigen + def->fileName);
                try {
                    copiarTabla(c, *def);
                } catch (const StoreError &) {
                    // A table that fails to copy is either skipped, when fallo agrees, or stops
                    // the filling, which crearCon reports as cancelled.
                    if (!avisos.fallo || !avisos.fallo(origenBase + QStringLiteral(" (") +
                                                           def->fileName + QLatin1Char(')'),
                                                       base))
                        return false;
                }
                // The period is applied once the group's last table is in.
                const bool ultima = n + 1 == tablas.size() || tablas[n + 1].grupo != tg.grupo;
                // Each period listed for the group deletes what falls outside it, so with two
                // periods only records inside both remain.
                if (ultima && fechado(tg.grupo))
                    for (const Importado &i : grupos)
                        if (i.grupo == tg.grupo)
                            recortar(c, i);
            }
            // The register is copied whole only when invoices are imported, and after they are
            // trimmed.
            if (marcados.contains(Grupo::Facturas))
                copiarRegistro(c);
            t.commit();
        }
        c.exec(QStringLiteral("DETACH DATABASE origen"));
        return true;
    };
    return crearCon(carpetaPrograma, destino, avisos, rellenar);
}

// Refuses an unreachable folder. It also refuses "/" and any folder holding the program folder:
// with the program at /a/b/prog, the folder /a/b makes "/a/b/prog" start with "/a/b/". It then
// checks the program's folders, other companies' folders and the system folders.
QString motivoEliminacionRechazada(const QString &carpeta, int codigo,
                                   const QString &carpetaPrograma, const Empresa &abierta) {
    const QString programa = resuelta(carpetaPrograma);
    const QString propia = resuelta(carpeta);
    if (propia.isEmpty())
        return QStringLiteral("no se puede llegar a esa carpeta.");
    if (propia == QLatin1String("/") || programa.startsWith(propia + QLatin1Char('/')))
        return QStringLiteral("contiene la carpeta del programa.");
    QList<Prohibida> lista = delPrograma(carpetaPrograma);
    for (const Registrada &r : otras(carpetaPrograma, codigo, abierta))
        lista << prohibida(r.carpeta, false, deEmpresa(r));
    lista << delSistema({inicio(), programa});
    return rechazo(carpeta, lista, QStringLiteral("no se puede llegar a esa carpeta."))
        .value_or(QString());
}

// Under the folder lock, removes only the database, its -wal, -shm and -journal files, the log and
// the journal folder. It then drops the lock and removes the folder only when it is empty and not
// a link. Returns the names of what remains. A lock that cannot be held throws.
QStringList eliminarFicheros(const QString &carpeta) {
    std::shared_ptr<QLockFile> bloqueo = Connection::holdFolder(carpeta);
    const QDir dir(carpeta);
    for (const QString &f :
         QStringList{kBase, kBase + QStringLiteral("-wal"), kBase + QStringLiteral("-shm"),
                     kBase + QStringLiteral("-journal"), CopiaSeguridad::kLog}) {
        const QFileInfo fi(dir.filePath(f));
        // A link goes, never what it leads to; a folder of that name is not the program's.
        if (fi.isSymLink() || fi.isFile())
            QFile::remove(fi.filePath());
    }
    const QFileInfo diario(dir.filePath(kPreparacion));
    // A journal that is a link loses only the link. A real journal folder goes with everything in
    // it.
    if (diario.isSymLink())
        QFile::remove(diario.filePath());
    else if (diario.isDir())
        QDir(diario.filePath()).removeRecursively();
    bloqueo.reset(); // the lock file goes with the lock
    QStringList quedan = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (quedan.isEmpty() && !QFileInfo(carpeta).isSymLink())
        QDir().rmdir(carpeta);
    return quedan;
}

QString motivoRutaRechazada(const QString &nueva, int codigo, const QString &carpetaPrograma) {
    // A relative path is taken from the program folder, while an absolute one stays as it is. The
    // folder must exist and hold datos.db before the forbidden list is checked.
    const QString carpeta = QDir(carpetaPrograma).filePath(nueva.trimmed());
    if (!QFileInfo(carpeta).isDir())
        return QStringLiteral("no existe esa carpeta.");
    if (!QFileInfo(QDir(carpeta).filePath(kBase)).isFile())
        return QStringLiteral("no contiene los ficheros de ninguna empresa (%1).").arg(kBase);
    QList<Prohibida> lista = delPrograma(carpetaPrograma);
    // An empty Empresa is passed, so only registry records forbid folders here.
    for (const Registrada &r : otras(carpetaPrograma, codigo, {}))
        lista << prohibida(r.carpeta, false, deEmpresa(r));
    // The company's later commands (creation, restore, deletion) refuse these: it cannot live
    // there.
    lista << delSistema({inicio(), resuelta(carpetaPrograma)});
    return rechazo(carpeta, lista, QStringLiteral("no se puede llegar a esa carpeta."))
        .value_or(QString());
}

// Checks run in order: no folder, not a folder, no read or search permission. A final open and
// close with the folder lock shows that the database opens and the folder can be locked, and that
// step throws on failure.
void comprobarCarpeta(const QString &carpeta) {
    if (carpeta.trimmed().isEmpty())
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("La empresa no tiene carpeta de ficheros."));
    const QFileInfo fi(carpeta);
    if (!fi.isDir())
        throw StoreError(StoreError::NotFound,
                         QStringLiteral("No existe la carpeta %1.").arg(texto(carpeta)));
    if (!fi.isReadable() || !fi.isExecutable())
        throw StoreError(
            StoreError::Database,
            QStringLiteral("No hay permiso para leer la carpeta %1.").arg(texto(carpeta)));
    Connection prueba(QStringLiteral("PRUEBA_EMPRESA"));
    prueba.setPath(carpeta);
    prueba.setFolderLock(true);
    prueba.open();
    prueba.close();
}

// Copies the registry record into the ini file. User and logo are written only when non-empty, so
// earlier values stay otherwise. `ok` is chained with &&, so after the first failed write the
// later writes are skipped.
bool escribirConfiguracion(const QString &ficheroIni, const DataSet &registro) {
    IniFile ini(ficheroIni);
    const auto txt = [&](const char *campo) {
        return registro.value(QString::fromLatin1(campo)).toString();
    };
    bool ok = ini.writeString(Clave::Empresa, Clave::Ruta, txt("Ruta"));
    if (!txt("Usuario").isEmpty())
        ok = ok && ini.writeString(Clave::Aplicacion, Clave::Usuario, txt("Usuario"));
    const QVariant cp = registro.value(QStringLiteral("CP"));
    QString textoCp;
    // A whole number is written without decimals, so 8001.0 becomes "8001". Other values keep
    // their text form, and a null leaves the field empty.
    if (!cp.isNull()) {
        const double v = cp.toDouble();
        textoCp = v == std::floor(v) ? QString::number(qint64(v)) : cp.toString();
    }
    ok = ok && ini.writeString(Clave::Empresa, Clave::Nombre, txt("NombreEmpresa")) &&
         ini.writeString(Clave::Empresa, Clave::CIF, txt("CIF")) &&
         ini.writeString(Clave::Empresa, Clave::Domicilio, txt("Domicilio")) &&
         ini.writeString(Clave::Empresa, Clave::Poblacion, txt("Poblacion")) &&
         ini.writeString(Clave::Empresa, Clave::Provincia, txt("Provincia")) &&
         ini.writeString(Clave::Empresa, Clave::Telefono, txt("Telefono")) &&
         ini.writeString(Clave::Empresa, Clave::CP, textoCp) &&
         ini.writeString(Clave::Empresa, Clave::Moneda, txt("Moneda")) &&
         ini.writeFloat(Clave::Empresa, Clave::Cambio,
                        registro.value(QStringLiteral("Cambio")).toDouble()) &&
         ini.writeDate(Clave::Empresa, Clave::Inicio,
                       registro.value(QStringLiteral("FechaAlta")).toDate()) &&
         ini.writeDate(Clave::Empresa, Clave::Fin,
                       registro.value(QStringLiteral("FechaBaja")).toDate()) &&
         ini.writeInteger(Clave::Empresa, Clave::Codigo,
                          registro.value(QStringLiteral("Id")).toInt()) &&
         ini.writeString(Clave::Empresa, Clave::Inscripcion, txt("Inscripcion")) &&
         ini.writeInteger(
             Clave::Empresa, Clave::FacturaPapelBlanco,
             AjustesEmpresa::papelDeEmpresa(ini, registro.value(QStringLiteral("Id")).toInt()));
    if (!txt("RutaLogotipo").isEmpty())
        ok = ok && ini.writeString(Clave::Empresa, Clave::RutaLogotipo, txt("RutaLogotipo"));
    // Written for every company, so that a folder company opened after a server one leaves no
    // server behind.
    const ServerParams s = servidorDe(registro);
    ok = ok && ini.writeString(Clave::Empresa, Clave::Servidor, s.isSet() ? s.host : QString()) &&
         ini.writeInteger(Clave::Empresa, Clave::Puerto, s.port) &&
         ini.writeString(Clave::Empresa, Clave::BaseDatos, s.database) &&
         ini.writeString(Clave::Empresa, Clave::UsuarioServidor, s.isSet() ? s.user : QString());
    return ok;
}

// The database name is read first. When isSet is then false, the other fields keep their defaults.
// A port of zero or less becomes 5432, the usual PostgreSQL port.
ServerParams servidorDe(const DataSet &registro) {
    ServerParams s;
    const auto txt = [&](const char *campo) {
        return registro.value(QString::fromLatin1(campo)).toString().trimmed();
    };
    s.database = txt("BaseDatos");
    if (!s.isSet())
        return s;
    s.host = txt("Servidor");
    const int puerto = registro.value(QStringLiteral("Puerto")).toInt();
    s.port = puerto > 0 ? puerto : 5432;
    s.user = txt("UsuarioServidor");
    return s;
}

// Clears the alias and sets the STANDARD driver. It then sets either the server, with the folder
// path cleared, or the folder resolved against the program folder, with the server cleared, so no
// setting of a previously opened company remains.
void apuntar(Connection &db, const QString &carpetaPrograma, const AjustesEmpresa &empresa) {
    db.setAliasName(QString());
    db.setDriver(QStringLiteral("STANDARD"));
    if (empresa.enServidor()) {
        ServerParams s;
        s.host = empresa.servidor;
        s.port = empresa.puerto > 0 ? empresa.puerto : 5432;
        s.database = empresa.baseDatos;
        s.user = empresa.usuarioServidor;
        db.setPath(QString());
        db.setServer(s);
    } else {
        db.setServer(ServerParams());
        db.setPath(QDir(carpetaPrograma).absoluteFilePath(empresa.ruta));
    }
}

namespace {
// Passwords accepted by a server, kept for the whole process and keyed by host, port and user, not
// by database.
QHash<QString, QString> &contrasenas() {
    static QHash<QString, QString> lista;
    return lista;
}
QString claveContrasena(const ServerParams &s) {
    return QStringLiteral("%1\n%2\n%3").arg(s.host).arg(s.port).arg(s.user);
}
} // namespace

// Uses the given password, or else the cached one. Only missing or wrong password errors lead to a
// prompt. Counting attempts 0 to 3, prompts happen after failures 0, 1 and 2, so there are at most
// four opens and three prompts. Other connection errors are rethrown as they are, and a declined
// prompt throws State.
void abrirEnServidor(Connection &db, const PedirContrasena &pedir) {
    ServerParams s = db.serverParams();
    const QString clave = claveContrasena(s);
    if (s.password.isEmpty())
        s.password = contrasenas().value(clave);
    for (int intento = 0;; ++intento) {
        db.setServer(s);
        try {
            db.open();
            if (!s.password.isEmpty())
                contrasenas().insert(clave, s.password);
            return;
        } catch (const PgConnectError &e) {
            const bool pide = e.reason() == PgConnectError::PasswordNeeded ||
                              e.reason() == PgConnectError::WrongPassword;
            if (!pide)
                throw;
            // The cached password is dropped so that a wrong one is not offered again, even when
            // the error is then rethrown.
            contrasenas().remove(clave);
            if (!pedir || intento >= 3)
                throw;
            const std::optional<QString> dada = pedir(s, e.cause());
            if (!dada)
                throw StoreError(StoreError::State,
                                 QStringLiteral("No se ha dado la contraseña del usuario %1 del "
                                                "servidor: la empresa no se ha abierto.")
                                     .arg(s.user));
            s.password = *dada;
        }
    }
}

// Empties the shared cache, so the next server open has to be given a password or prompt for one.
void olvidarContrasenas() {
    contrasenas().clear();
}

} // namespace Empresas
