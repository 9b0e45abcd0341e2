/*
 * Checks the report engine (MotorListado) against a hauls listing (Listado) read from portes.DB:
 * the page bands and cells it lays out, text wrapping, page breaks, groups and totals, single-page
 * layout, PDF output and the preview window. initTestCase must run first. It opens company 7 in a
 * temporary program and stores 3 hauls for plate 1111AAA and 45 for 2222BBB. Each test then opens
 * its own filtered Table through abrir and hands it to an engine, and the engine must leave the
 * table's cursor and controls as it found them. The last test adds 700 hauls for 3333CCC, and the
 * earlier tests count on those rows not being there yet, such as the 48 hauls expected with no
 * filter.
 */
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Listado.h"
#include "common/MotorListado.h"
#include "common/VistaPreliminar.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Banda = ElementoPagina::Banda;

namespace {
// A load text with spaces, long enough that it wraps onto several lines of its column.
const QString kLargo = QStringLiteral(
    "POLIGONO INDUSTRIAL DE LAS CUARENTA FANEGAS, NAVE DIECISIETE, MUELLE DE CARGA TRES, "
    "ENTRADA POR LA CALLE DE ATRAS");
// A single word wider than its column, so the engine has to break it inside the word.
const QString kSinEspacios = QStringLiteral("DESCARGASINESPACIOSQUENOCABEENSUCOLUMNAENUNALINEA");

// Takes the text by value, so the caller's string keeps its spaces. Wrapped lines can drop the
// spaces at their breaks, so both sides are compared without any spaces.
QString sinBlancos(QString t) {
    return t.remove(' ');
}
} // namespace

class TstListado : public QObject {
    Q_OBJECT

    ProgramaTemporal programa;
    // The one connection for the whole run: initTestCase opens the company on it and fills
    // portes.DB, and every Table in the tests is built on it.
    Connection db{QStringLiteral("VIVOZED")};
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Set in initTestCase, where i % 6 == 1 picks i = 1, 7, 13, 19, 25, 31, 37 and 43, so it ends
    // at 8.
    int largos = 0; // hauls of the long run that wrap
    // Stored before previsualizar blocks, so the timer in vistaPreliminar can turn the paper width
    // into the pixel width it expects for a sheet.
    QSizeF motorTamano;

    // Converts a PDF to text with the pdftotext tool, which must be on the PATH, writing to stdout
    // ("-"). The output is split on the form feeds it puts between pages. A timeout or a non-zero
    // exit gives an empty list, so the caller's page count check fails.
    static QStringList paginasPdf(const QString &ruta) {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ruta, "-"});
        if (!pdftotext.waitForFinished(30000) || pdftotext.exitCode() != 0)
            return {};
        return QString::fromUtf8(pdftotext.readAllStandardOutput()).split('\f', Qt::SkipEmptyParts);
    }

    // Inserts one haul. The number is n padded to six digits plus "/05" (1 gives "000001/05"). The
    // date is 1 Feb 2005 plus n % 20 days (1 gives 02/02/2005). A null precio leaves the haul
    // without a price.
    void porte(int n, const QString &matricula, QVariant precio, const QString &carga,
               const QString &descarga = QStringLiteral("BARCELONA")) {
        ProgramaTemporal::insertar(db, QStringLiteral("portes.DB"),
                                   {{"Numero", QStringLiteral("%1/05").arg(n, 6, 10, QChar('0'))},
                                    {"Fecha", QDate(2005, 2, 1).addDays(n % 20)},
                                    {"Matricula", matricula},
                                    {"Transportista", QStringLiteral("CLIENTE %1").arg(n)},
                                    {"Carga", carga},
                                    {"Descarga", descarga},
                                    {"Precio", precio},
                                    {"Facturado", "No"},
                                    {"Pagado", "Sí"},
                                    {"Reportado", "No"}});
    }

    // The hauls listing as the hauls window declares it, with a count in the summary.
    static Listado listadoPortes(const QString &filtro, const QString &numero) {
        using V = Listado::Valor;
        // Column indexes as added, which celdas() uses: 0 ID, 1 Número, 2 Fecha, 3 Matrícula, 4
        // Cliente, 5 Carga, 6 Descarga, 7 Precio, and 8 to 10 for the three flags.
        Listado l;
        l.titulo = QStringLiteral("LISTADO DE PORTES");
        l.orientacion = QPageLayout::Landscape;
        l.fijarFiltro(filtro);
        l.fijarNumero(numero);
        l.anadirColumna(QStringLiteral("ID"), V::deCampo(QStringLiteral("ID")), 0.6);
        l.anadirColumna(QStringLiteral("Número"), V::deCampo(QStringLiteral("Numero")));
        l.anadirColumna(QStringLiteral("Fecha"), V::deCampo(QStringLiteral("Fecha")));
        l.anadirColumna(QStringLiteral("Matrícula"), V::deCampo(QStringLiteral("Matricula")));
        l.anadirColumna(QStringLiteral("Cliente"), V::deCampo(QStringLiteral("Transportista")), 2);
        l.anadirColumna(QStringLiteral("Carga"), V::deCampo(QStringLiteral("Carga")), 2);
        l.anadirColumna(QStringLiteral("Descarga"), V::deCampo(QStringLiteral("Descarga")), 2);
        l.anadirColumna(QStringLiteral("Precio"),
                        V::deCampo(QStringLiteral("Precio"), Formato::kMoneda), 1.2,
                        Qt::AlignRight);
        // Each flag column is headed by the first two letters of its field ("Fa", "Pa", "Re"), and
        // its width of 7 is taken in millimetres, as its Medida is set.
        for (const char *f : {"Facturado", "Pagado", "Reportado"}) {
            Listado::Columna &c = l.anadirColumna(QString::fromLatin1(f).left(2),
                                                  V::deCampo(QString::fromLatin1(f)), 7);
            c.medida = Listado::Columna::Medida::Milimetros;
        }
        // The summary holds a record count and the sum of Precio. The sum is placed under the
        // Precio column, which listadoPequeno checks by comparing the left and right edges.
        l.resumen << Listado::LineaResumen::conTotal(QStringLiteral("Nº:"),
                                                     Listado::Total::cuenta())
                  << Listado::LineaResumen::conTotal(QStringLiteral("Total:"),
                                                     Listado::Total::suma(QStringLiteral("Precio")),
                                                     l.columna(QStringLiteral("Precio")));
        l.pie.empresa = Listado::rotuloEmpresa();
        return l;
    }

    // The same expression filters the table and is shown after "Filtro:" in the title band.
    static QString filtroMatricula(const QString &m) {
        return QStringLiteral("[Matricula] = '%1'").arg(m);
    }

    // The table is a child of owner, so it is destroyed with the test's local QObject. It is
    // ordered by Numero, so record indexes in the run follow the haul numbers.
    Table *abrir(QObject *owner, const QString &matricula) {
        auto *t = new Table(&db, QStringLiteral("portes.DB"), owner);
        t->setIndexFieldNames(QStringLiteral("Numero"));
        t->setFilter(filtroMatricula(matricula));
        t->setFiltered(true);
        t->open();
        return t;
    }

    // Only text elements of the band are kept; drawn lines, such as the footer rule that
    // dosPaginas looks for, are left out.
    static QList<ElementoPagina> banda(const PaginaListado &p, Banda b) {
        QList<ElementoPagina> es;
        for (const ElementoPagina &e : p.elementos)
            if (e.banda == b && e.tipo == ElementoPagina::Tipo::Texto)
                es << e;
        return es;
    }

    // The detail lines of one record, in the order they were laid out.
    static QList<ElementoPagina> celdas(const PaginaListado &p, int registro, int columna = -1) {
        QList<ElementoPagina> es;
        for (const ElementoPagina &e : banda(p, Banda::Detalle))
            if (e.registro == registro && (columna < 0 || e.columna == columna))
                es << e;
        return es;
    }

private Q_SLOTS:
    void initTestCase() {
        // The main form holds the company settings (ajustes), which are loaded below from the
        // program's ini file once the company is open.
        principal = std::make_unique<TFormMenuPrincipal>();
        ABRIR_EMPRESA(programa, db, 7, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa.ini()));
        // All hauls are inserted in one transaction and committed together.
        Transaction tx(db);
        // The three 1111AAA hauls: 1234,50 plus no price plus 100,00 gives the total of 1.334,50.
        // Haul 2 carries both long texts.
        porte(1, QStringLiteral("1111AAA"), 1234.5, QStringLiteral("MADRID"));
        porte(2, QStringLiteral("1111AAA"), QVariant(), kLargo, kSinEspacios);
        porte(3, QStringLiteral("1111AAA"), 100.0, QStringLiteral("VALENCIA"));
        for (int i = 0; i < 45; ++i) {
            // Every sixth haul wraps onto several lines; one of them falls on the page break.
            const bool largo = i % 6 == 1;
            largos += largo;
            // Prices are 10 × (i + 1) for i from 0 to 44, so the 2222BBB total is 10 × 1035 =
            // 10.350,00.
            porte(100 + i, QStringLiteral("2222BBB"), 10.0 * (i + 1),
                  largo ? kLargo : QStringLiteral("CARGA %1").arg(i));
        }
        tx.commit();
    }

    void listadoPequeno() {
        QObject owner;
        Table *t = abrir(&owner, QStringLiteral("1111AAA"));
        // Moves the cursor off the first record, so the check at the end shows the engine puts the
        // cursor back where it found it and not on the first row.
        t->next();
        const qint64 actual = t->rowId();
        MotorListado motor(
            listadoPortes(filtroMatricula(QStringLiteral("1111AAA")), QStringLiteral("3")), t);
        QCOMPARE(motor.numeroPaginas(), 1);
        const PaginaListado &p = motor.paginas().first();

        QCOMPARE(
            p.textos(Banda::Titulo),
            QStringList({"LISTADO DE PORTES", "Filtro:", "[Matricula] = '1111AAA'", "Nº:", "3"}));
        QCOMPARE(p.textos(Banda::Columnas),
                 QStringList({"ID", "Número", "Fecha", "Matrícula", "Cliente", "Carga", "Descarga",
                              "Precio", "Fa", "Pa", "Re"}));
        QStringList primera;
        for (const ElementoPagina &e : celdas(p, 0))
            primera << e.texto;
        // The ID column is skipped because it holds the generated row id. Haul 1 shows the date
        // 02/02/2005 and its price in the Spanish money format.
        QCOMPARE(primera.mid(1),
                 QStringList({"000001/05", "02/02/2005", "1111AAA", "CLIENTE 1", "MADRID",
                              "BARCELONA", "1.234,50", "No", "Sí", "No"}));
        // Record 1 is the haul with a null price: its Precio cell produces no element at all.
        QVERIFY(celdas(p, 1, 7).isEmpty()); // no price, no text
        QCOMPARE(celdas(p, 2, 7).first().texto, QStringLiteral("100,00"));
        QCOMPARE(celdas(p, 2, 7).first().alineacion, Qt::Alignment(Qt::AlignRight));

        QCOMPARE(p.textos(Banda::Resumen), QStringList({"Nº:", "3", "Total:", "1.334,50"}));
        const ElementoPagina precio = celdas(p, 0, 7).first();
        const ElementoPagina total = banda(p, Banda::Resumen).last();
        QCOMPARE(total.rect.left(), precio.rect.left());
        QCOMPARE(total.rect.right(), precio.rect.right());

        const QStringList pie = p.textos(Banda::PiePagina);
        QCOMPARE(pie.size(), 3);
        // The first footer item is the print date and time, which changes on every run, so only
        // its pattern is checked. The company label and "page/pages" follow it.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"))
                    .match(pie[0])
                    .hasMatch());
        QCOMPARE(pie.mid(1), QStringList({"7 -  TRANSPORTES PRUEBA", "1/1"}));

        // After laying out, the cursor is back on its row and the table's controls are enabled
        // again.
        QCOMPARE(t->rowId(), actual);
        QVERIFY(!t->controlsDisabled());
    }

    // Long texts continue on more lines of their own column, a word wider than the column
    // breaks inside, and the next record starts below the tallest cell.
    void textoLargoEnVariasLineas() {
        QObject owner;
        // No filter is passed to the listing, but the table is still filtered to 1111AAA, so
        // record 1 is haul 2 with both long texts.
        MotorListado motor(listadoPortes(QString(), QString()),
                           abrir(&owner, QStringLiteral("1111AAA")));
        const PaginaListado &p = motor.paginas().first();
        double finFila = 0;
        for (const auto &[columna, texto] : {std::pair{5, kLargo}, std::pair{6, kSinEspacios}}) {
            const QList<ElementoPagina> lineas = celdas(p, 1, columna);
            QVERIFY2(lineas.size() > 1, qPrintable(texto));
            QString junto;
            for (int i = 0; i < lineas.size(); ++i) {
                junto += lineas[i].texto;
                // Every wrapped line keeps the column's left edge and width, and each starts at or
                // below the previous one. The 0.01 allows for floating-point rounding.
                QCOMPARE(lineas[i].rect.left(), lineas.first().rect.left());
                QCOMPARE(lineas[i].rect.width(), lineas.first().rect.width());
                if (i > 0)
                    QVERIFY(lineas[i].rect.top() >= lineas[i - 1].rect.bottom() - 0.01);
            }
            // Joining the lines without spaces gives back the whole text, so the wrap loses no
            // characters.
            QCOMPARE(sinBlancos(junto), sinBlancos(texto));
            finFila = std::max(finFila, lineas.last().rect.bottom());
        }
        // A short cell in the same record takes a single line, level with the first line of the
        // wrapped cell.
        QCOMPARE(celdas(p, 1, 1).size(), 1);
        QCOMPARE(celdas(p, 1, 1).first().rect.top(), celdas(p, 1, 5).first().rect.top());
        QVERIFY(celdas(p, 2).first().rect.top() >= finFila);
    }

    // A run over two pages: the title band on the first page only, the heads on both, no
    // record split between pages and nothing under the footer line.
    void dosPaginas() {
        QObject owner;
        MotorListado motor(
            listadoPortes(filtroMatricula(QStringLiteral("2222BBB")), QStringLiteral("45")),
            abrir(&owner, QStringLiteral("2222BBB")));
        // The 45 hauls of 2222BBB need two pages. The summary, with the count 45 and the 10.350,00
        // total, comes only on the last page.
        QCOMPARE(motor.numeroPaginas(), 2);
        const QList<PaginaListado> &ps = motor.paginas();
        QVERIFY(!ps[0].textos(Banda::Titulo).isEmpty());
        QVERIFY(ps[1].textos(Banda::Titulo).isEmpty());
        QCOMPARE(ps[1].textos(Banda::Columnas), ps[0].textos(Banda::Columnas));
        QCOMPARE(ps[0].textos(Banda::PiePagina).last(), QStringLiteral("1/2"));
        QCOMPARE(ps[1].textos(Banda::PiePagina).last(), QStringLiteral("2/2"));
        QVERIFY(ps[0].textos(Banda::Resumen).isEmpty());
        QCOMPARE(ps[1].textos(Banda::Resumen), QStringList({"Nº:", "45", "Total:", "10.350,00"}));

        QHash<int, QSet<int>> paginasDe;
        int lineasLargas = 0;
        for (int i = 0; i < ps.size(); ++i) {
            // The top of the footer's rule, the one Linea element in the PiePagina band; no detail
            // cell may reach below it.
            double pie = 0;
            for (const ElementoPagina &e : ps[i].elementos)
                if (e.banda == Banda::PiePagina && e.tipo == ElementoPagina::Tipo::Linea)
                    pie = e.rect.top();
            QVERIFY(pie > 0);
            for (const ElementoPagina &e : banda(ps[i], Banda::Detalle)) {
                // Collects the pages each record shows on. A set of size one per record means no
                // record is split over a page break.
                paginasDe[e.registro] << i;
                QVERIFY(e.rect.bottom() <= pie);
                // Short hauls read exactly "CARGA <index>", because the index in the run matches
                // the i used in initTestCase. Every other Carga line belongs to a wrapped haul,
                // and each of the 8 long hauls gives at least two.
                lineasLargas +=
                    e.columna == 5 && e.texto != QStringLiteral("CARGA %1").arg(e.registro);
            }
        }
        QCOMPARE(paginasDe.size(), 45);
        for (auto it = paginasDe.cbegin(); it != paginasDe.cend(); ++it)
            QVERIFY2(it.value().size() == 1, qPrintable(QString::number(it.key())));
        QVERIFY(lineasLargas >= 2 * largos); // the long hauls did wrap
    }

    // A page laid out on its own, in any order, is the page of the whole run: groups, their
    // totals, the summary, a header and a foot on every page with the page numbers, and long
    // lines over the page breaks. The data set stays on its record.
    void paginaSuelta_data() {
        // "un camión" keeps only the 45 hauls of 2222BBB. With no filter, all 48 hauls are listed,
        // and ordering by Numero keeps each plate's hauls together, so the Matricula groups are
        // contiguous.
        QTest::addColumn<QString>("filtro");
        QTest::newRow("un camión") << filtroMatricula(QStringLiteral("2222BBB"));
        QTest::newRow("dos grupos") << QString();
    }
    void paginaSuelta() {
        QFETCH(QString, filtro);
        QObject owner;
        Table *t = abrir(&owner, QStringLiteral("2222BBB"));
        // Replaces the filter set by abrir; an empty filter turns filtering off.
        t->setFilter(filtro);
        t->setFiltered(!filtro.isEmpty());
        // Puts the cursor on the fourth record and remembers it, so each later pagina(i) call can
        // be checked for leaving it there.
        t->first();
        t->moveBy(3);
        const qint64 fila = t->rowId();
        Listado l = listadoPortes(QString(), QString());
        Listado::Grupo g;
        g.clave = Listado::Valor::deCampo(QStringLiteral("Matricula"));
        g.cabecera << Listado::Bloque{Listado::Valor::deCampo(QStringLiteral("Matricula")),
                                      QRectF(0, 0, 0, 5)};
        g.pie << Listado::LineaResumen::conTotal(QStringLiteral("Suma:"),
                                                 Listado::Total::suma(QStringLiteral("Precio")));
        l.grupos << g;
        // A page-header block marked numerado. Its %1/%2 come out as the page number and the page
        // count, for example "Página: 2/7".
        Listado::Bloque numero{Listado::Valor::texto(QStringLiteral("Página: %1/%2"))};
        numero.numerado = true;
        numero.rect = QRectF(0, 0, 0, 5);
        l.cabeceraPagina << numero;
        // A tall page-foot block leaves little room for detail, so the run needs more than five
        // pages and the page breaks fall across groups and long lines.
        l.piePagina << Listado::Bloque{Listado::Valor::texto(QStringLiteral("PIE")),
                                       QRectF(0, 0, 0, 110)};
        // Both engines share the same table. entero lays out the whole run through paginas(), and
        // suelto lays out one page at a time through pagina(i), from the last page to the first.
        MotorListado entero(l, t), suelto(l, t);
        const QList<PaginaListado> &ps = entero.paginas();
        QVERIFY(ps.size() > 5);
        QCOMPARE(suelto.numeroPaginas(), ps.size());
        for (int i = int(ps.size()) - 1; i >= 0; --i) {
            const PaginaListado p = suelto.pagina(i);
            QCOMPARE(p.elementos.size(), ps[i].elementos.size());
            for (int k = 0; k < p.elementos.size(); ++k) {
                const ElementoPagina &a = p.elementos[k], &b = ps[i].elementos[k];
                QCOMPARE(a.texto, b.texto);
                QCOMPARE(a.rect, b.rect);
                QCOMPARE(a.banda, b.banda);
            }
            QCOMPARE(p.textos(Banda::CabeceraPagina).first(),
                     QStringLiteral("Página: %1/%2").arg(i + 1).arg(ps.size()));
            QVERIFY(p.textos(Banda::PiePagina).contains(QStringLiteral("PIE")));
            QCOMPARE(t->rowId(), fila);
        }
        // Asking for a page past the end gives a page with no elements.
        QVERIFY(suelto.pagina(int(ps.size())).elementos.isEmpty());
        QCOMPARE(ps.last().textos(Banda::Resumen).at(1),
                 QString::number(filtro.isEmpty() ? 48 : 45));
    }

    void listadoVacio() {
        QObject owner;
        // No haul has this plate. The listing still gives one page with its title, its 11
        // headings, no detail, and zero count and total.
        Table *t = abrir(&owner, QStringLiteral("NINGUNA"));
        MotorListado motor(
            listadoPortes(filtroMatricula(QStringLiteral("NINGUNA")), QStringLiteral("0")), t);
        QCOMPARE(motor.numeroPaginas(), 1);
        const PaginaListado &p = motor.paginas().first();
        QCOMPARE(p.textos(Banda::Titulo).first(), QStringLiteral("LISTADO DE PORTES"));
        QCOMPARE(p.textos(Banda::Columnas).size(), 11);
        QVERIFY(p.textos(Banda::Detalle).isEmpty());
        QCOMPARE(p.textos(Banda::Resumen), QStringList({"Nº:", "0", "Total:", "0"}));
        QCOMPARE(p.textos(Banda::PiePagina).last(), QStringLiteral("1/1"));
        QVERIFY(!t->controlsDisabled());
    }

    // Each change of the key closes the group with its own sums and opens the next one.
    void grupos() {
        QObject owner;
        // Indexed by Matricula and unfiltered, so all 48 hauls come in plate order and form two
        // groups.
        auto *t = new Table(&db, QStringLiteral("portes.DB"), &owner);
        t->setIndexFieldNames(QStringLiteral("Matricula"));
        t->open();
        Listado l;
        l.titulo = QStringLiteral("PORTES POR CAMIÓN");
        l.anadirColumna(QStringLiteral("Número"),
                        Listado::Valor::deCampo(QStringLiteral("Numero")));
        l.anadirColumna(QStringLiteral("Precio"),
                        Listado::Valor::deCampo(QStringLiteral("Precio"), Formato::kMoneda), 1,
                        Qt::AlignRight);
        Listado::Grupo g;
        g.clave = Listado::Valor::deCampo(QStringLiteral("Matricula"));
        // The group header text is computed from the current record through a function on the data
        // set.
        g.cabecera << Listado::Bloque{Listado::Valor::de([](const DataSet &d) -> QString {
                                          return QStringLiteral("Camión: ") +
                                                 d.value(QStringLiteral("Matricula")).toString();
                                      }),
                                      QRectF(0, 0, 0, 5),
                                      Qt::AlignLeft,
                                      9,
                                      true,
                                      true};
        // Expected footers: 1111AAA sums to 1.334,50, and its mean of 444,83 is 1334,50 / 3, so
        // the haul with no price still counts in the average. 2222BBB gives 10.350,00 / 45 =
        // 230,00.
        g.pie << Listado::LineaResumen{
            QStringLiteral("Suma:"),
            {{QString(), Listado::Total::suma(QStringLiteral("Precio")), 1},
             {QString(), Listado::Total::media(QStringLiteral("Precio")), -1}}};
        l.grupos << g;
        l.resumen << Listado::LineaResumen::conTotal(QStringLiteral("Portes:"),
                                                     Listado::Total::cuenta());
        MotorListado motor(l, t);
        QStringList cabeceras, pies;
        for (const PaginaListado &p : motor.paginas()) {
            cabeceras << p.textos(Banda::CabeceraGrupo);
            pies << p.textos(Banda::PieGrupo);
        }
        QCOMPARE(cabeceras, QStringList({"Camión: 1111AAA", "Camión: 2222BBB"}));
        QCOMPARE(pies,
                 QStringList({"Suma:", "1.334,50", "444,83", "Suma:", "10.350,00", "230,00"}));
        QCOMPARE(motor.paginas().last().textos(Banda::Resumen), QStringList({"Portes:", "48"}));
        // The first group's footer comes after its last record and before the next header.
        const PaginaListado &p = motor.paginas().first();
        // These are indexes in the page's element list: the last element of record 2 (the last
        // 1111AAA haul), the first group-footer element, and the second group's header.
        int ultimo = -1, pie = -1, siguiente = -1;
        for (int i = 0; i < p.elementos.size(); ++i) {
            const ElementoPagina &e = p.elementos[i];
            if (e.banda == Banda::Detalle && e.registro == 2)
                ultimo = i;
            if (pie < 0 && e.banda == Banda::PieGrupo)
                pie = i;
            if (e.texto == QStringLiteral("Camión: 2222BBB"))
                siguiente = i;
        }
        QVERIFY(ultimo < pie && pie < siguiente);
    }

    void pdf() {
        QObject owner;
        MotorListado motor(
            listadoPortes(filtroMatricula(QStringLiteral("2222BBB")), QStringLiteral("45")),
            abrir(&owner, QStringLiteral("2222BBB")));
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("listado.pdf"));
        // The PDF is read back with pdftotext, so the texts and page numbers can be checked on
        // each of the two pages.
        QVERIFY(motor.guardarPdf(ruta));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ruta, "-"});
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString texto = QString::fromUtf8(pdftotext.readAllStandardOutput());
        const QStringList paginas = texto.split('\f', Qt::SkipEmptyParts);
        QCOMPARE(paginas.size(), 2);
        QVERIFY(paginas[0].contains(QStringLiteral("LISTADO DE PORTES")));
        QVERIFY(paginas[0].contains(QStringLiteral("[Matricula] = '2222BBB'")));
        QVERIFY(paginas[0].contains(QRegularExpression(QStringLiteral("Filtro:"))));
        QVERIFY(paginas[0].contains(QRegularExpression(QStringLiteral("Nº:\\s+45"))));
        QVERIFY(paginas[0].contains(QStringLiteral("1/2")));
        QVERIFY(!paginas[1].contains(QStringLiteral("LISTADO DE PORTES")));
        QVERIFY(paginas[1].contains(QRegularExpression(QStringLiteral("Total:\\s+10.350,00"))));
        QVERIFY(paginas[1].contains(QStringLiteral("2/2")));
        QVERIFY(paginas[1].contains(QStringLiteral("TRANSPORTES PRUEBA")));

        // Declares the warning QPainter gives when it cannot open the file as expected; the
        // message must appear, and it is not reported as unexpected output.
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
        QVERIFY(!motor.guardarPdf(dir.filePath(QStringLiteral("no/existe/listado.pdf"))));
    }

    // The progress window is up while the pages are laid out and gone before the preview opens;
    // the preview saves the same pages as PDF, and the table stays still until it closes.
    void vistaPreliminar_data() {
        QTest::addColumn<bool>("progreso");
        QTest::newRow("con progreso") << true;
        QTest::newRow("sin progreso") << false;
    }

    void vistaPreliminar() {
        QFETCH(bool, progreso);
        QObject owner;
        Table *t = abrir(&owner, QStringLiteral("1111AAA"));
        QStringList avisos;
        // A static hook that the engine calls to show and to close its progress window. While the
        // window is shown, the table's controls must be disabled. The hook is cleared after the
        // preview, so no later code calls lambdas that hold references to this function's locals.
        MotorListado::fijarAvisoProgreso({[&](const QString &texto) {
                                              avisos << texto;
                                              QVERIFY(t->controlsDisabled());
                                          },
                                          [&] { avisos << QStringLiteral("cerrar"); }});
        QTemporaryDir dir;
        const QString ruta = dir.filePath(QStringLiteral("vista"));
        QStringList alAbrir;
        bool quieta = false, maximizada = false;
        QRect zona;
        HojasVista::Ajuste ajuste = HojasVista::Ajuste::Libre;
        int anchoHoja = 0, anchoVista = 0;
        QWidget ventana;
        ventana.setGeometry(20, 20, 600, 400);
        // A zero timer fires inside the modal loop of the preview that previsualizar opens. If no
        // VistaPreliminar is the active modal widget, it does nothing, and the defaults left in
        // the variables make the checks fail.
        QTimer::singleShot(0, this, [&] {
            auto *vista = qobject_cast<VistaPreliminar *>(QApplication::activeModalWidget());
            if (!vista)
                return;
            // Taken as the preview opens: with progress on, the progress window must already have
            // been shown and closed.
            alAbrir = avisos;
            quieta = t->controlsDisabled();
            maximizada = vista->windowState().testFlag(Qt::WindowMaximized);
            zona = vista->geometry();
            ajuste = vista->hojas()->ajuste();
            anchoVista = vista->hojas()->viewport()->width();
            // Expected sheet width in pixels is millimetres × zoom × dots per inch / 25.4. For
            // example, 200 mm at zoom 1 and 96 dpi gives 756 px.
            anchoHoja = qRound(motorTamano.width() * vista->hojas()->zoom() *
                               vista->hojas()->viewport()->logicalDpiX() / 25.4);
            // Replaces the file dialog with a function that returns ruta. The file saved ends in
            // ".pdf", as the check below expects.
            vista->fijarElegirPdf([&] { return ruta; });
            if (auto *accion = vista->findChild<QAction *>(QStringLiteral("ActGuardarPdf")))
                accion->trigger();
            // Closing the preview ends its modal loop, so previsualizar returns.
            vista->reject();
        });
        MotorListado motor(listadoPortes(QString(), QStringLiteral("3")), t);
        motorTamano = motor.tamanoPapel();
        motor.previsualizar(&ventana, progreso);
        MotorListado::fijarAvisoProgreso({});

        const QStringList esperados =
            progreso ? QStringList({MotorListado::kTextoProgreso, QStringLiteral("cerrar")})
                     : QStringList();
        QCOMPARE(alAbrir, esperados);
        QCOMPARE(avisos, esperados);
        QVERIFY(quieta);
        QCOMPARE(paginasPdf(ruta + QStringLiteral(".pdf")).size(), 1);
        // Over the whole window that asked for it, its pages as wide as it is.
        QVERIFY(maximizada);
        QVERIFY2(zona.contains(ventana.geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(zona.x())
                                                                   .arg(zona.y())
                                                                   .arg(zona.width())
                                                                   .arg(zona.height())));
        QCOMPARE(ajuste, HojasVista::Ajuste::AnchoPagina);
        // Fitting to page width leaves the sheet no wider than the viewport, and wider than 80% of
        // it.
        QVERIFY2(anchoHoja <= anchoVista && anchoHoja > anchoVista * 8 / 10,
                 qPrintable(QStringLiteral("%1 / %2").arg(anchoHoja).arg(anchoVista)));
        QVERIFY(!t->controlsDisabled());
    }

    // A long listing is looked at page by page: only the pages in sight are painted and kept,
    // the page box follows the view and moves it, and printing a range prints those pages.
    void vistaDeUnListadoLargo() {
        {
            Transaction tx(db);
            // Haul numbers 1000 to 1699 do not clash with those stored in initTestCase, and 700
            // records give more than ten pages.
            for (int i = 0; i < 700; ++i)
                porte(1000 + i, QStringLiteral("3333CCC"), 1.0, QStringLiteral("CARGA %1").arg(i));
            tx.commit();
        }
        QObject owner;
        MotorListado motor(listadoPortes(QString(), QStringLiteral("700")),
                           abrir(&owner, QStringLiteral("3333CCC")));
        const int paginas = motor.numeroPaginas();
        QVERIFY2(paginas > 10, qPrintable(QString::number(paginas)));
        VistaPreliminar vista(motor, QStringLiteral("LISTADO DE PORTES"));
        vista.resize(900, 700);
        vista.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vista));
        HojasVista *hojas = vista.hojas();
        auto *numero = vista.findChild<QSpinBox *>(QStringLiteral("Pagina"));
        QVERIFY(numero);
        // Forces a synchronous repaint, then returns how many page images the view keeps and how
        // many pages are in sight.
        const auto pintadas = [&] {
            hojas->viewport()->repaint();
            const auto [primera, ultima] = hojas->paginasVisibles();
            return std::pair{hojas->imagenesGuardadas(), ultima - primera + 1};
        };
        // The view's current page (from 0) and the page box (from 1) must agree. The view may keep
        // at most two more images than the pages in sight.
        const auto comprobar = [&](int pagina) {
            QCOMPARE(hojas->paginaActual(), pagina);
            QCOMPARE(numero->value(), pagina + 1);
            const auto [guardadas, visibles] = pintadas();
            QVERIFY2(guardadas >= 1 && guardadas <= visibles + 2,
                     qPrintable(QStringLiteral("%1 de %2").arg(guardadas).arg(visibles)));
        };
        comprobar(0);
        // The page in sight is paper with print on it, not the grey around it.
        const QImage pantalla = hojas->viewport()->grab().toImage();
        // The pixel in the middle, 20 px from the top of the viewport, must be white paper and not
        // the grey background.
        QCOMPARE(pantalla.pixelColor(pantalla.width() / 2, 20), QColor(Qt::white));

        vista.findChild<QAction *>(QStringLiteral("ActUltimaPagina"))->trigger();
        comprobar(paginas - 1);
        vista.findChild<QAction *>(QStringLiteral("ActPaginaAnterior"))->trigger();
        comprobar(paginas - 2);
        for (int i = 0; i < paginas; ++i) // scrolling through every page keeps no more images
            hojas->irAPagina(i), pintadas();
        comprobar(paginas - 1);
        // The page box counts from 1, so 3 selects page index 2.
        numero->setValue(3);
        comprobar(2);

        vista.findChild<QAction *>(QStringLiteral("ActPaginaEntera"))->trigger();
        // Fitting the whole page leaves the sheet's height in pixels no taller than the viewport.
        QVERIFY(qRound(motor.tamanoPapel().height() * hojas->zoom() *
                       hojas->viewport()->logicalDpiX() / 25.4) <= hojas->viewport()->height());
        const double entera = hojas->zoom();
        vista.findChild<QAction *>(QStringLiteral("ActAcercar"))->trigger();
        QCOMPARE(hojas->ajuste(), HojasVista::Ajuste::Libre);
        QVERIFY(hojas->zoom() > entera);
        QCOMPARE(hojas->paginaActual(), 2); // zooming keeps the page in sight

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("rango.pdf")));
        // Pages 1 and 2 are counted from 0, so their footers read "2/N" and "3/N".
        QVERIFY(motor.imprimir(&printer, 1, 2));
        const QStringList impresas = paginasPdf(printer.outputFileName());
        QCOMPARE(impresas.size(), 2);
        QVERIFY(impresas[0].contains(QStringLiteral("2/%1").arg(paginas)));
        QVERIFY(impresas[1].contains(QStringLiteral("3/%1").arg(paginas)));
    }
};

QTEST_MAIN(TstListado)
#include "tst_listado.moc"
