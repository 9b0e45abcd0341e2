/*
 * Drives the annual totals window over a temporary company whose monthly cost rows are written by
 * init before each test and released by cleanup. Each test builds its own TFormGastosAnuales and
 * calls preparar before touching its controls. Results are read back through the window's query,
 * its grid model, pages from MotorListado, its chart, or the files and ini entries it writes. The
 * five fixture rows group into four plate-and-year totals, and the filter, label, listing and
 * chart checks rely on that count. The menu test uses the main window built in init instead of a
 * form of its own.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/LibroExcel.h"
#include "common/MotorListado.h"
#include "common/PaginaGrafico.h"
#include "common/Programa.h"
#include "expenses/GastosAnuales.h"
#include "expenses/TFormGastosAnuales.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

// The annual totals window: its filters and status line, the list following the current row,
// the printed listing, the charts and the spreadsheet export.
class TstVentanaGastosAnuales : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Main menu window holding the company settings read in init; init forces its currency to
    // Euros, which the chart's value axis title shows.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Data module whose db connection all fixture rows are written through and the deletion test
    // runs its SQL on.
    std::unique_ptr<TDatos> datos;

    // Writes one row into the named table of the company database, taking the table name as UTF-8.
    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Adds one monthly row with total costs fixed at 100 and consumption at 30, so only km and
    // workshop costs differ; e.g. the two 1111AAA months of 2005 sum to 200,00 costs and 4.000 km.
    void linea(const char *matricula, int mes, int ano, double km, double taller) {
        insertar("gastomes.DB", {{"Matricula", matricula},
                                 {"Mes", mes},
                                 {"Ano", ano},
                                 {"TotalGastos", 100.0},
                                 {"TotalKm", km},
                                 {"ConsumoMedio", 30.0},
                                 {"GastosTallerMantenimiento", taller}});
    }
    // Collects "plate year" for every row of the window's own query, in its order, leaving that
    // query's cursor at eof.
    static QStringList matriculas(TFormGastosAnuales &v) {
        QStringList m;
        Query *q = v.consulta();
        for (q->first(); !q->eof(); q->next())
            m << q->value("Matricula").toString() + " " + q->value("Ano").toString();
        return m;
    }

private Q_SLOTS:
    // Builds a fresh temporary program per test, opens company 1 in it and seeds two trucks and
    // five monthly rows.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        // Points Programa at the temporary folder before the menu window and data module are
        // built.
        Programa::fijarCarpeta(programa->carpeta());
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // Settings are read from the company ini just written; the currency is then forced so that
        // money texts name Euros.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.moneda = QStringLiteral("Euros");
        insertar("camiones.DB",
                 {{"Matricula", "1111AAA"}, {"Tipo", "Tractor"}, {"Descripcion", "VOLVO FH 460"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}, {"Tipo", "Tractor"}});
        datos->TCamiones->open();
        linea("1111AAA", 3, 2005, 1000, 100);
        linea("1111AAA", 4, 2005, 3000, 0);
        linea("1111AAA", 1, 2006, 500, 0);
        linea("2222BBB", 5, 2005, 4000, 300);
        linea("3333CCC", 5, 2005, 2000, 0); // its truck is gone from the trucks table
    }
    // Releases in the reverse of init's order, so the temporary program that everything was built
    // on goes last.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Each filter replaces the previous one unless accumulating, with its own expression.
    void filtros_data() {
        QTest::addColumn<QStringList>("pasos"); // "a<year>", "m<plate>", "+" accumulate
        QTest::addColumn<QString>("estado");
        QTest::addColumn<QStringList>("filas");
        // Only a year: the year expression is written without brackets, unlike the plate one.
        QTest::newRow("año") << QStringList{"a2005"} << "Ano = '2005'"
                             << QStringList{"1111AAA 2005", "2222BBB 2005", "3333CCC 2005"};
        // Plate, then year with accumulate on: the second expression is appended with AND.
        QTest::newRow("camión y año")
            << QStringList{"m1111AAA", "+", "a2005"} << "[Matricula] = '1111AAA' AND [Ano] = '2005'"
            << QStringList{"1111AAA 2005"};
        QTest::newRow("año y camión")
            << QStringList{"a2005", "+", "m2222BBB"} << "Ano = '2005' AND [Matricula] = '2222BBB'"
            << QStringList{"2222BBB 2005"};
        // Accumulate off: the plate filter replaces the year filter, so 1111AAA's 2006 total comes
        // back.
        QTest::newRow("sin acumular, el último")
            << QStringList{"a2005", "m1111AAA"} << "[Matricula] = '1111AAA'"
            << QStringList{"1111AAA 2005", "1111AAA 2006"};
    }
    void filtros() {
        QFETCH(QStringList, pasos);
        QFETCH(QString, estado);
        QFETCH(QStringList, filas);
        TFormGastosAnuales v;
        v.preparar();
        // Before any filter the year box holds the current year.
        QCOMPARE(v.ano()->currentText(), QString::number(QDate::currentDate().year()));
        // Each step drives the controls as a user would: the checkbox for "+", otherwise the value
        // box and then its filter button.
        for (const QString &p : pasos) {
            if (p == "+") {
                v.acumular()->setChecked(true);
            } else if (p.startsWith('a')) {
                v.ano()->setEditText(p.mid(1));
                v.findChild<QToolButton *>("BFiltrarAno")->click();
            } else {
                v.camion()->setValorClave(p.mid(1));
                v.findChild<QToolButton *>("BFiltrarMatricula")->click();
            }
        }
        QCOMPARE(v.textoFiltro(), estado);
        QCOMPARE(v.rejilla()->model()->rowCount(), filas.size());
        QCOMPARE(matriculas(v), filas);

        // Removing the filters clears the status line and brings back all four plate-and-year
        // totals built from five monthly rows.
        v.accion("ActQuitarFiltros")->trigger();
        QCOMPARE(v.textoFiltro(), QString());
        QCOMPARE(v.rejilla()->model()->rowCount(), 4);
    }

    // A filter requested with no value shows an information message and leaves the current filter
    // and its rows as they were.
    void filtroSinValor() {
        MensajesGuionizados mensajes;
        TFormGastosAnuales v;
        v.preparar();
        v.ano()->setEditText("2006");
        v.filtrarAno();
        // Each expected information message is announced before the call that should raise it.
        mensajes.esperar(TipoMensaje::Informacion);
        v.filtrarMatricula();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Seleccione la matrícula a filtrar."));
        v.ano()->setEditText("");
        mensajes.esperar(TipoMensaje::Informacion);
        v.filtrarAno();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Seleccione el año a filtrar."));
        QCOMPARE(v.textoFiltro(), QStringLiteral("Ano = '2006'"));
        QCOMPARE(matriculas(v), QStringList{"1111AAA 2006"});
    }

    // The list shows each value with its column's format, also after a filter reads the rows
    // again; a sum of no values shows nothing.
    void listaConLosFormatosDeSusColumnas() {
        TFormGastosAnuales v;
        v.preparar();
        QAbstractItemModel *m = v.rejilla()->model();
        auto fila = [m](int f) {
            QStringList t;
            // Sampled columns: plate, year, total costs, a sum with no values, workshop costs, km
            // and consumption.
            for (int c : {0, 1, 2, 3, 7, 11, 16})
                t << m->index(f, c).data().toString();
            return t;
        };
        // 1111AAA 2005 merges two months: 100+100 costs give 200,00, 100+0 workshop gives 100,00,
        // and 1000+3000 km give 4.000 with no decimals, while consumption shows one decimal.
        QCOMPARE(fila(0),
                 (QStringList{"1111AAA", "2005", "200,00", "", "100,00", "4.000", "30,0"}));
        QCOMPARE(m->index(0, 11).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        // The filter reads the rows again through the same model pointer m, and the column formats
        // must survive it.
        v.camion()->setValorClave("2222BBB");
        v.filtrarMatricula();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(fila(0),
                 (QStringList{"2222BBB", "2005", "100,00", "", "300,00", "4.000", "30,0"}));
    }

    // The label names the truck of the current row, as the navigator or the grid moves it.
    void camionSeleccionado() {
        TFormGastosAnuales v;
        v.preparar();
        auto *etiqueta = v.findChild<QLabel *>("CamionSeleccionado");
        // The label starts on the first row's plate.
        QCOMPARE(etiqueta->text(), QStringLiteral("1111AAA"));
        v.findChild<QToolButton *>("BUltimo")->click();
        QCOMPARE(etiqueta->text(), QStringLiteral("3333CCC"));
        QCOMPARE(v.rejilla()->currentIndex().row(), 3);
        v.rejilla()->setCurrentIndex(v.rejilla()->model()->index(2, 0));
        QCOMPARE(etiqueta->text(), QStringLiteral("2222BBB"));
        // Grid row 2 is query record 3, because recNo counts from one.
        QCOMPARE(v.consulta()->recNo(), 3);
    }

    // Lists the 2005 totals and checks the title with the filter text, the truck description
    // joined from the trucks table, the summary and the footer.
    void listado() {
        TFormGastosAnuales v;
        v.preparar();
        v.ano()->setEditText("2005");
        v.filtrarAno();
        MotorListado motor(v.listado(), v.consulta());
        const PaginaListado &p = motor.paginas().first();
        const QStringList titulo = p.textos(ElementoPagina::Banda::Titulo);
        QVERIFY(titulo.contains(QStringLiteral("LISTADO DE TOTALES ANUALES DE CAMIONES")));
        QVERIFY(titulo.contains(QStringLiteral("Ano = '2005'")));
        const QStringList todo = p.textos();
        QVERIFY2(todo.contains(QStringLiteral("VOLVO FH 460")), qPrintable(todo.join('|')));
        // km per row and in total, as whole numbers; the workshop sum; the average consumption
        const QStringList resumen = p.textos(ElementoPagina::Banda::Resumen);
        // For 2005: km 4000+4000+2000 = 10.000, workshop 100+300+0 = 400, consumption 30,0.
        for (const char *esperado : {"10.000", "400", "30,0"})
            QVERIFY2(resumen.contains(QString::fromUtf8(esperado)),
                     qPrintable(resumen.join(QLatin1Char('|'))));
        // 4.000 is a single row's km and may appear anywhere on the page.
        QVERIFY(todo.contains(QStringLiteral("4.000")));
        // The footer carries the company name given to ABRIR_EMPRESA.
        QVERIFY(p.textos(ElementoPagina::Banda::PiePagina)
                    .join('|')
                    .contains(QStringLiteral("TRANSPORTES PRUEBA")));
    }

    // A truck no longer in "camiones.DB" prints with an empty description.
    void listadoCamionBorrado() {
        TFormGastosAnuales v;
        v.preparar();
        v.camion()->setValorClave("1111AAA");
        v.filtrarMatricula();
        // Each MotorListado is built anew over the same listing and query, so the second one
        // reflects the changed trucks table.
        QVERIFY(MotorListado(v.listado(), v.consulta())
                    .paginas()
                    .first()
                    .textos()
                    .contains(QStringLiteral("VOLVO FH 460")));
        // 3333CCC gains a trucks row without a description while 1111AAA loses its row.
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "3333CCC"}});
        Query borrar(datos->db);
        borrar.setSql("delete from camiones where Matricula = '1111AAA'");
        borrar.execSql();
        QVERIFY(!MotorListado(v.listado(), v.consulta())
                     .paginas()
                     .first()
                     .textos()
                     .contains(QStringLiteral("VOLVO FH 460")));
    }

    void graficos() {
        TFormGastosAnuales v;
        v.preparar();
        v.ano()->setEditText("2005");
        v.filtrarAno();
        // No measure chosen: no bars.
        v.actualizarGrafico();
        // With no measure chosen, nothing is plotted.
        QCOMPARE(v.grafico()->numeroSeries(), 0);

        // Choosing the workshop measure draws one series with a category for each plate of the
        // filtered rows.
        v.findChild<QRadioButton *>("RBTaller")->click();
        QCOMPARE(v.grafico()->numeroSeries(), 1);
        QCOMPARE(v.grafico()->categorias(), (QStringList{"1111AAA", "2222BBB", "3333CCC"}));
        QCOMPARE(v.grafico()->puntos(0), (QList<QPointF>{{0, 100.0}, {1, 300.0}, {2, 0.0}}));
        // Marks are shares of the series total of 400: 100 is 25,0 %, 300 is 75,0 % and 0 is 0,0
        // %.
        QCOMPARE(v.grafico()->marcas(), (QStringList{"25,0 %", "75,0 %", "0,0 %"}));
        QCOMPARE(v.grafico()->lineasTitulo().value(0),
                 QStringLiteral("GASTOS TALLER ANUALES DE CAMIONES"));
        QCOMPARE(v.grafico()->tituloEjeValores(), QStringLiteral("Importe (Euros)"));

        // The consumption has no marks.
        v.findChild<QRadioButton *>("RBConsumo")->click();
        // Consumption plots the row value itself, 30.
        QCOMPARE(v.grafico()->puntos(0).value(0).y(), 30.0);
        QVERIFY(v.grafico()->marcas().isEmpty());
        QCOMPARE(v.grafico()->tituloEjeValores(), QStringLiteral("Consumo (L/100 Km)"));
    }

    void excel() {
        MensajesGuionizados mensajes;
        TFormGastosAnuales v;
        v.preparar();
        const QString fichero = programa->ruta("Anuales.xlsx");
        // Without the template in the tables folder, the export fails with an error naming the
        // template's native path and writes no output file.
        mensajes.esperar(TipoMensaje::Error);
        QVERIFY(!v.pasarAExcel(fichero));
        QCOMPARE(mensajes.vistos().last().titulo,
                 QStringLiteral("No se encuentra fichero origen..."));
        const QString plantilla = GastosAnuales::plantillaExcel(Programa::carpetaTablas());
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El fichero: \r\r") + QDir::toNativeSeparators(plantilla) +
                     QStringLiteral("\r\r no existe. Para que se pueda realizar este proceso "
                                    "debe existir dicho fichero."));
        QVERIFY(!QFile::exists(fichero));

        // Creates the tables folder and a template with the export headers, then exports only the
        // 2222BBB rows.
        QDir().mkpath(Programa::carpetaTablas());
        LibroExcel::crearPlantilla(plantilla, GastosAnuales::cabecerasExcel());
        v.camion()->setValorClave("2222BBB");
        v.filtrarMatricula();
        mensajes.esperar(TipoMensaje::Informacion);
        QVERIFY(v.pasarAExcel(fichero));
        QCOMPARE(mensajes.vistos().last().titulo, QStringLiteral("Proceso finalizado..."));
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El fichero \r\r") +
                                             QDir::toNativeSeparators(fichero) +
                                             QStringLiteral(" se ha creado correctamente."));
        QVERIFY(QFile::exists(fichero));
    }

    // Each command opens its window once; asked again, it brings the same one forward.
    void ordenesDelMenu_data() {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("ventana");
        QTest::newRow("anuales") << "ActGastosAnuales"
                                 << "FormGastosAnuales";
        QTest::newRow("un camión") << "actCamionGastos"
                                   << "FormGastosCamion";
    }
    void ordenesDelMenu() {
        QFETCH(QString, orden);
        QFETCH(QString, ventana);
        // A second trigger of the same command must return the window already open, so exactly one
        // child exists.
        QAction *a = principal->accion(orden);
        QVERIFY(a->isEnabled());
        a->trigger();
        QWidget *abierta = principal->ventanaHija(ventana);
        QVERIFY(abierta);
        a->trigger();
        QCOMPARE(principal->ventanaHija(ventana), abierta);
        QCOMPARE(principal->ventanasHijas().size(), 1);
    }

    // The widths of the list are kept by field name, written on close and read on the next show.
    void anchosDeColumnas() {
        {
            TFormGastosAnuales v;
            v.preparar();
            // Column 11 is stored by its field name TotalKm under the section "Tabla Gastos
            // Anuales" when the window closes.
            v.rejilla()->setColumnWidth(11, 143); // "Total Km."
            v.close();
        }
        // The first window is already destroyed when its stored width is read and then applied to
        // a new window.
        QCOMPARE(IniFile(programa->ini()).readInteger("Tabla Gastos Anuales", "TotalKm", 0), 143);
        TFormGastosAnuales otra;
        otra.preparar();
        QCOMPARE(otra.rejilla()->columnWidth(11), 143);
    }
};

// Runs every private slot as a test, calling init before and cleanup after each one.
QTEST_MAIN(TstVentanaGastosAnuales)
#include "tst_ventanagastosanuales.moc"
