/*
 * Qt Test suite for the shared record-window machinery in VentanaRegistro. It drives a small
 * window declared over the hauls table, and also covers the filter builder, the mask conversion,
 * the data-bound boxes and the program's own record windows. Before each test, init builds a fresh
 * temporary program, main menu and data module, opens a test company and inserts four hauls;
 * cleanup destroys them in reverse order. Tests work through the window's public calls, simulated
 * keys and child widgets found by object name. Expected message boxes are scripted with
 * MensajesGuionizados, so an unexpected box fails the test. Column widths are read back from the
 * program's ini file to check what the windows wrote.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/FiltroAcumulado.h"
#include "common/Mascaras.h"
#include "common/VentanaRegistro.h"
#include "expenses/TFormGastos.h"
#include "fleet/TFormCamioneros.h"
#include "invoicing/TFormClientes.h"
#include "invoicing/TFormFacturacion.h"
#include "operations/TFormPortes.h"
#include "operations/TFormViajes.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>

namespace {

// A record window over the hauls, declared as the real ones are.
class VentanaPrueba : public VentanaRegistro {
public:
    // Returns a fresh declaration on every call, so tests can copy it and change one field
    // (extras, falloGrabarPlano, a column width) before passing it to the constructor, while
    // searchByField reads its search entry again for comparison.
    static DeclaracionVentana declaracion() {
        DeclaracionVentana d;
        d.nombre = QStringLiteral("FormPrueba");
        d.titulo = QStringLiteral("Portes");
        d.tabla = QStringLiteral("portes.DB");
        // These are the pages that tests switch to with mostrarPagina and read back with
        // paginaActual.
        d.paginas = {{Pagina::Lista, "Lista"},
                     {Pagina::Edicion, "Edición"},
                     {Pagina::Filtrar, "Filtrar"},
                     {Pagina::Buscar, "Buscar/Ordenar"}};
        // The second field of each command is the object name that accion() looks up, as with
        // "ActNuevoPorte" in keyViolationKeepsTypedValues and positionWhileAdding.
        d.comandos = {{Comando::Lista, "ActLista", "Lista", ""},
                      {Comando::Edicion, "ActEdicion", "Edición", ""},
                      {Comando::QuitarFiltros, "ActQuitarFiltros", "Quitar filtros", ""},
                      {Comando::Nuevo, "ActNuevoPorte", "Nuevo porte", ""},
                      {Comando::Eliminar, "ActEliminarPorte", "Eliminar porte", ""}};
        d.barra = {"ActLista", "ActEdicion", "-", "ActQuitarFiltros"};
        // The menu list reuses the toolbar list, separator entry included.
        d.fichero = d.barra;
        // Column 1, Numero, is declared 80 pixels wide; gridWidthsSurviveReopening expects that
        // width before any is stored. Column 2, Fecha, is the one whose width
        // columnsShowTitlesAndValuesWhole overrides.
        d.columnas = {{"ID", "ID", 40},
                      {"Numero", "Número", 80},
                      {"Fecha", "Fecha", 80},
                      {"Precio", "Precio", 90, Qt::AlignRight | Qt::AlignVCenter}};
        // The ini section that holds the grid widths, one integer key per field name, as read back
        // with readInteger("Tabla Prueba", "Numero").
        d.seccionRejilla = QStringLiteral("Tabla Prueba");
        // The period filter on Fecha is the one that periodOfTheCompanyIncludesBothEnds expects to
        // start on the company's first day, 01/01/05, and to include both ends.
        d.filtros = {{DeclFiltro::SiNo, "Pagado:", "Pagado", ""},
                     {DeclFiltro::Periodo, "Desde fecha:", "Fecha", "", {}, false, "Hasta fecha:"}};
        // searchByField passes this entry and expects its not-found text in an information box
        // when no haul has the typed number.
        d.busquedas = {{DeclBusqueda::Mascara, "Número:", "Numero", "",
                        "No se ha encontrado ningún porte con ese número.",
                        Mascaras::NumeroBusqueda}};
        // The tests sort with ordenar(1) for the dates and ordenar(2) for the client names held in
        // Transportista.
        d.ordenes = {{"Número de porte", "Numero", "Nº a buscar:"},
                     {"Fecha", "Fecha", "Fecha a buscar:"},
                     {"Cliente", "Transportista", "Cliente a buscar:"}};
        // The total adds up Precio over the query. With the four seeded hauls, 100 + empty + 20,5
        // + 1000 gives the "1.120,50 Euros" that totalsFromTheStart expects.
        d.total =
            DeclTotal::importe(QStringLiteral("select *\nfrom portes"), QStringLiteral("Precio"));
        // keyViolationKeepsTypedValues and failedPostMessageKind expect this text in the first
        // message seen when a store hits an existing number.
        d.textoClaveDuplicada =
            QStringLiteral("El número de porte ya existe, cámbielo y vuelva a intentarlo.");
        d.preguntaEliminar = QStringLiteral("¿Está seguro que desea ELIMINAR el porte actual?.");
        return d;
    }
    // The default argument lets a test build the plain window, or one from a changed copy of the
    // declaration.
    explicit VentanaPrueba(const DeclaracionVentana &d = declaracion()) : VentanaRegistro(d) {}

    // Public so that tests can focus and type into the edit page's number box and client lookup.
    // Both stay null until crearEdicion has run, which is why tests show the window or its edit
    // page before they use them.
    CajaDatos *numero = nullptr;
    ListaBusquedaDatos *cliente = nullptr;

protected:
    // Builds the edit page with a masked number box, a date box and a client lookup, each bound by
    // field name to the window's data source. The lookup lists clients from TClientes by Apellidos
    // in a 200-pixel column and is bound to Transportista. Both lookupBoxEmptied and this page
    // rely on the shown text being the surname.
    QWidget *crearEdicion() override {
        auto *w = new QWidget;
        auto *f = new QFormLayout(w);
        numero = new CajaDatos(w);
        numero->setObjectName(QStringLiteral("TxtNumero"));
        // Under Mascaras::Numero the value keeps its slash and shows unfilled required positions
        // as blanks. For example, typing "0001" stores "0001  /  ", as maskedBoxValue checks.
        numero->enlazar(fuente(), QStringLiteral("Numero"), Mascaras::Numero);
        auto *fecha = new CajaFechaDatos(w);
        fecha->enlazar(fuente(), QStringLiteral("Fecha"));
        cliente = new ListaBusquedaDatos(w);
        cliente->setLista(TDatos::instancia()->TClientes, {{"Apellidos", "Nombre", 200}},
                          QStringLiteral("Apellidos"));
        cliente->enlazar(fuente(), QStringLiteral("Transportista"));
        f->addRow(QStringLiteral("&Número"), numero);
        f->addRow(QStringLiteral("&Fecha"), fecha);
        f->addRow(QStringLiteral("&Cliente"), cliente);
        return w;
    }
};

// The titles and values of a grid that its columns cut: "column: text" for each, as the view
// would elide them (the text and the margins the style puts around it).
QStringList cortados(QTableView *rejilla) {
    // Each entry is "title: text", so a failure message names the column and the text that does
    // not fit.
    QStringList out;
    const QHeaderView *cabecera = rejilla->horizontalHeader();
    QStyle *estilo = rejilla->style();
    // The style's header margin applies to both sides of the title, hence the doubling.
    const int margenTitulo = 2 * estilo->pixelMetric(QStyle::PM_HeaderMargin, nullptr, cabecera);
    // Cell text is padded by the focus-frame margin plus one pixel on each side, so this is also
    // doubled.
    const int margenCelda =
        2 * (estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, rejilla) + 1);
    QAbstractItemModel *m = rejilla->model();
    for (int c = 0; c < m->columnCount(); ++c) {
        // A hidden column cuts nothing and is skipped.
        if (rejilla->isColumnHidden(c))
            continue;
        const QString titulo = m->headerData(c, Qt::Horizontal).toString();
        // A title wider than its column plus margins is reported as "title: title". For example,
        // the 12-pixel date column of columnsShowTitlesAndValuesWhole would report "Fecha: Fecha"
        // unless the window widened it.
        if (cabecera->fontMetrics().horizontalAdvance(titulo) + margenTitulo >
            rejilla->columnWidth(c))
            out << titulo + QStringLiteral(": ") + titulo;
        // Every row's displayed text is measured with the grid's font, not the header's.
        for (int f = 0; f < m->rowCount(); ++f) {
            const QString texto = m->index(f, c).data().toString();
            if (rejilla->fontMetrics().horizontalAdvance(texto) + margenCelda >
                rejilla->columnWidth(c))
                out << titulo + QStringLiteral(": ") + texto;
        }
    }
    // An empty list means nothing is cut; the tests join the entries into the failure message.
    return out;
}

// Claims every Ctrl key, as editors do with the keys of their platform's bindings.
class EditorCodicioso : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Counts only key presses with Ctrl held; pressing Ctrl alone is not counted.
    int teclas = 0; // Ctrl keys that reached the editor

protected:
    // Accepting a Ctrl ShortcutOverride asks Qt to deliver the key to this widget as a key press
    // rather than as a shortcut. The test checks that the window's commands still win over this.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::ShortcutOverride &&
            static_cast<QKeyEvent *>(e)->modifiers() & Qt::ControlModifier) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent *e) override {
        // A press of Key_Control alone is only the modifier going down, not a Ctrl key
        // combination.
        if (e->modifiers() & Qt::ControlModifier && e->key() != Qt::Key_Control)
            ++teclas;
        QLineEdit::keyPressEvent(e);
    }
};

} // namespace

// Each test function gets new objects from init. They are owned by unique_ptr, so cleanup can drop
// them in a chosen order.
class TstVentanaRegistro : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // Inserts a haul straight into the table with Matricula "A", Facturado and Reportado "No", and
    // the given Pagado. A null QVariant price leaves Precio empty, which the totals count as 0.
    void porte(const char *num, QDate fecha, QVariant precio, const char *pagado = "No") {
        ProgramaTemporal::insertar(*datos->db, QStringLiteral("portes.DB"),
                                   {{"Numero", num},
                                    {"Fecha", fecha},
                                    {"Matricula", "A"},
                                    {"Precio", precio},
                                    {"Facturado", "No"},
                                    {"Pagado", QString::fromUtf8(pagado)},
                                    {"Reportado", "No"}});
    }

private Q_SLOTS:
    // Qt Test runs init before each test function, so every test starts from the same four hauls
    // and an unchanged ini file.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        // The company must be open before rows can be inserted into its tables. The main window's
        // settings come from the same ini file that the grid widths are later written to and read
        // from.
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("PRUEBAS"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // One paid haul and three unpaid ones. Both ends of 2005 are present, plus a haul in 2006.
        // Unpaid prices add up to 0 + 20,5 + 1000 = 1.020,50, and all four to 1.120,50.
        porte("000001/05", QDate(2005, 1, 1), 100.0, "Sí");
        porte("000002/05", QDate(2005, 6, 30), QVariant());
        porte("000003/05", QDate(2005, 12, 31), 20.5);
        porte("000004/06", QDate(2006, 1, 1), 1000.0);
    }

    // Data first, then the main window; the temporary program goes last, after everything that was
    // built over it.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Each row starts from the current filter text, says whether to accumulate, picks the call by
    // tipo, and gives the exact expected text.
    void accumulatedFilter_data() {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<bool>("acumular");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("first filter, no leading AND") << "" << true << "valor"
                                                      << "[Matricula] = '4321KLM'";
        QTest::newRow("value appended") << "[Matricula] = '4321KLM'" << true << "pagado"
                                        << "[Matricula] = '4321KLM' AND [Pagado] = 'No'";
        // When accumulating, a period is placed before the clauses already present, not appended.
        QTest::newRow("period goes first")
            << "[Matricula] = '4321KLM' AND [Pagado] = 'No'" << true << "periodo"
            << "[Fecha] >= '01/01/05' AND [Fecha] <= '31/03/05' AND [Matricula] = '4321KLM' AND "
               "[Pagado] = 'No'";
        QTest::newRow("not accumulating replaces") << "[Matricula] = '4321KLM'" << false << "pagado"
                                                   << "[Pagado] = 'No'";
        QTest::newRow("not accumulating, period replaces too")
            << "[Pagado] = 'No'" << false << "periodo"
            << "[Fecha] >= '01/01/05' AND [Fecha] <= '31/03/05'";
        // A quote inside the value is doubled, so O'NEILL becomes 'O''NEILL'.
        QTest::newRow("quote doubled") << "" << false << "oneill"
                                       << "[Transportista] = 'O''NEILL'";
        // The bare-name flag leaves the field unbracketed when it starts the expression, but
        // brackets it when appended to an existing one.
        QTest::newRow("bare name starts a new expression") << "" << true << "cif"
                                                           << "CIF = 'B1'";
        QTest::newRow("bare name adds with brackets") << "[Pagado] = 'True'" << true << "cif"
                                                      << "[Pagado] = 'True' AND [CIF] = 'B1'";
    }

    void accumulatedFilter() {
        QFETCH(QString, actual);
        QFETCH(bool, acumular);
        QFETCH(QString, tipo);
        QFETCH(QString, esperado);
        QString r;
        // The last branch passes the "=" operator and true for the bare-name flag; every other
        // branch uses the defaults.
        if (tipo == QLatin1String("valor"))
            r = FiltroAcumulado::porValor(actual, acumular, "Matricula", "4321KLM");
        else if (tipo == QLatin1String("pagado"))
            r = FiltroAcumulado::porValor(actual, acumular, "Pagado", "No");
        else if (tipo == QLatin1String("periodo"))
            r = FiltroAcumulado::porPeriodo(actual, acumular, "Fecha", "01/01/05", "31/03/05");
        else if (tipo == QLatin1String("oneill"))
            r = FiltroAcumulado::porValor(actual, acumular, "Transportista", "O'NEILL");
        else
            r = FiltroAcumulado::porValor(actual, acumular, "CIF", "B1", "=", true);
        QCOMPARE(r, esperado);
    }

    // aQt turns the program's masks into QLineEdit input masks, with "_" as the blank character.
    // In the Qt form, 9 and N are required positions and 0 is optional. So the search mask leaves
    // the first six digits optional, while the haul number requires all of them.
    void masks_data() {
        QTest::addColumn<QString>("sistema");
        QTest::addColumn<QString>("qt");
        QTest::newRow("date") << Mascaras::Fecha << "00/00/99;_";
        QTest::newRow("number") << Mascaras::Numero << "999999/99;_";
        QTest::newRow("number search") << Mascaras::NumeroBusqueda << "000000/99;_";
        QTest::newRow("invoice") << Mascaras::Factura << "NNNNNN/NN;_";
        QTest::newRow("postal code") << Mascaras::CodigoPostal << "99999;_";
    }

    void masks() {
        QFETCH(QString, sistema);
        QFETCH(QString, qt);
        QCOMPARE(Mascaras::aQt(sistema), qt);
    }

    // What a masked box stores: the optional positions left blank are no part of the value;
    // required positions left blank read as blanks and the literals stay.
    void maskedBoxValue_data() {
        QTest::addColumn<QString>("mascara");
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("valor");
        // These masks are in the program's form. The middle field, 1 here, keeps literals such as
        // the dash in the value; the last row uses 0 and loses the slash. The NIF row shows the
        // typed letter uppercased, so j becomes J.
        const QString telefono = QStringLiteral("0000000009;1;_");
        const QString nif = QStringLiteral("00000000->A;1;_");
        QTest::newRow("telephone of nine digits") << telefono << "612345678"
                                                  << "612345678";
        QTest::newRow("telephone of ten digits") << telefono << "6123456789"
                                                 << "6123456789";
        QTest::newRow("NIF keeps its dash") << nif << "22222222j"
                                            << "22222222-J";
        QTest::newRow("NIF without letter") << nif << "22222222"
                                            << "22222222- ";
        QTest::newRow("nothing typed") << nif << ""
                                       << "";
        QTest::newRow("haul number keeps its slash") << Mascaras::Numero << "00000105"
                                                     << "000001/05";
        QTest::newRow("haul number half typed") << Mascaras::Numero << "0001"
                                                << "0001  /  ";
        QTest::newRow("number search, optional digits left")
            << Mascaras::NumeroBusqueda << "1234/05"
            << "1234/05";
        QTest::newRow("invoice number") << Mascaras::Factura << "A0000105"
                                        << "A00001/05";
        QTest::newRow("postal code") << Mascaras::CodigoPostal << "28001"
                                     << "28001";
        QTest::newRow("literals not kept") << "000000/00;0;_"
                                           << "00000105"
                                           << "00000105";
    }

    void maskedBoxValue() {
        QFETCH(QString, mascara);
        QFETCH(QString, tecleado);
        QFETCH(QString, valor);
        CajaDatos caja;
        // Bound to no source and no field, so the test reads only the box's own masked text.
        caja.enlazar(nullptr, QString(), mascara);
        QTest::keyClicks(&caja, tecleado);
        QCOMPARE(caja.texto(), valor);
    }

    // Delete or Backspace on a lookup box leaves the field empty.
    void lookupBoxEmptied_data() {
        QTest::addColumn<int>("tecla");
        QTest::newRow("Delete") << int(Qt::Key_Delete);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    }

    void lookupBoxEmptied() {
        QFETCH(int, tecla);
        // Opening TClientes after the insert gives the lookup a client to show. The haul changed
        // is the current one, 000001/05, which the later query reads back.
        ProgramaTemporal::insertar(*datos->db, QStringLiteral("cliente.DB"),
                                   {{"CIF", "B1"}, {"Apellidos", "ACME"}});
        datos->TClientes->open();
        VentanaPrueba v;
        v.show();
        v.mostrarPagina(Pagina::Edicion);
        v.tabla()->edit();
        v.tabla()->setValue("Transportista", "ACME");
        // grabar returns true when the record is stored.
        QVERIFY(v.grabar());
        QCOMPARE(v.cliente->textoMostrado(), QStringLiteral("ACME"));
        v.cliente->setFocus();
        // Emptying the box must put the table into Edit. Otherwise there would be nothing to
        // store, and Transportista would keep "ACME".
        QTest::keyClick(v.cliente, Qt::Key(tecla));
        QVERIFY(v.cliente->textoMostrado().isEmpty());
        QCOMPARE(v.tabla()->state(), DataSet::Edit);
        QVERIFY(v.grabar());
        Query q(datos->db);
        q.setSql(QStringLiteral("select Transportista from portes where Numero = '000001/05'"));
        q.open();
        QVERIFY(q.value(QStringLiteral("Transportista")).isNull());
        // An empty box has nothing to take away: the record stays as it is.
        QTest::keyClick(v.cliente, Qt::Key(tecla));
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
    }

    void lookupBoxFindsNamesWithSpaces() {
        // Three names share the prefix "EMBALAJES", and one continues with a space. Their CIFs
        // come from the last five characters (" SANZ", "IELSA", "AJESX"), so they are distinct.
        for (const char *n : {"EMBALAJES BIELSA", "EMBALAJES SANZ", "EMBALAJESX"})
            ProgramaTemporal::insertar(
                *datos->db, QStringLiteral("cliente.DB"),
                {{"CIF", QString::fromLatin1(n).right(5)}, {"Apellidos", QString::fromLatin1(n)}});
        datos->TClientes->open();
        VentanaPrueba v;
        v.show();
        v.mostrarPagina(Pagina::Edicion);
        v.cliente->setFocus();
        QTest::keyClicks(v.cliente, QStringLiteral("EMBALAJES SANZ"));
        // The space typed after "EMBALAJES" must not pick a name early. Once the whole name is
        // typed, the popup is closed and the box shows exactly that name.
        QVERIFY(!v.cliente->view()->isVisible());
        QCOMPARE(v.cliente->textoMostrado(), QStringLiteral("EMBALAJES SANZ"));
    }

    void totals() {
        VentanaPrueba v;
        v.preparar();
        v.setMostrarTotal(true);
        v.filtrarPorValor("Pagado", "No");
        // An empty price counts as 0 and the record is still counted.
        QCOMPARE(v.textoNumero(), QStringLiteral("3"));
        QCOMPARE(v.textoImporte(), QStringLiteral("1.020,50 Euros"));
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Pagado] = 'No'"));
        // Only 000002/05 matches, and its price is empty, so the amount reads 0 Euros.
        v.filtrarPorValor("Numero", "000002/05");
        QCOMPARE(v.textoImporte(), QStringLiteral("0 Euros"));
        // Inserted straight into the table. The window only sees it once quitarFiltros reloads: 5
        // records, and 100 + 20,5 + 1000 - 1100 = 20,50.
        porte("000005/06", QDate(2006, 2, 1), -1100.0);
        v.quitarFiltros();
        QCOMPARE(v.textoNumero(), QStringLiteral("5"));
        QCOMPARE(v.textoImporte(), QStringLiteral("20,50 Euros"));
        QVERIFY(v.textoFiltro().isEmpty());
        // Only the new haul is dated 01/02/06, so the amount is its own -1.100,00.
        v.filtrarPorValor("Fecha", "01/02/06");
        QCOMPARE(v.textoImporte(), QStringLiteral("-1.100,00 Euros"));
        // Without "Mostrar total" a filter or removing filters empties both totals.
        v.setMostrarTotal(false);
        v.filtrarPorValor("Pagado", "Sí");
        QVERIFY(v.textoNumero().isEmpty());
        QVERIFY(v.textoImporte().isEmpty());
        // Turning the total back on and filtering refills the totals, so the following
        // quitarFiltros has non-empty labels to clear.
        v.setMostrarTotal(true);
        v.filtrarPorValor("Pagado", "Sí");
        v.setMostrarTotal(false);
        v.quitarFiltros();
        QVERIFY(v.textoNumero().isEmpty());
        QVERIFY(v.textoImporte().isEmpty());
    }

    void periodOfTheCompanyIncludesBothEnds() {
        VentanaPrueba v;
        v.preparar();
        // The start date box opens on the company's first day. The period button then filters with
        // >= and <= on the two dates, which keeps the hauls of 1 Jan, 30 Jun and 31 Dec 2005.
        auto *desde = v.findChild<CajaFecha *>(QStringLiteral("DesdeFecha"));
        QCOMPARE(desde->texto(), QStringLiteral("01/01/05"));
        v.findChild<QAbstractButton *>(QStringLiteral("BFiltroFechaPeriodo"))->click();
        QCOMPARE(v.textoFiltro(),
                 QStringLiteral("[Fecha] >= '01/01/05' AND [Fecha] <= '31/12/05'"));
        QCOMPARE(v.tabla()->recordCount(), 3);
    }

    void unreadableFilterChangesNothing() {
        MensajesGuionizados mensajes;
        VentanaPrueba v;
        v.preparar();
        v.filtrarPorValor("Pagado", "No");
        // The unreadable start date must raise exactly one error box. The filter and the three
        // unpaid hauls stay as they were.
        mensajes.esperar(TipoMensaje::Error);
        v.filtrarPorPeriodo("Fecha", Mascaras::FechaVacia, "31/12/05");
        QCOMPARE(v.textoFiltro(), QStringLiteral("[Pagado] = 'No'"));
        QCOMPARE(v.tabla()->recordCount(), 3);
    }

    void incrementalSearch() {
        VentanaPrueba v;
        v.preparar();
        // In number order, "000002" lands on 000002/05. No number reaches "9", so that search ends
        // on the last record, shown as 4/4.
        v.buscarIncremental(QStringLiteral("000002"));
        QCOMPARE(v.tabla()->value("Numero").toString(), QStringLiteral("000002/05"));
        v.buscarIncremental(QStringLiteral("9"));
        QCOMPARE(v.tabla()->value("Numero").toString(), QStringLiteral("000004/06"));
        QCOMPARE(v.posicion(), QStringLiteral("4/4"));
        v.ordenar(1);
        v.tabla()->first();
        // In date order, text that does not read as a date leaves the current record, the first,
        // in place.
        v.buscarIncremental(QStringLiteral("zz/zz/zz"));
        QCOMPARE(v.tabla()->value("Numero").toString(), QStringLiteral("000001/05"));
    }

    void searchByField() {
        MensajesGuionizados mensajes;
        VentanaPrueba v;
        v.preparar();
        v.mostrarPagina(Pagina::Buscar);
        // A successful search returns true, switches to the list page and makes 000003/05 current,
        // whose price is 20,5.
        QVERIFY(v.buscarPorCampo(VentanaPrueba::declaracion().busquedas.first(),
                                 QStringLiteral("000003/05")));
        QCOMPARE(v.paginaActual(), Pagina::Lista);
        QCOMPARE(v.tabla()->value("Precio").toDouble(), 20.5);
        mensajes.esperar(TipoMensaje::Informacion);
        // A number that matches nothing returns false and shows the declared not-found text in the
        // scripted information box.
        QVERIFY(!v.buscarPorCampo(VentanaPrueba::declaracion().busquedas.first(),
                                  QStringLiteral("000009/05")));
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("No se ha encontrado ningún porte con ese número."));
    }

    void keyViolationKeepsTypedValues() {
        MensajesGuionizados mensajes;
        VentanaPrueba v;
        v.show();
        v.accion("ActNuevoPorte")->trigger();
        QCOMPARE(v.paginaActual(), Pagina::Edicion);
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
        v.numero->setFocus();
        // The masked box turns "00000105" into 000001/05, a number already in the seeded data, so
        // storing must fail.
        QTest::keyClicks(v.numero, QStringLiteral("00000105"));
        Table *t = v.tabla();
        t->setValue("Fecha", QDate(2005, 3, 3));
        t->setValue("Matricula", "B");
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            t->setValue(QString::fromLatin1(f), "No");
        // Two error boxes are expected: the declared duplicate-key text first, then the store's
        // own report.
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        QVERIFY(!v.grabar());
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("El número de porte ya existe, cámbielo y vuelva a intentarlo."));
        // After the failure the insert stays open with the typed values, in the record and in the
        // box alike. cancel drops it so the window is destroyed with no pending insert.
        QCOMPARE(t->state(), DataSet::Insert);
        QCOMPARE(t->value("Numero").toString(), QStringLiteral("000001/05"));
        QCOMPARE(v.numero->text(), QStringLiteral("000001/05"));
        QCOMPARE(t->value("Matricula").toString(), QStringLiteral("B"));
        t->cancel();
    }

    void deleteAsksAndEmptyTableAsksNothing() {
        MensajesGuionizados mensajes;
        VentanaPrueba v;
        v.preparar();
        // No haul has that number, so the table is empty.
        v.filtrarPorValor("Numero", "000009/05");
        v.eliminar(); // nothing asked: the scripted messages would fail on any box
        v.quitarFiltros();
        // Answering no keeps all four records. Answering yes deletes the current one, leaving
        // three.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.eliminar();
        QCOMPARE(v.tabla()->recordCount(), 4);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.eliminar();
        QCOMPARE(v.tabla()->recordCount(), 3);
    }

    void gridWidthsSurviveReopening() {
        {
            VentanaPrueba v;
            v.show();
            auto *rejilla = v.findChild<QTableView *>(QStringLiteral("Rejilla"));
            QCOMPARE(rejilla->columnWidth(1), 80);
            rejilla->setColumnWidth(1, 133);
            v.close();
        }
        QCOMPARE(IniFile(programa->ini()).readInteger("Tabla Prueba", "Numero", 0), 133);
        // With the Fecha key removed, the second window falls back to the declared width of 80 for
        // that column, while Numero gets the stored 133.
        IniFile(programa->ini()).deleteKey("Tabla Prueba", "Fecha");
        VentanaPrueba v;
        v.show();
        auto *rejilla = v.findChild<QTableView *>(QStringLiteral("Rejilla"));
        QCOMPARE(rejilla->columnWidth(1), 133);
        QCOMPARE(rejilla->columnWidth(2), 80);
    }

    void plusInADateBoxPicksADate() {
        VentanaPrueba v;
        v.show();
        v.mostrarPagina(Pagina::Edicion);
        auto *fecha = v.findChild<CajaFechaDatos *>();
        QDate propuesta;
        // calendario is a static hook that stands for the calendar dialog. The lambda records the
        // date the box proposes and returns a pick. It captures a local by reference, so it is
        // reset to nullptr right after the key and no later test reaches it.
        CajaFecha::calendario = [&](QWidget *, const QDate &inicial) -> std::optional<QDate> {
            propuesta = inicial;
            return QDate(2005, 7, 14);
        };
        QTest::keyClick(fecha, Qt::Key_Plus);
        CajaFecha::calendario = nullptr;
        // The box proposes its current date, that of the first haul. Picking a date puts the table
        // into Edit with the new value and shows it as "14/07/05".
        QCOMPARE(propuesta, QDate(2005, 1, 1));
        QCOMPARE(v.tabla()->state(), DataSet::Edit);
        QCOMPARE(v.tabla()->value("Fecha").toDate(), QDate(2005, 7, 14));
        QCOMPARE(fecha->texto(), QStringLiteral("14/07/05"));
        // Closing the calendar without picking changes nothing.
        v.tabla()->cancel();
        // Returning no date stands for closing the calendar: the table stays in Browse and the box
        // keeps "01/01/05".
        CajaFecha::calendario = [](QWidget *, const QDate &) -> std::optional<QDate> {
            return std::nullopt;
        };
        QTest::keyClick(fecha, Qt::Key_Plus);
        CajaFecha::calendario = nullptr;
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        QCOMPARE(fecha->texto(), QStringLiteral("01/01/05"));
    }

    // Editors may claim Ctrl keys for themselves (on X11 a line edit deletes with Ctrl+D and goes
    // to the end with Ctrl+E); with the focus in one, the window's commands on those keys must
    // still run, and the editor's text stay.
    void ctrlKeysReachTheWindowFromAnEditor() {
        MensajesGuionizados mensajes;
        DeclaracionVentana d = VentanaPrueba::declaracion();
        int anadidos = 0;
        // The extra command on Ctrl+D counts its runs in anadidos, which lets the test see whether
        // the window or the editor got the key.
        d.extras = {{"ActAnadir", "Anadir", "", QKeySequence(Qt::CTRL | Qt::Key_D),
                     [&anadidos] { ++anadidos; }}};
        VentanaPrueba v(d);
        v.show();
        v.activateWindow();
        // Qt delivers window shortcuts only to the active window, so the test waits for activation
        // before sending keys.
        QVERIFY(QTest::qWaitForWindowActive(&v));
        v.mostrarPagina(Pagina::Edicion);
        // The editor is parented into the edit page, so it lives inside the window whose shortcuts
        // are tested.
        auto *editor = new EditorCodicioso(v.numero->parentWidget());
        editor->setText(QStringLiteral("texto"));
        editor->show();
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(anadidos, 1);
        // Ctrl+E is expected to raise one confirmation, answered no. pendientes() at 0 shows the
        // box did appear, and the record count stays 4.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        QTest::keyClick(editor, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(v.tabla()->recordCount(), 4);
        // Zero means neither Ctrl+D nor Ctrl+E reached the editor as a key press.
        QCOMPARE(editor->teclas, 0);
        // A disabled command leaves the key to the editor.
        v.accion(QStringLiteral("ActAnadir"))->setEnabled(false);
        // With the command disabled, the key falls through to the editor: anadidos stays 1 and the
        // editor counts one key.
        QTest::keyClick(editor, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(anadidos, 1);
        QCOMPARE(editor->teclas, 1);
    }

    // The totals of the whole list show as the window opens, before any filter.
    void totalsFromTheStart() {
        VentanaPrueba v;
        v.preparar();
        // All four seeded hauls: 100 + empty + 20,5 + 1000 = 1.120,50.
        QCOMPARE(v.textoNumero(), QStringLiteral("4"));
        QCOMPARE(v.textoImporte(), QStringLiteral("1.120,50 Euros"));
    }

    // The position label counts the stored records: the record being added is not one of them
    // until it is stored.
    void positionWhileAdding() {
        VentanaPrueba v;
        v.show();
        auto *r = v.findChild<QLabel *>(QStringLiteral("R"));
        auto *r2 = v.findChild<QLabel *>(QStringLiteral("R2"));
        Table *t = v.tabla();
        // The last of the four records gives 4/4. A new record shows "Nuevo/4" in both labels
        // until it is stored or cancelled.
        t->last();
        QCOMPARE(r->text(), QStringLiteral("4/4"));
        v.accion("ActNuevoPorte")->trigger();
        QCOMPARE(r->text(), QStringLiteral("Nuevo/4"));
        QCOMPARE(r2->text(), QStringLiteral("Nuevo/4"));
        t->cancel();
        QCOMPARE(r2->text(), QStringLiteral("4/4"));
        v.accion("ActNuevoPorte")->trigger();
        t->setValue("Numero", "000009/06");
        t->setValue("Fecha", QDate(2006, 3, 3));
        t->setValue("Matricula", "B");
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            t->setValue(QString::fromLatin1(f), "No");
        QVERIFY(v.grabar());
        // The stored haul becomes the fifth record and the current one, so both labels read 5/5.
        QCOMPARE(r2->text(), QStringLiteral("5/5"));
        QCOMPARE(r->text(), QStringLiteral("5/5"));
    }

    // The search box ignores letter case, accented capitals too, and keeps the list's order:
    // the first name in that order that begins with the text, else the first one at least it.
    void incrementalSearchIgnoresCase_data() {
        QTest::addColumn<QString>("tecleado");
        QTest::addColumn<QString>("cliente");
        QTest::newRow("small letter finds capitals") << "e"
                                                     << "EZCURRA";
        QTest::newRow("mixed case") << "eB"
                                    << "Ebro";
        QTest::newRow("accented small letter") << "á"
                                               << "ÁLVAREZ";
        QTest::newRow("none begins with it") << "x"
                                             << "zapata";
    }

    void incrementalSearchIgnoresCase() {
        QFETCH(QString, tecleado);
        QFETCH(QString, cliente);
        // ++n numbers the inserted hauls 000101/06 to 000105/06, so they cannot clash with the
        // seeded ones.
        int n = 100;
        for (const char *nombre : {"BENITO", "EZCURRA", "Ebro", "zapata", "ÁLVAREZ"})
            ProgramaTemporal::insertar(*datos->db, QStringLiteral("portes.DB"),
                                       {{"Numero", QStringLiteral("000%1/06").arg(++n)},
                                        {"Fecha", QDate(2006, 5, 5)},
                                        {"Matricula", "A"},
                                        {"Transportista", QString::fromUtf8(nombre)},
                                        {"Facturado", "No"},
                                        {"Pagado", "No"},
                                        {"Reportado", "No"}});
        VentanaPrueba v;
        v.show();
        // Sorted by client name. Setting the text of TxtBuscar runs the search, which starts from
        // the first record.
        v.ordenar(2);
        v.tabla()->first();
        v.findChild<QLineEdit *>(QStringLiteral("TxtBuscar"))->setText(tecleado);
        QCOMPARE(v.tabla()->value("Transportista").toString(), cliente);
    }

    // A key violation is told in an error box, or in a plain message box where the window
    // declares so (invoices, expenses); the store's own report follows in an error box.
    void failedPostMessageKind_data() {
        QTest::addColumn<bool>("plano");
        QTest::addColumn<int>("tipo");
        QTest::newRow("error box") << false << int(TipoMensaje::Error);
        QTest::newRow("plain box") << true << int(TipoMensaje::Plano);
    }

    void failedPostMessageKind() {
        QFETCH(bool, plano);
        QFETCH(int, tipo);
        MensajesGuionizados mensajes;
        DeclaracionVentana d = VentanaPrueba::declaracion();
        // falloGrabarPlano only changes the kind of the first box; the store's report still comes
        // as an error.
        d.falloGrabarPlano = plano;
        VentanaPrueba v(d);
        v.preparar();
        v.nuevo();
        Table *t = v.tabla();
        // 000001/05 already exists, so grabar must fail.
        t->setValue("Numero", "000001/05");
        t->setValue("Fecha", QDate(2005, 3, 3));
        t->setValue("Matricula", "B");
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            t->setValue(QString::fromLatin1(f), "No");
        mensajes.esperar(TipoMensaje(tipo)).esperar(TipoMensaje::Error);
        QVERIFY(!v.grabar());
        QCOMPARE(mensajes.vistos().first().texto, d.textoClaveDuplicada);
        t->cancel();
    }

    // Enter on an editor of the edit page moves to the next one and stays there; "." typed in an
    // amount box, or in an amount cell of a lines grid, is the decimal comma.
    void keysOfTheEditPage() {
        VentanaPrueba v;
        v.show();
        v.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&v));
        v.mostrarPagina(Pagina::Edicion);
        v.numero->setFocus();
        // Return must move the focus from the number box to the next editor, the date box, and the
        // focus must stay there.
        QTest::keyClick(v.numero, Qt::Key_Return);
        QVERIFY(QApplication::focusWidget() != v.numero);
        QCOMPARE(QApplication::focusWidget(), v.findChild<CajaFechaDatos *>());

        // An unbound amount box is enough to check that "." is typed as ",".
        CajaImporteDatos importe;
        QTest::keyClicks(&importe, QStringLiteral("12.5"));
        QCOMPARE(importe.text(), QStringLiteral("12,5"));

        // A lines grid over the window's table, with a single Precio column; the true flag in the
        // column entry makes it an amount cell like the box above.
        RejillaEdicion lineas(QString(), v.tabla(), {{"Precio", "Precio", 80, true}}, {});
        lineas.show();
        QTableView *celdas = lineas.vista();
        celdas->setCurrentIndex(celdas->model()->index(0, 0));
        celdas->edit(celdas->currentIndex());
        // edit() opens the cell's line editor as a child of the view, so findChild finds it.
        auto *editor = celdas->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->clear();
        QTest::keyClicks(editor, QStringLiteral("7.25"));
        QCOMPARE(editor->text(), QStringLiteral("7,25"));
    }

    // Every way of closing a window writes its grid widths: its own frame, the main window and
    // "Salir".
    void gridWidthsWrittenHoweverItCloses_data() {
        QTest::addColumn<QString>("como");
        QTest::newRow("its frame") << "marco";
        QTest::newRow("the main window") << "principal";
        QTest::newRow("Salir") << "salir";
    }

    void gridWidthsWrittenHoweverItCloses() {
        QFETCH(QString, como);
        MensajesGuionizados mensajes;
        principal->show();
        // abrirVentana puts the window in an MDI sub-window. Its parentWidget is that frame, which
        // the "marco" case closes.
        QWidget *v =
            principal->abrirVentana(QStringLiteral("FormPrueba"), [] { return new VentanaPrueba; });
        auto *rejilla = v->findChild<QTableView *>(QStringLiteral("Rejilla"));
        rejilla->setColumnWidth(1, 133);
        if (como == QLatin1String("marco")) {
            qobject_cast<QMdiSubWindow *>(v->parentWidget())->close();
        } else if (como == QLatin1String("principal")) {
            QVERIFY(principal->close());
        } else {
            // "Salir" asks for confirmation, answered yes, and then the main window must be
            // hidden.
            mensajes.esperar(TipoMensaje::Confirmacion, true);
            principal->accion(QStringLiteral("ActSalir"))->trigger();
            QVERIFY(!principal->isVisible());
        }
        QCOMPARE(IniFile(programa->ini()).readInteger("Tabla Prueba", "Numero", 0), 133);
    }

    // A window with an edit it cannot store stays open, and so does the program.
    void mainWindowStaysWhileAWindowRefusesToClose() {
        MensajesGuionizados mensajes;
        principal->show();
        auto *v = static_cast<VentanaPrueba *>(principal->abrirVentana(
            QStringLiteral("FormPrueba"), [] { return new VentanaPrueba; }));
        // A new haul with an existing number cannot be stored. Closing the main window makes the
        // open window try to store it, which gives the two error boxes.
        v->nuevo();
        Table *t = v->tabla();
        t->setValue("Numero", "000001/05");
        t->setValue("Fecha", QDate(2005, 3, 3));
        t->setValue("Matricula", "B");
        for (const char *f : {"Facturado", "Pagado", "Reportado"})
            t->setValue(QString::fromLatin1(f), "No");
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        QVERIFY(!principal->close());
        QVERIFY(principal->isVisible());
        QVERIFY(v->isVisible());
        t->cancel();
        // With the insert cancelled, nothing is left to store, and the main window closes.
        QVERIFY(principal->close());
    }

    // Columns show their titles and values whole whatever width was declared or stored; a
    // wider width stays.
    void columnsShowTitlesAndValuesWhole_data() {
        QTest::addColumn<int>("declarado");
        QTest::addColumn<int>("guardado"); // 0: none in the configuration file
        // Narrow widths of 12, declared or stored, must be widened until nothing is cut. A width
        // of 300, from either source, is wide enough and must be kept as it is.
        QTest::newRow("declared narrow") << 12 << 0;
        QTest::newRow("stored narrow") << 80 << 12;
        QTest::newRow("declared wide") << 300 << 0;
        QTest::newRow("stored wide") << 80 << 300;
    }

    void columnsShowTitlesAndValuesWhole() {
        QFETCH(int, declarado);
        QFETCH(int, guardado);
        DeclaracionVentana d = VentanaPrueba::declaracion();
        d.columnas[2].ancho = declarado; // the dates
        if (guardado > 0)
            IniFile(programa->ini()).writeInteger("Tabla Prueba", "Fecha", guardado);
        VentanaPrueba v(d);
        v.preparar();
        auto *rejilla = v.findChild<QTableView *>(QStringLiteral("Rejilla"));
        QVERIFY2(cortados(rejilla).isEmpty(), qPrintable(cortados(rejilla).join(" | ")));
        // In either wide row the larger of the two values is 300, which the window must keep.
        if (qMax(declarado, guardado) == 300)
            QCOMPARE(rejilla->columnWidth(2), 300);
    }

    // The program's record windows show whole titles and values in their lists.
    void windowListsShowTitlesAndValuesWhole_data() {
        QTest::addColumn<QString>("ventana");
        for (const char *v : {"portes", "viajes", "facturas", "gastos", "clientes", "camioneros"})
            QTest::newRow(v) << v;
    }

    void windowListsShowTitlesAndValuesWhole() {
        QFETCH(QString, ventana);
        using P = ProgramaTemporal;
        // Each table gets one row with long places, large or negative amounts, and long type
        // names, so every window's columns must fit them.
        P::insertar(*datos->db, QStringLiteral("viaje.DB"),
                    {{"NumViaje", "000001/05"},
                     {"Origen", "CASTELLÓN DE LA PLANA (CASTELLÓN)"},
                     {"FechaSalida", QDate(2005, 12, 28)},
                     {"FechaLlegada", QDate(2005, 12, 31)},
                     {"KmtTotales", 123456},
                     {"PrecioKm", 1.23},
                     {"Beneficios", -123456.78},
                     {"PorcentajeBeneficio", -12.34}});
        P::insertar(*datos->db, QStringLiteral("Camioner.DB"),
                    {{"CIF", "12345678-Z"},
                     {"Apellidos", "ARANDA"},
                     {"SueldoBase", 12345.67},
                     {"PtsKm", 0.12}});
        P::insertar(*datos->db, QStringLiteral("facturas.DB"),
                    {{"NumFactura", "000001/05"},
                     {"Fecha", QDate(2005, 12, 31)},
                     {"APagar", 1234567.89},
                     {"Pagado", true}});
        P::insertar(*datos->db, QStringLiteral("Gastos.DB"),
                    {{"Fecha", QDate(2005, 12, 31)},
                     {"Matricula", "1234ABC"},
                     {"Tipo", "Taller (Mantenimiento)"},
                     {"ImporteTotal", 123456.78}});
        std::unique_ptr<VentanaRegistro> v;
        // Any name other than the first five falls to the last branch, the drivers' window.
        if (ventana == QLatin1String("portes"))
            v = std::make_unique<TFormPortes>();
        else if (ventana == QLatin1String("viajes"))
            v = std::make_unique<TFormViajes>();
        else if (ventana == QLatin1String("facturas"))
            v = std::make_unique<TFormFacturacion>();
        else if (ventana == QLatin1String("gastos"))
            v = std::make_unique<TFormGastos>();
        else if (ventana == QLatin1String("clientes"))
            v = std::make_unique<TFormClientes>();
        else
            v = std::make_unique<TFormCamioneros>();
        v->preparar();
        auto *rejilla = v->findChild<QTableView *>(QStringLiteral("Rejilla"));
        QVERIFY2(cortados(rejilla).isEmpty(), qPrintable(cortados(rejilla).join(" | ")));
    }

    void gridFollowsTheRecord() {
        VentanaPrueba v;
        v.show();
        auto *rejilla = v.findChild<QTableView *>(QStringLiteral("Rejilla"));
        // Moving the table to its last record must move the grid's current row to 3, and picking
        // grid row 1 must make 000002/05 current, shown as 2/4.
        v.tabla()->last();
        QCOMPARE(rejilla->currentIndex().row(), 3);
        rejilla->setCurrentIndex(rejilla->model()->index(1, 0));
        QCOMPARE(v.tabla()->value("Numero").toString(), QStringLiteral("000002/05"));
        QCOMPARE(v.posicion(), QStringLiteral("2/4"));
    }
};

// The test class is declared in this .cpp file with Q_OBJECT, so the moc output is included here.
QTEST_MAIN(TstVentanaRegistro)
#include "tst_ventanaregistro.moc"
