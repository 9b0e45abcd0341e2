/*
 * Runs Query against a company database prepared by ProgramaTemporal. initTestCase opens company 1
 * and inserts three haul rows and two client rows, and every later slot reads them. The slots
 * cover: literal translation, date parameters, upper on accented text, a join with grouping,
 * filtered counts and sums, an unset parameter, and a write seen through a Table. Slots run in
 * declaration order, and execSqlIsSeenByTables, which changes a stored row, comes last.
 */
#include "ProgramaTemporal.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDate>
#include <QTest>

class TstQuery : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    // One Connection serves every test; it holds data only after initTestCase has run.
    Connection db{QStringLiteral("VIVOZED")};

private Q_SLOTS:
    // Runs once before any test. PÉREZ has two hauls, the second with no price; RUIZ has one at
    // 50.5. The loads León, Ávila and LEÓN differ in accent and letter case for the upper test.
    void initTestCase() {
        ABRIR_EMPRESA(programa, db, 1, QStringLiteral("PRUEBAS"));
        // Fills Numero, Fecha, Matricula, Facturado, Pagado and Reportado on every haul; these are
        // the fields the schema test expects portes.DB to require.
        auto porte = [this](const char *num, QDate fecha, const QString &cliente, QVariant precio,
                            const QString &carga) {
            ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"),
                                       {{"Numero", num},
                                        {"Fecha", fecha},
                                        {"Matricula", "A"},
                                        {"Transportista", cliente},
                                        {"Precio", precio},
                                        {"Carga", carga},
                                        {"Facturado", "No"},
                                        {"Pagado", "No"},
                                        {"Reportado", "No"}});
        };
        porte("000001/05", QDate(2005, 1, 10), QStringLiteral("PÉREZ"), 100.0,
              QStringLiteral("León"));
        // QVariant() stores a null price, which later reads back as null and which sum() leaves
        // out.
        porte("000002/05", QDate(2005, 2, 10), QStringLiteral("PÉREZ"), QVariant(),
              QStringLiteral("Ávila"));
        porte("000003/05", QDate(2005, 3, 10), QStringLiteral("RUIZ"), 50.5,
              QStringLiteral("LEÓN"));
        ProgramaTemporal::insertar(db, QStringLiteral("cliente.DB"),
                                   {{"CIF", "B1"}, {"Apellidos", "PÉREZ"}});
        ProgramaTemporal::insertar(db, QStringLiteral("cliente.DB"),
                                   {{"CIF", "B2"}, {"Apellidos", "RUIZ"}});
    }

    // translate is static and needs no open query. Double-quoted strings become :lit1, :lit2 in
    // order of appearance, with their text unchanged, so the apostrophe in O'NEILL needs no
    // escaping. The quoted file name portes.DB becomes the table portes. Single-quoted strings
    // stay as written, double quotes inside them included. tables lists the tables named.
    void translation() {
        const Query::Translated t = Query::translate(
            QStringLiteral("SELECT * FROM \"portes.DB\" p WHERE Transportista = \"O'NEILL\" "
                           "AND Carga LIKE \"%LE%\" AND Notas = 'dice \"hola\"'"));
        QCOMPARE(t.sql, QStringLiteral("SELECT * FROM \"portes\" p WHERE Transportista = :lit1 "
                                       "AND Carga LIKE :lit2 AND Notas = 'dice \"hola\"'"));
        QCOMPARE(t.literals.value(QStringLiteral("lit1")).toString(), QStringLiteral("O'NEILL"));
        QCOMPARE(t.literals.value(QStringLiteral("lit2")).toString(), QStringLiteral("%LE%"));
        QCOMPARE(t.tables, QStringList{QStringLiteral("portes")});
    }

    // The range starts after the first haul and ends exactly on the third haul's date, so BETWEEN
    // includes both ends and gives two rows. Values come back typed: Fecha as a date, and the
    // second haul's Precio as null.
    void dateParametersAndTypedColumns() {
        Query q(&db);
        q.setSqlLines({QStringLiteral("SELECT * FROM portes"),
                       QStringLiteral("WHERE Fecha BETWEEN :FDesde AND :FHasta"),
                       QStringLiteral("order by Fecha")});
        q.setParam(QStringLiteral("FDesde"), QDate(2005, 2, 1));
        q.setParam(QStringLiteral("FHasta"), QDate(2005, 3, 10));
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.value(QStringLiteral("Fecha")).toDate(), QDate(2005, 2, 10));
        QVERIFY(q.value(QStringLiteral("Precio")).isNull());
        q.next();
        QCOMPARE(q.value(QStringLiteral("Precio")).toDouble(), 50.5);
        q.next();
        // next() past the last of the two rows sets eof.
        QVERIFY(q.eof());
    }

    // upper must fold the accented letter of León, so León and LEÓN both match and Ávila does not.
    // The pattern is double-quoted and goes through the literal translation.
    void unicodeUpperAndDoubleQuotedPattern() {
        Query q(&db);
        q.setSqlLines({QStringLiteral("SELECT * FROM portes"),
                       QStringLiteral("WHERE upper(Carga) LIKE \"%LEÓN%\"")});
        q.open();
        QCOMPARE(q.recordCount(), 2);
    }

    // Lowercase column and parameter names must match the mixed-case columns and :fdesde/:fhasta.
    // The join pairs each haul with the client whose Apellidos equals its Transportista. PÉREZ
    // sums to 100 because sum skips the null price.
    void joinWithGroupBy() {
        Query q(&db);
        q.setSqlLines({QStringLiteral("select c.apellidos, sum(p.precio) Importe"),
                       QStringLiteral("from cliente c, portes p"),
                       QStringLiteral("where p.fecha between :fdesde and :fhasta"),
                       QStringLiteral("and c.apellidos = p.transportista"),
                       QStringLiteral("group by c.apellidos")});
        q.setParam(QStringLiteral("fdesde"), QDate(2005, 1, 1));
        q.setParam(QStringLiteral("fhasta"), QDate(2005, 12, 31));
        q.open();
        // The query has no order by, so the totals are gathered by name and do not depend on row
        // order.
        QMap<QString, double> importes;
        for (q.first(); !q.eof(); q.next())
            importes.insert(q.value(QStringLiteral("apellidos")).toString(),
                            q.value(QStringLiteral("Importe")).toDouble());
        QCOMPARE(importes.value(QStringLiteral("PÉREZ")), 100.0);
        QCOMPARE(importes.value(QStringLiteral("RUIZ")), 50.5);
    }

    // The totals of a record window: the table's filter given to "select * from portes".
    void filteredCountAndSum() {
        Query q(&db);
        q.setSqlLines({QStringLiteral("select *"), QStringLiteral("from portes")});
        // The filter uses bracketed field names and single-quoted values, and takes effect only
        // after setFiltered(true).
        q.setFilter(QStringLiteral("[Transportista] = 'PÉREZ'"));
        q.setFiltered(true);
        q.open();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.sum(QStringLiteral("Precio")), 100.0);
        // A new filter on the open query applies to the next count and sum without reopening. The
        // dates are read day first with two-digit years, so they select the second and third
        // hauls: 2 rows, and only 50.5 because the second has no price.
        q.setFilter(QStringLiteral("[Fecha] >= '01/02/05' AND [Fecha] <= '10/03/05'"));
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.sum(QStringLiteral("Precio")), 50.5);
    }

    // Opening with :Desde unset must throw StoreError, and the message must name the parameter,
    // colon included.
    void missingParameterIsAnError() {
        Query q(&db);
        q.setSql(QStringLiteral("select * from portes where Fecha >= :Desde"));
        try {
            q.open();
            QFAIL("opened without its parameter");
        } catch (const StoreError &e) {
            QVERIFY(e.message().contains(QStringLiteral(":Desde")));
        }
    }

    // A Table positioned on the third haul must see, after refresh, an update made through Query.
    // execSql returns the number of rows changed, 1 here. The double-quoted values travel as bound
    // literals.
    void execSqlIsSeenByTables() {
        Table t(&db, QStringLiteral("portes.DB"));
        t.open();
        QVERIFY(t.locate(QStringLiteral("Numero"), QStringLiteral("000003/05")));
        Query q(&db);
        q.setSql(QStringLiteral("update portes set Pagado = \"Sí\" where Numero = \"000003/05\""));
        QCOMPARE(q.execSql(), 1);
        t.refresh();
        QCOMPARE(t.value(QStringLiteral("Pagado")).toString(), QStringLiteral("Sí"));
    }
};

QTEST_GUILESS_MAIN(TstQuery)
#include "tst_query.moc"
