/*
 * Tests record filters on Table against one scratch company created once. It holds four hauls in
 * portes.DB and three trips in viaje.DB, chosen to sit on the edges of dates, prices and flags.
 * matches() opens a filtered table for each row and compares the sorted record numbers. errors()
 * opens a table with a valid filter, sets a bad one and expects a StoreError of kind Filter whose
 * message contains the given text. The previous filter and its record count must stay in force.
 * The rows cover bracketed or bare names, dd/mm/yy and dd/mm/yyyy dates, doubled quotes, AND as
 * the only joiner, flags, and numbers with point thousands and comma decimals.
 */
#include "ProgramaTemporal.h"
#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDate>
#include <QTest>

// Record filters as the windows write them, evaluated against a small set of hauls and trips.
class TstFilter : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    // Shared by every test; initTestCase opens it once, and each Table is built on it.
    Connection db{QStringLiteral("VIVOZED")};

    // Opens a new Table with the filter set and enabled before open, then collects the named
    // number field of every record.
    QStringList numeros(const QString &tabla, const QString &campoNumero, const QString &filtro) {
        Table t(&db, tabla);
        t.setFilter(filtro);
        t.setFiltered(true);
        t.open();
        QStringList out;
        for (t.first(); !t.eof(); t.next())
            out << t.value(campoNumero).toString();
        // Sorting makes the result independent of the table's order; the expected lists are
        // written sorted.
        out.sort();
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        db.setPath(programa.crearEmpresa(1, QStringLiteral("PRUEBAS")));
        db.open();
        // Every haul gets Reportado "No"; the other fields come from the arguments.
        auto porte = [this](const char *num, QDate fecha, const char *mat, const QString &cliente,
                            const QString &pagado, const QString &facturado, QVariant precio) {
            ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"),
                                       {{"Numero", num},
                                        {"Fecha", fecha},
                                        {"Matricula", mat},
                                        {"Transportista", cliente},
                                        {"Precio", precio},
                                        {"Pagado", pagado},
                                        {"Facturado", facturado},
                                        {"Reportado", QStringLiteral("No")}});
        };
        const QString si = QStringLiteral("Sí"), no = QStringLiteral("No");
        // The dates 1 Jan 2005 and 31 Mar 2005 are the ends of the period rows, and 000004/04 on
        // 31 Dec 2004 is the other end of the four-digit row. Prices 1.234, 1234.0 and 1234.5,
        // plus one missing, let each number row hit a single haul.
        porte("000001/05", QDate(2005, 1, 1), "4321KLM", QStringLiteral("O'NEILL"), no, si, 1.234);
        porte("000002/05", QDate(2005, 3, 31), "4321KLM", QStringLiteral("SMITH AND SONS"), si, no,
              1234.0);
        porte("000003/05", QDate(2005, 4, 1), "1111AAA", QStringLiteral("O'NEILL"), no, no, 1234.5);
        porte("000004/04", QDate(2004, 12, 31), "4321KLM", QStringLiteral("GARCÍA"), no, no,
              QVariant());
        ProgramaTemporal::insertar(db, QStringLiteral("viaje.DB"),
                                   {{"NumViaje", "000001/05"}, {"Pagado", true}});
        ProgramaTemporal::insertar(db, QStringLiteral("viaje.DB"),
                                   {{"NumViaje", "000002/05"}, {"Pagado", false}});
        // This trip has no Pagado value; the rows for False and No both expect it.
        ProgramaTemporal::insertar(db, QStringLiteral("viaje.DB"), {{"NumViaje", "000003/05"}});
    }

    void matches_data() {
        QTest::addColumn<QString>("tabla");
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QStringList>("esperados");
        const QString portes = QStringLiteral("portes.DB");
        QTest::newRow("bracketed name")
            << portes << "[Matricula] = '1111AAA'" << QStringList{"000003/05"};
        QTest::newRow("bare name") << portes << "Matricula = '1111AAA'" << QStringList{"000003/05"};
        // The two-digit years are read as 2005, and both boundary days match.
        QTest::newRow("period includes both ends")
            << portes << "[Fecha] >= '01/01/05' AND [Fecha] <= '31/03/05'"
            << QStringList{"000001/05", "000002/05"};
        QTest::newRow("four-digit years")
            << portes << "[Fecha] >= '31/12/2004' AND [Fecha] <= '01/01/2005'"
            << QStringList{"000001/05", "000004/04"};
        QTest::newRow("quote doubled")
            << portes << "[Transportista] = 'O''NEILL'" << QStringList{"000001/05", "000003/05"};
        QTest::newRow("AND inside a value")
            << portes << "[Transportista] = 'SMITH AND SONS'" << QStringList{"000002/05"};
        QTest::newRow("text equality is exact")
            << portes << "[Transportista] = 'o''neill'" << QStringList{};
        QTest::newRow("accented text")
            << portes << "[Transportista] = 'GARCÍA'" << QStringList{"000004/04"};
        QTest::newRow("Sí/No flag Sí")
            << portes << "[Facturado] = 'Sí'" << QStringList{"000001/05"};
        QTest::newRow("Sí/No flag No")
            << portes << "[Pagado] = 'No'" << QStringList{"000001/05", "000003/05", "000004/04"};
        // The dates keep 000001/05 and 000002/05, both have 4321KLM, and only 000001/05 is unpaid.
        QTest::newRow("accumulated example")
            << portes
            << "[Fecha] >= '01/01/05' AND [Fecha] <= '31/03/05' AND [Matricula] = '4321KLM' AND "
               "[Pagado] = 'No'"
            << QStringList{"000001/05"};
        QTest::newRow("lower-case and")
            << portes << "[Matricula] = '4321KLM' and [Pagado] = 'Sí'" << QStringList{"000002/05"};
        QTest::newRow("logical True")
            << QStringLiteral("viaje.DB") << "[Pagado] = 'True'" << QStringList{"000001/05"};
        // Trip 000003/05 never had its flag set: it counts as not paid.
        QTest::newRow("logical False takes the empty flag")
            << QStringLiteral("viaje.DB") << "Pagado = 'False'"
            << QStringList{"000002/05", "000003/05"};
        QTest::newRow("logical No takes the empty flag")
            << QStringLiteral("viaje.DB") << "[Pagado] = 'No'"
            << QStringList{"000002/05", "000003/05"};
        QTest::newRow("logical other than False")
            << QStringLiteral("viaje.DB") << "[Pagado] <> 'False'" << QStringList{"000001/05"};
        // '1.234' reads as 1234 and matches only 000002/05; '1,234' reads as 1.234 and matches
        // 000001/05; '1.234,5' reads as 1234.5 and matches 000003/05.
        QTest::newRow("number: point groups thousands")
            << portes << "[Precio] = '1.234'" << QStringList{"000002/05"};
        QTest::newRow("number: grouped with decimals")
            << portes << "[Precio] = '1.234,5'" << QStringList{"000003/05"};
        QTest::newRow("number: decimal comma")
            << portes << "[Precio] = '1,234'" << QStringList{"000001/05"};
        // '1.000' is 1000, so the range takes 1234.0 only; 1.234 is below it, 1234.5 is excluded
        // by the strict bound, and the haul without a price is not taken.
        QTest::newRow("number: range of grouped values")
            << portes << "[Precio] >= '1.000' AND [Precio] < '1.234,5'" << QStringList{"000002/05"};
        QTest::newRow("empty filter") << QStringLiteral("viaje.DB") << ""
                                      << QStringList{"000001/05", "000002/05", "000003/05"};
    }

    void matches() {
        QFETCH(QString, tabla);
        QFETCH(QString, filtro);
        QFETCH(QStringList, esperados);
        // Trips are identified by NumViaje and hauls by Numero.
        const QString campo = tabla == QLatin1String("viaje.DB") ? QStringLiteral("NumViaje")
                                                                 : QStringLiteral("Numero");
        QCOMPARE(numeros(tabla, campo, filtro), esperados);
    }

    void errors_data() {
        QTest::addColumn<QString>("filtro");
        QTest::addColumn<QString>("enElMensaje");
        // An untouched date box leaves only blanks and slashes, which must be refused.
        QTest::newRow("empty date box") << "[Fecha] >= '  /  /  '"
                                        << "no es una fecha válida";
        QTest::newRow("impossible date") << "[Fecha] = '31/02/05'"
                                         << "no es una fecha válida";
        QTest::newRow("unknown field") << "[Precioo] = '1'"
                                       << "no existe el campo Precioo";
        QTest::newRow("unquoted value") << "[Matricula] = 4321KLM"
                                        << "comillas simples";
        QTest::newRow("unterminated quote") << "[Matricula] = '4321KLM"
                                            << "comilla de cierre";
        QTest::newRow("OR is not part of the grammar") << "[Matricula] = '1' OR [Matricula] = '2'"
                                                       << "se esperaba AND";
        // The bad number comes after two valid conditions, so the error is found in a later term.
        QTest::newRow("bad number")
            << "[Facturado] = 'Sí' AND [Reportado] = 'No' AND [Precio] = 'x'"
            << "no es un número válido";
        // A point after a decimal comma is refused; the whole message is compared.
        QTest::newRow("point after comma")
            << "[Precio] = '1,234.5'"
            << "'1,234.5' no es un número válido para el campo Precio.";
        QTest::newRow("exponent") << "[Precio] >= '1e3'"
                                  << "'1e3' no es un número válido para el campo Precio.";
    }

    void errors() {
        QFETCH(QString, filtro);
        QFETCH(QString, enElMensaje);
        // The starting filter matches only 000003/05, which gives a count to check after the
        // refusal.
        Table t(&db, QStringLiteral("portes.DB"));
        t.setFilter(QStringLiteral("[Matricula] = '1111AAA'"));
        t.setFiltered(true);
        t.open();
        try {
            // The filter is checked as it is set on the open table; QFAIL runs only if no error
            // was thrown.
            t.setFilter(filtro);
            QFAIL("the filter was accepted");
        } catch (const StoreError &e) {
            QCOMPARE(e.kind(), StoreError::Filter);
            QVERIFY2(e.message().contains(enElMensaje), qPrintable(e.message()));
        }
        // A rejected filter changes nothing.
        QCOMPARE(t.filter(), QStringLiteral("[Matricula] = '1111AAA'"));
        // Still one record: the earlier filter remains applied.
        QCOMPARE(t.recordCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TstFilter)
#include "tst_filter.moc"
