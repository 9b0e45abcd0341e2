/*
 * Qt test of the insurance expiry window, run against a temporary company database. Before each
 * test slot, init builds a fresh program, main menu and data objects, opens company 1, forces the
 * shown total on, and inserts three trucks and four policies. cleanup destroys them in reverse
 * order. The static helpers drive the filter controls the way a user would: set a radio button or
 * a value, then click that filter's button. Each slot then checks the filter text, count, premium
 * total and grid model, the rows stored in the database through SQL, and the pages of the printed
 * list.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "common/RejillaEdicion.h"
#include "fleet/TFormVencimientosSeguros.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// The insurance expiry list: its filters by the "Vencido" flag, plate and expiry period, alone
// and accumulated, with their count and premium total; the policies corrected in the list; the
// printed list with the bottom bar's filter and totals.
class TstVencimientosSeguros : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Its ajustes are read from the temporary program's ini in init and then given mostrarTotal =
    // 1, before any window is built.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Inserts one row into Seguros.DB with Tipo always "Cabeza". The premium is a QVariant, so a
    // null value can be stored, as for R-1.
    void seguro(const char *matricula, const char *compania, const QVariant &importe,
                QDate vencimiento, const char *vencido) {
        ProgramaTemporal::insertar(*datos->db, "Seguros.DB",
                                   {{"Matricula", matricula},
                                    {"Tipo", "Cabeza"},
                                    {"Compañia", compania},
                                    {"Importe", importe},
                                    {"Vencimiento", vencimiento},
                                    {"Vencido", vencido}});
    }
    // Returns the first column of the row the query is on after open. The SQL must yield at least
    // one field, because first() is called on the field names without a check.
    QVariant valor(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.value(q.fieldNames().first());
    }
    // The "Vencido:" button with "Sí" or "No" chosen.
    static void filtrarVencido(TFormVencimientosSeguros &v, bool si) {
        // Every radio button whose parent's name starts with "PanelVencido" and whose text matches
        // is checked, then the filter button applies the choice.
        for (QRadioButton *r : v.findChildren<QRadioButton *>())
            if (r->parentWidget()->objectName().startsWith("PanelVencido") &&
                r->text() == (si ? "Sí" : "No"))
                r->setChecked(true);
        v.findChild<QToolButton *>("BFiltroVencido")->click();
    }
    static void filtrarMatricula(TFormVencimientosSeguros &v, const QString &matricula) {
        v.findChild<ListaBusqueda *>("ListaMatricula")->setValorClave(matricula);
        v.findChild<QToolButton *>("BFiltroMatricula")->click();
    }
    static void filtrarPeriodo(TFormVencimientosSeguros &v, const QString &desde,
                               const QString &hasta) {
        // The dates are typed as dd/MM/yy text, just as they appear later in the filter
        // expression.
        v.findChild<CajaFecha *>("DesdeVencimiento")->setText(desde);
        v.findChild<CajaFecha *>("HastaVencimiento")->setText(hasta);
        v.findChild<QToolButton *>("BFiltroVencimientoPeriodo")->click();
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        // Company number 1 is opened under this name in the temporary program and its database.
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.mostrarTotal = 1;
        for (const char *m : {"1111AAA", "2222BBB", "R-1"})
            ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", m}});
        // Long past its expiry date and still "No": only the flag counts.
        seguro("1111AAA", "MAPFRE", 100.5, QDate(2005, 1, 15), "No");
        seguro("1111AAA", "ESTRELLA", 200.0, QDate(2005, 2, 10), "Sí");
        seguro("2222BBB", "PLUS ULTRA", 300.0, QDate(2005, 3, 1), "No");
        // A null premium adds nothing to the total: 100.5 + 200 + 300 gives 600.5 over 4 policies.
        seguro("R-1", "MAPFRE", QVariant(), QDate(2005, 2, 20), "No");
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void filtersAndTotals() {
        MensajesGuionizados mensajes;
        TFormVencimientosSeguros v;
        v.preparar();
        QVERIFY(v.findChild<QCheckBox *>("MostrarTotal")->isHidden());
        // All four policies are shown before any filter, so the premium is the sum 100.5 + 200 +
        // 300 = 600,50.
        QCOMPARE(v.textoNumero(), QStringLiteral("4"));
        QCOMPARE(v.textoImporte(), QStringLiteral("600,50 Euros"));

        filtrarVencido(v, false);
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Vencido] = 'No'"));
        // "No" keeps MAPFRE 100.5, PLUS ULTRA 300 and the null R-1: 3 rows and 400,50.
        QCOMPARE(v.textoNumero(), QStringLiteral("3"));
        QCOMPARE(v.textoImporte(), QStringLiteral("400,50 Euros"));
        QCOMPARE(v.rejillaSeguros()->modelo()->rowCount(), 3);

        // Accumulated: values after the current expression, the period before it.
        v.setAcumular(true);
        filtrarMatricula(v, "1111AAA");
        filtrarVencido(v, true);
        // The earlier "No" filter is kept, so "No" AND "Sí" on the same field leaves no rows.
        QCOMPARE(v.textoFiltro(),
                 QStringLiteral("[Vencido] = 'No' AND [Matricula] = '1111AAA' AND [Vencido] = "
                                "'Sí'"));
        QCOMPARE(v.textoNumero(), QStringLiteral("0"));
        v.quitarFiltros();
        filtrarMatricula(v, "1111AAA");
        filtrarVencido(v, true);
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Matricula] = '1111AAA' AND [Vencido] = 'Sí'"));
        // Once the filters are cleared, the same two filters leave only ESTRELLA, whose premium is
        // 200.
        QCOMPARE(v.textoImporte(), QStringLiteral("200,00 Euros"));

        v.quitarFiltros();
        filtrarVencido(v, false);
        filtrarPeriodo(v, "01/02/05", "28/02/05");
        // In February, only R-1 (20/02, "No") passes, because ESTRELLA is "Sí". Its null premium
        // shows as "0 Euros".
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Vencimiento] >= '01/02/05' AND [Vencimiento] "
                                                 "<= '28/02/05' AND [Vencido] = 'No'"));
        QCOMPARE(v.textoNumero(), QStringLiteral("1"));
        QCOMPARE(v.textoImporte(), QStringLiteral("0 Euros"));

        // Not accumulated: the period replaces the filter. An impossible date changes nothing.
        v.setAcumular(false);
        filtrarPeriodo(v, "01/01/05", "31/01/05");
        QCOMPARE(v.textoNumero(), QStringLiteral("1"));
        // January alone matches only MAPFRE, dated 15/01 with premium 100.5.
        QCOMPARE(v.textoImporte(), QStringLiteral("100,50 Euros"));
        // The impossible date 31/02/05 must raise exactly one error message, and the January
        // filter must stay in force.
        mensajes.esperar(TipoMensaje::Error);
        filtrarPeriodo(v, "31/02/05", "31/03/05");
        QCOMPARE(v.textoFiltro(),
                 QStringLiteral("[Vencimiento] >= '01/01/05' AND [Vencimiento] <= '31/01/05'"));

        v.quitarFiltros();
        // Clearing the filters empties the expression and brings all four rows back into the count
        // and the grid.
        QCOMPARE(v.textoFiltro(), QString());
        QCOMPARE(v.textoNumero(), QStringLiteral("4"));
        QCOMPARE(v.rejillaSeguros()->modelo()->rowCount(), 4);
    }

    // Corrected in the list: each cell stored as it changes; "Vencido" offers "Sí" and "No".
    void correctedInPlace() {
        MensajesGuionizados mensajes;
        TFormVencimientosSeguros v;
        v.preparar();
        ModeloEdicion *m = v.rejillaSeguros()->modelo();
        // Column 0 is "Vencido", and its editor offers only "Sí" and "No", in that order.
        QCOMPARE(m->columnas().first().opciones(), (QStringList{"Sí", "No"}));
        // Row 0 is the MAPFRE policy of 1111AAA, as the query below confirms. Columns 3 and 5 hold
        // the expiry date and the premium.
        QVERIFY(m->setData(m->index(0, 0), "Sí", Qt::EditRole));
        QVERIFY(m->setData(m->index(0, 3), "15/01/06", Qt::EditRole));
        // The comma decimal "120,75" is stored as 120.75, which lets the next query find the row
        // by that premium.
        QVERIFY(m->setData(m->index(0, 5), "120,75", Qt::EditRole));
        QCOMPARE(valor("select Vencido from Seguros where Compañia = 'MAPFRE' and Matricula = "
                       "'1111AAA'")
                     .toString(),
                 QStringLiteral("Sí"));
        // The date typed as "15/01/06" is stored as 2006-01-15.
        QCOMPARE(valor("select Vencimiento from Seguros where Importe = 120.75").toString(),
                 QStringLiteral("2006-01-15"));
        // The grid's navigator hides its insert button, so policies can be corrected here but not
        // added.
        QVERIFY(v.rejillaSeguros()->navegador()->boton(Navegador::Insertar)->isHidden());

        // The search box goes to the first policy of the plate typed.
        v.findChild<QLineEdit *>("TxtBuscar")->setText("2222");
        // The table cursor, not only the grid, moves to the first policy whose plate starts with
        // the text typed.
        QCOMPARE(v.tabla()->value("Matricula").toString(), QStringLiteral("2222BBB"));
    }

    void printedList() {
        MensajesGuionizados mensajes;
        TFormVencimientosSeguros v;
        v.preparar();
        // The print engine is built before any filter, so the first page has the title and no
        // filter expression.
        MotorListado sinFiltro(v.listado(), v.tabla());
        QStringList textos = sinFiltro.paginas().first().textos();
        QVERIFY(textos.contains(QStringLiteral("LISTADO DE SEGUROS")));
        QVERIFY(!textos.contains(QStringLiteral("[Vencido] = 'No'")));

        filtrarVencido(v, false);
        // A new engine is built after the "No" filter, so the page shows that filter, the 400,50
        // total, full dd/MM/yyyy dates and the "Venc." heading.
        MotorListado motor(v.listado(), v.tabla());
        textos = motor.paginas().first().textos();
        for (const char *t :
             {"[Vencido] = 'No'", "400,50 Euros", "PLUS ULTRA", "15/01/2005", "Venc."})
            QVERIFY2(textos.contains(QString::fromUtf8(t)), qPrintable(textos.join('|')));
        // ESTRELLA is "Sí", so the filter leaves it out of the printed list.
        QVERIFY(!textos.contains(QStringLiteral("ESTRELLA")));
    }
};

QTEST_MAIN(TstVencimientosSeguros)
#include "tst_vencimientosseguros.moc"
