#include "ProgramaTemporal.h"
#include "store/Connection.h"
#include "store/PgBackend.h"
#include "store/Query.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QSignalSpy>
#include <QTest>

// The store on a database server: the SQL the store writes as the server reads it, and two
// connections to one company, as two computers of an office.
class TstServidor : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    Connection db{QStringLiteral("VIVOZED")};
    Connection otra{QStringLiteral("OTRA")};

    static qint64 entero(Connection &c, const QString &sql) {
        Statement st(c, sql);
        if (!st.step())
            return -1;
        return st.columnInt64(0);
    }

    static void porte(Connection &c, const char *numero, double precio = 0) {
        ProgramaTemporal::insertar(c, QStringLiteral("portes.DB"),
                                   {{"Numero", numero},
                                    {"Fecha", QDate(2005, 1, 3)},
                                    {"Matricula", "M1"},
                                    {"Precio", precio},
                                    {"Facturado", "No"},
                                    {"Pagado", "No"},
                                    {"Reportado", "No"}});
    }

private Q_SLOTS:
    void initTestCase() {
        qputenv("VELMORA_PRUEBAS_SERVIDOR", "1");
        ABRIR_EMPRESA(programa, db, 1, QStringLiteral("SERVIDOR"));
        otra.setServer(db.serverParams());
        otra.open();
    }

    void init() { db.exec(QStringLiteral("DELETE FROM portes")); }

    void translates_data() {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("servidor");
        QTest::addRow("positional and named parameters, a name used twice")
            << "SELECT a FROM t WHERE b = ? AND c > :desde AND d < :Desde"
            << "SELECT a FROM t WHERE b = $1 AND c > $2 AND d < $2";
        QTest::addRow("numbered parameters") << "SELECT ?2, ?1"
                                             << "SELECT $2, $1";
        QTest::addRow("IS and IS NOT a parameter")
            << "SELECT 1 FROM t WHERE a IS ? AND b IS NOT ? AND c IS NULL"
            << "SELECT 1 FROM t WHERE a IS NOT DISTINCT FROM $1 AND b IS DISTINCT FROM $2 AND c "
               "IS NULL";
        QTest::addRow("LIKE ignores letter case") << "SELECT 1 FROM t WHERE a LIKE ? ESCAPE '\\'"
                                                  << "SELECT 1 FROM t WHERE a ILIKE $1 ESCAPE '\\'";
        QTest::addRow("orders put nulls first ascending")
            << "SELECT a FROM t ORDER BY a, b DESC, rowid LIMIT ?"
            << "SELECT a FROM t ORDER BY a NULLS FIRST, b DESC NULLS LAST, rowid NULLS FIRST "
               "LIMIT $1";
        QTest::addRow("order inside a subquery")
            << "SELECT (SELECT b.x FROM u AS b WHERE b.k = a.k ORDER BY b.rowid LIMIT 1) FROM t a"
            << "SELECT (SELECT b.x FROM u AS b WHERE b.k = a.k ORDER BY b.rowid NULLS FIRST "
               "LIMIT 1) FROM t a";
        QTest::addRow("constant conditions")
            << "SELECT a FROM t WHERE 0 AND (0 OR (a = 1)) AND b IN (0, 1)"
            << "SELECT a FROM t WHERE false AND (false OR (a = 1)) AND b IN (0, 1)";
        QTest::addRow("quoted names in lower case, literals untouched")
            << "UPDATE \"Lugar\" SET \"Nombre\" = 'Casa \"Vieja\" ?' WHERE rowid = ?"
            << "UPDATE \"lugar\" SET \"nombre\" = 'Casa \"Vieja\" ?' WHERE rowid = $1";
        QTest::addRow("last rowid, immediate transaction") << "SELECT last_insert_rowid()"
                                                           << "SELECT lastval()";
        QTest::addRow("writer transaction") << "BEGIN IMMEDIATE"
                                            << "BEGIN ISOLATION LEVEL SERIALIZABLE";
    }

    void translates() {
        QFETCH(QString, sqlite);
        QFETCH(QString, servidor);
        QCOMPARE(PgSql::translate(sqlite).sql, servidor);
    }

    // The functions the store's SQL calls behave on the server as on the embedded engine.
    void functions() {
        QCOMPARE(ProgramaTemporal::fila(db, QStringLiteral("SELECT UPPER('camión') AS u"))
                     .value(QStringLiteral("u")),
                 QVariant(QStringLiteral("CAMIÓN")));
        Statement st(db, QStringLiteral("SELECT IDENTITY_KEY(?), IDENTITY_KEY('-. '), "
                                        "total(Precio), ifnull(NULL, 'x') FROM portes"));
        st.bind(1, QStringLiteral("b-12.345 678"));
        QVERIFY(st.step());
        QCOMPARE(st.column(0), QVariant(QStringLiteral("B12345678")));
        QVERIFY(st.columnIsNull(1));
        QCOMPARE(st.column(2), QVariant(0.0));
        QCOMPARE(st.column(3), QVariant(QStringLiteral("x")));
    }

    // A repeated key is the store's key violation, and a failed write leaves the rest of its
    // transaction usable, as on the embedded engine.
    void failedWriteKeepsTheTransaction() {
        Transaction tx(db);
        porte(db, "000001/05");
        try {
            porte(db, "000001/05");
            QFAIL("a repeated number was stored");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::kKeyViolation);
        }
        porte(db, "000002/05");
        tx.commit();
        QCOMPARE(entero(otra, QStringLiteral("SELECT count(*) FROM portes")), 2);
        QCOMPARE(ProgramaTemporal::fila(otra, QStringLiteral("SELECT Fecha FROM portes WHERE "
                                                             "Numero = '000001/05'"))
                     .value(QStringLiteral("Fecha")),
                 QVariant(QDate(2005, 1, 3)));
    }

    // A record stored by one computer reaches a cursor of the other at its next move, without
    // the other writing anything, and the other's windows are told while they wait.
    void changesOfAnotherConnectionAreSeen() {
        QObject owner;
        auto *t = new Table(&otra, QStringLiteral("portes.DB"), &owner);
        t->setIndexFieldNames(QStringLiteral("Numero"));
        t->open();
        QVERIFY(t->isEmpty());
        const quint64 antes = otra.version(QStringLiteral("portes"));
        QSignalSpy avisos(&otra, &Connection::changedElsewhere);

        auto *mia = new Table(&db, QStringLiteral("portes.DB"), &owner);
        mia->open();
        mia->append();
        mia->setValue(QStringLiteral("Numero"), QStringLiteral("000007/05"));
        mia->setValue(QStringLiteral("Fecha"), QDate(2005, 2, 1));
        mia->setValue(QStringLiteral("Matricula"), QStringLiteral("M1"));
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            mia->setValue(QString::fromLatin1(f), QStringLiteral("No"));
        mia->post();

        QVERIFY(avisos.wait(5000));
        QCOMPARE(avisos.first().first().toString(), QStringLiteral("portes"));
        QVERIFY(otra.version(QStringLiteral("portes")) > antes);
        t->first();
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), QStringLiteral("000007/05"));
        QCOMPARE(t->value(QStringLiteral("Fecha")).toDate(), QDate(2005, 2, 1));
        QCOMPARE(t->recordCount(), 1);
    }

    // A command whose data another computer changes meanwhile is run once more from the start;
    // when the other keeps changing them, it stores nothing and says so.
    void conflictingCommandIsRunOnceMore_data() {
        QTest::addColumn<int>("interferencias");
        QTest::addRow("the other computer writes once") << 1;
        QTest::addRow("the other computer writes every time") << 2;
    }

    void conflictingCommandIsRunOnceMore() {
        QFETCH(int, interferencias);
        porte(db, "000001/05", 100);
        int intentos = 0;
        const auto orden = [&] {
            ++intentos;
            const qint64 total = entero(db, QStringLiteral("SELECT sum(Precio) FROM portes"));
            if (intentos <= interferencias)
                otra.exec(QStringLiteral("UPDATE portes SET Precio = Precio + 1"));
            Statement st(db, QStringLiteral("UPDATE portes SET Precio = ?"));
            st.bind(1, double(total * 2));
            st.exec();
        };
        if (interferencias == 1) {
            Transaction::run(db, orden);
            QCOMPARE(intentos, 2);
            QCOMPARE(entero(otra, QStringLiteral("SELECT Precio FROM portes")), 202);
        } else {
            try {
                Transaction::run(db, orden);
                QFAIL("the command went through a conflict");
            } catch (const StoreError &e) {
                QCOMPARE(e.kind(), StoreError::Conflict);
                QVERIFY(e.message().startsWith(QStringLiteral("Otro puesto")));
            }
            QCOMPARE(intentos, 2);
            QCOMPARE(db.transactionDepth(), 0);
            QCOMPARE(entero(otra, QStringLiteral("SELECT Precio FROM portes")), 102);
        }
    }
};

QTEST_GUILESS_MAIN(TstServidor)
#include "tst_servidor.moc"
