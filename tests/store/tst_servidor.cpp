/*
 * Runs Qt tests of the store against a database server, using two connections to one company as
 * two office computers. initTestCase opens the company on db and points otra at the same server,
 * and init empties portes, facturas and detalle before each test, so every test starts from empty
 * tables. Tests write through one connection and check through the other, using the small static
 * helpers for inserts and single values. The tests cover the SQL translation, the server-side
 * functions, key violations, conflicts between connections, and how cursors and queries re-read
 * after another connection's writes.
 */
#include "ProgramaTemporal.h"
#include "invoicing/CalculoFactura.h"
#include "store/Connection.h"
#include "store/PgBackend.h"
#include "store/Query.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <atomic>

// The store on a database server: the SQL the store writes as the server reads it, and two
// connections to one company, as two computers of an office.
class TstServidor : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    // Connection the tests mostly write through; it is opened as company 1 in initTestCase, and
    // its server parameters are later copied to the other connections.
    Connection db{QStringLiteral("VIVOZED")};
    // Second connection to the same database, acting as the other computer; it only gets a server
    // once initTestCase has copied db's parameters to it.
    Connection otra{QStringLiteral("OTRA")};

    // Returns the first column of the first row as a 64-bit integer, or -1 when the statement
    // yields no row. An aggregate such as count(*) always yields a row, so an empty table gives 0,
    // not -1.
    static qint64 entero(Connection &c, const QString &sql) {
        Statement st(c, sql);
        if (!st.step())
            return -1;
        return st.columnInt64(0);
    }

    // Inserts one haul with a fixed date and registration and all three flags set to "No"; precio
    // defaults to 0. The number must be new in portes, or the insert raises a key violation.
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
        // Set before the company is opened, so it is already in place for anything the open reads.
        qputenv("VELMORA_PRUEBAS_SERVIDOR", "1");
        ABRIR_EMPRESA(programa, db, 1, QStringLiteral("SERVIDOR"));
        // The parameters are copied from db after it is opened, so both connections reach the same
        // database and see each other's rows.
        otra.setServer(db.serverParams());
        otra.open();
    }

    void init() {
        // Runs before every test. It uses plain table names, while Table and insertar take the
        // "portes.DB" form.
        for (const char *t : {"portes", "facturas", "detalle"})
            db.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    // Opens a portes cursor ordered by Numero, so it starts on the lowest number. The cursor is
    // parented to owner and is deleted with it.
    static Table *abrirPortes(Connection &c, QObject *owner) {
        auto *t = new Table(&c, QStringLiteral("portes.DB"), owner);
        t->setIndexFieldNames(QStringLiteral("Numero"));
        t->open();
        return t;
    }

    // Reads one haul's Precio as a double. A number with no row gives an empty map, so the missing
    // value converts to 0.0.
    static double precio(Connection &c, const char *numero) {
        return ProgramaTemporal::fila(c, QStringLiteral("SELECT Precio FROM portes WHERE Numero "
                                                        "= '%1'")
                                             .arg(QLatin1String(numero)))
            .value(QStringLiteral("Precio"))
            .toDouble();
    }

    // Each row pairs SQL as written for the embedded engine with the text the server must receive.
    void translates_data() {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("servidor");
        // Named parameters are matched without regard to case, so :desde and :Desde share $2.
        // Numbering follows first appearance: ? is $1 and :desde is $2.
        QTest::addRow("positional and named parameters, a name used twice")
            << "SELECT a FROM t WHERE b = ? AND c > :desde AND d < :Desde"
            << "SELECT a FROM t WHERE b = $1 AND c > $2 AND d < $2";
        QTest::addRow("numbered parameters") << "SELECT ?2, ?1"
                                             << "SELECT $2, $1";
        // Comparing with a parameter becomes IS [NOT] DISTINCT FROM, which keeps the embedded
        // engine's null-equal semantics; a literal IS NULL is left alone.
        QTest::addRow("IS and IS NOT a parameter")
            << "SELECT 1 FROM t WHERE a IS ? AND b IS NOT ? AND c IS NULL"
            << "SELECT 1 FROM t WHERE a IS NOT DISTINCT FROM $1 AND b IS DISTINCT FROM $2 AND c "
               "IS NULL";
        QTest::addRow("LIKE ignores letter case") << "SELECT 1 FROM t WHERE a LIKE ? ESCAPE '\\'"
                                                  << "SELECT 1 FROM t WHERE a ILIKE $1 ESCAPE '\\'";
        // Ascending keys get NULLS FIRST and descending keys get NULLS LAST, matching the embedded
        // engine, where nulls sort below every value. LIMIT's parameter still becomes $1.
        QTest::addRow("orders put nulls first ascending")
            << "SELECT a FROM t ORDER BY a, b DESC, rowid LIMIT ?"
            << "SELECT a FROM t ORDER BY a NULLS FIRST, b DESC NULLS LAST, rowid NULLS FIRST "
               "LIMIT $1";
        QTest::addRow("order inside a subquery")
            << "SELECT (SELECT b.x FROM u AS b WHERE b.k = a.k ORDER BY b.rowid LIMIT 1) FROM t a"
            << "SELECT (SELECT b.x FROM u AS b WHERE b.k = a.k ORDER BY b.rowid NULLS FIRST "
               "LIMIT 1) FROM t a";
        // A bare 0 used as a condition becomes false, but the 0 inside the IN list stays numeric.
        QTest::addRow("constant conditions")
            << "SELECT a FROM t WHERE 0 AND (0 OR (a = 1)) AND b IN (0, 1)"
            << "SELECT a FROM t WHERE false AND (false OR (a = 1)) AND b IN (0, 1)";
        // The ? inside the string literal is not a parameter, so the only placeholder is the one
        // after rowid, which becomes $1.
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
        // Only the sql member of the translation result is compared here.
        QCOMPARE(PgSql::translate(sqlite).sql, servidor);
    }

    // The functions the store's SQL calls behave on the server as on the embedded engine.
    void functions() {
        // The upper-case conversion must handle the accented letter, not only ASCII.
        QCOMPARE(ProgramaTemporal::fila(db, QStringLiteral("SELECT UPPER('camión') AS u"))
                     .value(QStringLiteral("u")),
                 QVariant(QStringLiteral("CAMIÓN")));
        // IDENTITY_KEY drops '-', '.' and spaces and upper-cases what is left, so "b-12.345 678"
        // becomes "B12345678". A string made only of those characters gives NULL. portes is empty
        // here, so total(Precio) gives 0.0 rather than NULL.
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
        // The failed insert is caught inside this open transaction, and the next insert must still
        // succeed and be committed with the first.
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
        // Counted through otra, so the commit is visible to the other connection; exactly the two
        // distinct numbers are stored.
        QCOMPARE(entero(otra, QStringLiteral("SELECT count(*) FROM portes")), 2);
        // The date must come back from the server as a QDate, not as text.
        QCOMPARE(ProgramaTemporal::fila(otra, QStringLiteral("SELECT Fecha FROM portes WHERE "
                                                             "Numero = '000001/05'"))
                     .value(QStringLiteral("Fecha")),
                 QVariant(QDate(2005, 1, 3)));
    }

    // A record stored by one computer reaches a cursor of the other at its next move, without
    // the other writing anything, and the other's windows are told while they wait.
    void changesOfAnotherConnectionAreSeen() {
        QObject owner;
        // The cursor is opened on otra while portes is still empty, so the later row can only
        // reach it through a re-read.
        auto *t = new Table(&otra, QStringLiteral("portes.DB"), &owner);
        t->setIndexFieldNames(QStringLiteral("Numero"));
        t->open();
        QVERIFY(t->isEmpty());
        // The version of portes as otra knows it, taken before the write; it must grow once otra
        // is told of the change.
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

        // wait runs the event loop for up to 5 s, which gives otra the chance to receive the
        // change notice. The signal's first argument is the plain table name.
        QVERIFY(avisos.wait(5000));
        QCOMPARE(avisos.first().first().toString(), QStringLiteral("portes"));
        QVERIFY(otra.version(QStringLiteral("portes")) > antes);
        // otra itself has written nothing; moving the cursor is enough for it to show db's row.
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

    // The command reads the sum, lets otra change the rows while the attempt is still open, then
    // writes twice the sum. That interleaving makes db's write conflict on the attempts where otra
    // interferes.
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
        // One interference: the first attempt reads 100, otra raises the price to 101, and the
        // attempt conflicts. The second attempt reads 101 and stores 202.
        if (interferencias == 1) {
            Transaction::run(db, orden);
            QCOMPARE(intentos, 2);
            QCOMPARE(entero(otra, QStringLiteral("SELECT Precio FROM portes")), 202);
        } else {
            // Two interferences: both attempts conflict, and run gives up after the second with a
            // Conflict error. Only otra's two increments remain, 100 → 102, and no transaction is
            // left open.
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

    // Both computers edit one haul: the first post is stored; the second is refused with the
    // message, keeps what was typed until cancelled, then shows the first one's values and
    // can be edited again.
    void secondEditOfARecordIsRefused() {
        porte(db, "000001/05", 100);
        QObject owner;
        Table *a = abrirPortes(db, &owner);
        Table *b = abrirPortes(otra, &owner);
        // Both cursors start editing from the same read of the row, at price 100.
        a->edit();
        b->edit();
        a->setValue(QStringLiteral("Precio"), 110.0);
        b->setValue(QStringLiteral("Precio"), 120.0);
        // The first post is stored. b still holds the row as it was read before a's change, so b's
        // post must be refused.
        a->post();
        try {
            b->post();
            QFAIL("the second post overwrote the first");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Conflict);
            // This conflict cannot be cured by running again, unlike the one Transaction::run
            // retries.
            QVERIFY(!e.canRetry());
            QVERIFY2(
                e.message().startsWith(QStringLiteral("Otro puesto ha modificado este registro")),
                qPrintable(e.message()));
        }
        // After the refusal, b stays in edit mode with its typed 120 while the stored value stays
        // 110.
        QVERIFY(b->changedElsewhere());
        QCOMPARE(b->state(), DataSet::Edit);
        QCOMPARE(b->value(QStringLiteral("Precio")).toDouble(), 120.0);
        QCOMPARE(precio(db, "000001/05"), 110.0);
        // Cancelling re-reads the row and clears the flag, so b now shows a's 110 and can post
        // over it.
        b->cancel();
        QVERIFY(!b->changedElsewhere());
        QCOMPARE(b->value(QStringLiteral("Precio")).toDouble(), 110.0);
        b->edit();
        b->setValue(QStringLiteral("Precio"), 130.0);
        b->post();
        QCOMPARE(precio(db, "000001/05"), 130.0);
        // Writes that do not go through a cursor raise the version too.
        a->edit();
        // This update goes through plain SQL on otra, not through a cursor, and a's post
        // afterwards is still refused. The stored value stays 140.
        otra.exec(QStringLiteral("UPDATE portes SET Precio = 140"));
        a->setValue(QStringLiteral("Precio"), 150.0);
        QVERIFY_THROWS_EXCEPTION(StoreError, a->post());
        QCOMPARE(precio(otra, "000001/05"), 140.0);
    }

    // Deleting a record another computer changed or deleted since it was read is told, and
    // deletes nothing else.
    void deletingARecordChangedElsewhere_data() {
        QTest::addColumn<bool>("borrado");
        QTest::addColumn<QString>("mensaje");
        QTest::addRow("changed") << false << "Otro puesto ha modificado este registro";
        QTest::addRow("deleted") << true << "Otro puesto ha eliminado este registro";
    }

    void deletingARecordChangedElsewhere() {
        QFETCH(bool, borrado);
        QFETCH(QString, mensaje);
        porte(db, "000001/05", 100);
        porte(db, "000002/05", 200);
        QObject owner;
        // The cursor on otra starts on 000001/05, the lowest number, and keeps its read of that
        // row while db changes or deletes it.
        Table *b = abrirPortes(otra, &owner);
        QCOMPARE(b->value(QStringLiteral("Numero")).toString(), QStringLiteral("000001/05"));
        db.exec(borrado ? QStringLiteral("DELETE FROM portes WHERE Numero = '000001/05'")
                        : QStringLiteral("UPDATE portes SET Precio = 101 WHERE Numero = "
                                         "'000001/05'"));
        try {
            b->remove();
            QFAIL("a record changed elsewhere was deleted without a word");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Conflict);
            QVERIFY2(e.message().startsWith(mensaje), qPrintable(e.message()));
        }
        // The refused delete removed nothing: 1 row remains when db deleted the haul, 2 when db
        // only changed it.
        QCOMPARE(entero(db, QStringLiteral("SELECT count(*) FROM portes")), borrado ? 1 : 2);
        // The cursor has read again: a second delete removes what it now shows.
        QCOMPARE(b->value(QStringLiteral("Precio")).toDouble(), borrado ? 200.0 : 101.0);
        // This delete runs on the fresh read, so it goes through.
        b->remove();
        QCOMPARE(entero(db, QStringLiteral("SELECT count(*) FROM portes")), borrado ? 0 : 1);
    }

    // The row version is the store's: a query over a whole table does not show it.
    void queriesDoNotShowTheVersion() {
        porte(db, "000001/05", 100);
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM portes"));
        q.open();
        QVERIFY(q.fieldNames().contains(QStringLiteral("Numero")));
        // The name is checked without regard to case, since quoted names reach the server in lower
        // case.
        QVERIFY(!q.fieldNames().contains(QStringLiteral("version"), Qt::CaseInsensitive));
        QCOMPARE(q.value(QStringLiteral("Precio")).toDouble(), 100.0);
    }

    // A haul stored on one computer reaches the other's open cursor and query when control
    // returns to its event loop; the cursor stays on its record, and a record being edited
    // keeps what was typed until the edit ends.
    void cursorsReadAgainAfterOthersChanges() {
        porte(db, "000002/05", 20);
        porte(db, "000003/05", 30);
        QObject owner;
        Table *t = abrirPortes(otra, &owner);
        // Moves the table cursor to 000003/05, so the test can later check that it stays there
        // after rows are added before it.
        t->next();
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), QStringLiteral("000003/05"));
        Query q(&otra);
        q.setSql(QStringLiteral("SELECT Numero FROM portes ORDER BY Numero"));
        q.open();
        QSignalSpy releidaTabla(t, &DataSet::afterRefresh);
        QSignalSpy releidaConsulta(&q, &DataSet::afterRefresh);

        // This haul sorts before the current row. The table must re-read to 3 rows while keeping
        // its place on 000003/05, and the query lands on the new first row.
        porte(db, "000001/05", 10);
        QVERIFY(releidaTabla.wait(5000));
        QTRY_VERIFY_WITH_TIMEOUT(releidaConsulta.count() > 0, 5000);
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), QStringLiteral("000003/05"));
        QCOMPARE(t->recordCount(), 3);
        QCOMPARE(q.recordCount(), 3);
        QCOMPARE(q.value(QStringLiteral("Numero")).toString(), QStringLiteral("000001/05"));

        // While the table is being edited, db's insert refreshes the query but not the table. The
        // typed 31 survives and afterRefresh stays at zero until the edit ends.
        t->edit();
        t->setValue(QStringLiteral("Precio"), 31.0);
        // Cleared so that only refreshes after this point are counted.
        releidaTabla.clear();
        porte(db, "000004/05", 40);
        QTRY_VERIFY_WITH_TIMEOUT(releidaConsulta.count() > 1, 5000);
        QCOMPARE(releidaTabla.count(), 0);
        QCOMPARE(t->state(), DataSet::Edit);
        QCOMPARE(t->value(QStringLiteral("Precio")).toDouble(), 31.0);
        // Cancelling the edit releases the held-back re-read, which then shows all 4 rows and
        // stays on 000003/05.
        t->cancel();
        QVERIFY(releidaTabla.wait(5000));
        QCOMPARE(t->recordCount(), 4);
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), QStringLiteral("000003/05"));
    }

    // Two clerks give a new haul the same number at once: one is stored, the other gets the
    // key violation the windows turn into their duplicate message.
    void sameNumberOnTwoComputers() {
        QObject owner;
        Table *a = abrirPortes(db, &owner);
        Table *b = abrirPortes(otra, &owner);
        // Both cursors fill in an append with the same number before either posts.
        for (Table *t : {a, b}) {
            t->append();
            t->setValue(QStringLiteral("Numero"), QStringLiteral("000009/05"));
            t->setValue(QStringLiteral("Fecha"), QDate(2005, 2, 1));
            t->setValue(QStringLiteral("Matricula"), QStringLiteral("M1"));
            for (const char *f : {"Facturado", "Pagado", "Reportado"})
                t->setValue(QString::fromLatin1(f), QStringLiteral("No"));
        }
        a->post();
        try {
            b->post();
            QFAIL("a repeated haul number was stored");
        } catch (const StoreError &e) {
            QCOMPARE(e.code(), StoreError::kKeyViolation);
        }
        // The refused row stays in insert mode with its typed values, so changing just the number
        // and posting again stores it.
        QCOMPARE(b->state(), DataSet::Insert);
        b->setValue(QStringLiteral("Numero"), QStringLiteral("000010/05"));
        b->post();
        QCOMPARE(entero(db, QStringLiteral("SELECT count(DISTINCT Numero) FROM portes")), 2);
    }

    // Two computers calculate invoices over the same hauls at the same time, over and over:
    // every calculation ends whole (run once more after a conflict) or is refused having
    // stored nothing; the hauls end invoiced and both invoices with the lines' total.
    void invoiceCalculationsAtOnce() {
        QList<qint64> ids;
        // Six hauls numbered 000001/05 to 000006/05, priced 100 to 600, so their total is 2100.
        // The ids returned are the keys the detail lines point to.
        for (int i = 1; i <= 6; ++i)
            ids << ProgramaTemporal::insertar(
                db, QStringLiteral("portes.DB"),
                {{"Numero", QStringLiteral("%1/05").arg(i, 6, 10, QLatin1Char('0'))},
                 {"Fecha", QDate(2005, 1, 3)},
                 {"Matricula", "M1"},
                 {"Transportista", "CLIENTE UNO"},
                 {"Precio", 100.0 * i},
                 {"Facturado", "No"},
                 {"Pagado", "No"},
                 {"Reportado", "No"}});
        // Both invoices list all six hauls, so the two calculations compete for the same portes
        // rows.
        for (const char *f : {"000001/05", "000002/05"}) {
            ProgramaTemporal::insertar(db, QStringLiteral("facturas.DB"),
                                       {{"NumFactura", f}, {"Fecha", QDate(2005, 1, 31)}});
            for (qint64 id : ids)
                ProgramaTemporal::insertar(db, QStringLiteral("detalle.DB"),
                                           {{"NumFactura", f}, {"IDPorte", id}});
        }
        constexpr int kVueltas = 15;
        std::atomic<int> rehusadasOtro{0};
        QString fallo;
        // The thread makes its own connection inside its function, so that connection is opened
        // and used only on that thread. A Conflict counts as a refusal; any other store error
        // leaves the loop and is kept in fallo.
        QThread *hilo = QThread::create([&] {
            Connection c(QStringLiteral("HILO"));
            c.setServer(db.serverParams());
            try {
                c.open();
                for (int i = 0; i < kVueltas; ++i) {
                    try {
                        CalculoFactura(c).calcular(QStringLiteral("000002/05"),
                                                   QStringLiteral("CLIENTE UNO"));
                    } catch (const StoreError &e) {
                        if (e.kind() != StoreError::Conflict)
                            throw;
                        ++rehusadasOtro;
                    }
                }
            } catch (const StoreError &e) {
                fallo = e.message();
            }
        });
        hilo->start();
        int rehusadas = 0;
        for (int i = 0; i < kVueltas; ++i) {
            try {
                // Each main-thread calculation must either finish or fail only with a Conflict.
                // Either way, no transaction may be left open.
                CalculoFactura(db).calcular(QStringLiteral("000001/05"),
                                            QStringLiteral("CLIENTE UNO"));
            } catch (const StoreError &e) {
                QCOMPARE(e.kind(), StoreError::Conflict);
                QVERIFY(e.message().startsWith(QStringLiteral("Otro puesto")));
                ++rehusadas;
            }
            QCOMPARE(db.transactionDepth(), 0);
        }
        // wait both bounds the test at 120 s and makes the thread's writes to fallo and
        // rehusadasOtro visible before they are read here.
        QVERIFY(hilo->wait(120000));
        delete hilo;
        QVERIFY2(fallo.isEmpty(), qPrintable(fallo));
        // At least one calculation of each went through whole.
        QVERIFY(rehusadas < kVueltas && rehusadasOtro < kVueltas);
        // Every haul ends invoiced, whichever calculation got there.
        QCOMPARE(entero(otra, QStringLiteral("SELECT count(*) FROM portes WHERE Facturado = "
                                             "'Sí'")),
                 6);
        for (const char *f : {"000001/05", "000002/05"}) {
            const QVariantMap cab = ProgramaTemporal::fila(
                otra, QStringLiteral("SELECT Tbruto FROM facturas WHERE NumFactura = '%1'")
                          .arg(QLatin1String(f)));
            // Each invoice's gross total is 100 + 200 + … + 600 = 2100, and each of its six lines
            // has an amount.
            QCOMPARE(cab.value(QStringLiteral("Tbruto")).toDouble(), 2100.0);
            QCOMPARE(entero(otra, QStringLiteral("SELECT count(*) FROM detalle WHERE NumFactura "
                                                 "= '%1' AND Importe > 0")
                                      .arg(QLatin1String(f))),
                     6);
        }
    }
};

// Runs the tests with a non-GUI application object, whose event loop the signal waits and QTRY
// checks rely on.
QTEST_GUILESS_MAIN(TstServidor)
#include "tst_servidor.moc"
