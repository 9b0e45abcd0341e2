#include "ServidorPrueba.h"
#include "companies/CopiaAlmacen.h"
#include "companies/CopiaSeguridad.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using CopiaAlmacen::Almacen;

// A company moved between a folder and a database server: everything arrives, the source is
// only read, a copy that fails leaves nothing, and what is refused.
class TstCopiaAlmacen : public QObject {
    Q_OBJECT

    ServidorPrueba *servidor = nullptr;
    QTemporaryDir dir;
    QString origen; // a company folder with every table filled
    int bases = 0;

    static QList<const TableDef *> tablas() {
        QList<const TableDef *> out = Connection::companySchema();
        out << &Schema::invoiceRegister() << &Schema::invoiceRegisterSettings()
            << &Schema::correctiveInvoices();
        return out;
    }

    // The AutoInc table whose counter the source leaves past its last record.
    static const TableDef *conContador() {
        for (const TableDef *t : Connection::companySchema())
            if (t->autoIncField())
                return t;
        return nullptr;
    }

    // Values that must arrive as they are: letters outside ASCII, the characters the server's
    // copy format escapes, nulls, reals that have no short decimal form.
    static QVariant valor(const FieldDef &f, int fila) {
        if (fila == 2 && !f.required && f.type != FieldType::AutoInc)
            return QVariant();
        switch (f.type) {
        case FieldType::Text:
        case FieldType::Memo:
            return fila == 1 ? QStringLiteral("Camión ñ\t\\N \"x\"\n'%1'\r").arg(f.name)
                             : QStringLiteral("%1-%2").arg(f.name).arg(fila);
        case FieldType::Date:
            return QDate(2024, 2, 27).addDays(fila).toString(Qt::ISODate);
        case FieldType::Number:
        case FieldType::Money:
            return fila * 0.1 + 1.0 / 3 - (fila == 1 ? 1e15 : 0);
        case FieldType::Short:
        case FieldType::Long:
            return qint64(fila == 1 ? -2147483647 : fila * 7);
        case FieldType::Logical:
            return qint64(fila % 2);
        case FieldType::AutoInc:
            return qint64(fila * 10 + 5);
        }
        return QVariant();
    }

    // Every table's records in stored order, every field, as the store reads them.
    static QMap<QString, QList<QVariantList>> volcado(Connection &c) {
        QMap<QString, QList<QVariantList>> out;
        for (const TableDef *t : tablas()) {
            if (!c.tableExists(t->sqlName))
                continue;
            QStringList cols;
            for (const FieldDef &f : t->fields)
                cols << Schema::quoteIdent(f.name);
            Statement st(c, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                .arg(cols.join(','), Schema::quoteIdent(t->sqlName)));
            QList<QVariantList> filas;
            while (st.step()) {
                QVariantList fila;
                for (int i = 0; i < cols.size(); ++i)
                    fila << st.column(i);
                filas << fila;
            }
            out.insert(t->sqlName, filas);
        }
        return out;
    }

    static QByteArray huella(const QString &fichero) {
        QFile f(fichero);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QString datos(const QString &carpeta) const {
        return QDir(carpeta).filePath(QStringLiteral("datos.db"));
    }

    ServerParams base(const QString &nombre) const {
        ServerParams p;
        p.host = servidor->socket();
        p.user = servidor->usuario();
        p.database = nombre;
        return p;
    }
    Almacen enServidor(const QString &nombre) const {
        Almacen a;
        a.servidor = base(nombre);
        return a;
    }
    Almacen enCarpeta(const QString &carpeta) const {
        Almacen a;
        a.carpeta = carpeta;
        return a;
    }
    QString direccion(const QString &nombre) const {
        return QStringLiteral("postgresql:///%1?host=%2&user=%3")
            .arg(nombre, servidor->socket(), servidor->usuario());
    }
    QString nueva() { return QStringLiteral("copia%1").arg(++bases); }

    // The tables of a database of the server.
    QStringList tablasDe(const QString &nombre) const {
        return PgSession(base(nombre)).tableNames();
    }

    int linea(const QStringList &args, QString *salida, QString *errores) {
        QString s, e;
        QTextStream ts(&s), te(&e);
        const int rc = CopiaAlmacen::lineaDeOrdenes(dir.filePath("programa"), args, ts, te);
        ts.flush();
        te.flush();
        if (salida)
            *salida = s;
        if (errores)
            *errores = e;
        return rc;
    }

private Q_SLOTS:
    void initTestCase() {
        QString porque;
        servidor = ServidorPrueba::compartido(&porque);
        if (!servidor) {
            if (!ServidorPrueba::instalado())
                QSKIP(qPrintable(porque));
            QFAIL(qPrintable(porque));
        }
        QDir().mkpath(dir.filePath("programa"));
        origen = dir.filePath("origen");
        QDir().mkpath(origen);
        Connection::createDatabase(datos(origen), tablas());
        Connection c(QStringLiteral("ORIGEN"));
        c.setPath(origen);
        c.open();
        for (const TableDef *t : tablas()) {
            QStringList cols, marcas;
            for (const FieldDef &f : t->fields) {
                cols << Schema::quoteIdent(f.name);
                marcas << QStringLiteral("?");
            }
            for (int fila = 1; fila <= 3; ++fila) {
                Statement st(
                    c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(Schema::quoteIdent(t->sqlName), cols.join(','), marcas.join(',')));
                QVariantList valores;
                for (const FieldDef &f : t->fields)
                    valores << valor(f, fila);
                st.bindAll(valores);
                st.exec();
            }
        }
        // Records deleted at the end: the next number is still 1001.
        c.exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 1000 WHERE name = '%1'")
                   .arg(conContador()->sqlName));
        c.close();
    }

    void idaYVueltaPorElServidor() {
        Connection leido(QStringLiteral("LEIDO"));
        leido.setPath(origen);
        leido.open();
        const auto esperado = volcado(leido);
        leido.close();
        QCOMPARE(esperado.size(), tablas().size());
        const QByteArray antes = huella(datos(origen));

        const QString nombre = nueva(); // the copy makes the database
        const CopiaAlmacen::Resultado ida =
            CopiaAlmacen::copiar(enCarpeta(origen), enServidor(nombre));
        QCOMPARE(ida.tablas.size(), tablas().size());
        for (const CopiaAlmacen::CuentaTabla &c : ida.tablas) {
            QCOMPARE(c.origen, 3);
            QCOMPARE(c.destino, 3);
        }
        QCOMPARE(huella(datos(origen)), antes);

        Connection pg(QStringLiteral("PG"));
        pg.setServer(base(nombre));
        pg.open();
        QCOMPARE(volcado(pg), esperado);

        const QString vuelta = dir.filePath("vuelta/Emp2");
        CopiaAlmacen::copiar(enServidor(nombre), enCarpeta(vuelta));
        Connection sq(QStringLiteral("VUELTA"));
        sq.setPath(vuelta);
        sq.open();
        QCOMPARE(volcado(sq), esperado);

        // The counters stand where the source left them on both sides.
        const TableDef *t = conContador();
        Statement seq(sq, QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"));
        seq.bind(1, t->sqlName);
        QVERIFY(seq.step());
        QCOMPARE(seq.columnInt64(0), 1000);
        QStringList cols, marcas;
        QVariantList valores;
        for (const FieldDef &f : t->fields)
            if (f.type != FieldType::AutoInc) {
                cols << Schema::quoteIdent(f.name);
                marcas << QStringLiteral("?");
                valores << valor(f, 4);
            }
        Statement alta(pg,
                       QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(Schema::quoteIdent(t->sqlName), cols.join(','), marcas.join(',')));
        alta.bindAll(valores);
        alta.exec();
        Statement id(pg, QStringLiteral("SELECT max(%1) FROM %2")
                             .arg(Schema::quoteIdent(t->autoIncField()->name),
                                  Schema::quoteIdent(t->sqlName)));
        QVERIFY(id.step());
        QCOMPARE(id.columnInt64(0), 1001);

        // The invoice register keeps refusing changes in the copy.
        QVERIFY_THROWS_EXCEPTION(
            StoreError,
            sq.exec(QStringLiteral("DELETE FROM %1").arg(Schema::invoiceRegister().sqlName)));
    }

    // A copy stopped part-way, by the server refusing a record or by the user, leaves no
    // company, and nothing it made, behind.
    void copiaFallidaNoDejaNada() {
        // A count in a text the server's integer column refuses, in a table late in the copy.
        const QString mala = dir.filePath("mala");
        QDir().mkpath(mala);
        QVERIFY(QFile::copy(datos(origen), datos(mala)));
        const TableDef *ultima = Connection::companySchema().last();
        const FieldDef *entero = nullptr;
        for (const FieldDef &f : ultima->fields)
            if (f.type == FieldType::Long || f.type == FieldType::Short)
                entero = &f;
        QVERIFY2(entero, qPrintable(ultima->sqlName));
        {
            Connection c(QStringLiteral("MALA"));
            c.setPath(mala);
            c.open();
            c.exec(QStringLiteral("UPDATE %1 SET %2 = 'doce' WHERE rowid = 2")
                       .arg(Schema::quoteIdent(ultima->sqlName), Schema::quoteIdent(entero->name)));
        }
        const QByteArray antes = huella(datos(mala));

        // Into a database the copy makes, and into an empty one already there.
        const QString hecha = nueva();
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 CopiaAlmacen::copiar(enCarpeta(mala), enServidor(hecha)));
        {
            Connection postgres(QStringLiteral("POSTGRES"));
            postgres.setServer(base(QStringLiteral("postgres")));
            postgres.open();
            Statement existe(postgres,
                             QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"));
            existe.bind(1, hecha);
            QVERIFY(existe.step());
            QCOMPARE(existe.columnInt64(0), 0);
        }
        const QString vacia = nueva();
        QVERIFY(servidor->crearBase(vacia));
        try {
            CopiaAlmacen::copiar(enCarpeta(mala), enServidor(vacia));
            QFAIL("la copia no ha fallado");
        } catch (const StoreError &e) {
            QVERIFY2(e.message().contains(ultima->fileName), qPrintable(e.message()));
        }
        QCOMPARE(tablasDe(vacia), QStringList());
        QCOMPARE(huella(datos(mala)), antes);

        // From the server into a new folder, stopped by the user at the last table.
        const QString enPg = nueva();
        CopiaAlmacen::copiar(enCarpeta(origen), enServidor(enPg));
        const QString destino = dir.filePath("parada/Emp3");
        struct Parada {};
        QVERIFY_THROWS_EXCEPTION(
            Parada, CopiaAlmacen::copiar(enServidor(enPg), enCarpeta(destino),
                                         [&](const QString &tabla, qint64 hechos, qint64) {
                                             if (tabla == ultima->fileName && hechos == 0)
                                                 throw Parada{};
                                         }));
        QVERIFY(!QFileInfo::exists(destino));
        QVERIFY(QDir(dir.filePath("parada")).isEmpty());
        // The server's connection was left usable, and its company whole.
        QCOMPARE(CopiaAlmacen::copiar(enServidor(enPg), enCarpeta(destino)).registros(),
                 3 * tablas().size());
    }

    // A backup of a server company is the same folder a folder company's is: restored into a
    // folder by the usual restore, and back onto the server over records changed since.
    void copiaDeSeguridadDeEmpresaDelServidor() {
        Connection leido(QStringLiteral("LEIDO"));
        leido.setPath(origen);
        leido.open();
        const auto esperado = volcado(leido);
        leido.close();
        const QString nombre = nueva();
        CopiaAlmacen::copiar(enCarpeta(origen), enServidor(nombre));

        const QString copia = dir.filePath("copias/servidor");
        QDir().mkpath(copia);
        // A program folder has its registry, which the log names the company from.
        StoreFiles::ensureRegistry(dir.filePath("programa"));
        const QStringList programaAntes =
            QDir(dir.filePath("programa")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QStringList ficheros;
        QVERIFY(CopiaSeguridad::copiarDelServidor(
            base(nombre), {4, QStringLiteral("TRANSPORTES SERVIDOR"), QString(), "ana"},
            dir.filePath("programa"), copia, QDateTime(QDate(2026, 12, 13), QTime(6, 0)),
            [&](const QString &f) { ficheros << f; }));
        QVERIFY(ficheros.contains("datos.db"));
        const CopiaSeguridad::Datos log = CopiaSeguridad::leerLog(copia);
        QCOMPARE(log.nombre, QStringLiteral("TRANSPORTES SERVIDOR"));
        QCOMPARE(log.ruta, QString());
        QCOMPARE(log.fecha, QDate(2026, 12, 13));
        // The working copy is gone.
        QCOMPARE(QDir(dir.filePath("programa")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 programaAntes);

        const QString enCarpetaNueva = dir.filePath("restaurada");
        QDir().mkpath(enCarpetaNueva);
        QVERIFY(CopiaSeguridad::copiarFicheros(copia, enCarpetaNueva, {}));
        {
            Connection sq(QStringLiteral("RESTAURADA"));
            sq.setPath(enCarpetaNueva);
            sq.open();
            QCOMPARE(volcado(sq), esperado);
        }

        Connection pg(QStringLiteral("PG"));
        pg.setServer(base(nombre));
        pg.open();
        pg.exec(QStringLiteral("DELETE FROM portes"));
        pg.exec(QStringLiteral("UPDATE cliente SET Apellidos = 'cambiado'"));
        QCOMPARE(CopiaSeguridad::registrosPerdidos(copia, base(nombre)), 0);
        CopiaSeguridad::restaurarEnServidor(copia, base(nombre));
        QCOMPARE(volcado(pg), esperado);
    }

    // A restore onto the server that cannot finish leaves the server's company as it was.
    void restauracionEnServidorTodoONada_data() {
        QTest::addColumn<QString>("caso");
        QTest::addRow("damaged backup") << "danada";
        QTest::addRow("record the server refuses") << "rechazada";
        QTest::addRow("folder without a backup") << "vacia";
    }

    void restauracionEnServidorTodoONada() {
        QFETCH(QString, caso);
        const QString nombre = nueva();
        CopiaAlmacen::copiar(enCarpeta(origen), enServidor(nombre));
        Connection pg(QStringLiteral("PG"));
        pg.setServer(base(nombre));
        pg.open();
        pg.exec(QStringLiteral("DELETE FROM portes WHERE rowid = 1"));
        const auto antes = volcado(pg);

        const QString copia = dir.filePath("copias/" + caso);
        QDir().mkpath(copia);
        QFile::remove(datos(copia));
        if (caso == "danada") {
            QFile f(datos(copia));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("SQLite format 3").append(char(0)).append(QByteArray(4096, 'x')));
        } else if (caso == "rechazada") {
            QVERIFY(QFile::copy(datos(origen), datos(copia)));
            QFile::setPermissions(datos(copia), QFile::ReadOwner | QFile::WriteOwner);
            const TableDef *ultima = Connection::companySchema().last();
            for (const FieldDef &f : ultima->fields)
                if (f.type == FieldType::Long || f.type == FieldType::Short) {
                    Connection c(QStringLiteral("MALA"));
                    c.setPath(copia);
                    c.open();
                    c.exec(
                        QStringLiteral("UPDATE %1 SET %2 = 'doce'")
                            .arg(Schema::quoteIdent(ultima->sqlName), Schema::quoteIdent(f.name)));
                    break;
                }
        }
        QVERIFY_THROWS_EXCEPTION(StoreError,
                                 CopiaSeguridad::restaurarEnServidor(copia, base(nombre)));
        QCOMPARE(volcado(pg), antes);
    }

    void leeDirecciones_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("puerto");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("error"); // part of the reason, or empty when read
        QTest::addRow("server, port, user") << "postgresql://ana@oficina.local:5433/transportes"
                                            << "oficina.local" << 5433 << "transportes"
                                            << "ana"
                                            << "";
        QTest::addRow("socket folder") << "postgresql:///emp1?host=/run/postgresql"
                                       << "/run/postgresql" << 5432 << "emp1"
                                       << ""
                                       << "";
        QTest::addRow("short scheme, user as option") << "postgres://srv/emp?user=luis&port=6000"
                                                      << "srv" << 6000 << "emp"
                                                      << "luis"
                                                      << "";
        QTest::addRow("password in the address") << "postgresql://ana:secreta@srv/emp"
                                                 << "" << 0 << ""
                                                 << ""
                                                 << "contraseña";
        QTest::addRow("no database") << "postgresql://ana@srv:5432/"
                                     << "" << 0 << ""
                                     << ""
                                     << "no dice la base de datos";
        QTest::addRow("unknown option") << "postgresql://srv/emp?sslmode=require"
                                        << "" << 0 << ""
                                        << ""
                                        << "sslmode";
        QTest::addRow("bad port") << "postgresql://srv:99999/emp"
                                  << "" << 0 << ""
                                  << ""
                                  << "no es válida";
    }

    void leeDirecciones() {
        QFETCH(QString, texto);
        QFETCH(QString, error);
        QString motivo;
        const std::optional<Almacen> a = CopiaAlmacen::leer(texto, &motivo);
        if (!error.isEmpty()) {
            QVERIFY(!a);
            QVERIFY2(motivo.contains(error), qPrintable(motivo));
            return;
        }
        QVERIFY2(a, qPrintable(motivo));
        QVERIFY(a->enServidor());
        QTEST(a->servidor.host, "host");
        QTEST(a->servidor.port, "puerto");
        QTEST(a->servidor.database, "base");
        QTEST(a->servidor.user, "usuario");
        QVERIFY(a->servidor.password.isEmpty());
    }

    void lineaDeOrdenesCopia() {
        const QString nombre = nueva();
        QString salida, errores;
        QCOMPARE(linea({origen, direccion(nombre)}, &salida, &errores), 0);
        QVERIFY2(errores.isEmpty(), qPrintable(errores));
        QVERIFY2(salida.contains(QStringLiteral("Empresa copiada de la carpeta %1 a la base de "
                                                "datos %2")
                                     .arg(origen, nombre)),
                 qPrintable(salida));
        QVERIFY(salida.contains(QStringLiteral("portes: 3 registros en el origen, 3 en la copia")));
        QVERIFY(tablasDe(nombre).contains("portes"));
    }

    // Each refusal changes nothing: the destination stays as it was.
    void lineaDeOrdenesRechaza_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("motivo");
        QTest::addRow("missing argument") << "uso" << 2 << "Uso: Velmora --copiar-empresa";
        QTest::addRow("folder already holding a company")
            << "carpetaOcupada" << 1 << "ya tiene una empresa";
        QTest::addRow("database already holding a company")
            << "baseOcupada" << 1 << "ya tiene una empresa";
        QTest::addRow("same company on both sides") << "misma" << 1 << "la misma empresa";
        QTest::addRow("source without a company") << "sinEmpresa" << 1 << "no tiene ninguna";
        QTest::addRow("password in the address") << "contrasena" << 2 << "contraseña";
        QTest::addRow("program open on the program folder")
            << "programaAbierto" << 1 << "El programa está abierto";
        QTest::addRow("no such server") << "sinServidor" << 1 << "No se ha podido copiar";
    }

    void lineaDeOrdenesRechaza() {
        QFETCH(QString, caso);
        QFETCH(int, codigo);
        QFETCH(QString, motivo);
        QStringList args;
        QString vigilado; // a datos.db that must stay as it is
        QStringList tablasAntes;
        QString baseVigilada;
        std::unique_ptr<QLockFile> bloqueo;
        if (caso == "uso") {
            args = {origen};
        } else if (caso == "carpetaOcupada") {
            const QString ocupada = dir.filePath("ocupada");
            QDir().mkpath(ocupada);
            QFile::remove(datos(ocupada));
            QVERIFY(QFile::copy(datos(origen), datos(ocupada)));
            vigilado = datos(ocupada);
            args = {origen, ocupada};
        } else if (caso == "baseOcupada") {
            baseVigilada = nueva();
            CopiaAlmacen::copiar(enCarpeta(origen), enServidor(baseVigilada));
            tablasAntes = tablasDe(baseVigilada);
            args = {origen, direccion(baseVigilada)};
        } else if (caso == "misma") {
            args = {origen, origen + "/."};
        } else if (caso == "sinEmpresa") {
            QDir().mkpath(dir.filePath("vacia"));
            args = {dir.filePath("vacia"), direccion(nueva())};
        } else if (caso == "contrasena") {
            args = {origen, "postgresql://velmora:x@localhost/emp"};
        } else if (caso == "programaAbierto") {
            bloqueo = std::make_unique<QLockFile>(dir.filePath("programa/Velmora.lock"));
            QVERIFY(bloqueo->tryLock(0));
            args = {origen, dir.filePath("nueva")};
        } else if (caso == "sinServidor") {
            args = {origen, QStringLiteral("postgresql:///emp?host=%1&user=velmora")
                                .arg(dir.filePath("sin-socket"))};
        }
        const QByteArray antes = vigilado.isEmpty() ? QByteArray() : huella(vigilado);
        const QByteArray origenAntes = huella(datos(origen));
        QString salida, errores;
        QCOMPARE(linea(args, &salida, &errores), codigo);
        QVERIFY2(errores.contains(motivo), qPrintable(errores));
        QVERIFY(!salida.contains(QStringLiteral("Empresa copiada")));
        QCOMPARE(huella(datos(origen)), origenAntes);
        if (!vigilado.isEmpty())
            QCOMPARE(huella(vigilado), antes);
        if (!baseVigilada.isEmpty()) {
            QCOMPARE(tablasDe(baseVigilada), tablasAntes);
            Connection pg(QStringLiteral("VIGILADA"));
            pg.setServer(base(baseVigilada));
            pg.open();
            Statement n(pg, QStringLiteral("SELECT count(*) FROM portes"));
            QVERIFY(n.step());
            QCOMPARE(n.columnInt64(0), 3);
        }
        QVERIFY(!QFileInfo::exists(dir.filePath("nueva")));
    }
};

QTEST_GUILESS_MAIN(TstCopiaAlmacen)
#include "tst_copiaalmacen.moc"
