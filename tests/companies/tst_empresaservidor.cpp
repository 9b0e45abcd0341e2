/*
 * Checks where a company's data are kept by reading the registry record after each operation, for
 * companies in a folder and companies on a database server. Each test gets a fresh
 * ProgramaTemporal and an emptied password cache in init. The helpers registrar and registro write
 * and read rows of that program's registry through Carpetas::registro. Server tests take the
 * server from ServidorPrueba::compartido through the SERVIDOR macro. The password test starts a
 * server of its own, because it changes that server's authentication. Refusal messages and
 * database names are matched as literal text, so changing a message in the code under test means
 * changing these expectations.
 */
#include "ProgramaTemporal.h"
#include "ServidorPrueba.h"
#include "common/Configuracion.h"
#include "companies/AltaEmpresa.h"
#include "companies/Carpetas.h"
#include "companies/Empresas.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Where a company's data live, as its registry record says: the registry of an older program
// gaining the server's fields, a company created, opened and deleted in a folder or on a
// server, the refusals of a server, and the password asked when the server wants one.
class TstEmpresaServidor : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;

    // Inserts a registry row with Ficheros 0, a company that is listed but not yet created; the
    // creation tests call this first so that AltaEmpresa has a record to complete.
    void registrar(int id, const QString &nombre) {
        auto reg = Carpetas::registro(programa->carpeta());
        ProgramaTemporal::insertar(*reg, QStringLiteral("empresas.db"),
                                   {{"Id", id}, {"NombreEmpresa", nombre}, {"Ficheros", 0}});
    }
    // Reads back the location columns of one registry row; the id is formatted into the query
    // text, which suits the integer ids these tests pass.
    QVariantMap registro(int id) {
        auto reg = Carpetas::registro(programa->carpeta());
        return ProgramaTemporal::fila(
            *reg, QStringLiteral("SELECT Ruta, Ficheros, Servidor, Puerto, BaseDatos, "
                                 "UsuarioServidor FROM empresas WHERE Id = %1")
                      .arg(id));
    }
    // Returns the server or null. The reason is printed only when a server is installed, since a
    // missing installation is an expected skip rather than a failure.
    static ServidorPrueba *servidor() {
        QString porque;
        ServidorPrueba *s = ServidorPrueba::compartido(&porque);
        if (!s && ServidorPrueba::instalado())
            qWarning("%s", qPrintable(porque));
        return s;
    }
    // Builds connection parameters for one database of the test server, with its socket as host,
    // so each test can aim the same server at a different database name.
    static ServerParams params(ServidorPrueba *s, const QString &base) {
        ServerParams p;
        p.host = s->socket();
        p.port = s->puerto();
        p.database = base;
        p.user = s->usuario();
        return p;
    }
    // Asks the server's own postgres database whether a database named base is listed in
    // pg_database; step returns true when the query yields a row.
    static bool existeBase(ServidorPrueba *s, const QString &base) {
        Connection c(QStringLiteral("COMPROBAR"));
        c.setServer(params(s, QStringLiteral("postgres")));
        c.open();
        Statement st(c, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        st.bind(1, base);
        return st.step();
    }

// Declares s in the calling test and leaves the test early when there is no server: one that is
// installed but will not start fails the test, while no installation skips it.
#define SERVIDOR(s)                                                                                \
    ServidorPrueba *s = servidor();                                                                \
    if (!s) {                                                                                      \
        if (ServidorPrueba::instalado())                                                           \
            QFAIL("the test server does not start");                                               \
        QSKIP("the database server is not installed");                                             \
    }

private Q_SLOTS:
    void initTestCase() {
        // Nothing of the user's own: no password file, no default server.
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        // Without PGHOST and PGPASSWORD, libpq takes host and password only from the ServerParams
        // the tests build, so every password has to come through the callback that asks for it.
        qunsetenv("PGHOST");
        qunsetenv("PGPASSWORD");
    }
    void init() {
        // A new temporary program for each test gives it an empty registry and folder, so ids such
        // as 7 or 9 never meet rows left by earlier tests.
        programa = std::make_unique<ProgramaTemporal>();
        // The session password cache would otherwise carry a password from one test into the next,
        // and the password test counts how many times it is asked.
        Empresas::olvidarContrasenas();
    }
    void cleanup() {
        programa.reset();
    }

    void olderRegistryGainsTheServerFields() {
        // The old registry is built under a temporary name and renamed into place only after its
        // connection closes at the end of the block. ensureRegistry therefore finds a whole file
        // of the old layout, which lacks Servidor, Puerto, BaseDatos and UsuarioServidor.
        const QString fichero = StoreFiles::registryFile(programa->carpeta());
        {
            Connection c(QStringLiteral("ANTIGUO"));
            c.setDatabaseFile(fichero + QStringLiteral(".x"));
            QFile(fichero + QStringLiteral(".x")).open(QIODevice::WriteOnly);
            c.open();
            c.exec(QStringLiteral("CREATE TABLE empresas (IDEmpresa INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, Id INTEGER, NombreEmpresa TEXT NOT NULL, Ruta "
                                  "TEXT, Ficheros INTEGER, Usuario TEXT)"));
            c.exec(QStringLiteral("INSERT INTO empresas (Id, NombreEmpresa, Ruta, Ficheros, "
                                  "Usuario) VALUES (3, 'TRANSPORTES ABC', 'Emp3', 1, 'ANA')"));
        }
        // QFile::rename does not overwrite an existing file, so this also confirms that the fresh
        // program folder had no registry yet.
        QVERIFY(QFile::rename(fichero + QStringLiteral(".x"), fichero));
        StoreFiles::ensureRegistry(programa->carpeta());
        StoreFiles::ensureRegistry(programa->carpeta()); // a second opening changes nothing
        const QVariantMap r = registro(3);
        QCOMPARE(r.value("Ruta").toString(), QStringLiteral("Emp3"));
        // The old row must keep its folder and get a null BaseDatos, which is how it stays a
        // folder company after the upgrade.
        QVERIFY(r.contains("BaseDatos"));
        QVERIFY(r.value("BaseDatos").isNull());
        // Usuario exists only in the old layout; reading it back shows that the upgrade kept
        // columns it does not know about, along with their values.
        auto reg = Carpetas::registro(programa->carpeta());
        QCOMPARE(ProgramaTemporal::fila(*reg, "SELECT Usuario, NombreEmpresa FROM empresas")
                     .value("Usuario")
                     .toString(),
                 QStringLiteral("ANA"));
        // Its companies stay where they were; a server company has no folder.
        QCOMPARE(Carpetas::registradas(programa->carpeta()).size(), 1);
    }

    void folderCreationWritesTheRecordOnlyWhenWhole() {
        registrar(7, QStringLiteral("NUEVA"));
        Empresas::Avisos avisos;
        // Answering false to every failure notice is how the user cancels, so the first creation
        // must stop without writing anything.
        avisos.fallo = [](const QString &, const QString &) { return false; };
        // The source company is not there: its data cannot come, the user cancels.
        const Empresas::Creacion fallida =
            AltaEmpresa(programa->carpeta())
                .enCarpeta(7, {9, "OTRA", programa->ruta("Emp9")},
                           {{Empresas::Grupo::Clientes, {}, {}}}, avisos);
        // After the cancelled attempt the record must still read Ficheros 0 with no Ruta, and no
        // Emp7 folder may exist: the record is written only once the folder is complete.
        QVERIFY(fallida.resultado != Empresas::Resultado::Creada);
        QCOMPARE(registro(7).value("Ficheros").toInt(), 0);
        QVERIFY(registro(7).value("Ruta").toString().isEmpty());
        QVERIFY(!QFileInfo::exists(programa->ruta("Emp7")));

        // With no source company and no groups to copy, the same record becomes a folder company:
        // Ficheros 1, Ruta set to the full Emp7 path, and a datos.db inside it.
        const Empresas::Creacion r = AltaEmpresa(programa->carpeta()).enCarpeta(7, {}, {}, avisos);
        QCOMPARE(int(r.resultado), int(Empresas::Resultado::Creada));
        QCOMPARE(registro(7).value("Ficheros").toInt(), 1);
        QCOMPARE(registro(7).value("Ruta").toString(), programa->ruta("Emp7"));
        QVERIFY(registro(7).value("BaseDatos").isNull());
        QVERIFY(QFileInfo::exists(programa->ruta("Emp7/datos.db")));
    }

    void serverCompanyIsCreatedOpenedAndDeleted() {
        SERVIDOR(s);
        registrar(8, QStringLiteral("EN SERVIDOR"));
        // The same parameters are used for the creation and for the registry checks below, so
        // every server field of the record can be compared with what was given.
        const ServerParams p = params(s, QStringLiteral("velmora_alta_8"));
        AltaEmpresa alta(programa->carpeta());
        const Empresas::Creacion r = alta.enServidor(8, p);
        QVERIFY2(r.resultado == Empresas::Resultado::Creada, qPrintable(r.error));
        const QVariantMap reg = registro(8);
        // A server company keeps an empty Ruta and has no folder, which is why
        // Carpetas::registradas finds no company here.
        QVERIFY(reg.value("Ruta").toString().isEmpty());
        QCOMPARE(reg.value("Ficheros").toInt(), 1);
        QCOMPARE(reg.value("Servidor").toString(), s->socket());
        QCOMPARE(reg.value("Puerto").toInt(), s->puerto());
        QCOMPARE(reg.value("BaseDatos").toString(), QStringLiteral("velmora_alta_8"));
        QCOMPARE(reg.value("UsuarioServidor").toString(), s->usuario());
        QVERIFY(Carpetas::registradas(programa->carpeta()).isEmpty());

        // Opened from the configuration, as the program opens it, and written to.
        AjustesEmpresa a;
        // The settings are filled from the parameters the creation used, the values the registry
        // record now holds.
        a.servidor = p.host;
        a.puerto = p.port;
        a.baseDatos = p.database;
        a.usuarioServidor = p.user;
        a.ruta = QStringLiteral("Emp1"); // a stale folder does not win over the server
        Connection db(QStringLiteral("VIVOZED"));
        db.setFolderLock(true);
        Empresas::apuntar(db, programa->carpeta(), a);
        Empresas::abrirEnServidor(db, {});
        QVERIFY(db.isPostgres());
        QVERIFY(db.tableExists(QStringLiteral("portes")));
        // The row is inserted under the name cliente.DB and then counted in table cliente through
        // the other connection; the count comes back as a qint64 because PostgreSQL's count(*) is
        // a bigint.
        ProgramaTemporal::insertar(db, QStringLiteral("cliente.DB"), {{"Apellidos", "CLIENTE"}});
        // A second computer opens it at the same time: no folder lock holds a server company.
        Connection otra(QStringLiteral("OTRO_PUESTO"));
        Empresas::apuntar(otra, programa->carpeta(), a);
        Empresas::abrirEnServidor(otra, {});
        QCOMPARE(ProgramaTemporal::fila(otra, "SELECT count(*) AS n FROM cliente").value("n"),
                 QVariant(qint64(1)));

        // Open elsewhere, the database is not dropped.
        QVERIFY_THROWS_EXCEPTION(StoreError, alta.eliminarBase(p));
        // eliminarBase must throw while either connection is open and leave the database in place;
        // only after both close does the same call drop it.
        QVERIFY(existeBase(s, p.database));
        otra.close();
        db.close();
        alta.eliminarBase(p);
        QVERIFY(!existeBase(s, p.database));
        // Then the company is not there to open.
        Connection tarde(QStringLiteral("TARDE"));
        // A connection aimed at the dropped database must fail with the NoDatabase reason and a
        // message naming the database, and it must not be left open.
        Empresas::apuntar(tarde, programa->carpeta(), a);
        try {
            Empresas::abrirEnServidor(tarde, {});
            QFAIL("a dropped database opened");
        } catch (const PgConnectError &e) {
            QCOMPARE(int(e.reason()), int(PgConnectError::NoDatabase));
            QVERIFY2(
                e.cause().contains(QStringLiteral("No existe la base de datos velmora_alta_8")),
                qPrintable(e.cause()));
        }
        QVERIFY(!tarde.isOpen());
    }

    // A second computer of the office takes the company another one made on the server: only
    // its own registry record is written; a database without a company is refused.
    void serverCompanyMadeElsewhereIsJoined() {
        SERVIDOR(s);
        const ServerParams p = params(s, QStringLiteral("velmora_compartida"));
        // The first program creates the company on the server, then in its own block adds one
        // client row through a connection that is closed before the second program looks.
        registrar(5, QStringLiteral("PRIMER PUESTO"));
        QVERIFY(AltaEmpresa(programa->carpeta()).enServidor(5, p).resultado ==
                Empresas::Resultado::Creada);
        {
            Connection c(QStringLiteral("PRIMERO"));
            c.setServer(p);
            c.open();
            ProgramaTemporal::insertar(c, QStringLiteral("cliente.DB"), {{"Apellidos", "UNO"}});
        }

        // A second ProgramaTemporal has its own folder and registry and shares only the server
        // with the first.
        ProgramaTemporal otro;
        {
            auto reg = Carpetas::registro(otro.carpeta());
            ProgramaTemporal::insertar(*reg, QStringLiteral("empresas.db"),
                                       {{"Id", 2}, {"NombreEmpresa", "SEGUNDO"}, {"Ficheros", 0}});
        }
        AltaEmpresa alta(otro.carpeta());
        // tieneEmpresa finds the company's data already in the database, so plain enServidor
        // refuses it and enServidorExistente is the way to join it.
        QVERIFY(alta.tieneEmpresa(p));
        // Creating it anew is refused: the data are there.
        QVERIFY(alta.enServidor(2, p).resultado != Empresas::Resultado::Creada);
        // Joining writes only the second program's record: Ficheros 1, the database name, and no
        // Ruta. The row added by the first program must be visible through the joined company.
        const Empresas::Creacion r = alta.enServidorExistente(2, p);
        QVERIFY2(r.resultado == Empresas::Resultado::Creada, qPrintable(r.error));
        auto reg = Carpetas::registro(otro.carpeta());
        const QVariantMap fila = ProgramaTemporal::fila(
            *reg, QStringLiteral("SELECT Ficheros, BaseDatos, Ruta FROM empresas WHERE Id = 2"));
        QCOMPARE(fila.value("Ficheros").toInt(), 1);
        QCOMPARE(fila.value("BaseDatos").toString(), p.database);
        QVERIFY(fila.value("Ruta").toString().isEmpty());
        Connection c(QStringLiteral("SEGUNDO"));
        c.setServer(p);
        c.open();
        QCOMPARE(ProgramaTemporal::fila(c, "SELECT count(*) AS n FROM cliente").value("n"),
                 QVariant(qint64(1)));
        c.close();

        // An empty database is no company to take.
        const ServerParams vacia = params(s, QStringLiteral("velmora_sin_empresa"));
        // A bare new database holds none of a company's tables, so tieneEmpresa says no. Joining
        // it must fail with a message and leave record 6 at Ficheros 0.
        QVERIFY(s->crearBase(vacia.database));
        QVERIFY(!alta.tieneEmpresa(vacia));
        // Record 6 goes into the first program's registry, the one the following AltaEmpresa works
        // on.
        registrar(6, QStringLiteral("SIN DATOS"));
        const Empresas::Creacion sin =
            AltaEmpresa(programa->carpeta()).enServidorExistente(6, vacia);
        QVERIFY(sin.resultado != Empresas::Resultado::Creada);
        QVERIFY2(sin.error.contains(QStringLiteral("no tiene los datos de ninguna empresa")),
                 qPrintable(sin.error));
        QCOMPARE(registro(6).value("Ficheros").toInt(), 0);
    }

    // Each row gives the database name to try, a label that tells the test how to prepare the
    // server, and a fragment the refusal message must contain. Both naming rows use the label
    // nombre, because neither needs any preparation.
    void serverCreationRefusals_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("dice");
        QTest::addRow("database holding tables") << "velmora_llena"
                                                 << "llena"
                                                 << "Ya existe la base de datos velmora_llena";
        QTest::addRow("unreachable server") << "velmora_lejos"
                                            << "lejos"
                                            << "No se puede llegar al servidor";
        QTest::addRow("name the server would change") << "Velmora Mayus"
                                                      << "nombre"
                                                      << "solo puede llevar letras";
        QTest::addRow("the server's own database") << "postgres"
                                                   << "nombre"
                                                   << "del propio servidor";
    }
    // Every case must end as Fallida with the expected text, and must leave record 9 at Ficheros 0
    // with a null BaseDatos, so a refused creation writes nothing.
    void serverCreationRefusals() {
        QFETCH(QString, base);
        QFETCH(QString, caso);
        QFETCH(QString, dice);
        SERVIDOR(s);
        registrar(9, QStringLiteral("RECHAZADA"));
        ServerParams p = params(s, base);
        if (caso == QLatin1String("llena")) {
            // For llena the database is created and given the registry schema's tables, so it
            // already holds tables, though none of a company's.
            QVERIFY(s->crearBase(base));
            Connection::createServerDatabase(p, {&Schema::registry()});
        } else if (caso == QLatin1String("lejos")) {
            // Pointing the host at a path in the temporary folder, where no server listens, makes
            // the server unreachable.
            p.host = programa->ruta("sin-servidor");
        }
        const Empresas::Creacion r = AltaEmpresa(programa->carpeta()).enServidor(9, p);
        QCOMPARE(int(r.resultado), int(Empresas::Resultado::Fallida));
        QVERIFY2(r.error.contains(dice), qPrintable(r.error));
        QCOMPARE(registro(9).value("Ficheros").toInt(), 0);
        QVERIFY(registro(9).value("BaseDatos").isNull());
        // The refusal must not add company tables to a database it did not make; portes is one of
        // those tables, since it is present in a created server company.
        if (caso == QLatin1String("llena")) {
            // Its tables untouched.
            Connection c(QStringLiteral("LLENA"));
            c.setServer(params(s, base));
            c.open();
            QVERIFY(!c.tableExists(QStringLiteral("portes")));
        }
    }

    void emptyDatabaseLeftBehindIsTakenByTheNextTry() {
        SERVIDOR(s);
        registrar(10, QStringLiteral("REINTENTO"));
        // Unlike the llena case, a database that exists but holds no tables is taken, so a
        // creation that left an empty database behind can simply be tried again.
        QVERIFY(s->crearBase(QStringLiteral("velmora_vacia")));
        const Empresas::Creacion r =
            AltaEmpresa(programa->carpeta())
                .enServidor(10, params(s, QStringLiteral("velmora_vacia")));
        QVERIFY2(r.resultado == Empresas::Resultado::Creada, qPrintable(r.error));
        QCOMPARE(registro(10).value("BaseDatos").toString(), QStringLiteral("velmora_vacia"));
    }

    // A server of its own that asks every user for a password.
    void passwordIsAskedKeptForTheSessionAndRefusedWhenWrong() {
        // This test starts its own server instead of the one from compartido, because it sets a
        // password for the user and rewrites the server's host-based authentication file.
        if (!ServidorPrueba::instalado())
            QSKIP("the database server is not installed");
        ServidorPrueba s;
        QVERIFY2(s.arrancar(), qPrintable(s.error()));
        {
            Connection c(QStringLiteral("ADMIN"));
            c.setServer(params(&s, QStringLiteral("postgres")));
            c.open();
            // The password, followed by an hba file that allows only scram-sha-256 on local socket
            // connections, makes every later connection ask for it. pg_reload_conf only signals
            // the server to reread its configuration.
            c.server()->execRaw("ALTER USER velmora PASSWORD 'secreta'");
            Statement st(c, QStringLiteral("SHOW hba_file"));
            QVERIFY(st.step());
            QFile hba(st.column(0).toString());
            QVERIFY(hba.open(QIODevice::WriteOnly | QIODevice::Truncate));
            hba.write("local all all scram-sha-256\n");
            hba.close();
            c.server()->execRaw("SELECT pg_reload_conf()");
        }
        // The wait gives the server time to apply the reloaded configuration before the first
        // connection that must be asked.
        QTest::qWait(300);
        const ServerParams p = params(&s, QStringLiteral("postgres"));

        QStringList motivos;
        QStringList usuarios;
        QStringList respuestas{QStringLiteral("mala"), QStringLiteral("secreta")};
        // The callback records the user and reason of each request and hands out the answers in
        // order, then nullopt once they run out. It is first asked because a password is needed
        // and answers mala. The server refuses, so it is asked again because the password is not
        // correct, and answers secreta. That leaves two entries in motivos.
        const Empresas::PedirContrasena pedir = [&](const ServerParams &sp, const QString &m) {
            usuarios << sp.user;
            motivos << m;
            return respuestas.isEmpty() ? std::optional<QString>() : respuestas.takeFirst();
        };
        Connection db(QStringLiteral("CON_CLAVE"));
        db.setServer(p);
        Empresas::abrirEnServidor(db, pedir);
        QVERIFY(db.isOpen());
        QCOMPARE(motivos.size(), 2);
        QVERIFY2(motivos[0].contains(QStringLiteral("pide la contraseña")), qPrintable(motivos[0]));
        QVERIFY2(motivos[1].contains(QStringLiteral("no es correcta")), qPrintable(motivos[1]));
        QCOMPARE(usuarios, QStringList({"velmora", "velmora"}));

        // Kept for the session: the next opening does not ask.
        motivos.clear();
        // respuestas is now empty, so any request here would get nullopt; opening without being
        // asked shows that the password was kept after the first success.
        Connection otra(QStringLiteral("OTRA_CON_CLAVE"));
        otra.setServer(p);
        Empresas::abrirEnServidor(otra, pedir);
        QVERIFY(otra.isOpen());
        QVERIFY(motivos.isEmpty());

        // The creation asks through the same path and keeps nothing in the registry.
        registrar(11, QStringLiteral("CON CLAVE"));
        // The password is already kept, so the creation can open the server without asking;
        // reading the registry file's raw bytes shows the password is not stored there.
        const Empresas::Creacion r = AltaEmpresa(programa->carpeta(), pedir)
                                         .enServidor(11, params(&s, QStringLiteral("velmora_cl")));
        QVERIFY2(r.resultado == Empresas::Resultado::Creada, qPrintable(r.error));
        QFile reg(StoreFiles::registryFile(programa->carpeta()));
        QVERIFY(reg.open(QIODevice::ReadOnly));
        QVERIFY(!reg.readAll().contains("secreta"));

        // Forgotten, and not given: nothing opens, with the reason.
        Empresas::olvidarContrasenas();
        // Once the cache is cleared, a callback that gives no password must end in a StoreError
        // saying none was given, with the connection left closed.
        Connection sin(QStringLiteral("SIN_CLAVE"));
        sin.setServer(p);
        try {
            Empresas::abrirEnServidor(sin, [](const ServerParams &, const QString &) {
                return std::optional<QString>();
            });
            QFAIL("opened without a password");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains(QStringLiteral("No se ha dado la contraseña")),
                     qPrintable(e.message()));
        }
        QVERIFY(!sin.isOpen());
        // Always wrong: asked three times, then refused.
        int veces = 0;
        // A callback that always answers a wrong password is asked three times before
        // abrirEnServidor throws WrongPassword; veces counts the requests.
        try {
            Empresas::abrirEnServidor(sin, [&](const ServerParams &, const QString &) {
                ++veces;
                return std::optional<QString>(QStringLiteral("otra"));
            });
            QFAIL("opened with a wrong password");
        } catch (const PgConnectError &e) {
            QCOMPARE(int(e.reason()), int(PgConnectError::WrongPassword));
        }
        QCOMPARE(veces, 3);
        QVERIFY(!sin.isOpen());
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application, and the moc include below supplies
// the Q_OBJECT code for a class defined in a cpp file.
QTEST_GUILESS_MAIN(TstEmpresaServidor)
#include "tst_empresaservidor.moc"
