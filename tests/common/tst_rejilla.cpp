/*
 * Tests RejillaAgrupada bound to a Table over reportes.DB, together with ExportarRejilla. The
 * program and datos are created once; before each test, init empties the reports, inserts five of
 * them, and builds a fresh Table and grid, and cleanup deletes both. The grid is attached to the
 * table before the table opens, and then shown at a fixed size so widths and visual rects are
 * real. Each check reads results back through a second path: the footer labels, a separate Table
 * using the generated filter, the INI file, and the exported text, XML and HTML files. The xlsx
 * file is read back by a Python script using openpyxl.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "common/ExportarRejilla.h"
#include "common/RejillaAgrupada.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>

namespace {
// The format strings have positive, negative and zero sections. Output uses '.' for thousands and
// ',' for decimals, so a sum of 1390.75 shows as "1.390,75". A group whose only price is null
// shows the zero section "0".
const QString kEntero = QStringLiteral("###,###,###,##0;-###,###,###,##0;0");
const QString kMoneda = QStringLiteral("###,###,###,##0.00;-###,###,###,##0.00;0");

// The field name is taken as Latin-1 and the title as UTF-8, since titles such as "Matrícula" and
// "Nº" carry non-ASCII characters.
ColumnaRejilla columna(const char *campo, const char *titulo) {
    ColumnaRejilla c;
    c.campo = QString::fromLatin1(campo);
    c.titulo = QString::fromUtf8(titulo);
    return c;
}
} // namespace

// The grouping grid over the reports table: footer, groups, the filter as a table filter and
// the exports, each read back.
class TstRejilla : public QObject {
    Q_OBJECT

    ProgramaTemporal *programa = nullptr;
    // Created once for the whole run; tabla and rejilla are rebuilt by init for every test.
    TDatos *datos = nullptr;
    Table *tabla = nullptr;
    RejillaAgrupada *rejilla = nullptr;

    // Adds one report with a fixed load and billing flag. A null precio stores a report without a
    // price. NumREgistro is not set here, and the tests expect it to number the reports 1, 2, … in
    // insertion order after vaciar.
    void reporte(const char *numero, const char *cliente, const char *matricula, QDate fecha,
                 QVariant precio) {
        ProgramaTemporal::insertar(*datos->db, QStringLiteral("reportes.DB"),
                                   {{"Numero", numero},
                                    {"Transportista", QString::fromUtf8(cliente)},
                                    {"Matricula", matricula},
                                    {"Fecha", fecha},
                                    {"Precio", precio},
                                    {"Carga", "BILBAO"},
                                    {"Facturado", "No"}});
    }
    // NumREgistro of each shown row, in the grid's row order.
    QStringList ids() const {
        QStringList out;
        for (int i = 0; i < rejilla->filas(); ++i)
            out << rejilla->texto(i, QStringLiteral("NumREgistro"));
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        programa = new ProgramaTemporal;
        datos = new TDatos;
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("PRUEBAS"));
    }
    void cleanupTestCase() {
        delete datos;
        delete programa;
    }

    // In order, the five reports are numbered 1 to 5. Report 2 has no price.
    void init() {
        ProgramaTemporal::vaciar(*datos->db, QStringLiteral("reportes.DB"));
        // 1..5: two clients, three trucks, one report without a price.
        reporte("000001/26", "TRANSPORTES ÁNA", "1111AAA", QDate(2026, 3, 1), 100.0);
        reporte("000002/26", "LOGÍSTICA SUR", "2222BBB", QDate(2026, 3, 2), QVariant());
        reporte("000003/26", "TRANSPORTES ÁNA", "2222BBB", QDate(2026, 3, 3), 250.5);
        reporte("000004/26", "TRANSPORTES ÁNA", "1111AAA", QDate(2026, 3, 4), 1000.25);
        reporte("000005/26", "LOGÍSTICA SUR", "3333CCC", QDate(2026, 3, 5), 40.0);
        tabla = new Table(datos->db, QStringLiteral("reportes.DB"));
        rejilla = new RejillaAgrupada;
        rejilla->setObjectName(QStringLiteral("RejillaPrueba"));
        ColumnaRejilla precio = columna("Precio", "Precio");
        precio.formato = kMoneda;
        rejilla->setColumnas({columna("NumREgistro", "ID"), columna("Numero", "Nº"),
                              columna("Fecha", "Fecha"), columna("Matricula", "Matrícula"),
                              columna("Transportista", "Cliente"), precio});
        // The footer counts the ID column and adds up the prices.
        rejilla->setResumen(QStringLiteral("NumREgistro"), ResumenColumna::Cuenta, kEntero);
        rejilla->setResumen(QStringLiteral("Precio"), ResumenColumna::Suma, kMoneda);
        // setDataSet comes before open, so the grid sees the table open and loads its rows.
        rejilla->setDataSet(tabla);
        tabla->open();
        rejilla->resize(800, 400);
        rejilla->show();
    }
    void cleanup() {
        delete rejilla;
        delete tabla;
    }

    // 100 + 250.5 + 1000.25 + 40 = 1390.75, and report 2's null price is skipped. Filtering on
    // plate "2222" keeps reports 2 and 3: a count of 2 and a sum of 250,50.
    void sumarioDeLasFilasMostradas() {
        QCOMPARE(rejilla->filas(), 5);
        QCOMPARE(rejilla->textoSumario(QStringLiteral("NumREgistro")), QStringLiteral("5"));
        QCOMPARE(rejilla->textoSumario(QStringLiteral("Precio")), QStringLiteral("1.390,75"));
        // The footer shows the same, and follows the filter row.
        rejilla->setSumarioVisible(true);
        auto *celda = rejilla->findChild<QLabel *>(QStringLiteral("SumarioPrecio"));
        QVERIFY(celda);
        QCOMPARE(celda->text(), QStringLiteral("1.390,75"));
        rejilla->setFiltro(QStringLiteral("Matricula"), QStringLiteral("2222"));
        QCOMPARE(celda->text(), QStringLiteral("250,50"));
        QCOMPARE(rejilla->textoSumario(QStringLiteral("NumREgistro")), QStringLiteral("2"));
    }

    // Groups sort by client, then plate, with leaf rows at level 2. The group of plate 2222BBB
    // under the first client holds only the price-less report, so its sum shows "0".
    void gruposAnidadosConSusSumas() {
        rejilla->setAgrupacion({QStringLiteral("Transportista"), QStringLiteral("Matricula")});
        QStringList vistos;
        for (const ElementoRejilla &e : rejilla->recorrido())
            vistos << (e.grupo ? QStringLiteral("%1:%2=%3")
                                     .arg(e.nivel)
                                     .arg(rejilla->tituloGrupo(e.indice),
                                          rejilla->textoGrupo(e.indice, QStringLiteral("Precio")))
                               : QStringLiteral("%1:#%2").arg(e.nivel).arg(
                                     rejilla->texto(e.indice, QStringLiteral("NumREgistro"))));
        QCOMPARE(vistos, (QStringList{
                             "0:Cliente: LOGÍSTICA SUR (2)=40,00",
                             "1:Matrícula: 2222BBB (1)=0",
                             "2:#2",
                             "1:Matrícula: 3333CCC (1)=40,00",
                             "2:#5",
                             "0:Cliente: TRANSPORTES ÁNA (3)=1.350,75",
                             "1:Matrícula: 1111AAA (2)=1.100,25",
                             "2:#1",
                             "2:#4",
                             "1:Matrícula: 2222BBB (1)=250,50",
                             "2:#3",
                         }));
        // The tree the user sees: groups closed, each with its sum in the price column.
        QAbstractItemModel *m = rejilla->vista()->model();
        // In the tree, the two clients are the top rows. The second client has two plate groups,
        // its sum is in column 5, and its first plate group holds reports 1 and 4.
        QCOMPARE(m->rowCount(), 2);
        const QModelIndex ana = m->index(1, 0);
        QCOMPARE(m->rowCount(ana), 2);
        QCOMPARE(m->index(1, 5).data().toString(), QStringLiteral("1.350,75"));
        QCOMPARE(m->rowCount(m->index(0, 0, ana)), 2);
        // The current record opens its groups; ungrouping gives the plain rows back.
        tabla->locate(QStringLiteral("NumREgistro"), 4);
        QVERIFY(rejilla->vista()->isExpanded(ana));
        QCOMPARE(rejilla->texto(rejilla->filaActual(), QStringLiteral("Numero")),
                 QStringLiteral("000004/26"));
        rejilla->desagrupar(QStringLiteral("Transportista"));
        QCOMPARE(rejilla->agrupacion(), QStringList{QStringLiteral("Matricula")});
        rejilla->setAgrupacion({});
        QCOMPARE(m->rowCount(), 5);
    }

    // Text fields become a "contains" LIKE, and the match ignores case, so "ána" finds the
    // upper-case client of reports 1, 3 and 4. An amount typed as "250,5" becomes an equality on
    // that literal text. A date typed as dd/MM/yy is widened to a four-digit year. A typed % is
    // escaped so it matches only a literal percent sign, which no Numero has.
    void filtroComoFiltroDeLaTabla_data() {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("expresion");
        QTest::addColumn<QStringList>("filas");
        QTest::newRow("texto, sin mayúsculas")
            << "Transportista"
            << "ána"
            << "[Transportista] LIKE '%ána%'" << QStringList{"1", "3", "4"};
        QTest::newRow("matrícula") << "Matricula"
                                   << "2222"
                                   << "[Matricula] LIKE '%2222%'" << QStringList{"2", "3"};
        QTest::newRow("importe") << "Precio"
                                 << "250,5"
                                 << "[Precio] = '250,5'" << QStringList{"3"};
        QTest::newRow("fecha") << "Fecha"
                               << "04/03/26"
                               << "[Fecha] = '04/03/2026'" << QStringList{"4"};
        QTest::newRow("comodín escrito") << "Numero"
                                         << "%"
                                         << "[Numero] LIKE '%\\%%'" << QStringList{};
    }
    // The second Table, filtered with the grid's own expression, must list the same records,
    // proving that grid filtering and table filtering agree.
    void filtroComoFiltroDeLaTabla() {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, expresion);
        QFETCH(QStringList, filas);
        rejilla->setFiltro(campo, texto);
        QCOMPARE(ids(), filas);
        QCOMPARE(rejilla->expresionFiltro(), expresion);
        // The table filtered by it holds the same records.
        Table otra(datos->db, QStringLiteral("reportes.DB"));
        otra.setFilter(expresion);
        otra.setFiltered(true);
        otra.open();
        QStringList leidos;
        for (otra.first(); !otra.eof(); otra.next())
            leidos << otra.value(QStringLiteral("NumREgistro")).toString();
        QCOMPARE(leidos, filas);
    }

    void variosFiltrosSeJuntan() {
        // A single quote in the text gives no rows.
        rejilla->setFiltro(QStringLiteral("Transportista"), QStringLiteral("o'"));
        QCOMPARE(rejilla->filas(), 0);
        rejilla->setFiltro(QStringLiteral("Transportista"), QStringLiteral("ana"));
        rejilla->setFiltro(QStringLiteral("Matricula"), QStringLiteral("1111"));
        // Matricula comes before Transportista in the expression even though Transportista was set
        // first. The readable text uses the column titles.
        QCOMPARE(rejilla->expresionFiltro(),
                 QStringLiteral("[Matricula] LIKE '%1111%' AND [Transportista] LIKE '%ana%'"));
        QCOMPARE(rejilla->textoFiltro(),
                 QStringLiteral("Matrícula contiene \"1111\" y Cliente contiene \"ana\""));
        rejilla->quitarFiltros();
        QCOMPARE(rejilla->expresionFiltro(), QString());
    }

    // A record numbered before the others but stored after them: the table reads it first,
    // and the grid and the table still find each other's record.
    void sigueALaTablaEnOtroOrden() {
        // The table is closed while the new report is inserted and reopened to load it. The new
        // report gets NumREgistro 6 but is read first.
        tabla->close();
        reporte("000000/26", "LOGÍSTICA SUR", "3333CCC", QDate(2026, 2, 28), 5.0);
        tabla->open();
        QCOMPARE(ids(), (QStringList{"6", "1", "2", "3", "4", "5"}));
        // Row indexes follow the table order 6, 1, 2, 3, 4, 5, so record 3 is row 3 and record 6
        // is row 0. Setting row 5 moves the table to report 5.
        tabla->locate(QStringLiteral("NumREgistro"), 3);
        QCOMPARE(rejilla->filaActual(), 3);
        tabla->locate(QStringLiteral("NumREgistro"), 6);
        QCOMPARE(rejilla->filaActual(), 0);
        rejilla->setFilaActual(5);
        QCOMPARE(tabla->value(QStringLiteral("Numero")).toString(), QStringLiteral("000005/26"));
        QCOMPARE(rejilla->valor(0, QStringLiteral("Fecha")).toDate(), QDate(2026, 2, 28));
    }

    // Every text of the rows read fits its column once the table opens, also texts of one
    // length and different widths, and a client seen in several rows is read as one text.
    void columnasAnchasParaSusTextos() {
        tabla->close();
        reporte("000006/26", "IIIIIIIIIIIIIIIIIIII", "1111III", QDate(2026, 3, 6), 1.0);
        reporte("000007/26", "WWWWWWWWWWWWWWWWWWWW", "8888WWW", QDate(2026, 3, 7), 88888888.0);
        reporte("000008/26", "IIIIIIIIIIIIIIIIIIII", "1111III", QDate(2026, 3, 8), 11111111.0);
        tabla->open();
        QCOMPARE(rejilla->filas(), 8);
        QCOMPARE(rejilla->texto(7, QStringLiteral("Transportista")),
                 QStringLiteral("IIIIIIIIIIIIIIIIIIII"));
        QTreeView *vista = rejilla->vista();
        const int margen =
            2 * (vista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, vista) + 1);
        QStringList cortados;
        for (const ColumnaRejilla &c : rejilla->columnas())
            for (int f = 0; f < rejilla->filas(); ++f) {
                const QString t = rejilla->texto(f, c.campo);
                if (vista->fontMetrics().horizontalAdvance(t) + margen >
                    rejilla->anchoColumna(c.campo))
                    cortados << c.campo + QStringLiteral(": ") + t;
            }
        QCOMPARE(cortados, QStringList());
    }

    // Grouped two levels deep, the rows of the first column sit three steps in: the column is
    // wider by that while grouped, so its texts still fit, and the layout keeps the width the
    // column has without grouping. Another column brought first takes the extra width over.
    void primeraColumnaAnchaParaLaSangria() {
        // The inserted report has a five-digit ID and no date or price, giving 6 leaf rows.
        tabla->close();
        ProgramaTemporal::insertar(*datos->db, QStringLiteral("reportes.DB"),
                                   {{"NumREgistro", 98765},
                                    {"Numero", "098765/26"},
                                    {"Transportista", "LOGÍSTICA SUR"},
                                    {"Matricula", "3333CCC"}});
        tabla->open();
        const QString id = QStringLiteral("NumREgistro");
        const int ancho = rejilla->anchoColumna(id);
        QTreeView *vista = rejilla->vista();
        QAbstractItemModel *m = vista->model();
        rejilla->setAgrupacion({QStringLiteral("Transportista"), QStringLiteral("Matricula")});
        rejilla->expandirTodo();
        QStringList cortados;
        int filas = 0;
        // After expandirTodo, indexBelow walks every visible row. Group rows are skipped, and each
        // leaf cell must be at least as wide as its size hint.
        for (QModelIndex i = m->index(0, 0); i.isValid(); i = vista->indexBelow(i)) {
            if (m->hasChildren(i))
                continue;
            ++filas;
            if (vista->visualRect(i).width() < vista->sizeHintForIndex(i).width())
                cortados << i.data().toString();
        }
        QCOMPARE(filas, 6);
        QCOMPARE(cortados, QStringList());
        // With two grouping levels, leaf rows sit three indentation steps in, so column 0 must be
        // widened by at least that amount.
        QVERIFY(vista->header()->sectionSize(0) >= ancho + 3 * vista->indentation());

        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("diseno.ini"));
        // The saved and restored width is the plain one, without the indentation extra.
        rejilla->guardarDiseno(ini);
        QCOMPARE(IniFile(ini).readInteger(rejilla->seccionDiseno(),
                                          QStringLiteral("Ancho.NumREgistro"), 0),
                 ancho);
        rejilla->restaurarDiseno(ini);
        QCOMPARE(rejilla->anchoColumna(id), ancho);

        const int anchoNumero = rejilla->anchoColumna(QStringLiteral("Numero"));
        // Once Numero becomes the first column, it takes the indentation extra and the ID column
        // drops back to its plain width. Removing the grouping restores Numero's plain width too.
        rejilla->moverColumna(QStringLiteral("Numero"), 0);
        QCOMPARE(vista->header()->sectionSize(0), ancho);
        QCOMPARE(vista->header()->sectionSize(1), anchoNumero + 3 * vista->indentation());
        rejilla->setAgrupacion({});
        QCOMPARE(vista->header()->sectionSize(1), anchoNumero);
        QCOMPARE(rejilla->anchoColumna(id), ancho);
    }

    // Past the rows a column is sampled on, texts all different are kept without a dictionary
    // and texts that repeat through it; every text reads back as stored, accents included.
    void muchosTextosSeLeenComoSeGuardaron() {
        tabla->close();
        {
            // The 2500 inserts run in one transaction that is committed before the table reopens.
            // Numero is a six-digit zero-padded count ending in "/27", and the client cycles
            // through three accented texts.
            Transaction t(*datos->db);
            for (int i = 0; i < 2500; ++i)
                ProgramaTemporal::insertar(
                    *datos->db, QStringLiteral("reportes.DB"),
                    {{"Numero", QStringLiteral("%1/27").arg(i, 6, 10, QLatin1Char('0'))},
                     {"Transportista", QStringLiteral("CAMIÓN %1 ÑANDÚ").arg(i % 3)},
                     {"Matricula", QStringLiteral("M%1").arg(i)}});
            t.commit();
        }
        tabla->open();
        // 2500 new reports plus the 5 from init make 2505. Only the "/27" rows are checked,
        // against the index parsed from their Numero.
        QCOMPARE(rejilla->filas(), 2505);
        QStringList distintos;
        for (int f = 0; f < rejilla->filas(); ++f) {
            const QString numero = rejilla->texto(f, QStringLiteral("Numero"));
            if (!numero.endsWith(QStringLiteral("/27")))
                continue;
            const int i = numero.left(6).toInt();
            if (rejilla->texto(f, QStringLiteral("Matricula")) != QStringLiteral("M%1").arg(i) ||
                rejilla->texto(f, QStringLiteral("Transportista")) !=
                    QStringLiteral("CAMIÓN %1 ÑANDÚ").arg(i % 3))
                distintos << numero;
        }
        QCOMPARE(distintos, QStringList());
        // The filter ignores case, so "m2499" matches only plate "M2499".
        rejilla->setFiltro(QStringLiteral("Matricula"), QStringLiteral("m2499"));
        QCOMPARE(rejilla->filas(), 1);
        QCOMPARE(rejilla->texto(0, QStringLiteral("Numero")), QStringLiteral("002499/27"));
        rejilla->quitarFiltros();
        rejilla->setAgrupacion({QStringLiteral("Transportista")});
        QStringList grupos;
        for (const ElementoRejilla &e : rejilla->recorrido())
            if (e.grupo)
                grupos << rejilla->tituloGrupo(e.indice);
        // i % 3 == 0 holds for 834 of the values from 0 to 2499, and each other remainder holds
        // for 833.
        QCOMPARE(grupos,
                 (QStringList{"Cliente: CAMIÓN 0 ÑANDÚ (834)", "Cliente: CAMIÓN 1 ÑANDÚ (833)",
                              "Cliente: CAMIÓN 2 ÑANDÚ (833)", "Cliente: LOGÍSTICA SUR (2)",
                              "Cliente: TRANSPORTES ÁNA (3)"}));
        // As text, "002499/27" is greater than every "00000n/26", so it comes first in descending
        // order.
        rejilla->setOrdenacion({{QStringLiteral("Numero"), Qt::DescendingOrder}});
        QCOMPARE(rejilla->texto(0, QStringLiteral("Numero")), QStringLiteral("002499/27"));
    }

    // The grouping must survive a save and restore through the INI file.
    void disenoGuardaLaAgrupacion() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("diseno.ini"));
        rejilla->setAgrupacion({QStringLiteral("Matricula")});
        rejilla->guardarDiseno(ini);
        rejilla->setAgrupacion({});
        rejilla->restaurarDiseno(ini);
        QCOMPARE(rejilla->agrupacion(), QStringList{QStringLiteral("Matricula")});
    }

    // Lines are wrapped in '|' with tab-separated cells. A group line puts its title in the first
    // cell and its sum in the price cell. Within a group, rows follow the descending Numero order
    // (5 before 2), dates are dd/MM/yyyy, and a null price is an empty cell.
    void exportaTextoConSuFormato() {
        rejilla->setAgrupacion({QStringLiteral("Transportista")});
        rejilla->setOrdenacion({{QStringLiteral("Numero"), Qt::DescendingOrder}});
        const QStringList lineas = ExportarRejilla::lineasTexto(*rejilla).split('\n');
        QCOMPARE(lineas.value(0), QStringLiteral("|ID\tNº\tFecha\tMatrícula\tCliente\tPrecio|"));
        QCOMPARE(lineas.value(1), QStringLiteral("|Cliente: LOGÍSTICA SUR (2)\t\t\t\t\t40,00|"));
        QCOMPARE(lineas.value(2),
                 QStringLiteral("|5\t000005/26\t05/03/2026\t3333CCC\tLOGÍSTICA SUR\t40,00|"));
        QCOMPARE(lineas.value(3),
                 QStringLiteral("|2\t000002/26\t02/03/2026\t2222BBB\tLOGÍSTICA SUR\t|"));
        // One header, 2 groups and 5 rows, plus the empty piece after the final line break.
        QCOMPARE(lineas.size(), 1 + 2 + 5 + 1); // the last line ends with a line break

        QTemporaryDir dir;
        const QString fichero = dir.filePath(QStringLiteral("Reportes.txt"));
        ExportarRejilla::texto(*rejilla, fichero);
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file holds exactly the UTF-8 of lineasTexto.
        QCOMPARE(QString::fromUtf8(f.readAll()), ExportarRejilla::lineasTexto(*rejilla));

        ExportarRejilla::portapapeles(*rejilla);
        // The clipboard has the same lines, including the header and group lines, but without the
        // '|' wrapping.
        QCOMPARE(QApplication::clipboard()->text().split('\n').value(2),
                 QStringLiteral("5\t000005/26\t05/03/2026\t3333CCC\tLOGÍSTICA SUR\t40,00"));
    }

    // The filter keeps the three reports of one client, grouped by plate. Group sums are written
    // as plain decimals with two places, dates as ISO text, and each price carries its raw value
    // as an attribute and the formatted text as the element's content.
    void exportaXmlLegible() {
        rejilla->setAgrupacion({QStringLiteral("Matricula")});
        rejilla->setFiltro(QStringLiteral("Transportista"), QStringLiteral("ána"));
        QTemporaryDir dir;
        const QString fichero = dir.filePath(QStringLiteral("Vales.xml"));
        ExportarRejilla::xml(*rejilla, fichero);
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader x(&f);
        QStringList leido;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Grupo"))
                leido << x.attributes().value(QLatin1String("titulo")).toString() + '=' +
                             x.attributes().value(QLatin1String("Precio")).toString();
            if (x.isStartElement() && x.name() == QLatin1String("Fecha"))
                leido << x.attributes().value(QLatin1String("valor")).toString();
            if (x.isStartElement() && x.name() == QLatin1String("Precio")) {
                const QString valor = x.attributes().value(QLatin1String("valor")).toString();
                leido << valor + '|' + x.readElementText();
            }
        }
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
        QCOMPARE(leido,
                 (QStringList{"Matrícula: 1111AAA (2)=1100.25", "2026-03-01", "100|100,00",
                              "2026-03-04", "1000.25|1.000,25", "Matrícula: 2222BBB (1)=250.50",
                              "2026-03-03", "250.5|250,50"}));
    }

    // The title's angle brackets must be escaped. One header row and the single filtered row make
    // two rows in the table. The price cell is accepted with or without right alignment.
    void exportaHtml() {
        QTemporaryDir dir;
        const QString fichero = dir.filePath(QStringLiteral("Vales.html"));
        rejilla->setFiltro(QStringLiteral("Numero"), QStringLiteral("000003"));
        ExportarRejilla::html(*rejilla, fichero, QStringLiteral("Vales <de> fruta"));
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString h = QString::fromUtf8(f.readAll());
        QVERIFY(h.contains(QStringLiteral("<title>Vales &lt;de&gt; fruta</title>")));
        QVERIFY(h.contains(QStringLiteral("<th>Matrícula</th>")));
        QVERIFY(
            h.contains(QStringLiteral("<td>TRANSPORTES ÁNA</td><td align=\"right\">250,50</td>")) ||
            h.contains(QStringLiteral("<td>TRANSPORTES ÁNA</td><td>250,50</td>")));
        QCOMPARE(h.count(QStringLiteral("<tr>")), 2);
    }

    // The exported workbook is read by python3 with openpyxl. The script prints every row as JSON,
    // tagging dates as "fecha:" and numbers as "num:" and turning empty cells into "", so types
    // and values can be checked. It has 60 seconds to finish. The expected rows are 1 header, 2
    // groups and 5 records; row 5 is report 1, the first record under the second client.
    void exportaExcelConNumerosYFechas() {
        rejilla->setAgrupacion({QStringLiteral("Transportista")});
        QTemporaryDir dir;
        const QString fichero = dir.filePath(QStringLiteral("Vales de fruta.xlsx"));
        ExportarRejilla::excel(*rejilla, fichero);
        const char *script = R"(
import json, sys, datetime, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
def v(c):
    x = c.value
    if isinstance(x, datetime.datetime): return "fecha:" + x.strftime("%Y-%m-%d")
    if isinstance(x, (int, float)): return "num:" + repr(float(x))
    return "" if x is None else x
print(json.dumps([[v(c) for c in row] for row in ws.iter_rows()]))
)";
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(script), fichero});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QJsonArray filas = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
        QCOMPARE(filas.size(), 1 + 2 + 5);
        QCOMPARE(filas[0].toArray().toVariantList(),
                 (QVariantList{"ID", "Nº", "Fecha", "Matrícula", "Cliente", "Precio"}));
        QCOMPARE(filas[1].toArray().toVariantList(),
                 (QVariantList{"Cliente: LOGÍSTICA SUR (2)", "", "", "", "", "num:40.0"}));
        QCOMPARE(filas[2].toArray().toVariantList(),
                 (QVariantList{"num:2.0", "000002/26", "fecha:2026-03-02", "2222BBB",
                               "LOGÍSTICA SUR", ""}));
        QCOMPARE(filas[5].toArray().toVariantList(),
                 (QVariantList{"num:1.0", "000001/26", "fecha:2026-03-01", "1111AAA",
                               "TRANSPORTES ÁNA", "num:100.0"}));
    }

    void exportarPreguntaElFicheroEnExportados() {
        MensajesGuionizados mensajes;
        QString propuesto;
        QString titulo;
        // elegirFichero is replaced, so no dialog opens. An empty return is treated as a cancel:
        // exportar returns false and writes nothing. The proposal must still point into the
        // Exportados folder, which exportar creates.
        ExportarRejilla::elegirFichero = [&](QWidget *, const ExportarRejilla::Dialogo &d,
                                             const QString &p) {
            propuesto = p;
            titulo = d.titulo;
            return QString();
        };
        const bool escrito = ExportarRejilla::exportar(
            nullptr, *rejilla, ExportarRejilla::Formato::Texto,
            {QStringLiteral("Exportar Reportes a texto sin formato"), QString(),
             QStringLiteral("Reportes"), QStringLiteral("txt")});
        QVERIFY(!escrito);
        QCOMPARE(titulo, QStringLiteral("Exportar Reportes a texto sin formato"));
        QCOMPARE(propuesto, programa->ruta(QStringLiteral("Exportados/Reportes.txt")));
        QVERIFY(QFileInfo(programa->ruta(QStringLiteral("Exportados"))).isDir());
        QVERIFY(!QFile::exists(propuesto));
        // A file that cannot be written says so and writes nothing.
        ExportarRejilla::elegirFichero = [&](QWidget *, const ExportarRejilla::Dialogo &,
                                             const QString &) {
            // A path inside a folder that does not exist cannot be opened for writing. The export
            // must then report an error whose text starts with "No se puede escribir" and return
            // false.
            return programa->ruta(QStringLiteral("no existe/Reportes.txt"));
        };
        mensajes.esperar(TipoMensaje::Error);
        QVERIFY(!ExportarRejilla::exportar(nullptr, *rejilla, ExportarRejilla::Formato::Texto, {}));
        QVERIFY(mensajes.ultimoTexto().startsWith(QStringLiteral("No se puede escribir")));
    }
};

// QTEST_MAIN supplies main(). The .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstRejilla)
#include "tst_rejilla.moc"
