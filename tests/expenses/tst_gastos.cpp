/*
 * Tests expense calculation and the expenses window against a temporary company database. Each
 * test gets a fresh program folder, main menu and data module from init, inserts rows through
 * gasto and linea, and reads results back with valor. calcularGasto is checked both for what it
 * returns and for what it writes to Gastos and detagast. The window tests call preparar on
 * TFormGastos before they filter, search, delete, refresh or add, and MensajesGuionizados answers
 * the confirmations queued through esperar.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/RejillaEdicion.h"
#include "expenses/CalculoGasto.h"
#include "expenses/TFormGastos.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QDate>
#include <QTest>

// Expenses: the calculation of lines and totals, the window's filters, search, delete and the
// removal of old expenses.
class TstGastos : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Inserts an unpaid tax expense and returns the key insertar gives back, which is used as the
    // expense number of its lines; a null iva leaves the VAT percentage empty.
    qint64 gasto(QDate fecha, const char *matricula, QVariant iva = QVariant()) {
        return ProgramaTemporal::insertar(*datos->db, "Gastos.DB",
                                          {{"Fecha", fecha},
                                           {"Matricula", matricula},
                                           {"Tipo", "Impuestos"},
                                           {"PorcentajeIVA", iva},
                                           {"Pagado", false}});
    }
    void linea(qint64 gasto, QVariant cantidad, QVariant precio) {
        ProgramaTemporal::insertar(*datos->db, "detagast.DB",
                                   {{"NumeroGasto", gasto},
                                    {"Concepto", "CONCEPTO"},
                                    {"Cantidad", cantidad},
                                    {"Precio", precio}});
    }
    // Gives the first column of the first row, or a null QVariant when the query returns no rows.
    QVariant valor(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(q.fieldNames().first());
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
    }
    // Releases in the reverse order of init, so the objects set up over the temporary program go
    // before it.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Quantity × price, an empty one counting 1; VAT from the percentage; euros at 166,386.
    void calculation_data() {
        QTest::addColumn<QVariantList>("lineas"); // quantity, price pairs
        QTest::addColumn<QVariant>("iva");
        QTest::addColumn<QList<double>>("esperado"); // base, VAT, total, euros
        QTest::newRow("no lines") << QVariantList{} << QVariant(16.0) << QList<double>{0, 0, 0, 0};
        // 12.5 / 166.386 = 0.075, rounded to two decimals: 0.08.
        QTest::newRow("price only")
            << QVariantList{QVariant(), 12.5} << QVariant() << QList<double>{12.5, 0, 12.5, 0.08};
        QTest::newRow("quantity only")
            << QVariantList{3.0, QVariant()} << QVariant() << QList<double>{3, 0, 3, 0.02};
        // Both empty counts as 1 × 1.
        QTest::newRow("neither") << QVariantList{QVariant(), QVariant()} << QVariant()
                                 << QList<double>{1, 0, 1, 0.01};
        // 2 × 10 + 1 × 5.5 = 25.5; 16% of it is 4.08; the total is 29.58; 29.58 / 166.386 =
        // 0.1778, so 0.18.
        QTest::newRow("worked example") << QVariantList{2.0, 10.0, 1.0, 5.5} << QVariant(16.0)
                                        << QList<double>{25.5, 4.08, 29.58, 0.18};
    }
    void calculation() {
        QFETCH(QVariantList, lineas);
        QFETCH(QVariant, iva);
        QFETCH(QList<double>, esperado);
        const qint64 n = gasto(QDate(2005, 3, 1), "1111AAA", iva);
        // Consumes the list as quantity, price pairs; i + 1 < size stops at the last full pair.
        for (int i = 0; i + 1 < lineas.size(); i += 2)
            linea(n, lineas[i], lineas[i + 1]);
        const ResultadoGasto r = calcularGasto(*datos->db, n);
        QCOMPARE(r.base, esperado[0]);
        // qFuzzyCompare cannot compare with 0, so both sides are shifted by 1 for the zero-VAT
        // rows.
        QVERIFY(qFuzzyCompare(1 + r.importeIva, 1 + esperado[1]));
        QVERIFY(qFuzzyCompare(1 + r.importeTotal, 1 + esperado[2]));
        QCOMPARE(r.euros, esperado[3]);
        QCOMPARE(valor("select Euros from Gastos").toDouble(), esperado[3]);
        // TOTAL, unlike SUM, gives 0.0 when there are no lines; the stored line amounts must add
        // up to the base.
        QCOMPARE(valor("select TOTAL(Importe) from detagast").toDouble(), esperado[0]);
    }

    // With accumulation on, a new filter is joined to the current one with AND; in either order of
    // application the period clause comes first in the text.
    void filtersAccumulate() {
        gasto(QDate(2005, 3, 1), "1111AAA");
        gasto(QDate(2006, 3, 1), "1111AAA");
        gasto(QDate(2005, 5, 1), "2222BBB");
        TFormGastos v;
        v.preparar();
        v.setAcumular(true);
        v.filtrarPorValor("Matricula", "1111AAA"); // nothing to join to: replaces
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Matricula] = '1111AAA'"));
        v.filtrarPorPeriodo("Fecha", "01/01/05", "31/12/05");
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Fecha] >= '01/01/05' AND [Fecha] <= "
                                                 "'31/12/05' AND [Matricula] = '1111AAA'"));
        // Only the March 2005 expense of 1111AAA passes both clauses.
        QCOMPARE(v.tabla()->recordCount(), 1);
        v.quitarFiltros();
        v.filtrarPorPeriodo("Fecha", "01/01/05", "31/12/05");
        v.filtrarPorValor("Matricula", "2222BBB");
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Fecha] >= '01/01/05' AND [Fecha] <= "
                                                 "'31/12/05' AND [Matricula] = '2222BBB'"));
        // One expense, the May 2005 one of 2222BBB, passes both clauses.
        QCOMPARE(v.textoNumero(), QStringLiteral("1"));
    }

    // The search box goes to the expense with that number, and stays without one.
    void exactNumberSearch() {
        gasto(QDate(2005, 3, 1), "1111AAA");
        gasto(QDate(2005, 3, 2), "1111AAA");
        gasto(QDate(2005, 3, 3), "1111AAA");
        TFormGastos v;
        v.preparar();
        v.buscarIncremental("2");
        QCOMPARE(v.tabla()->value("Numero").toInt(), 2);
        // There is no expense 99 and x is not a number: the cursor stays on 2.
        v.buscarIncremental("99");
        QCOMPARE(v.tabla()->value("Numero").toInt(), 2);
        v.buscarIncremental("x");
        QCOMPARE(v.tabla()->value("Numero").toInt(), 2);
    }

    void deleteWithLines() {
        MensajesGuionizados mensajes;
        {
            TFormGastos vacia;
            vacia.preparar();
            vacia.eliminar(); // an empty table asks nothing
        }
        const qint64 a = gasto(QDate(2005, 3, 1), "1111AAA");
        const qint64 b = gasto(QDate(2005, 3, 2), "1111AAA");
        linea(a, 1.0, 1.0);
        linea(a, 1.0, 1.0);
        linea(b, 1.0, 1.0);
        TFormGastos v;
        v.preparar();
        v.tabla()->first();
        // The yes is queued before the call that asks.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("¿Está seguro que desea eliminar el gasto actual?"));
        // Expense a went with both its lines; b and its line remain.
        QCOMPARE(valor("select count(*) from Gastos").toInt(), 1);
        QCOMPARE(valor("select count(*) from detagast").toInt(), 1);
    }

    // Expenses before 2001 go with their lines, only among those the filter shows, and only
    // after the user says so.
    void oldExpensesRemoved() {
        // This is the last day counted as old; 1 January 2001 below stays.
        const qint64 viejo = gasto(QDate(2000, 12, 31), "1111AAA");
        // Old, but hidden by the plate filter, so it survives.
        gasto(QDate(2000, 6, 1), "2222BBB");
        gasto(QDate(2001, 1, 1), "1111AAA");
        linea(viejo, 1.0, 1.0);
        MensajesGuionizados mensajes;
        TFormGastos v;
        v.preparar();
        v.filtrarPorValor("Matricula", "1111AAA");
        // Declined: refreshing deletes nothing.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.actualizar();
        QCOMPARE(valor("select count(*) from Gastos").toInt(), 3);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.actualizar();
        QCOMPARE(valor("select count(*) from Gastos").toInt(), 2);
        QCOMPARE(valor("select count(*) from Gastos where Matricula = '2222BBB'").toInt(), 1);
        QCOMPARE(valor("select count(*) from detagast").toInt(), 0);
    }

    void newExpenseAndItsLine() {
        MensajesGuionizados mensajes;
        TFormGastos v;
        v.preparar();
        // A new expense starts dated today.
        v.nuevo();
        QCOMPARE(v.tabla()->value("Fecha").toDate(), QDate::currentDate());
        v.tabla()->setValue("Matricula", "1111AAA");
        v.tabla()->setValue("Tipo", "Telefono");
        // Adding a line posts the new expense first, so the table is back in Browse and the line
        // carries its Numero.
        v.rejillaLineas()->anadir();
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        // Stored as not paid, not left empty, so the unpaid filter finds it.
        QVERIFY(!valor("select Pagado from Gastos").isNull());
        QCOMPARE(valor("select Pagado from Gastos").toInt(), 0);
        QCOMPARE(v.lineas()->value("NumeroGasto").toInt(), v.tabla()->value("Numero").toInt());
        v.lineas()->setValue("Cantidad", 2.0);
        v.lineas()->setValue("Precio", 30.0);
        // 2 × 30 = 60, written to the stored Base and shown as ImporteTotal.
        v.calcularGasto();
        QCOMPARE(valor("select Base from Gastos").toDouble(), 60.0);
        QCOMPARE(v.tabla()->value("ImporteTotal").toDouble(), 60.0);
        v.filtrarPorValor("Pagado", "False");
        QCOMPARE(v.tabla()->recordCount(), 1);
    }
};

QTEST_MAIN(TstGastos)
#include "tst_gastos.moc"
