#include "ProgramaTemporal.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace {

// Another program writing one haul into the company's database, waiting for no lock.
int escribirDesdeOtroPrograma(const QString &fichero, const QString &numero) {
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3,sys\n"
                            "c=sqlite3.connect(sys.argv[1],timeout=0)\n"
                            "c.execute(\"INSERT INTO portes (Numero, Fecha, Matricula, Facturado, "
                            "Pagado, Reportado) VALUES (?, '2026-01-01', 'M', 'No', 'No', "
                            "'No')\",(sys.argv[2],))\n"
                            "c.commit()\n"),
             fichero, numero});
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (p.exitCode() != 0)
        qWarning().noquote() << p.readAllStandardError();
    return p.exitCode();
}

QVariantMap porte(int i) {
    return {{"Numero", QStringLiteral("%1/26").arg(i, 6, 10, QChar('0'))},
            {"Fecha", QStringLiteral("2026-01-01")},
            {"Matricula", QStringLiteral("M")},
            {"Facturado", QStringLiteral("No")},
            {"Pagado", QStringLiteral("No")},
            {"Reportado", QStringLiteral("No")}};
}

QString fallo(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const StoreError &e) {
        return e.message();
    }
    return QString();
}

// Another program on the company folder: this test program started again with
// "--abrir-empresa <carpeta>". It prints "abierta" and waits once the company is open, or ends
// with 1 when it cannot open it.
int abrirEmpresaYEsperar(const char *carpeta) {
    Connection otra(QStringLiteral("OTRA"));
    otra.setFolderLock(true);
    otra.setPath(QString::fromLocal8Bit(carpeta));
    try {
        otra.open();
    } catch (const StoreError &) {
        return 1;
    }
    std::puts("abierta");
    std::fflush(stdout);
    for (;;)
        pause();
}

std::unique_ptr<QProcess> abrirEnOtroPrograma(const QString &carpeta) {
    auto p = std::make_unique<QProcess>();
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--abrir-empresa"), carpeta});
    if (!p->waitForStarted(10000))
        return nullptr;
    return p;
}

// The connection is in no read or write transaction of the engine: nothing it keeps holds a
// snapshot of the database.
bool sinLecturaAbierta(const Connection &db) {
    return sqlite3_txn_state(db.handle(), nullptr) == SQLITE_TXN_NONE;
}

// The haul numbers a cursor reads from where it is to its end.
QStringList leerHastaElFinal(DataSet &d) {
    QStringList numeros;
    while (!d.eof()) {
        numeros << d.value(QStringLiteral("Numero")).toString();
        d.next();
    }
    return numeros;
}

// A second connection on the company's file, as a background task of this program or
// another program of the office would have, writes while a window's table of the first is
// in the middle of its records.
struct DosConexiones {
    Connection db{QStringLiteral("VIVOZED")};
    Connection otra{QStringLiteral("OTRA")};
    Table portes{&db, QStringLiteral("portes.DB")};

    DosConexiones(ProgramaTemporal &programa, int codigo, int hauls) {
        db.setPath(programa.crearEmpresa(codigo, QStringLiteral("LECTURAS"), false));
        db.open();
        {
            Transaction tx(db);
            for (int i = 1; i <= hauls; ++i)
                ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"), porte(i));
            tx.commit();
        }
        otra.setDatabaseFile(db.databaseFile());
        otra.open();
        portes.open();
        for (int i = 0; i < 9; ++i)
            portes.next();
    }
};

} // namespace

class TstConnection : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    int siguienteEmpresa = 10;

private Q_SLOTS:
    void anotherProgramWritesWhileATableReads() {
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to play the other program");
        Connection db(QStringLiteral("VIVOZED"));
        db.setPath(programa.crearEmpresa(1, QStringLiteral("PRUEBAS")));
        db.open();
        for (int i = 1; i <= 300; ++i)
            ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"), porte(i));
        // A window's table in the middle of its records keeps its read going.
        Table portes(&db, QStringLiteral("portes.DB"));
        portes.open();
        portes.next();
        QVERIFY(!portes.eof());

        QCOMPARE(escribirDesdeOtroPrograma(db.databaseFile(), QStringLiteral("999999/26")), 0);

        // The window still moves, and sees the new haul when it reads again.
        portes.next();
        portes.refresh();
        QCOMPARE(portes.recordCount(), 301);
        QVERIFY(portes.locate(QStringLiteral("Numero"), QStringLiteral("999999/26")));
        // And this program can still write after the other one did.
        ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"), porte(999998));
    }

    void anotherConnectionsWritesAreSeen() {
        DosConexiones c(programa, siguienteEmpresa++, 300);
        Table porFecha(&c.db, QStringLiteral("portes.DB"));
        porFecha.setIndexFieldNames(QStringLiteral("Fecha"));
        porFecha.open();
        porFecha.next();

        // Reading again sees it, whichever cursor of the connection is left mid-read.
        ProgramaTemporal::insertar(c.otra, QStringLiteral("portes.DB"), porte(301));
        c.portes.refresh();
        QCOMPARE(c.portes.recordCount(), 301);

        // Once control is back in the event loop, reading on sees what was written meanwhile.
        ProgramaTemporal::insertar(c.otra, QStringLiteral("portes.DB"), porte(302));
        QCoreApplication::processEvents();
        QVERIFY(sinLecturaAbierta(c.db));
        const QStringList resto = leerHastaElFinal(c.portes);
        QCOMPARE(resto.size(), 302 - 9);
        QCOMPARE(resto.last(), porte(302).value(QStringLiteral("Numero")).toString());
    }

    // Whatever this program writes while one of its tables is mid-read, after another
    // connection wrote, is stored: the read in the middle does not make it fail as locked.
    void writingWhileATableIsMidRead_data() {
        QTest::addColumn<int>("escritura");
        QTest::addColumn<int>("total");
        QTest::newRow("record saved in another window") << 0 << 302;
        QTest::newRow("record deleted in another window") << 1 << 300;
        QTest::newRow("several records in one transaction") << 2 << 303;
        QTest::newRow("statement of a calculation") << 3 << 301;
    }

    void writingWhileATableIsMidRead() {
        QFETCH(int, escritura);
        QFETCH(int, total);
        DosConexiones c(programa, siguienteEmpresa++, 300);
        const QString antes = c.portes.value(QStringLiteral("Numero")).toString();
        ProgramaTemporal::insertar(c.otra, QStringLiteral("portes.DB"), porte(301));

        Table ventana(&c.db, QStringLiteral("portes.DB"));
        ventana.open();
        const QString error = fallo([&] {
            switch (escritura) {
            case 0:
                ventana.append();
                for (auto [campo, valor] : porte(302).asKeyValueRange())
                    ventana.setValue(campo, valor);
                ventana.post();
                break;
            case 1:
                ventana.remove();
                break;
            case 2: {
                Transaction tx(c.db);
                ProgramaTemporal::insertar(c.db, QStringLiteral("portes.DB"), porte(302));
                ProgramaTemporal::insertar(c.db, QStringLiteral("portes.DB"), porte(303));
                // A table read inside the transaction lets go of it with the commit.
                Table dentro(&c.db, QStringLiteral("portes.DB"));
                dentro.open();
                tx.commit();
                QVERIFY(sinLecturaAbierta(c.db));
                break;
            }
            case 3:
                Statement(c.db.handle(), QStringLiteral("UPDATE portes SET Precio = 7")).exec();
                break;
            }
        });
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QCOMPARE(c.portes.recordCount(), total);
        // The table in the middle reads on from where it was, in order and without repeating.
        QCOMPARE(c.portes.value(QStringLiteral("Numero")).toString(), antes);
        c.portes.next();
        const QStringList resto = leerHastaElFinal(c.portes);
        QVERIFY(!resto.isEmpty());
        QVERIFY(resto.first() > antes);
        for (int i = 1; i < resto.size(); ++i)
            QVERIFY2(resto[i - 1] < resto[i], qPrintable(resto[i]));
        QCOMPARE(resto.last(),
                 porte(total > 301 ? total : 301).value(QStringLiteral("Numero")).toString());
    }

    // A table left open mid-read while the program waits for the user does not keep the
    // journal from folding back into the database.
    void journalFoldsBackWhileATableWaits() {
        DosConexiones c(programa, siguienteEmpresa++, 300);
        {
            Transaction tx(c.otra);
            for (int i = 301; i <= 350; ++i)
                ProgramaTemporal::insertar(c.otra, QStringLiteral("portes.DB"), porte(i));
            tx.commit();
        }
        QCoreApplication::processEvents();
        sqlite3_busy_timeout(c.otra.handle(), 200);
        Statement punto(c.otra.handle(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QVERIFY(punto.step());
        QCOMPARE(punto.columnInt64(0), qint64(0)); // not busy
        QCOMPARE(punto.columnInt64(1), qint64(0)); // the journal is empty again
        punto = Statement();

        c.portes.next();
        const QStringList resto = leerHastaElFinal(c.portes);
        QCOMPARE(resto.size(), 350 - 10);
        QCOMPARE(resto.last(), porte(350).value(QStringLiteral("Numero")).toString());
    }

    // A query left after its first rows keeps the rows of its opening, read before the
    // program waits; reopening it reads what was written since.
    void aQueryLeftMidReadKeepsItsRows() {
        DosConexiones c(programa, siguienteEmpresa++, 300);
        Query q(&c.db);
        q.setSql(QStringLiteral("select Numero from portes order by Numero"));
        q.open();
        q.next();
        ProgramaTemporal::insertar(c.otra, QStringLiteral("portes.DB"), porte(301));
        QCoreApplication::processEvents();
        QVERIFY(sinLecturaAbierta(c.db));
        QStringList filas = leerHastaElFinal(q);
        QCOMPARE(filas.size(), 299);
        QCOMPARE(filas.last(), porte(300).value(QStringLiteral("Numero")).toString());
        q.refresh();
        filas = leerHastaElFinal(q);
        QCOMPARE(filas.size(), 301);
        QCOMPARE(filas.last(), porte(301).value(QStringLiteral("Numero")).toString());
    }

    void aCompanyFolderIsOneProgramsAtATime() {
        const QString carpeta = programa.crearEmpresa(5, QStringLiteral("BLOQUEO"), false);
        const QString bloqueo = QDir(carpeta).filePath(QString::fromLatin1(Connection::kLockFile));
        const std::unique_ptr<QProcess> otro = abrirEnOtroPrograma(carpeta);
        QVERIFY(otro);
        QVERIFY(otro->waitForReadyRead(20000));
        QCOMPARE(otro->readAll().trimmed(), QByteArray("abierta"));
        QVERIFY(QFile::exists(bloqueo));

        Connection db(QStringLiteral("VIVOZED"));
        db.setFolderLock(true);
        db.setPath(carpeta);
        const QString texto = fallo([&] { db.open(); });
        QVERIFY2(texto.startsWith(QStringLiteral("La empresa de la carpeta ")) &&
                     texto.contains(QStringLiteral("está abierta en otro programa")),
                 qPrintable(texto));
        QVERIFY(!db.isOpen());

        // A program that was killed leaves its lock behind; the next one takes it over.
        ::kill(pid_t(otro->processId()), SIGKILL);
        QVERIFY(otro->waitForFinished(20000));
        QVERIFY(QFile::exists(bloqueo));
        db.open();
        QVERIFY(db.isOpen());

        // Connections of one program share the folder; closing keeps it locked.
        Connection otra(QStringLiteral("OTRA"));
        otra.setFolderLock(true);
        otra.setPath(carpeta);
        otra.open();
        db.close();
        const std::unique_ptr<QProcess> tercero = abrirEnOtroPrograma(carpeta);
        QVERIFY(tercero);
        if (!tercero->waitForFinished(20000))
            tercero->kill();
        QCOMPARE(tercero->exitStatus(), QProcess::NormalExit);
        QCOMPARE(tercero->exitCode(), 1);
    }

    // Whatever writes through the connection, cursors on the table read again at their next
    // move: no writer has to announce its changes.
    void writesAnnounceThemselves() {
        Connection db(QStringLiteral("CAMBIOS"));
        db.setPath(programa.crearEmpresa(6, QStringLiteral("CAMBIOS"), false));
        db.open();
        for (int i = 1; i <= 3; ++i)
            ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"), porte(i));
        Table portes(&db, QStringLiteral("portes.DB"));
        portes.open();
        QCOMPARE(portes.recordCount(), 3);

        Statement(db.handle(), QStringLiteral("UPDATE portes SET Precio = 5")).exec();
        portes.next();
        QCOMPARE(portes.value(QStringLiteral("Precio")).toDouble(), 5.0);
        QCOMPARE(portes.recordCount(), 3);
        // A DELETE without WHERE empties the table at once in the engine, and still tells.
        db.exec(QStringLiteral("DELETE FROM portes"));
        QCOMPARE(portes.recordCount(), 0);
        // While a table can still be dropped.
        portes.close();
        db.exec(QStringLiteral("CREATE TABLE borrar (a)"));
        db.exec(QStringLiteral("DROP TABLE borrar"));
        QVERIFY(!db.tableExists(QStringLiteral("borrar")));
    }

    // Errors of the engine name their cause first; the engine's text and the statement follow
    // on a line of their own, the statement cut short.
    void engineErrorsNameTheirCause() {
        Connection db(QStringLiteral("CAUSAS"));
        db.setPath(programa.crearEmpresa(2, QStringLiteral("CAUSAS"), false));
        db.open();

        db.exec(QStringLiteral("PRAGMA query_only=1"));
        QString texto = fallo([&] { db.exec(QStringLiteral("DELETE FROM portes")); });
        QVERIFY2(texto.startsWith(QStringLiteral(
                     "No hay permiso para escribir en la base de datos.\rDetalle: ")),
                 qPrintable(texto));
        QVERIFY(texto.contains(QStringLiteral("[DELETE FROM portes]")));
        db.exec(QStringLiteral("PRAGMA query_only=0"));

        // The file may not grow: the disk is as good as full.
        Statement paginas(db.handle(), QStringLiteral("PRAGMA page_count"));
        QVERIFY(paginas.step());
        db.exec(QStringLiteral("PRAGMA max_page_count=%1").arg(paginas.columnInt64(0)));
        const QString largo(5000, QChar('x'));
        texto = fallo([&] {
            for (int i = 0; i < 50; ++i)
                db.exec(QStringLiteral("INSERT INTO portes (Numero, Fecha, Matricula, Facturado, "
                                       "Pagado, Reportado, Observaciones) VALUES ('%1', "
                                       "'2026-01-01', 'M', 'No', 'No', 'No', '%2')")
                            .arg(i)
                            .arg(largo));
        });
        QVERIFY2(texto.startsWith(
                     QStringLiteral("No queda espacio libre en el disco para guardar los datos.")),
                 qPrintable(texto));
        const QStringList lineas = texto.split(QChar('\r'));
        QCOMPARE(lineas.size(), 2);
        QVERIFY2(lineas[1].size() < 300, qPrintable(lineas[1]));
    }

    void aFileThatIsNotADatabaseIsCalledDamaged() {
        const QString carpeta = programa.ruta(QStringLiteral("Emp3"));
        QDir().mkpath(carpeta);
        QFile f(QDir(carpeta).filePath(QStringLiteral("datos.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'z'));
        f.close();
        Connection db(QStringLiteral("DANADA"));
        db.setPath(carpeta);
        const QString texto = fallo([&] { db.open(); });
        QVERIFY2(texto.startsWith(QStringLiteral("La base de datos está dañada")),
                 qPrintable(texto));
        QVERIFY(!db.isOpen());

        // Nor can it be copied: the copy refuses and leaves nothing behind.
        const QString destino = programa.ruta(QStringLiteral("copia.db"));
        QVERIFY(!fallo([&] { Connection::copyDatabase(f.fileName(), destino); }).isEmpty());
        QVERIFY(!QFile::exists(destino));
    }

    // A copy taken while the company is open holds what was stored, in one file that needs
    // no journal beside it.
    void copyHoldsEverythingInOneFile() {
        Connection db(QStringLiteral("ORIGEN"));
        db.setPath(programa.crearEmpresa(4, QStringLiteral("ORIGEN"), false));
        db.open();
        for (int i = 1; i <= 50; ++i)
            ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"), porte(i));
        QVERIFY(QFile::exists(db.databaseFile() + QStringLiteral("-wal")));

        const QString destino = programa.ruta(QStringLiteral("copia/datos.db"));
        QDir().mkpath(programa.ruta(QStringLiteral("copia")));
        Connection::copyDatabase(db.databaseFile(), destino);
        QVERIFY(!QFile::exists(destino + QStringLiteral("-wal")));
        QFile cabecera(destino);
        QVERIFY(cabecera.open(QIODevice::ReadOnly));
        const QByteArray h = cabecera.read(20);
        QCOMPARE(int(h[18]), 1); // rollback journal: the file stands alone

        Connection copia(QStringLiteral("COPIA"));
        copia.setDatabaseFile(destino);
        copia.open();
        Statement n(copia.handle(), QStringLiteral("SELECT count(*) FROM portes"));
        QVERIFY(n.step());
        QCOMPARE(n.columnInt64(0), qint64(50));
    }
};

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "--abrir-empresa") == 0) {
        QCoreApplication app(argc, argv);
        return abrirEmpresaYEsperar(argv[2]);
    }
    QCoreApplication app(argc, argv);
    TstConnection prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_connection.moc"
