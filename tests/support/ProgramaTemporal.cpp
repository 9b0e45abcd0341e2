/*
 * Gives each test a throw-away program folder. The constructor points Programa at a QTemporaryDir
 * and gives the process a private runtime folder inside it, and the destructor clears the folder
 * setting. A company is made either as a database file in "Emp<codigo>" or, when running on the
 * server, as a copy of a template database on the shared ServidorPrueba. Either way it is written
 * into the INI file. Static helpers insert rows, empty tables and read one row through SQL,
 * bypassing the windows.
 */
#include "ProgramaTemporal.h"
#include "ServidorPrueba.h"

#include "common/Configuracion.h"
#include "common/Programa.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Statement.h"

#include <QDate>
#include <QDir>

ProgramaTemporal::ProgramaTemporal() {
    Programa::fijarCarpeta(m_dir.path());
    Programa::fijarNombreEjecutable(QStringLiteral("Velmora"));
    // The single-instance lock of each test lives in its own folder.
    QDir().mkpath(ruta(QStringLiteral("run")));
    // The runtime folder is made owner-only, the access a runtime folder is expected to have.
    QFile::setPermissions(ruta(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // This changes the environment of the whole process, and the destructor does not restore it.
    qputenv("XDG_RUNTIME_DIR", ruta(QStringLiteral("run")).toLocal8Bit());
}

ProgramaTemporal::~ProgramaTemporal() {
    Programa::fijarCarpeta(QString());
}

QString ProgramaTemporal::ini() const {
    return Programa::ficheroIni();
}

QString ProgramaTemporal::ruta(const QString &relative) const {
    return m_dir.filePath(relative);
}

// The folder is returned even when `configurar` is false, so the caller can still open it.
QString ProgramaTemporal::crearEmpresa(int codigo, const QString &nombre, bool configurar) {
    const QString carpetaEmpresa = ruta(QStringLiteral("Emp%1").arg(codigo));
    Connection::createDatabase(
        QDir(carpetaEmpresa).filePath(QString::fromLatin1(Connection::kCompanyFile)),
        Connection::companySchema());
    if (configurar)
        configurarEmpresa(codigo, nombre, carpetaEmpresa);
    return carpetaEmpresa;
}

void ProgramaTemporal::configurarEmpresa(int codigo, const QString &nombre,
                                         const QString &carpeta) {
    // The currency and the period, the whole of 2005, are fixed for every test company. In server
    // mode, carpeta is empty.
    IniFile f(ini());
    f.writeString(Clave::Empresa, Clave::Ruta, carpeta);
    f.writeInteger(Clave::Empresa, Clave::Codigo, codigo);
    f.writeString(Clave::Empresa, Clave::Nombre, nombre);
    f.writeString(Clave::Empresa, Clave::Moneda, QStringLiteral("Euros"));
    f.writeDate(Clave::Empresa, Clave::Inicio, QDate(2005, 1, 1));
    f.writeDate(Clave::Empresa, Clave::Fin, QDate(2005, 12, 31));
}

// Each key must be a field of the table's definition, which is asserted only in debug builds.
// Columns and bound values come from the same loop in the map's key order, so they stay aligned.
// The id is read on the same connection, right after the insert.
qint64 ProgramaTemporal::insertar(Connection &db, const QString &tabla,
                                  const QVariantMap &valores) {
    const TableDef *def = Schema::find(tabla);
    Q_ASSERT(def);
    QStringList cols, marks;
    QVariantList binds;
    for (auto it = valores.begin(); it != valores.end(); ++it) {
        const FieldDef *f = def->field(it.key());
        Q_ASSERT_X(f, "insertar", qPrintable(it.key()));
        cols << Schema::quoteIdent(f->name);
        marks << QStringLiteral("?");
        binds << it.value();
    }
    Statement st(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(Schema::quoteIdent(def->sqlName), cols.join(','), marks.join(',')));
    st.bindAll(binds);
    st.exec();
    Statement id(db, QStringLiteral("SELECT last_insert_rowid()"));
    id.step();
    return id.columnInt64(0);
}

// Tables without an auto-increment field are only emptied. Otherwise the counter is reset:
// PostgreSQL restarts the identity column, and SQLite's sqlite_sequence row is removed.
void ProgramaTemporal::vaciar(Connection &db, const QString &tabla) {
    const TableDef *def = Schema::find(tabla);
    Q_ASSERT(def);
    const QString nombre = Schema::quoteIdent(def->sqlName);
    db.exec(QStringLiteral("DELETE FROM %1").arg(nombre));
    const FieldDef *id = def->autoIncField();
    if (!id)
        return;
    if (db.isPostgres())
        db.exec(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH 1")
                    .arg(nombre, Schema::quoteIdent(id->name)));
    else
        db.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = '%1'").arg(def->sqlName));
}

// The result is empty when the statement returns no rows. Keys are the field names the query
// reports.
QVariantMap ProgramaTemporal::fila(Connection &db, const QString &sql) {
    Query q(&db);
    q.setSql(sql);
    q.open();
    QVariantMap m;
    if (!q.isEmpty())
        for (const QString &f : q.fieldNames())
            m.insert(f, q.value(f));
    return m;
}

bool ProgramaTemporal::enServidor() {
    // Only the exact value 1 counts. An unset or non-numeric value reads as 0.
    return qEnvironmentVariableIntValue("VELMORA_PRUEBAS_SERVIDOR") == 1;
}

bool ProgramaTemporal::servidorInstalado() {
    return ServidorPrueba::instalado();
}

bool ProgramaTemporal::abrirEmpresa(Connection &db, int codigo, const QString &nombre,
                                    QString *porque) {
    if (!enServidor()) {
        db.setPath(crearEmpresa(codigo, nombre));
        db.open();
        return true;
    }
    ServidorPrueba *servidor = ServidorPrueba::compartido(porque);
    if (!servidor)
        return false;
    ServerParams params;
    params.host = servidor->socket();
    params.user = servidor->usuario();
    // The schema is made once per test program, in a database each company is copied from.
    static const QString plantilla = QStringLiteral("plantilla_empresa");
    static bool plantillaHecha = false;
    if (!plantillaHecha) {
        if (!servidor->crearBase(plantilla)) {
            if (porque)
                *porque = servidor->error();
            return false;
        }
        params.database = plantilla;
        Connection::createServerDatabase(params, Connection::companySchema());
        plantillaHecha = true;
    }
    static int bases = 0;
    // The counter makes every name unique within the process. For example, two companies with
    // codigo 1 become "emp1_1" and "emp1_2".
    const QString base = QStringLiteral("emp%1_%2").arg(codigo).arg(++bases);
    // The new database is created through the "postgres" maintenance database, as a copy of the
    // template.
    params.database = QStringLiteral("postgres");
    PgSession(params).execRaw(
        QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\"").arg(base, plantilla).toUtf8());
    params.database = base;
    // A server company has no folder: its settings name none.
    configurarEmpresa(codigo, nombre, QString());
    db.setServer(params);
    db.open();
    return true;
}
