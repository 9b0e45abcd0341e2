/*
 * Creates a company's store and writes its place in the program's registry, either as a folder
 * made by Empresas::crear or as a database on a server. The server paths first open a connection
 * to the server's "postgres" database to look the name up in pg_database and to create or drop it,
 * and then open the company database itself to count its tables or to learn the credentials the
 * session settled on. Every path calls registrar last, so a failure before it leaves the registry
 * row as it was. StoreError from any step becomes Creacion.error, except in tieneEmpresa and
 * eliminarBase, which let it out.
 */
#include "companies/AltaEmpresa.h"

#include "companies/Carpetas.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDir>
#include <QRegularExpression>

namespace {
// The host for messages, or "local" when it is empty, with separators in the platform's form.
QString lugar(const ServerParams &s) {
    return QDir::toNativeSeparators(s.host.isEmpty() ? QStringLiteral("local") : s.host);
}
} // namespace

AltaEmpresa::AltaEmpresa(QString carpetaPrograma, Empresas::PedirContrasena pedir)
    : m_carpetaPrograma(std::move(carpetaPrograma)), m_pedir(std::move(pedir)) {}

Empresas::Creacion AltaEmpresa::enCarpeta(int codigo, const Empresas::Empresa &origen,
                                          const QList<Empresas::Importado> &grupos,
                                          const Empresas::Avisos &avisos) const {
    // The folder is registered with its path and a default ServerParams, so the server columns are
    // written according to what isSet() reports for it.
    const QString destino = Empresas::carpetaNueva(m_carpetaPrograma, codigo);
    Empresas::Creacion r = Empresas::crear(m_carpetaPrograma, destino, origen, grupos, avisos);
    // Any result other than Creada goes back as crear left it, and the registry is not touched.
    if (r.resultado != Empresas::Resultado::Creada)
        return r;
    try {
        registrar(codigo, destino, ServerParams());
    } catch (const StoreError &e) {
        r.resultado = Empresas::Resultado::Fallida;
        r.error = e.message();
    }
    return r;
}

QString AltaEmpresa::motivoNombreRechazado(const QString &nombre) {
    // The name must start with a lowercase letter or an underscore, followed by up to 62 lowercase
    // letters, digits or underscores, so it has 1 to 63 characters. For example, "emp_01" passes,
    // while "Emp1" and "1emp" fail. The name is placed between double quotes in the CREATE and
    // DROP text only after it has passed this check.
    static const QRegularExpression valido(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    // A blank name gets the "missing" message rather than the pattern message.
    if (nombre.trimmed().isEmpty())
        return QStringLiteral("falta el nombre de la base de datos.");
    if (!valido.match(nombre).hasMatch())
        return QStringLiteral("el nombre de la base de datos solo puede llevar letras minúsculas "
                              "sin acentos, cifras y el guion bajo, empezar por una letra y tener "
                              "hasta 63 caracteres.");
    // "postgres" and any name starting with "template" (such as "template1") match the pattern but
    // are still refused.
    if (nombre == QLatin1String("postgres") || nombre.startsWith(QLatin1String("template")))
        return QStringLiteral("ese nombre es de una base de datos del propio servidor.");
    return QString();
}

std::unique_ptr<Connection> AltaEmpresa::mantenimiento(const ServerParams &servidor) const {
    ServerParams m = servidor;
    // The connection goes to "postgres" rather than to the target, so it works even when the
    // company database does not exist yet.
    m.database = QStringLiteral("postgres");
    auto c = std::make_unique<Connection>(QStringLiteral("SERVIDOR_MANTENIMIENTO"));
    c->setServer(m);
    Empresas::abrirEnServidor(*c, m_pedir);
    return c;
}

Empresas::Creacion AltaEmpresa::enServidor(int codigo, const ServerParams &servidor) const {
    Empresas::Creacion r;
    // Both checks run before any connection is made, so a refusal here has not contacted the
    // server.
    if (const QString motivo = motivoNombreRechazado(servidor.database); !motivo.isEmpty()) {
        r.error = QStringLiteral("No se puede crear la base de datos: ") + motivo;
        return r;
    }
    if (servidor.user.trimmed().isEmpty()) {
        r.error = QStringLiteral("Falta el usuario del servidor.");
        return r;
    }
    // Only a database created by this call is dropped on failure. An empty database that already
    // existed is left in place.
    bool creada = false;
    try {
        std::unique_ptr<Connection> m = mantenimiento(servidor);
        bool existe = false;
        {
            // The statement is scoped so it is released before the maintenance connection is used
            // again or reset.
            Statement st(*m, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
            st.bind(1, servidor.database);
            existe = st.step();
        }
        if (existe) {
            Connection c(QStringLiteral("SERVIDOR_EXISTENTE"));
            c.setServer(servidor);
            Empresas::abrirEnServidor(c, m_pedir);
            // Any table at all refuses the name. An existing database with no tables goes on to
            // receive the tables.
            if (!c.server()->tableNames().isEmpty()) {
                r.error = QStringLiteral("Ya existe la base de datos %1 en el servidor %2 y tiene "
                                         "tablas. Elija otro nombre de base de datos.")
                              .arg(servidor.database, lugar(servidor));
                return r;
            }
        } else {
            // The store's SQL relies on UTF-8 and on the embedded engine's byte order.
            m->server()->execRaw(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 "
                                                "ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE "
                                                "'C.UTF-8'")
                                     .arg(servidor.database)
                                     .toUtf8());
            creada = true;
        }
        // The maintenance connection is closed before the new database is opened.
        m.reset();
        ServerParams conContrasena = servidor;
        {
            // The password the session keeps, when the server asked for one.
            Connection c(QStringLiteral("SERVIDOR_NUEVA"));
            c.setServer(servidor);
            Empresas::abrirEnServidor(c, m_pedir);
            // Taking the parameters from the opened session lets createServerDatabase use the same
            // credentials that m_pedir may have supplied.
            conContrasena = c.serverParams();
        }
        Connection::createServerDatabase(conContrasena, Connection::companySchema());
        // The row gets an empty Ruta and the parameters as passed in. If this throws, the catch
        // also drops a database that was created above.
        registrar(codigo, QString(), servidor);
    } catch (const StoreError &e) {
        r.error = e.message();
        if (creada) {
            try {
                // eliminarBase throws when the database is open elsewhere; that error is
                // swallowed, and the original message stays in r.error.
                eliminarBase(servidor);
            } catch (const StoreError &) {
                // Empty, and taken by the next try.
            }
        }
        return r;
    }
    r.resultado = Empresas::Resultado::Creada;
    return r;
}

bool AltaEmpresa::tieneEmpresa(const ServerParams &servidor) const {
    // An invalid name answers false without contacting the server.
    if (!motivoNombreRechazado(servidor.database).isEmpty())
        return false;
    {
        std::unique_ptr<Connection> m = mantenimiento(servidor);
        Statement st(*m, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        st.bind(1, servidor.database);
        if (!st.step())
            return false;
    }
    Connection c(QStringLiteral("SERVIDOR_EXISTENTE"));
    c.setServer(servidor);
    Empresas::abrirEnServidor(c, m_pedir);
    // The presence of the first company table, compared in lowercase against the server's list, is
    // taken as the sign of a company.
    return c.server()->tableNames().contains(Schema::companyTables().first().sqlName.toLower());
}

Empresas::Creacion AltaEmpresa::enServidorExistente(int codigo,
                                                    const ServerParams &servidor) const {
    Empresas::Creacion r;
    try {
        // tieneEmpresa runs inside the try, so a server that cannot be reached ends up in r.error
        // instead of escaping.
        if (!tieneEmpresa(servidor)) {
            r.error = QStringLiteral("La base de datos %1 del servidor %2 no tiene los datos de "
                                     "ninguna empresa.")
                          .arg(servidor.database, lugar(servidor));
            return r;
        }
        registrar(codigo, QString(), servidor);
    } catch (const StoreError &e) {
        r.error = e.message();
        return r;
    }
    r.resultado = Empresas::Resultado::Creada;
    return r;
}

void AltaEmpresa::eliminarBase(const ServerParams &servidor) const {
    // The name check comes first, so DROP never receives a name outside the pattern, and the
    // server's own databases are refused.
    if (!motivoNombreRechazado(servidor.database).isEmpty())
        throw StoreError(
            StoreError::InvalidValue,
            QStringLiteral("La base de datos %1 no es de ninguna empresa.").arg(servidor.database));
    std::unique_ptr<Connection> m = mantenimiento(servidor);
    {
        Statement st(*m, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        st.bind(1, servidor.database);
        if (!st.step())
            return; // nothing to drop
    }
    {
        // The maintenance connection is on "postgres", so it does not count towards the sessions
        // on the target.
        Statement st(*m, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ?"));
        st.bind(1, servidor.database);
        if (st.step() && st.columnInt64(0) > 0)
            throw StoreError(StoreError::Database,
                             QStringLiteral("La base de datos %1 del servidor %2 está abierta en "
                                            "otro puesto. Ciérrela allí y vuelva a intentarlo.")
                                 .arg(servidor.database, lugar(servidor)));
    }
    // IF EXISTS covers a drop made by another session between the lookup and this line.
    m->server()->execRaw(
        QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(servidor.database).toUtf8());
}

void AltaEmpresa::registrar(int codigo, const QString &ruta, const ServerParams &servidor) const {
    // A single UPDATE sets the location and Ficheros = 1 together. A folder company gets NULL
    // server columns; a server company gets an empty Ruta.
    std::unique_ptr<Connection> reg = Carpetas::registro(m_carpetaPrograma);
    Statement st(*reg,
                 QStringLiteral("UPDATE empresas SET Ruta = ?, Ficheros = 1, Servidor = ?, "
                                "Puerto = ?, BaseDatos = ?, UsuarioServidor = ? WHERE Id = ?"));
    const bool enServidor = servidor.isSet();
    st.bind(1, ruta);
    st.bind(2, enServidor ? QVariant(servidor.host) : QVariant());
    st.bind(3, enServidor ? QVariant(servidor.port) : QVariant());
    st.bind(4, enServidor ? QVariant(servidor.database) : QVariant());
    st.bind(5, enServidor ? QVariant(servidor.user) : QVariant());
    st.bind(6, codigo);
    st.exec();
    // Anything other than exactly one changed row, for example a code that is not in the registry,
    // throws NotFound.
    if (reg->changes() != 1)
        throw StoreError(
            StoreError::NotFound,
            QStringLiteral("La empresa %1 no está en el registro de empresas.").arg(codigo));
}
