/*
 * Imports a company of the old program, a folder of Paradox tables, into a new company database.
 * explorar matches each of our company tables to a file in the folder, ignoring letter case, and
 * notes the fields that have no place. importar copies the readable rows through convertir and
 * collects each row it leaves out instead of failing. crear runs importar inside
 * Empresas::crearCon in one transaction and records the span of dates. importarEmpresa wraps that
 * in a registry transaction so the record and the database are made together or not at all, and
 * lineaDeOrdenes drives the whole path from the command line while it holds the program folder's
 * lock.
 */
#include "companies/ImportacionParadox.h"

#include "common/Configuracion.h"
#include "common/Programa.h"
#include "companies/Carpetas.h"
#include "companies/TablaParadox.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTextStream>
#include <QTime>

#include <algorithm>

namespace ImportacionParadox {

namespace {

// A value of the old table as the field of ours takes it; an invalid QVariant with `error`
// when it cannot.
QVariant convertir(const QVariant &v, const FieldDef &campo, QString *error) {
    // A null value stays null for every field type, so an empty cell of the old table becomes NULL
    // rather than a conversion error.
    if (v.isNull())
        return QVariant();
    const int tipo = v.typeId();
    switch (campo.type) {
    case FieldType::Text:
    case FieldType::Memo:
        // Text fields take any value type: a boolean becomes "Sí" or "No", a date becomes
        // dd/MM/yyyy and a double a fixed-notation number. Only binary data is refused.
        if (tipo == QMetaType::Bool)
            return v.toBool() ? QStringLiteral("Sí") : QStringLiteral("No");
        if (tipo == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        if (tipo == QMetaType::Double)
            return QString::number(v.toDouble(), 'f', -1);
        if (tipo == QMetaType::QByteArray) {
            *error = QStringLiteral("el campo %1 recibe datos binarios").arg(campo.name);
            return QVariant();
        }
        return v.toString();
    case FieldType::Date:
        // A Date field takes a date or the date part of a date-time. Anything else breaks out to
        // the error after the switch.
        if (tipo == QMetaType::QDate)
            return v;
        if (tipo == QMetaType::QDateTime)
            return v.toDateTime().date();
        break;
    case FieldType::Number:
    case FieldType::Money:
        // Number and Money fields also take integers, stored as doubles.
        if (tipo == QMetaType::Double || tipo == QMetaType::LongLong)
            return v.toDouble();
        break;
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
        if (tipo == QMetaType::LongLong)
            return v;
        // A double goes into an integer field only when it has no fraction: 3.0 becomes 3, while
        // 3.5 breaks out to the error.
        if (tipo == QMetaType::Double && v.toDouble() == double(qint64(v.toDouble())))
            return qint64(v.toDouble());
        break;
    case FieldType::Logical:
        // Logical fields accept integers: 0 is false and any other value is true.
        if (tipo == QMetaType::Bool || tipo == QMetaType::LongLong)
            return v.toBool();
        break;
    }
    *error = QStringLiteral("el valor «%1» no cabe en el campo %2").arg(v.toString(), campo.name);
    return QVariant();
}

// Returns the full path of the first file whose name equals `fichero` ignoring case, or an empty
// string. Only files are listed, so a sub-folder with a matching name is never returned.
QString encontrar(const QDir &dir, const QString &fichero) {
    for (const QString &nombre : dir.entryList(QDir::Files))
        if (nombre.compare(fichero, Qt::CaseInsensitive) == 0)
            return dir.filePath(nombre);
    return QString();
}

} // namespace

Exploracion explorar(const QString &carpeta) {
    Exploracion e;
    const QDir dir(carpeta);
    // The loop walks our schema's table list, not the folder, so files not named after one of our
    // tables are ignored and each missing table goes into ausentes.
    for (const TableDef &def : Schema::companyTables()) {
        const QString ruta = encontrar(dir, def.fileName);
        if (ruta.isEmpty()) {
            e.ausentes << def.fileName;
            continue;
        }
        TablaEncontrada t;
        t.tabla = def.fileName;
        t.fichero = ruta;
        TablaParadox px(ruta);
        // A file that cannot be opened is still listed, with its error, so the summary can show
        // it; importar later skips it.
        if (!px.abrir()) {
            t.error = px.error();
        } else {
            t.registros = px.numeroRegistros();
            for (const CampoParadox &c : px.campos())
                if (def.fieldIndex(c.nombre) < 0 || !TablaParadox::tipoConocido(c.tipo))
                    t.camposSinSitio << c.nombre;
        }
        e.tablas << t;
    }
    return e;
}

Resultado importar(const Exploracion &exploracion, const QString &carpeta, Connection &destino,
                   const std::function<void(const QString &)> &progreso) {
    // The folder is not needed here, because explorar already stored each table's full path.
    Q_UNUSED(carpeta);
    Resultado r;
    for (const TablaEncontrada &t : exploracion.tablas) {
        // Tables explorar could not read, or that our schema does not know, are skipped without a
        // rejection. A file that fails to reopen now gets a single rejection with record 0.
        if (!t.error.isEmpty())
            continue;
        const TableDef *def = Schema::find(t.tabla);
        if (!def)
            continue;
        if (progreso)
            progreso(t.tabla);
        TablaParadox px(t.fichero);
        if (!px.abrir()) {
            r.rechazos << Rechazo{t.tabla, 0, px.error()};
            continue;
        }
        // Where each field of the file goes among ours.
        QList<int> destinoDe;
        QStringList columnas, marcas;
        for (const CampoParadox &c : px.campos()) {
            const int i = TablaParadox::tipoConocido(c.tipo) ? def->fieldIndex(c.nombre) : -1;
            destinoDe << i;
            if (i >= 0) {
                columnas << Schema::quoteIdent(def->fields[i].name);
                marcas << QStringLiteral("?");
            }
        }
        int dentro = 0;
        // When no field is kept, no statement is built and the table is recorded with 0 rows
        // brought in.
        if (!columnas.isEmpty()) {
            Statement insertar(destino.handle(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                     .arg(Schema::quoteIdent(def->sqlName),
                                                          columnas.join(QStringLiteral(", ")),
                                                          marcas.join(QStringLiteral(", "))));
            QVariantList fila;
            // Record numbers are reported from 1 (n + 1) to match the file. A row that cannot be
            // read is rejected and the loop goes on.
            for (int n = 0; n < px.numeroRegistros(); ++n) {
                if (!px.leer(n, fila)) {
                    r.rechazos << Rechazo{t.tabla, n + 1, px.error()};
                    continue;
                }
                QVariantList valores;
                QString error;
                // Conversion stops at the first field that fails, and the whole row is rejected
                // with that message.
                for (int k = 0; k < fila.size() && error.isEmpty(); ++k)
                    if (destinoDe[k] >= 0)
                        valores << convertir(fila[k], def->fields[destinoDe[k]], &error);
                if (!error.isEmpty()) {
                    r.rechazos << Rechazo{t.tabla, n + 1, error};
                    continue;
                }
                try {
                    // The single prepared INSERT is reset and rebound for each row.
                    insertar.reset();
                    insertar.bindAll(valores);
                    insertar.exec();
                    ++dentro;
                } catch (const StoreError &e) {
                    // A constraint failure undoes this row only; the transaction goes on.
                    r.rechazos << Rechazo{t.tabla, n + 1, e.message()};
                }
            }
        }
        // porTabla gets an entry for every table attempted, even with 0 rows, and resumen relies
        // on that entry to print the counts.
        r.importados += dentro;
        r.porTabla << qMakePair(t.tabla, dentro);
    }
    return r;
}

namespace {

// The first and last date of the dated records of the new company.
void periodo(Connection &c, Resultado *r) {
    // Empty strings and NULLs are left out so MIN and MAX see only real dates. With no dated row,
    // the single result row is NULL, NULL and both dates stay invalid.
    Statement st(c.handle(),
                 QStringLiteral("SELECT MIN(d), MAX(d) FROM (SELECT Fecha AS d FROM portes UNION "
                                "ALL SELECT Fecha FROM reportes UNION ALL SELECT FechaSalida FROM "
                                "viaje UNION ALL SELECT Fecha FROM facturas) WHERE d IS NOT NULL "
                                "AND d <> ''"));
    if (st.step()) {
        r->desde = st.columnAs(0, FieldType::Date).toDate();
        r->hasta = st.columnAs(1, FieldType::Date).toDate();
    }
}

int rechazadosDe(const Resultado &r, const QString &tabla) {
    return int(std::count_if(r.rechazos.cbegin(), r.rechazos.cend(),
                             [&](const Rechazo &x) { return x.tabla == tabla; }));
}

} // namespace

Empresas::Creacion crear(const QString &carpetaPrograma, const Exploracion &exploracion,
                         const QString &carpeta, const QString &destino, Resultado *resultado,
                         const std::function<void(const QString &)> &progreso) {
    Empresas::Avisos avisos;
    avisos.progreso = progreso;
    *resultado = Resultado();
    // The lambda runs against the new database in its journal folder. A StoreError thrown part-way
    // leaves the transaction uncommitted, and crearCon reports the failure. Returning true means
    // the import never cancels.
    return Empresas::crearCon(carpetaPrograma, destino, avisos, [&](Connection &c, const QDir &) {
        Transaction t(c);
        *resultado = importar(exploracion, carpeta, c, [&](const QString &tabla) {
            if (progreso)
                progreso(QStringLiteral("Importando tabla ") + tabla);
        });
        // periodo runs before the commit, reading the rows just inserted in the same transaction.
        periodo(c, resultado);
        t.commit();
        return true;
    });
}

int codigoLibre(const QString &carpetaPrograma) {
    // Starting at 1 makes an empty registry give code 1; with codes 3 and 7 registered the result
    // is 8.
    int codigo = 1;
    for (const Carpetas::Registrada &r : Carpetas::registradas(carpetaPrograma))
        codigo = std::max(codigo, r.codigo + 1);
    return codigo;
}

QString motivoRechazo(const QString &carpetaPrograma, const Alta &alta,
                      const Empresas::Empresa &abierta) {
    // The checks run in order: positive code, non-empty trimmed name, length within the registry's
    // NombreEmpresa size (skipped when that field is not found), code not taken, then the folder.
    // The first failure wins.
    if (alta.codigo <= 0)
        return QStringLiteral("El código de la empresa debe ser un número mayor que cero.");
    const QString nombre = alta.nombre.trimmed();
    if (nombre.isEmpty())
        return QStringLiteral("Falta el nombre de la empresa.");
    const FieldDef *campo = Schema::registry().field(QStringLiteral("NombreEmpresa"));
    if (campo && nombre.size() > campo->size)
        return QStringLiteral("El nombre de la empresa no puede tener más de %1 caracteres.")
            .arg(campo->size);
    for (const Carpetas::Registrada &r : Carpetas::registradas(carpetaPrograma))
        if (r.codigo == alta.codigo)
            return QStringLiteral("El código de la empresa ya existe.");
    const QString motivo = Empresas::motivoCreacionRechazada(alta.carpeta, alta.codigo, QString(),
                                                             carpetaPrograma, abierta);
    if (!motivo.isEmpty())
        return QStringLiteral("No se puede crear la empresa en la carpeta %1: %2")
            .arg(QDir::toNativeSeparators(alta.carpeta), motivo);
    return QString();
}

Empresas::Creacion importarEmpresa(const QString &carpetaPrograma, const Exploracion &exploracion,
                                   const QString &carpeta, const Alta &alta, Resultado *resultado,
                                   const std::function<void(const QString &)> &progreso) {
    Empresas::Creacion c;
    // Noted before anything is written, so that on failure only a folder this call created is
    // removed.
    const bool nueva = !QFileInfo::exists(alta.carpeta);
    bool creada = false;
    try {
        std::unique_ptr<Connection> registro = Carpetas::registro(carpetaPrograma);
        // The record is inserted in this transaction before the company is built. When crear fails
        // or is cancelled, the early return leaves the transaction uncommitted.
        Transaction t(*registro);
        Statement insertar(
            registro->handle(),
            QStringLiteral("INSERT INTO empresas (Id, NombreEmpresa, Ruta, Ficheros, "
                           "Moneda, Cambio) VALUES (?, ?, ?, 1, 'Euros', 1)"));
        insertar.bindAll({alta.codigo, alta.nombre.trimmed(), alta.carpeta});
        insertar.exec();
        c = crear(carpetaPrograma, exploracion, carpeta, alta.carpeta, resultado, progreso);
        if (c.resultado != Empresas::Resultado::Creada)
            return c;
        // From here on the database is in its folder, so a later failure must remove it.
        creada = true;
        Statement fechas(registro->handle(),
                         QStringLiteral("UPDATE empresas SET FechaAlta = ?, FechaBaja = ? WHERE "
                                        "Id = ?"));
        // With no dated record, FechaAlta is today and FechaBaja stays NULL.
        fechas.bindAll({resultado->desde.isValid() ? resultado->desde : QDate::currentDate(),
                        resultado->hasta.isValid() ? QVariant(resultado->hasta) : QVariant(),
                        alta.codigo});
        fechas.exec();
        t.commit();
    } catch (const StoreError &e) {
        // The record did not make it: the company made for it goes too.
        if (creada) {
            try {
                Empresas::eliminarFicheros(alta.carpeta);
            } catch (const StoreError &) {
            }
            if (nueva)
                QDir().rmdir(alta.carpeta);
        }
        c.resultado = Empresas::Resultado::Fallida;
        // A key violation can only come from the registry writes here, so it is reported as a code
        // already taken.
        c.error = e.code() == StoreError::kKeyViolation
                      ? QStringLiteral("El código de la empresa ya existe.")
                      : e.message();
    }
    return c;
}

QString resumen(const Exploracion &exploracion, const Resultado &resultado) {
    QStringList l;
    l << QStringLiteral("IMPORTACIÓN DE EMPRESA ANTIGUA") << QString();
    for (const TablaEncontrada &t : exploracion.tablas) {
        // Each table found gets a line. The counts are added only when importar recorded the
        // table, so an unreadable table shows only its error.
        QString linea = QStringLiteral("%1: %2 registros").arg(t.tabla).arg(t.registros);
        for (const auto &[tabla, n] : resultado.porTabla)
            if (tabla == t.tabla)
                linea += QStringLiteral(", %1 importados, %2 no importados")
                             .arg(n)
                             .arg(rechazadosDe(resultado, t.tabla));
        if (!t.error.isEmpty())
            linea += QStringLiteral(" — NO SE PUEDE LEER: ") + t.error;
        if (!t.camposSinSitio.isEmpty())
            linea += QStringLiteral(" — campos sin destino: ") +
                     t.camposSinSitio.join(QStringLiteral(", "));
        l << linea;
    }
    if (!exploracion.ausentes.isEmpty())
        l << QString()
          << QStringLiteral("Tablas que no están en la carpeta: ") +
                 exploracion.ausentes.join(QStringLiteral(", "));
    l << QString()
      << QStringLiteral("Registros importados: %1. Registros no importados: %2.")
             .arg(resultado.importados)
             .arg(resultado.rechazos.size());
    // The text ends with a newline so informe can append to it directly.
    return l.join('\n') + '\n';
}

QString informe(const Exploracion &exploracion, const Resultado &resultado) {
    QString texto = resumen(exploracion, resultado);
    if (!resultado.rechazos.isEmpty()) {
        texto += QStringLiteral("\nRegistros no importados y motivo:\n");
        for (const Rechazo &x : resultado.rechazos)
            texto += QStringLiteral("  %1, registro %2: %3\n")
                         .arg(x.tabla)
                         .arg(x.registro)
                         .arg(x.motivo);
    }
    return texto;
}

int lineaDeOrdenes(const QString &carpetaPrograma, const QStringList &argumentos,
                   QTextStream &salida) {
    // Exit status 2 means wrong usage, 1 any refusal or failure, and 0 success.
    if (argumentos.size() != 2) {
        salida << "Uso: Velmora --importar <carpeta antigua> <carpeta nueva>\n";
        return 2;
    }
    const QString antigua = QFileInfo(argumentos[0]).absoluteFilePath();
    const QString destino = QDir::cleanPath(QFileInfo(argumentos[1]).absoluteFilePath());
    if (!QFileInfo(antigua).isDir()) {
        salida << QStringLiteral("No existe la carpeta %1.\n").arg(antigua);
        return 1;
    }
    // A program open on the same folder rewrites the registry and the settings file as it
    // pleases: the new company would be lost from them.
    QLockFile bloqueo(QDir(carpetaPrograma).filePath(QString::fromLatin1(Connection::kLockFile)));
    // tryLock(0) makes a single attempt without waiting. The lock is held until `bloqueo` goes out
    // of scope at return.
    bloqueo.setStaleLockTime(0);
    if (!bloqueo.tryLock(0)) {
        // LockFailedError means another process holds the lock; any other error is reported as the
        // program folder not being writable.
        salida << (bloqueo.error() == QLockFile::LockFailedError
                       ? QStringLiteral("El programa está abierto en la carpeta %1: ciérrelo "
                                        "antes de importar.\n")
                       : QStringLiteral("No se puede escribir en la carpeta del programa %1.\n"))
                      .arg(QDir::toNativeSeparators(carpetaPrograma));
        return 1;
    }
    try {
        // The name is the old folder's name in upper case, so "/datos/transp" gives "TRANSP". A
        // default Empresa is passed as the open company.
        const Alta alta{codigoLibre(carpetaPrograma), QDir(antigua).dirName().toUpper(), destino};
        const QString motivo = motivoRechazo(carpetaPrograma, alta, {});
        if (!motivo.isEmpty()) {
            salida << motivo << '\n';
            return 1;
        }
        // A company already there is never overwritten from here, without anyone to ask; a
        // forbidden folder's own reason, above, comes first.
        if (QFileInfo::exists(
                QDir(destino).filePath(QString::fromLatin1(Connection::kCompanyFile)))) {
            salida << QStringLiteral("No se puede crear la empresa en %1: ya hay una empresa en "
                                     "esa carpeta.\n")
                          .arg(destino);
            return 1;
        }
        const Exploracion exploracion = explorar(antigua);
        // Only a folder with no table of ours stops here; tables that are present but unreadable
        // still go ahead.
        if (exploracion.tablas.isEmpty()) {
            salida << QStringLiteral("La carpeta %1 no tiene ninguna tabla de empresa.\n")
                          .arg(antigua);
            return 1;
        }
        Resultado resultado;
        const Empresas::Creacion c = importarEmpresa(carpetaPrograma, exploracion, antigua, alta,
                                                     &resultado, [&](const QString &texto) {
                                                         salida << texto << '\n';
                                                         salida.flush();
                                                     });
        if (c.resultado != Empresas::Resultado::Creada) {
            salida << QStringLiteral("No se ha podido crear la empresa: %1\n").arg(c.error);
            return 1;
        }
        {
            // The settings file is the file in the program folder named like Programa::ficheroIni,
            // written only after the creation has succeeded.
            IniFile ini(
                QDir(carpetaPrograma).filePath(QFileInfo(Programa::ficheroIni()).fileName()));
            AjustesEmpresa::escribirNueva(ini, alta.codigo);
        }
        salida << '\n'
               << informe(exploracion, resultado) << '\n'
               << QStringLiteral("Empresa %1 - %2 creada en %3.\n")
                      .arg(alta.codigo)
                      .arg(alta.nombre, destino);
        return 0;
    } catch (const StoreError &e) {
        // Registry errors from codigoLibre or motivoRechazo end here with status 1.
        salida << e.message() << '\n';
        return 1;
    }
}

} // namespace ImportacionParadox
