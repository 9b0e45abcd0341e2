/*
 * Runs each check on a fresh temporary program and company: init seeds two trucks, a driver tied
 * to the first truck by NIF, and one March 2005 trip for that truck. The tests then drive
 * TFormGastosMensuales, or the truck selection dialog, through its own methods and through child
 * widgets found by object name. Results are read back from the window's table and also by SQL on
 * the same database through valor. MensajesGuionizados scripts the message boxes: each esperar
 * queues the type, and optionally the answer, of the next box, and ultimoTexto and vistos report
 * what was shown.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/LibroExcel.h"
#include "common/MotorListado.h"
#include "common/Programa.h"
#include "expenses/GastosMensuales.h"
#include "expenses/TFormGastosMensuales.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

// The monthly totals window: the new line and its checks, filters, the multi-truck run, the
// printed listing, the chart and the spreadsheet export.
class TstVentanaGastosMensuales : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Holds the company settings read from the ini in init for the length of each test.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Owns the database connection that the helpers below insert and query through.
    std::unique_ptr<TDatos> datos;

    // Writes one row straight into the named table, bypassing every window, so a test can set up
    // its starting data.
    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    QVariant valor(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(q.fieldNames().first());
    }
    // A stored line with the figures the listing and the export read.
    void linea(const char *matricula, int mes, int ano, double gastos, double km, double litros,
               double consumo) {
        // Income is always twice the expenses and BeneficioToal equals them: gastos 100 stores 200
        // income and 100 profit. The two workshop amounts are fixed at 10 and 5 on every line.
        insertar("gastomes.DB", {{"Matricula", matricula},
                                 {"Mes", mes},
                                 {"Ano", ano},
                                 {"TotalGastos", gastos},
                                 {"TotalIngresos", 2 * gastos},
                                 {"BeneficioToal", gastos},
                                 {"TotalKm", km},
                                 {"TotalLitros", litros},
                                 {"ConsumoMedio", consumo},
                                 {"GastosTallerMantenimiento", 10.0},
                                 {"GastosTallerRoturas", 5.0}});
    }
    // Aborts the whole run with qFatal when no child has that name, so a renamed widget fails here
    // by name instead of through a null pointer.
    template <typename T> static T *hijo(QWidget &w, const char *nombre) {
        T *c = w.findChild<T *>(QString::fromLatin1(nombre));
        if (!c)
            qFatal("falta %s", nombre);
        return c;
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        // Points Programa at the temporary folder, so carpetaTablas in the export test resolves
        // inside it.
        Programa::fijarCarpeta(programa->carpeta());
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        // The company must be open on datos->db before its settings are read from the program's
        // ini on the next line.
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // Only 1111AAA has a driver; 2222BBB has none, which the multi-truck run counts as a
        // failure.
        insertar("camiones.DB",
                 {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}, {"Tipo", "Tractor"}});
        insertar("camiones.DB", {{"Matricula", "2222BBB"}, {"Tipo", "Tractor"}});
        insertar("Camioner.DB",
                 {{"CIF", "11111111H"}, {"Apellidos", "PÉREZ"}, {"SueldoBase", 1500.0}});
        // This trip is the only data the new March 2005 line for 1111AAA can draw its 4000 income
        // from.
        insertar("viaje.DB", {{"NumViaje", "000001/05"},
                              {"MatricTractor", "1111AAA"},
                              {"FechaSalida", QDate(2005, 3, 10)},
                              {"TotalIngresos", 4000.0},
                              {"KmtTotales", 1000.0}});
    }
    // Releases the objects in the reverse of the order init created them.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Each box left empty stops the line with its message, in the order of the page.
    void lineaSinDatos_data() {
        QTest::addColumn<bool>("camion");
        QTest::addColumn<bool>("camionero");
        QTest::addColumn<QString>("mensaje");
        // With nothing filled in, the plate is checked first.
        QTest::newRow("nada") << false << false << "Seleccione la matrícula.";
        // The plate is still reported even when the driver is set, because it is checked before
        // the driver.
        QTest::newRow("sin camión") << false << true << "Seleccione la matrícula.";
        QTest::newRow("sin camionero") << true << false << "Seleccione el camionero.";
    }
    void lineaSinDatos() {
        QFETCH(bool, camion);
        QFETCH(bool, camionero);
        QFETCH(QString, mensaje);
        MensajesGuionizados mensajes;
        TFormGastosMensuales v;
        v.preparar();
        if (camion)
            hijo<ListaBusqueda>(v, "TxtCamion")->setValorClave("1111AAA");
        if (camionero)
            hijo<ListaBusqueda>(v, "TxtCamionero")->setValorClave("11111111H");
        // The refusal must come as an Informacion box; the count below then proves nothing was
        // stored.
        mensajes.esperar(TipoMensaje::Informacion);
        v.anadirTotalMensual();
        QCOMPARE(mensajes.ultimoTexto(), mensaje);
        QCOMPARE(valor("select count(*) from gastomes").toInt(), 0);
    }

    void anadirLinea() {
        MensajesGuionizados mensajes;
        TFormGastosMensuales v;
        v.preparar();
        hijo<ListaBusqueda>(v, "TxtCamion")->setValorClave("1111AAA");
        hijo<ListaBusqueda>(v, "TxtCamionero")->setValorClave("11111111H");
        // The month combo holds upper-case month names.
        hijo<QComboBox>(v, "CBMes")->setCurrentText("MARZO");
        hijo<QComboBox>(v, "CBAno")->setCurrentText("2005");
        v.anadirTotalMensual();
        QCOMPARE(valor("select count(*) from gastomes").toInt(), 1);
        // After a line is added, the window switches to the list page with that line current.
        QCOMPARE(v.paginaActual(), Pagina::Lista);
        // The list is on the new line, with its month by name.
        QCOMPARE(v.tabla()->value("LMes").toString(), QStringLiteral("MARZO"));
        QCOMPARE(v.tabla()->value("TotalIngresos").toDouble(), 4000.0);
        // 2500 matches the trip's 4000 income less the driver's 1500 base salary.
        QCOMPARE(v.tabla()->value("BeneficioToal").toDouble(), 2500.0);
    }

    // A truck filter then a month-and-year filter keeps the truck first.
    void filtrosAcumulados() {
        // Two lines for 1111AAA in different months and one for 2222BBB in March, so each filter
        // leaves a different count.
        linea("1111AAA", 3, 2005, 100, 0, 0, 0);
        linea("1111AAA", 4, 2005, 100, 0, 0, 0);
        linea("2222BBB", 3, 2005, 100, 0, 0, 0);
        TFormGastosMensuales v;
        v.preparar();
        // With accumulation on, a new filter is ANDed after the one already set; with it off, the
        // new filter replaces it.
        v.setAcumular(true);
        v.filtrarPorValor("Matricula", "1111AAA");
        hijo<QComboBox>(v, "FiltroMes")->setCurrentText("Marzo");
        // The year combo is editable, so its text is set rather than an item picked.
        hijo<QComboBox>(v, "FiltroAno")->setEditText("2005");
        v.filtrarMesAno();
        QCOMPARE(v.textoFiltro(),
                 QStringLiteral("[Matricula] = '1111AAA' AND [Mes] = '3' AND [Ano] = '2005'"));
        // Only 1111AAA in March 2005 is left.
        QCOMPARE(v.tabla()->recordCount(), 1);
        v.setAcumular(false);
        v.filtrarMesAno();
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Mes] = '3' AND [Ano] = '2005'"));
        // Without the truck filter, both March lines match.
        QCOMPARE(v.tabla()->recordCount(), 2);
    }

    // "Camión seleccionado:" shows the plate of whichever line is current, and nothing without one.
    void camionSeleccionado() {
        // Two lines with different plates, so moving to the second row must change the label.
        linea("2222BBB", 3, 2005, 100, 0, 0, 0);
        linea("1111AAA", 4, 2005, 100, 0, 0, 0);
        TFormGastosMensuales v;
        v.preparar();
        auto *etiqueta = hijo<QLabel>(v, "CamionSeleccionado");
        QVERIFY(!v.tabla()->value("Matricula").toString().isEmpty());
        QCOMPARE(etiqueta->text(), v.tabla()->value("Matricula").toString());
        const QString primera = etiqueta->text();
        auto *rejilla = hijo<QTableView>(v, "Rejilla");
        // Setting the grid's current index moves the table's current record, and the label follows
        // it.
        rejilla->setCurrentIndex(rejilla->model()->index(1, 0));
        QVERIFY(etiqueta->text() != primera);
        QCOMPARE(etiqueta->text(), v.tabla()->value("Matricula").toString());
        // A filter that matches no line leaves no current record, so the label is emptied.
        v.filtrarPorValor("Matricula", "9999ZZZ");
        QCOMPARE(etiqueta->text(), QString());
    }

    // A figure corrected in the list is stored in its line; a text that is no number is refused
    // with its message and the line keeps its value; the month by name is not editable.
    void corregirEnLista_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("aceptado");
        QTest::addColumn<double>("guardado");
        // The comma is the decimal mark and the dot separates thousands, so "1.234,5" stores
        // 1234.5. A lone dot, as in "12.5", is taken as the decimal mark.
        QTest::newRow("coma") << "1.234,5" << true << 1234.5;
        QTest::newRow("punto decimal") << "12.5" << true << 12.5;
        // Refused texts leave the 100 that linea stored.
        QTest::newRow("letras") << "12x" << false << 100.0;
        QTest::newRow("dos comas") << "1,2,3" << false << 100.0;
    }
    void corregirEnLista() {
        QFETCH(QString, texto);
        QFETCH(bool, aceptado);
        QFETCH(double, guardado);
        linea("1111AAA", 3, 2005, 100, 0, 0, 0);
        MensajesGuionizados mensajes;
        TFormGastosMensuales v;
        v.preparar();
        QAbstractItemModel *modelo = hijo<QTableView>(v, "Rejilla")->model();
        int gastos = -1;
        int mes = -1;
        // Columns are found by header text, not position, so reordering the grid does not break
        // the check, but renaming a header does.
        for (int c = 0; c < modelo->columnCount(); ++c) {
            const QString titulo = modelo->headerData(c, Qt::Horizontal).toString();
            if (titulo == QStringLiteral("Total Gastos"))
                gastos = c;
            if (titulo == QStringLiteral("Mes"))
                mes = c;
        }
        QVERIFY(gastos >= 0 && mes >= 0);
        // The month shown by name is read-only, while the amount is editable.
        QVERIFY(!(modelo->flags(modelo->index(0, mes)) & Qt::ItemIsEditable));
        QVERIFY(modelo->flags(modelo->index(0, gastos)) & Qt::ItemIsEditable);
        if (!aceptado)
            mensajes.esperar(TipoMensaje::Error);
        QCOMPARE(modelo->setData(modelo->index(0, gastos), texto, Qt::EditRole), aceptado);
        QCOMPARE(valor("select TotalGastos from gastomes").toDouble(), guardado);
        // Whether the text is accepted or refused, the table ends in Browse with no edit left
        // pending.
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        if (!aceptado)
            QVERIFY(mensajes.ultimoTexto().contains(texto));
    }

    // The search box finds the typed month, or plate, exactly; anything else moves nothing.
    void buscar() {
        // Months 3, 4 and 12, so a search for "1" cannot land on a month by its first digit.
        linea("2222BBB", 3, 2005, 100, 0, 0, 0);
        linea("1111AAA", 4, 2005, 100, 0, 0, 0);
        linea("3333CCC", 12, 2005, 100, 0, 0, 0);
        TFormGastosMensuales v;
        v.preparar();
        auto *caja = hijo<QLineEdit>(v, "TxtBuscar");
        // Typing into the box searches at once; the month number "4" moves to 1111AAA's April
        // line.
        caja->setText("4");
        QCOMPARE(v.tabla()->value("Matricula").toString(), QStringLiteral("1111AAA"));
        // The month's name finds the same line as its number.
        caja->setText("abril");
        QCOMPARE(v.tabla()->value("Matricula").toString(), QStringLiteral("1111AAA"));
        // No line is in month 1, and 12 is not an exact match, so the record stays on 1111AAA.
        caja->setText("1");
        QCOMPARE(v.tabla()->value("Matricula").toString(), QStringLiteral("1111AAA"));
        // The radio button switches the search to plates; a whole plate finds its line.
        hijo<QRadioButton>(v, "Orden1")->click();
        caja->setText("3333CCC");
        QCOMPARE(v.tabla()->value("Mes").toInt(), 12);
    }

    void seleccionSinDatos() {
        MensajesGuionizados mensajes;
        TformSeleccionCamionesGastosMensuales s;
        // The dialog lists both seeded trucks.
        QCOMPARE(s.rejilla()->rowCount(), 2);
        // The checks run in order: month and year first, then at least one selected truck, then a
        // confirmation.
        mensajes.esperar(TipoMensaje::Informacion);
        s.realizarCalculo();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Introduzca el mes y el año para el cálculo."));
        s.mes()->setCurrentText("Marzo");
        s.ano()->setEditText("2005");
        mensajes.esperar(TipoMensaje::Informacion);
        s.realizarCalculo();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Debe seleccionar, al menos, un camión."));
        s.seleccionarTodos();
        // Answering Cancel to the confirmation stops the run, so nothing is stored.
        mensajes.esperar(TipoMensaje::Atencion, false);
        s.realizarCalculo();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Se van a añadir [2] camiones para calcular los totales mensuales "
                                "del mes: Marzo del año 2005\r\r  · Pulse Aceptar para "
                                "continuar.\r  · Pulse Cancelar para anular el proceso."));
        QCOMPARE(valor("select count(*) from gastomes").toInt(), 0);
    }

    // The truck without a driver is counted; the other's line is stored.
    void seleccionConCamionSinCamionero() {
        MensajesGuionizados mensajes;
        TformSeleccionCamionesGastosMensuales s;
        s.mes()->setCurrentText("Marzo");
        s.ano()->setEditText("2005");
        s.seleccionarTodos();
        // Accepting the confirmation runs the calculation; the Error box then sums up the trucks
        // that failed.
        mensajes.esperar(TipoMensaje::Atencion, true).esperar(TipoMensaje::Error);
        s.realizarCalculo();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Se han producido 1 en el cálculo. Compruebe la matrícula el el "
                                "camionero asignado a los camiones."));
        // 2222BBB has no driver and fails; 1111AAA's line is stored with its driver's NIF.
        QCOMPARE(valor("select count(*) from gastomes").toInt(), 1);
        // The SQL || joins four fields, so a single comparison checks them all.
        QCOMPARE(valor("select Matricula || ' ' || Mes || ' ' || Ano || ' ' || CIF from gastomes")
                     .toString(),
                 QStringLiteral("1111AAA 3 2005 11111111H"));

        // Only the first truck, typed with "s": both succeed.
        s.quitarSeleccion();
        // NoUpdate makes row 0 current without selecting it.
        s.rejilla()->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
        // Pressing S selects the current row and moves the cursor one row down, as the next two
        // checks show.
        QTest::keyClick(s.rejilla(), Qt::Key_S);
        QCOMPARE(s.rejilla()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(s.rejilla()->currentRow(), 1);
        mensajes.esperar(TipoMensaje::Atencion, true).esperar(TipoMensaje::Informacion);
        // A second March 2005 line for 1111AAA is stored beside the first, so the count goes from
        // 1 to 2.
        s.realizarCalculo();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Se han añadido 1 al cálculo correctamente."));
        QCOMPARE(valor("select count(*) from gastomes").toInt(), 2);
    }

    // Sums of every amount column and the average consumption, over the filtered lines.
    void listado() {
        // Expenses 1000.5 + 2000.25 = 3000.75 and income twice that, 6001.50; km 1500.4 + 2000 =
        // 3500.40; litres 710. The workshop amounts of 10 and 5 on each of the two lines give
        // 30,00. Consumption (20.0 + 20.5) / 2 = 20.25 is printed as 20,3.
        linea("1111AAA", 3, 2005, 1000.5, 1500.4, 300, 20.0);
        linea("2222BBB", 3, 2005, 2000.25, 2000, 410, 20.5);
        // The April line's outsized figures would show at once in any sum if the month filter let
        // it through.
        linea("2222BBB", 4, 2005, 99999, 99999, 99999, 99);
        TFormGastosMensuales v;
        v.preparar();
        v.filtrarPorValor("Mes", "3");
        // completarListado fills in the window's report before MotorListado lays it out over the
        // filtered table.
        MotorListado motor(v.completarListado(v.listado()), v.tabla());
        const PaginaListado &p = motor.paginas().first();
        const QStringList resumen = p.textos(ElementoPagina::Banda::Resumen);
        for (const char *esperado : {"3.000,75", "6.001,50", "3.500,40", "710,00", "30,00", "20,3"})
            QVERIFY2(resumen.contains(QString::fromUtf8(esperado)),
                     qPrintable(resumen.join(QLatin1Char('|'))));
        QVERIFY(p.textos(ElementoPagina::Banda::Titulo)
                    .contains(QStringLiteral("LISTADO DE TOTALES MENSUALES DE CAMIONES")));
        // The title band also prints the active filter text.
        QVERIFY(p.textos(ElementoPagina::Banda::Titulo).contains(QStringLiteral("[Mes] = '3'")));
    }

    // The chart reads the chosen truck's lines of the chosen year in the open company.
    void grafico() {
        linea("1111AAA", 3, 2005, 100, 1500, 0, 0);
        linea("1111AAA", 5, 2005, 100, 800, 0, 0);
        // The 2006 line and 2222BBB's line carry 9999 km, so any leak into the chart would show in
        // the points.
        linea("1111AAA", 5, 2006, 100, 9999, 0, 0);
        linea("2222BBB", 4, 2005, 100, 9999, 0, 0);
        MensajesGuionizados mensajes;
        TFormGastosMensuales v;
        v.preparar();
        // With no truck and year chosen, the chart is refused with a message.
        mensajes.esperar(TipoMensaje::Informacion);
        v.actualizarGrafico();
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("Debe seleccionar un camión y un año."));
        hijo<ListaBusqueda>(v, "GraficoCamion")->setValorClave("1111AAA");
        hijo<QComboBox>(v, "GraficoAno")->setCurrentText("2005");
        v.actualizarGrafico();
        // Series 0 holds the km of each month in month order; the categories are the month numbers
        // as text.
        const QList<QPointF> puntos = v.grafico()->puntos(0);
        QCOMPARE(puntos.size(), 2);
        QCOMPARE(puntos[0].y(), 1500.0);
        QCOMPARE(puntos[1].y(), 800.0);
        QCOMPARE(v.grafico()->categorias(), (QStringList{"3", "5"}));
        QCOMPARE(v.grafico()->lineasTitulo().value(0),
                 QStringLiteral("KILÓMETROS MENSUALES DE UN CAMIÓN"));
    }

    // Three attempts in turn: with no template, to a missing folder, and finally to a valid path.
    void excel() {
        linea("1111AAA", 3, 2005, 100, 0, 0, 0);
        linea("2222BBB", 3, 2005, 200, 0, 0, 0);
        MensajesGuionizados mensajes;
        TFormGastosMensuales v;
        v.preparar();
        const QString fichero = programa->ruta("Totales.xlsx");
        mensajes.esperar(TipoMensaje::Error);
        // With no template in the tables folder, the export fails with this title and writes no
        // file.
        QVERIFY(!v.pasarAExcel(fichero));
        QCOMPARE(mensajes.vistos().last().titulo,
                 QStringLiteral("No se encuentra fichero origen..."));
        QVERIFY(!QFile::exists(fichero));

        // The template cannot be created until its folder exists; mkpath does nothing if the
        // folder is already there.
        QDir().mkpath(Programa::carpetaTablas());
        LibroExcel::crearPlantilla(GastosMensuales::plantillaExcel(Programa::carpetaTablas()),
                                   GastosMensuales::cabecerasExcel());
        mensajes.esperar(TipoMensaje::Error);
        // A target in a folder that does not exist fails, and the message names that folder.
        QVERIFY(!v.pasarAExcel(programa->ruta("no hay carpeta/Totales.xlsx")));
        QVERIFY(mensajes.ultimoTexto().contains("no hay carpeta"));

        // The export is run on the filtered table; the success message shows the path with native
        // separators.
        v.filtrarPorValor("Matricula", "2222BBB");
        mensajes.esperar(TipoMensaje::Informacion);
        QVERIFY(v.pasarAExcel(fichero));
        QCOMPARE(mensajes.ultimoTexto(), QStringLiteral("El fichero ") +
                                             QDir::toNativeSeparators(fichero) +
                                             QStringLiteral(" se ha creado correctamente."));
        QVERIFY(QFile::exists(fichero));
    }
};

// Builds the application and runs each private slot in turn, with init before and cleanup after
// each one, once per data row where a _data slot exists.
QTEST_MAIN(TstVentanaGastosMensuales)
#include "tst_ventanagastosmensuales.moc"
