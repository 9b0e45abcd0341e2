/*
 * Tests the Table dataset against a test company: walking in index order, key and required-field
 * errors, posting seen by a second table, Spanish numeric text, the cursor after deletes,
 * findNearest, master-detail, lookup fields, rollback, and identity numbers. All tests share `db`,
 * which initTestCase opens and fills with 300 hauls recorded in `hauls`. QtTest runs the slots in
 * declaration order. Later checks count on the haul set being unchanged, for example
 * deleteMovesToTheNextRecord expecting numero(300) and hauls.size(), so a test that adds hauls
 * removes them or rolls them back.
 */
#include "ProgramaTemporal.h"
#include "store/Connection.h"
#include "store/IdentityNumber.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <sqlite3.h>

namespace {
// Zero-pads i to six digits and appends "/05", e.g. 42 -> "000042/05". The padding makes text
// order match numeric order, which the expected orders and findNearest rows rely on.
QString numero(int i) {
    return QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'));
}
} // namespace

class TstTable : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    // Shared by every test. initTestCase opens it on the test company through ABRIR_EMPRESA before
    // any test uses it.
    Connection db{QStringLiteral("VIVOZED")};

    // Another connection to the company of `db`.
    void mismaEmpresa(Connection &otra) const {
        // Copies whichever location the backend uses, server parameters or file path, so a second
        // connection such as TDatos's sees the same data, including the hauls.
        if (db.isPostgres())
            otra.setServer(db.serverParams());
        else
            otra.setPath(db.path());
    }

    // What initTestCase inserted for one haul, kept so expected orders can be computed without
    // querying. id is what insertar returned, and cliente is a null QVariant for empty clients.
    struct Haul {
        qint64 id;
        QString numero;
        QVariant fecha;
        QVariant cliente;
    };
    // Kept in shuffled insertion order, so ids follow the order of adding rather than the haul
    // number.
    QList<Haul> hauls;

    // The table is parented to owner, a stack QObject in each test, so Qt deletes it when the test
    // returns.
    Table *portes(QObject *owner) {
        auto *t = new Table(&db, QStringLiteral("portes.DB"), owner);
        return t;
    }

    // Passes only if fn throws a StoreError of the given kind. code is compared only when
    // non-negative (the default -1 skips it), and the message is copied out when a pointer is
    // given.
    static void expectStoreError(const std::function<void()> &fn, StoreError::Kind kind,
                                 int code = -1, QString *message = nullptr) {
        try {
            fn();
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), kind);
            if (code >= 0)
                QCOMPARE(e.code(), code);
            if (message)
                *message = e.message();
            return;
        }
        // Reached only when fn returned normally. Exceptions of other types are not caught here.
        QFAIL("no store error");
    }

private Q_SLOTS:
    // Runs once before any test, so every test sees the same 300 hauls.
    void initTestCase() {
        ABRIR_EMPRESA(programa, db, 1, QStringLiteral("PRUEBAS"));
        // More hauls than one page, with empty dates and clients among them, inserted out of
        // order so that no order happens to follow the insertion order.
        QRandomGenerator rng(7);
        QList<int> order;
        for (int i = 1; i <= 300; ++i)
            order << i;
        std::shuffle(order.begin(), order.end(), rng);
        // One transaction for all 300 inserts. As rolledBackTransactionLeavesNothing shows,
        // leaving scope without commit would drop them.
        Transaction tx(db);
        for (int i : order) {
            // i % 40 spreads the hauls over 40 days, 2005-01-01 to 2005-02-09, about seven or
            // eight a day, giving many ties; e.g. i=41 -> 2005-01-02. Client is empty for the 27
            // multiples of 11, else one of 23 names; e.g. i=24 -> "CLIENTE 1".
            QVariant fecha = QDate(2005, 1, 1).addDays(i % 40);
            QVariant cliente =
                i % 11 == 0 ? QVariant() : QVariant(QStringLiteral("CLIENTE %1").arg(i % 23));
            const qint64 id =
                ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"),
                                           {{"Numero", numero(i)},
                                            {"Fecha", fecha},
                                            {"Matricula", QStringLiteral("M%1").arg(i % 5)},
                                            {"Transportista", cliente},
                                            {"Precio", i * 10.0},
                                            {"Facturado", "No"},
                                            {"Pagado", "No"},
                                            {"Reportado", "No"}});
            // The id from insertar breaks ties in the expected order.
            hauls << Haul{id, numero(i), fecha, cliente};
        }
        tx.commit();
    }

    // Walking forward and backward through any order gives every record once, in the order
    // SQL would sort them (empty values first, ties by the order of adding), with the right
    // record numbers.
    // Returning to the event loop between moves makes the connection let go of its read, and
    // the cursor reads on from the record it had reached.
    void walksEveryOrder_data() {
        // orden is the index field name; esperando returns to the event loop after each move.
        QTest::addColumn<QString>("orden");
        QTest::addColumn<bool>("esperando");
        for (bool esperando : {false, true}) {
            const char *modo = esperando ? ", waiting between moves" : "";
            QTest::addRow("number%s", modo) << "Numero" << esperando;
            QTest::addRow("date, many records a day%s", modo) << "Fecha" << esperando;
            QTest::addRow("client with empty clients%s", modo) << "Transportista" << esperando;
            QTest::addRow("identifier%s", modo) << "ID" << esperando;
        }
    }

    void walksEveryOrder() {
        QFETCH(QString, orden);
        QFETCH(bool, esperando);
        QList<Haul> expected = hauls;
        // Dates become ISO text so that comparing the strings orders them by date; the "ID" row
        // falls through to the id.
        auto key = [&](const Haul &h) -> QVariant {
            if (orden == QLatin1String("Numero"))
                return h.numero;
            if (orden == QLatin1String("Fecha"))
                return h.fecha.isNull() ? QVariant()
                                        : QVariant(h.fecha.toDate().toString(Qt::ISODate));
            if (orden == QLatin1String("Transportista"))
                return h.cliente;
            return h.id;
        };
        // Null keys sort first, then by key, with equal keys (or two nulls) by id. Since ids
        // follow the shuffled insertion, this models ties in the order of adding.
        std::stable_sort(expected.begin(), expected.end(), [&](const Haul &a, const Haul &b) {
            const QVariant ka = key(a), kb = key(b);
            if (ka.isNull() != kb.isNull())
                return ka.isNull();
            if (!ka.isNull() && ka != kb)
                return QVariant::compare(ka, kb) < 0;
            return a.id < b.id;
        });

        QObject owner;
        Table *t = portes(&owner);
        t->setIndexFieldNames(orden);
        t->open();
        QStringList forward;
        int n = 0;
        // recNo is checked at records 97, 194 and 291, spread across the set rather than only at
        // the start.
        for (t->first(); !t->eof(); t->next()) {
            ++n;
            forward << t->value(QStringLiteral("Numero")).toString();
            if (n % 97 == 0)
                QCOMPARE(t->recNo(), n);
            if (esperando) {
                // sqlite3_txn_state with a null schema reports across all attached databases.
                // SQLITE_TXN_NONE means no read transaction stays open while the cursor waits.
                QCoreApplication::processEvents();
                // The server's results are read whole: only the embedded engine holds a read.
                if (!db.isPostgres())
                    QCOMPARE(sqlite3_txn_state(db.handle(), nullptr), SQLITE_TXN_NONE);
            }
        }
        QStringList wanted;
        for (const Haul &h : expected)
            wanted << h.numero;
        QCOMPARE(forward, wanted);
        // Holds only while no earlier test has left extra hauls behind.
        QCOMPARE(t->recordCount(), int(hauls.size()));

        QStringList backward;
        // Walks from last back past the first record. Prepending keeps the list in forward order,
        // so it compares directly with wanted.
        for (t->last(); !t->bof(); t->prior())
            backward.prepend(t->value(QStringLiteral("Numero")).toString());
        QCOMPARE(backward, wanted);
        // last() again after the walk reached bof, to check that the final record's number equals
        // the count.
        t->last();
        QCOMPARE(t->recNo(), int(hauls.size()));
    }

    void orderWithoutIndexFails() {
        QObject owner;
        Table *t = portes(&owner);
        // The error is raised when the order is set, before open.
        expectStoreError([&] { t->setIndexFieldNames(QStringLiteral("Precio")); },
                         StoreError::NoIndex);
    }

    void keyViolationKeepsTheRecord() {
        QObject owner;
        Table *t = portes(&owner);
        t->open();
        // Counted before the failing post so the count after it shows nothing was written.
        const int antes = t->totalRecords();
        t->append();
        // Repeats the number of a haul from initTestCase, so the post must be refused as a key
        // violation.
        t->setValue(QStringLiteral("Numero"), numero(5));
        // Text in day/month/two-digit-year form, read as 2005-02-02 as checked below.
        t->setValue(QStringLiteral("Fecha"), QStringLiteral("02/02/05"));
        t->setValue(QStringLiteral("Matricula"), QStringLiteral("9999ZZZ"));
        t->setValue(QStringLiteral("Facturado"), QStringLiteral("No"));
        t->setValue(QStringLiteral("Pagado"), QStringLiteral("No"));
        t->setValue(QStringLiteral("Reportado"), QStringLiteral("No"));
        // The numeric error code is compared as well as the kind.
        expectStoreError([&] { t->post(); }, StoreError::KeyViolation, 9729);
        // A refused post leaves the record in Insert with the values as typed, so they can be
        // corrected and posted again. cancel returns to Browse.
        QCOMPARE(t->state(), DataSet::Insert);
        QCOMPARE(t->value(QStringLiteral("Matricula")).toString(), QStringLiteral("9999ZZZ"));
        QCOMPARE(t->value(QStringLiteral("Fecha")).toDate(), QDate(2005, 2, 2));
        QCOMPARE(t->totalRecords(), antes);
        t->cancel();
        QCOMPARE(t->state(), DataSet::Browse);
    }

    void requiredFieldNamed() {
        QObject owner;
        Table *t = portes(&owner);
        t->open();
        t->append();
        // Matricula and the other fields stay unset; the message must name Matricula.
        t->setValue(QStringLiteral("Numero"), QStringLiteral("777777/05"));
        t->setValue(QStringLiteral("Fecha"), QDate(2005, 2, 2));
        QString message;
        expectStoreError([&] { t->post(); }, StoreError::RequiredField, -1, &message);
        QVERIFY2(message.contains(QStringLiteral("Matricula")), qPrintable(message));
        QCOMPARE(t->state(), DataSet::Insert);
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), QStringLiteral("777777/05"));
        t->cancel();
    }

    void postedRecordBecomesCurrentAndVisibleToOthers() {
        QObject owner;
        // Two tables on the same connection. Only b has an order, by Numero.
        Table *a = portes(&owner);
        Table *b = portes(&owner);
        a->open();
        b->setIndexFieldNames(QStringLiteral("Numero"));
        b->open();
        const int antes = b->recordCount();
        a->append();
        a->setValue(QStringLiteral("Numero"), QStringLiteral("000150/06"));
        a->setValue(QStringLiteral("Fecha"), QDate(2006, 5, 5));
        a->setValue(QStringLiteral("Matricula"), QStringLiteral("NUEVA"));
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            a->setValue(QString::fromLatin1(f), QStringLiteral("No"));
        // After post, a stays on the new record in Browse with an ID above zero.
        a->post();
        QCOMPARE(a->state(), DataSet::Browse);
        QCOMPARE(a->value(QStringLiteral("Matricula")).toString(), QStringLiteral("NUEVA"));
        QVERIFY(a->value(QStringLiteral("ID")).toInt() > 0);

        // b was not refreshed, yet its count already includes a's record.
        QCOMPARE(b->recordCount(), antes + 1);
        QVERIFY(b->locate(QStringLiteral("Numero"), QStringLiteral("000150/06")));
        QCOMPARE(b->value(QStringLiteral("Matricula")).toString(), QStringLiteral("NUEVA"));

        // b edits, a sees the change when it next reads; then a deletes and b moves on.
        b->edit();
        // Spanish text: point groups thousands, comma marks decimals, so a reads back 1234.5.
        b->setValue(QStringLiteral("Precio"), QStringLiteral("1.234,5"));
        b->post();
        a->refresh();
        QCOMPARE(a->value(QStringLiteral("Precio")).toDouble(), 1234.5);
        // Deleting here puts the haul set back as initTestCase left it, so b's count returns to
        // antes.
        a->remove();
        b->refresh();
        QVERIFY(b->value(QStringLiteral("Numero")).toString() != QStringLiteral("000150/06"));
        QCOMPARE(b->recordCount(), antes);
    }

    // Text typed into a numeric field reads the Spanish way; what cannot be read is refused and
    // leaves the field as it was. Integer fields round what they read.
    void numericTextAsTyped_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptado");
        QTest::addColumn<double>("guardado");
        // A point followed by exactly three digits groups thousands. "12.5" cannot be grouped, so
        // its point is read as decimal. In refused rows guardado is 7, the value set before the
        // attempt.
        QTest::newRow("point groups thousands") << "Anticipo"
                                                << "1.234" << true << 1234.0;
        QTest::newRow("grouped with decimals") << "Anticipo"
                                               << "1.234,5" << true << 1234.5;
        QTest::newRow("point that cannot group") << "Anticipo"
                                                 << "12.5" << true << 12.5;
        QTest::newRow("point after comma refused") << "Anticipo"
                                                   << "1,234.5" << false << 7.0;
        QTest::newRow("exponent refused") << "Anticipo"
                                          << "1e5" << false << 7.0;
        QTest::newRow("integer field groups") << "NumDias"
                                              << "1.234" << true << 1234.0;
        QTest::newRow("integer field refuses decimals") << "NumDias"
                                                        << "2,5" << false << 7.0;
        QTest::newRow("integer field refuses") << "NumDias"
                                               << "1,234.5" << false << 7.0;
    }
    void numericTextAsTyped() {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(bool, aceptado);
        QFETCH(double, guardado);
        const QString viaje = QStringLiteral("viaje.DB");
        const QString numViaje = QStringLiteral("NumViaje");
        // Never committed, so nothing written in a row outlives it and every data row inserts
        // 999999/99 afresh.
        Transaction tx(db);
        QObject owner;
        auto *t = new Table(&db, viaje, &owner);
        t->open();
        t->append();
        t->setValue(numViaje, QStringLiteral("999999/99"));
        // Setting 7 first lets a refused text be shown to leave the field unchanged.
        t->setValue(campo, QStringLiteral("7"));
        if (aceptado) {
            t->setValue(campo, texto);
        } else {
            QString mensaje;
            expectStoreError([&] { t->setValue(campo, texto); }, StoreError::InvalidValue, -1,
                             &mensaje);
            // The message quotes the refused text.
            QVERIFY2(mensaje.contains(texto), qPrintable(mensaje));
            QCOMPARE(t->value(campo).toDouble(), 7.0);
        }
        t->post();
        // A second table reads the record back from the store, proving the value was stored and
        // not only held in the edit buffer.
        auto *leido = new Table(&db, viaje, &owner);
        leido->open();
        QVERIFY(leido->locate(numViaje, QStringLiteral("999999/99")));
        QCOMPARE(leido->value(campo).toDouble(), guardado);
    }

    void deleteMovesToTheNextRecord() {
        QObject owner;
        Table *t = portes(&owner);
        t->setIndexFieldNames(QStringLiteral("Numero"));
        t->open();
        // Both numbers sort after every haul number ("999…" > "000300/05"), so they are the last
        // two records in Numero order.
        for (const char *n : {"999997/99", "999998/99"}) {
            t->append();
            t->setValue(QStringLiteral("Numero"), QString::fromLatin1(n));
            t->setValue(QStringLiteral("Fecha"), QDate(2005, 1, 1));
            t->setValue(QStringLiteral("Matricula"), QStringLiteral("X"));
            for (const char *f : {"Facturado", "Pagado", "Reportado"})
                t->setValue(QString::fromLatin1(f), QStringLiteral("No"));
            t->post();
        }
        QVERIFY(t->locate(QStringLiteral("Numero"), QStringLiteral("999997/99")));
        // Deleting 999997/99 moves on to 999998/99.
        t->remove();
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), QStringLiteral("999998/99"));
        // The last record deleted: the one before it becomes current.
        t->remove();
        // Deleting the last record moves back to numero(300), the highest haul number, and the
        // count returns to the haul total.
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), numero(300));
        QCOMPARE(t->recordCount(), int(hauls.size()));
    }

    void findNearest_data() {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("buscado");
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<bool>("encontrado");
        // Nearest is the first key at or after the sought value. "00012" lands on 000120/05, and
        // "000042/06" falls between 000042/05 and 000043/05, so it lands on the latter. Past the
        // end, findNearest returns false and stays on the last key: numero(300), or 2005-02-09,
        // the latest date (i % 40 == 39). "10/01/05" is read as a date and matches 2005-01-10.
        QTest::newRow("text key, exact")
            << "Numero" << numero(42) << "Numero" << numero(42) << true;
        QTest::newRow("text key, prefix") << "Numero"
                                          << "00012"
                                          << "Numero" << numero(120) << true;
        QTest::newRow("text key, between keys") << "Numero"
                                                << "000042/06"
                                                << "Numero" << numero(43) << true;
        QTest::newRow("text key past the last") << "Numero"
                                                << "999999/99"
                                                << "Numero" << numero(300) << false;
        QTest::newRow("date key") << "Fecha"
                                  << "10/01/05"
                                  << "Fecha"
                                  << "2005-01-10" << true;
        QTest::newRow("date key past the last") << "Fecha"
                                                << "01/01/30"
                                                << "Fecha"
                                                << "2005-02-09" << false;
        QTest::newRow("number key") << "ID"
                                    << "1"
                                    << "ID"
                                    << "1" << true;
    }

    void findNearest() {
        QFETCH(QString, orden);
        QFETCH(QString, buscado);
        QFETCH(QString, campo);
        QFETCH(QString, esperado);
        QFETCH(bool, encontrado);
        QObject owner;
        Table *t = portes(&owner);
        t->setIndexFieldNames(orden);
        t->open();
        QCOMPARE(t->findNearest({buscado}), encontrado);
        const QVariant v = t->value(campo);
        // Dates are compared in ISO form, as the data rows write them.
        const QString got =
            v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
        QCOMPARE(got, esperado);
    }

    void findNearestWithUnreadableValueStays() {
        QObject owner;
        Table *t = portes(&owner);
        t->setIndexFieldNames(QStringLiteral("Fecha"));
        t->open();
        // Moving off the first record means a jump back to the start would be noticed.
        t->next();
        t->next();
        const QString antes = t->value(QStringLiteral("Numero")).toString();
        // "ab/cd/ef" cannot be read as a date, so the search throws and the cursor stays on the
        // same record.
        expectStoreError([&] { t->findNearest({QStringLiteral("ab/cd/ef")}); },
                         StoreError::InvalidValue);
        QCOMPARE(t->value(QStringLiteral("Numero")).toString(), antes);
    }

    void masterDetailFollowsAndFills() {
        TDatos datos;
        // A second connection on db's company, so the hauls and tables are the same.
        mismaEmpresa(*datos.db);
        datos.db->open();
        // Three trips. The expense table gets 2, 1 and 0 rows for them, and the fuel table 0, 1
        // and 0.
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("viaje.DB"),
                                   {{"NumViaje", "000001/07"}});
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("viaje.DB"),
                                   {{"NumViaje", "000002/07"}});
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("viaje.DB"),
                                   {{"NumViaje", "000003/07"}});
        for (const char *v : {"000001/07", "000001/07", "000002/07"})
            ProgramaTemporal::insertar(*datos.db, QStringLiteral("gasviaje.DB"),
                                       {{"NumViaje", v}, {"Concepto", "PEAJE"}, {"Importe", 5.0}});
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("gascombu.DB"),
                                   {{"NumViaje", "000002/07"}, {"Litros", 100.0}});
        // Ordered by NumViaje before opening, so next() steps 000001/07, 000002/07, 000003/07 and
        // the detail counts follow each trip.
        datos.TViajes->setIndexFieldNames(QStringLiteral("NumViaje"));
        datos.TViajes->open();
        datos.TGastosViaje->open();
        datos.TGastosCombustible->open();
        datos.TGastosAutopistas->open();

        QVERIFY(datos.TViajes->locate(QStringLiteral("NumViaje"), QStringLiteral("000001/07")));
        QCOMPARE(datos.TGastosViaje->recordCount(), 2);
        QCOMPARE(datos.TGastosCombustible->recordCount(), 0);
        datos.TViajes->next();
        QCOMPARE(datos.TGastosViaje->recordCount(), 1);
        QCOMPARE(datos.TGastosCombustible->recordCount(), 1);
        datos.TViajes->next();
        QVERIFY(datos.TGastosViaje->isEmpty());
        QVERIFY(datos.TGastosCombustible->isEmpty());
        QVERIFY(datos.TGastosAutopistas->isEmpty());

        // Appended under trip 000003/07 without setting NumViaje; the post fills it from the
        // master, as checked below.
        datos.TGastosViaje->append();
        datos.TGastosViaje->setValue(QStringLiteral("Concepto"), QStringLiteral("COMIDA"));
        datos.TGastosViaje->post();
        QCOMPARE(datos.TGastosViaje->value(QStringLiteral("NumViaje")).toString(),
                 QStringLiteral("000003/07"));
        QCOMPARE(datos.TGastosViaje->recordCount(), 1);
    }

    void lookupFields() {
        TDatos datos;
        mismaEmpresa(*datos.db);
        datos.db->open();
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("cliente.DB"),
                                   {{"CIF", "B1"}, {"Apellidos", "TRANSPORTES PÉREZ"}});
        ProgramaTemporal::insertar(
            *datos.db, QStringLiteral("reportes.DB"),
            {{"Numero", "000001/05"}, {"Transportista", "TRANSPORTES PÉREZ"}});
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("reportes.DB"),
                                   {{"Numero", "000002/05"}, {"Transportista", "SIN FICHA"}});
        datos.TReportes->setIndexFieldNames(QStringLiteral("Numero"));
        datos.TReportes->open();
        QCOMPARE(datos.TReportes->value(QStringLiteral("Cliente")).toString(),
                 QStringLiteral("TRANSPORTES PÉREZ"));
        // A grid reads lookup fields with the rest of its rows.
        const QVector<qint64> ids = datos.TReportes->rowIds();
        const auto filas = datos.TReportes->readRows(ids, {"Numero", "Cliente"});
        QCOMPARE(filas.value(ids[0]).value(1).toString(), QStringLiteral("TRANSPORTES PÉREZ"));
        // "SIN FICHA" has no client record, so the lookup is null while Transportista keeps the
        // raw text.
        QVERIFY(filas.value(ids[1]).value(1).isNull());
        datos.TReportes->next();
        QVERIFY(datos.TReportes->value(QStringLiteral("Cliente")).isNull());
        QCOMPARE(datos.TReportes->value(QStringLiteral("Transportista")).toString(),
                 QStringLiteral("SIN FICHA"));
        // Choosing a client in the drop-down stores its name in the report.
        datos.TReportes->edit();
        // Setting the lookup field writes the chosen name into Transportista.
        datos.TReportes->setValue(QStringLiteral("Cliente"), QStringLiteral("TRANSPORTES PÉREZ"));
        datos.TReportes->post();
        QCOMPARE(datos.TReportes->value(QStringLiteral("Transportista")).toString(),
                 QStringLiteral("TRANSPORTES PÉREZ"));
    }

    void editOnEmptyStartsANewRecord() {
        QObject owner;
        // Lugar.db must be empty here; the next test relies on that too.
        auto *t = new Table(&db, QStringLiteral("Lugar.db"), &owner);
        t->open();
        QVERIFY(t->isEmpty());
        // edit on an empty table starts an insert rather than failing, and cancel leaves the table
        // empty.
        t->edit();
        QCOMPARE(t->state(), DataSet::Insert);
        t->cancel();
        QVERIFY(t->isEmpty());
    }

    void rolledBackTransactionLeavesNothing() {
        QObject owner;
        auto *t = new Table(&db, QStringLiteral("Lugar.db"), &owner);
        t->open();
        {
            // tx leaves scope without commit. The posted record is visible inside it, but after
            // refresh the table is empty again.
            Transaction tx(db);
            t->append();
            t->setValue(QStringLiteral("Lugar"), QStringLiteral("MADRID"));
            t->post();
            QCOMPARE(t->recordCount(), 1);
        }
        t->refresh();
        QCOMPARE(t->recordCount(), 0);
        QVERIFY(t->isEmpty());
    }

    // Identity numbers compare by their key: the letters and digits alone, in upper case.
    void identityKey_data() {
        // clave is the expected key: only letters and digits, in upper case. An empty clave means
        // no key at all.
        QTest::addColumn<QString>("escrito");
        QTest::addColumn<QString>("clave");
        QTest::newRow("dash") << "22222222-J"
                              << "22222222J";
        QTest::newRow("dots, blank and lower case") << "22.222.222 j"
                                                    << "22222222J";
        QTest::newRow("company") << "b-1234567-8"
                                 << "B12345678";
        QTest::newRow("no letter or digit") << " - " << QString();
    }

    void identityKey() {
        QFETCH(QString, escrito);
        QFETCH(QString, clave);
        QCOMPARE(IdentityNumber::key(escrito), clave);
        // The SQL function IDENTITY_KEY on the connection must agree with IdentityNumber::key.
        Statement st(db, QStringLiteral("SELECT IDENTITY_KEY(?)"));
        st.bind(1, escrito);
        QVERIFY(st.step());
        QCOMPARE(st.column(0).toString(), clave);
        // An empty key comes back from SQL as NULL.
        QCOMPARE(st.column(0).isNull(), clave.isEmpty());
    }

    // A repeated identity number is a key violation however either is written, and a search or
    // a lookup finds the record whose number is written otherwise.
    void identityNumbersFindTheirRecord() {
        TDatos datos;
        mismaEmpresa(*datos.db);
        datos.db->open();
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("Camioner.DB"),
                                   {{"CIF", "22222222J"}, {"Apellidos", "BLASCO"}});
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("Camioner.DB"),
                                   {{"CIF", "33333333P"}, {"Apellidos", "CASAS"}});
        QObject owner;
        auto *t = new Table(datos.db, QStringLiteral("Camioner.DB"), &owner);
        t->open();
        t->append();
        // Same key as BLASCO's stored "22222222J" though written differently, so the post is a key
        // violation.
        t->setValue(QStringLiteral("CIF"), QStringLiteral("22222222-j"));
        QString mensaje;
        expectStoreError([t] { t->post(); }, StoreError::KeyViolation, StoreError::kKeyViolation,
                         &mensaje);
        QCOMPARE(mensaje, QStringLiteral("Violación de clave: ya existe un registro con CIF "
                                         "22222222J."));
        QCOMPARE(t->state(), DataSet::Insert);
        t->cancel();

        // locate compares by key, so the differently written number finds BLASCO.
        QVERIFY(t->locate(QStringLiteral("CIF"), QStringLiteral("22222222-j")));
        QCOMPARE(t->value(QStringLiteral("Apellidos")).toString(), QStringLiteral("BLASCO"));
        // A record does not repeat itself.
        t->edit();
        t->setValue(QStringLiteral("CIF"), QStringLiteral("22222222-J"));
        t->post();
        QCOMPARE(t->state(), DataSet::Browse);

        // Stored as "33333333-p" while the Camioner.DB record holds "33333333P"; the lookup must
        // still match by key.
        ProgramaTemporal::insertar(*datos.db, QStringLiteral("camiones.DB"),
                                   {{"Matricula", "1111AAA"}, {"CIF", "33333333-p"}});
        auto *camiones = new Table(datos.db, QStringLiteral("camiones.DB"), &owner);
        // Conductor shows Apellidos from the Camioner.DB record whose CIF matches this row's CIF,
        // as the checks below expect.
        camiones->addLookupField(LookupDef{QStringLiteral("Conductor"), QStringLiteral("CIF"),
                                           QStringLiteral("Camioner.DB"), QStringLiteral("CIF"),
                                           QStringLiteral("Apellidos"), FieldType::Text, 25});
        camiones->open();
        QVERIFY(camiones->locate(QStringLiteral("Matricula"), QStringLiteral("1111AAA")));
        QCOMPARE(camiones->value(QStringLiteral("Conductor")).toString(), QStringLiteral("CASAS"));
        // The lookup is also checked through readRows, the path a grid uses.
        const qint64 fila = camiones->rowId();
        QCOMPARE(camiones->readRows({fila}, {QStringLiteral("Conductor")})
                     .value(fila)
                     .value(0)
                     .toString(),
                 QStringLiteral("CASAS"));
    }
};

// Creates a QCoreApplication, needed for processEvents in walksEveryOrder, and runs the slots in
// declaration order.
QTEST_GUILESS_MAIN(TstTable)
#include "tst_table.moc"
