/*
 * Checks the invoice printouts, the envelope and the invoice listing built by ImpresionFactura and
 * laid out by MotorListado. Each test seeds invoices and lines in a fresh temporary company,
 * builds a MotorListado from ImpresionFactura's page definitions, and checks either the texts of a
 * page's bands or the text that the external pdftotext tool extracts from a saved PDF. init sets
 * the company's currency, rate, CIF, address and registration line in the main window's settings
 * before any printing, and adds three clients with fewer and fewer details. The window tests
 * trigger TFormFacturacion's print commands and close each modal preview with a polling timer.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/MotorListado.h"
#include "invoicing/ImpresionFactura.h"
#include "invoicing/TFormFacturacion.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using Banda = ElementoPagina::Banda;

// The printed invoice (on stationery, in euros and on plain paper), the envelope and the
// invoice listing, read back from the page model and from the PDF's text.
class TstImpresionFactura : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Main window whose ajustes carry the company details the printouts show.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;
    // Temporary directory for the PDFs, removed with the test object.
    QTemporaryDir dir;

    // C is set to "FACTURA", which the stationery prints after the number as "000001/05 -
    // FACTURA"; the CIF is inserted even when empty.
    void factura(const QString &num, const char *cif, QVariantMap extra = {}) {
        extra.insert("NumFactura", num);
        extra.insert("Fecha", QDate(2005, 1, 31));
        extra.insert("C", "FACTURA");
        extra.insert("CIF", cif);
        ProgramaTemporal::insertar(*datos->db, "facturas.DB", extra);
    }
    void lineas(const QString &num, int cuantas, double importe) {
        for (int i = 1; i <= cuantas; ++i)
            ProgramaTemporal::insertar(
                *datos->db, "detalle.DB",
                {{"NumFactura", num},
                 {"Fecha", QDate(2005, 1, i % 28 + 1)},
                 {"NumPorte", QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'))},
                 {"Concepto", QStringLiteral("LINEA %1 PORTE DESDE ZARAGOZA HASTA BURGOS").arg(i)},
                 {"Importe", importe}});
    }

    // The text of each page of a document's PDF file.
    QStringList textoPdf(MotorListado &motor) {
        // One file name for every document; any earlier one is removed so the text read back comes
        // from this save.
        const QString pdf = dir.filePath(QStringLiteral("doc.pdf"));
        QFile::remove(pdf);
        if (!motor.guardarPdf(pdf))
            return {};
        return textoDe(pdf);
    }
    // Runs pdftotext with -layout writing to standard output ("-"), waiting up to 30 s and giving
    // an empty list on timeout. Pages are split at form feeds; the empty piece after the last one
    // is dropped so the count matches the pages.
    static QStringList textoDe(const QString &pdf) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!p.waitForFinished(30000))
            return {};
        QStringList paginas = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
        if (!paginas.isEmpty() && paginas.last().trimmed().isEmpty())
            paginas.removeLast();
        return paginas;
    }

    // Closes each preview as it opens, noting its title.
    QStringList cerrarVistas(const std::function<void()> &accion) {
        // The timer can only fire while an event loop runs, which during accion means inside the
        // modal preview's own loop; each tick closes whatever modal widget is active, noting its
        // title. The timer stops when t goes out of scope on return.
        QStringList titulos;
        QTimer t;
        t.setInterval(20);
        connect(&t, &QTimer::timeout, [&titulos] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                titulos << w->windowTitle();
                w->close();
            }
        });
        t.start();
        accion();
        return titulos;
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // Euros with rate 1, so amounts print in euros.
        principal->ajustes.moneda = QStringLiteral("Euros");
        principal->ajustes.cambio = 1;
        principal->ajustes.cif = QStringLiteral("B99999999");
        principal->ajustes.domicilio = QStringLiteral("CALLE MAYOR 1");
        principal->ajustes.inscripcion = QStringLiteral("Inscrita en el Registro Mercantil");
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "B1"},
                                    {"Apellidos", "CLIENTE UNO"},
                                    {"Direccion", "AVDA. DEL EBRO 4"},
                                    {"CP", "50001"},
                                    {"Ciudad", "ZARAGOZA"},
                                    {"Provincia", "ZARAGOZA"},
                                    {"Pais", "ESPAÑA"}});
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "B2"}, {"Apellidos", "CLIENTE DOS"}});
        // B3 has nothing but its CIF, for the envelope's empty case.
        ProgramaTemporal::insertar(*datos->db, "cliente.DB", {{"CIF", "B3"}});
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // An invoice longer than a page repeats its head, its page number and its totals on every
    // page, and loses no line at the break, on stationery and on plain paper alike.
    void facturaDeDosPaginas_data() {
        // blanco selects plain paper, where the company's own details are printed too.
        QTest::addColumn<bool>("blanco");
        QTest::addColumn<QStringList>("enCadaPagina");
        // On stationery only the client, the number and the amounts are checked.
        QTest::newRow("preimpreso")
            << false << QStringList{"CLIENTE UNO", "CIF: B1", "000001/05 - FACTURA",
                                    "615,00",      "98,40",   "713,40 €"};
        QTest::newRow("papel blanco") << true
                                      << QStringList{"TRANSPORTES PRUEBA",
                                                     "CIF: B99999999",
                                                     "CALLE MAYOR 1",
                                                     "Inscrita en el Registro Mercantil",
                                                     "Nº factura: 000001/05",
                                                     "CLIENTE UNO",
                                                     "Concepto",
                                                     "Bruto:",
                                                     "615,00",
                                                     "Base imponible:",
                                                     "I.V.A. (16 %):",
                                                     "98,40",
                                                     "Total factura:",
                                                     "TOTAL A PAGAR:",
                                                     "713,40 Euros"};
    }
    // 60 lines of 10.25 give 615.00; 16 % of it is 98.40 and the total 713.40, the figures each
    // page must repeat.
    void facturaDeDosPaginas() {
        QFETCH(bool, blanco);
        QFETCH(QStringList, enCadaPagina);
        factura("000001/05", "B1",
                {{"Tbruto", 615.0},
                 {"Base", 615.0},
                 {"Iva", 16.0},
                 {"TotalIva", 98.4},
                 {"TotalRecibo", 713.4},
                 {"APagar", 713.4},
                 {"Euros", 713.4}});
        lineas("000001/05", 60, 10.25);
        ImpresionFactura impresion(datos->db, QStringLiteral("000001/05"));
        QVERIFY(impresion.existe());
        MotorListado motor(impresion.factura(blanco), impresion.lineas());
        const QStringList paginas = textoPdf(motor);
        // 60 lines need exactly two pages.
        QCOMPARE(paginas.size(), 2);
        QString todo;
        for (int i = 0; i < 2; ++i) {
            // Each page must carry its own number out of 2.
            QVERIFY2(paginas[i].contains(QStringLiteral("Página: %1/2").arg(i + 1)),
                     qPrintable(paginas[i]));
            for (const QString &t : enCadaPagina)
                QVERIFY2(paginas[i].contains(t),
                         qPrintable(t + QStringLiteral(" / ") + QString::number(i + 1)));
            todo += paginas[i];
        }
        // Each line appears exactly once across both pages, so none is lost or repeated at the
        // break.
        for (int i = 1; i <= 60; ++i)
            QCOMPARE(todo.count(QStringLiteral("LINEA %1 PORTE").arg(i)), 1);
    }

    // The other currency's amount, with the Spanish separators, only with a currency name.
    void otraMoneda_data() {
        QTest::addColumn<QString>("moneda");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("sin moneda") << QString() << QString();
        QTest::newRow("USD") << QStringLiteral("USD") << QStringLiteral("1.375,55 USD");
    }
    void otraMoneda() {
        QFETCH(QString, moneda);
        QFETCH(QString, esperado);
        // The static label is empty when no currency is named.
        QCOMPARE(ImpresionFactura::etiquetaOtroImporte(1375.55, moneda), esperado);
        factura("000002/05", "B1",
                {{"Moneda", moneda}, {"OtroImporte", 1375.55}, {"Cambio", 1.1}, {"Euros", 1250.5}});
        ImpresionFactura impresion(datos->db, QStringLiteral("000002/05"));
        MotorListado motor(impresion.factura(false), impresion.lineas());
        // The other amount and the euros amount are looked for in the first page's footer band.
        const QStringList pie = motor.pagina(0).textos(Banda::PiePagina);
        QCOMPARE(pie.contains(QStringLiteral("1.375,55 USD")), !esperado.isEmpty());
        // With no currency, 1.375,55 must not appear anywhere in the footer.
        QVERIFY(!pie.join(' ').contains(QStringLiteral("1.375,55")) || !esperado.isEmpty());
        // Euros printed with a dot for thousands, a comma for decimals and the € sign.
        QVERIFY(pie.contains(QStringLiteral("1.250,50 €")));
    }

    // The envelope's four lines, in landscape; empty parts leave their separators.
    void sobre_data() {
        QTest::addColumn<QString>("cif");
        QTest::addColumn<QStringList>("lineas");
        // "C./ " goes before the address, two spaces between postcode and city, three before the
        // country in parentheses.
        QTest::newRow("completo") << "B1"
                                  << QStringList{"CLIENTE UNO", "C./ AVDA. DEL EBRO 4",
                                                 "50001  ZARAGOZA", "ZARAGOZA   (ESPAÑA)"};
        // A missing address gives a null line with no "C./ ", while the other lines keep their
        // spaces and parentheses.
        QTest::newRow("sin dirección")
            << "B2" << QStringList{"CLIENTE DOS", QString(), "  ", "   ()"};
        QTest::newRow("sin nada") << "B3" << QStringList{QString(), QString(), "  ", "   ()"};
    }
    void sobre() {
        QFETCH(QString, cif);
        QFETCH(QStringList, lineas);
        factura("000003/05", qPrintable(cif));
        ImpresionFactura impresion(datos->db, QStringLiteral("000003/05"));
        // tieneCliente holds even for B3, which has only its CIF.
        QVERIFY(impresion.tieneCliente());
        QCOMPARE(impresion.lineasSobre(), lineas);
        // The envelope is built from the lines alone, with no dataset.
        MotorListado motor(ImpresionFactura::sobre(lineas), nullptr);
        QCOMPARE(motor.numeroPaginas(), 1);
        // Landscape: wider than it is tall.
        QVERIFY(motor.tamanoPapel().width() > motor.tamanoPapel().height());
        // Lines that are blank once trimmed are expected not to be printed at all.
        QStringList escritas;
        for (const QString &l : lineas)
            if (!l.trimmed().isEmpty())
                escritas << l.trimmed();
        QStringList impresas;
        for (const QString &t : motor.pagina(0).textos())
            impresas << t.trimmed();
        QCOMPARE(impresas, escritas);
    }

    // The listing of the invoices as filtered: "--" without a currency, and the summary adds
    // the amounts themselves, not the rounded texts of each line.
    void listadoDeFacturas() {
        // Three B2 invoices of 0.334 each, only the second with a currency.
        for (const auto &[num, moneda] : {std::pair{"000001/05", ""}, std::pair{"000002/05", "USD"},
                                          std::pair{"000003/05", ""}})
            factura(QString::fromLatin1(num), "B2",
                    {{"Euros", 0.334},
                     {"APagar", 0.334},
                     {"OtroImporte", 0.334},
                     {"Moneda", QString::fromLatin1(moneda)}});
        // A B1 invoice that the filter must leave out.
        factura(QStringLiteral("000004/05"), "B1", {{"Euros", 99.0}});
        Table t(datos->db, QStringLiteral("facturas.DB"));
        // LCliente looks up the client's Apellidos by CIF, giving the listing its client column.
        t.addLookupField(LookupDef{QStringLiteral("LCliente"), QStringLiteral("CIF"),
                                   QStringLiteral("cliente.DB"), QStringLiteral("CIF"),
                                   QStringLiteral("Apellidos"), FieldType::Text, 255});
        t.setFilter(QStringLiteral("CIF = 'B2'"));
        t.setFiltered(true);
        t.open();
        MotorListado motor(ImpresionFactura::listadoFacturas(), &t);
        QCOMPARE(motor.numeroPaginas(), 1);
        const PaginaListado p = motor.pagina(0);
        QCOMPARE(p.textos(Banda::Titulo), QStringList{"LISTADO DE FACTURAS"});
        // 0.334 prints as 0,33, and "--" stands where no currency is set.
        QCOMPARE(
            p.textos(Banda::Detalle),
            QStringList({"000001/05", "31/01/2005", "CLIENTE DOS", "0,33 €", "0,33", "--",
                         "000002/05", "31/01/2005", "CLIENTE DOS", "0,33 €", "0,33", "0,33 USD",
                         "000003/05", "31/01/2005", "CLIENTE DOS", "0,33 €", "0,33", "--"}));
        // 3 × 0.334 = 1.002 prints as 1,00, where adding the printed 0,33s would give 0,99.
        QCOMPARE(p.textos(Banda::Resumen),
                 QStringList({"Nº:", "3", "Total:", "1,00", "1,00", "1,00"}));
        const QStringList pie = p.textos(Banda::PiePagina);
        QVERIFY(pie.contains(QStringLiteral("1 -  TRANSPORTES PRUEBA")));
        // The last footer text is the page count.
        QCOMPARE(pie.last(), QStringLiteral("1/1"));
    }

    // Printing from the window leaves the list as it was: its filter, its order and the
    // invoice the user was on.
    void imprimirDesdeLaVentana() {
        // Dates chosen so date order (000003, 000001, 000004 for B1) differs from number order.
        factura(QStringLiteral("000003/05"), "B1", {{"Fecha", QDate(2005, 1, 5)}});
        factura(QStringLiteral("000001/05"), "B1", {{"Fecha", QDate(2005, 1, 20)}});
        factura(QStringLiteral("000002/05"), "B2", {{"Fecha", QDate(2005, 1, 10)}});
        factura(QStringLiteral("000004/05"), "B1", {{"Fecha", QDate(2005, 1, 25)}});
        lineas(QStringLiteral("000001/05"), 3, 5);
        TFormFacturacion v;
        v.preparar();
        v.filtrarPorValor(QStringLiteral("CIF"), QStringLiteral("B1"), true);
        // Sorted by date, the second B1 record is 000001/05.
        v.ordenar(0); // by date
        v.tabla()->first();
        v.tabla()->next();
        QCOMPARE(v.tabla()->value(QStringLiteral("NumFactura")).toString(),
                 QStringLiteral("000001/05"));
        const QString filtro = v.textoFiltro();
        // Each command opens one preview, closed by cerrarVistas.
        for (const char *accion : {"ActPrevisualizar", "ActImprimirEuros", "ActImprimirListado"}) {
            const QStringList vistas =
                cerrarVistas([&] { v.accion(QString::fromLatin1(accion))->trigger(); });
            QCOMPARE(vistas.size(), 1);
            // An invoice preview's title names the invoice; the listing's is its title.
            QVERIFY2(vistas.first().contains(QStringLiteral("000001/05")) ||
                         vistas.first() == QStringLiteral("LISTADO DE FACTURAS"),
                     qPrintable(vistas.first()));
            QCOMPARE(v.tabla()->value(QStringLiteral("NumFactura")).toString(),
                     QStringLiteral("000001/05"));
            // The three B1 invoices are still the only ones shown.
            QCOMPARE(v.tabla()->recordCount(), 3);
            QCOMPARE(v.textoFiltro(), filtro);
        }
    }

    // The envelope asks first; cancelled, nothing prints. With no printer it offers the PDF
    // file instead of doing nothing.
    void sobreDesdeLaVentana() {
        factura(QStringLiteral("000001/05"), "B1");
        TFormFacturacion v;
        v.preparar();
        const QString pdf = dir.filePath(QStringLiteral("sobre.pdf"));
        int elegido = 0;
        // Replaces the file chooser; it counts calls and returns a name without extension, while
        // the PDF read below is sobre.pdf.
        v.fijarElegirPdf([&] {
            ++elegido;
            return dir.filePath(QStringLiteral("sobre"));
        });
        MensajesGuionizados mensajes;
        // No to the first notice cancels the envelope, so the chooser must not be called.
        mensajes.esperar(TipoMensaje::Informacion, false);
        v.imprimirSobre();
        QCOMPARE(mensajes.vistos().size(), 1);
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Se va a imprimir la dirección del cliente:\r\rCLIENTE UNO\r\r  · "
                                "Inserte un sobre en la impresora y pulse Aceptar."));
        QCOMPARE(elegido, 0);

        // With a real printer the envelope would print instead of offering the PDF.
        if (!QPrinterInfo::availablePrinters().isEmpty())
            QSKIP("This machine has a printer: the envelope would go to it.");
        mensajes.limpiar();
        // Yes to the notice and Yes to the offer of a PDF file.
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Confirmacion, true);
        v.imprimirSobre();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY(mensajes.ultimoTexto().startsWith(
            QStringLiteral("No hay ninguna impresora disponible")));
        QCOMPARE(elegido, 1);
        // The PDF's text keeps no run of blanks.
        const QString texto = textoDe(pdf).join(QString()).simplified();
        for (const char *l :
             {"CLIENTE UNO", "C./ AVDA. DEL EBRO 4", "50001  ZARAGOZA", "ZARAGOZA   (ESPAÑA)"})
            QVERIFY2(texto.contains(QString::fromUtf8(l).simplified()), qPrintable(texto));
    }
};

// QTEST_MAIN creates the application the window tests need and runs every private slot.
QTEST_MAIN(TstImpresionFactura)
#include "tst_impresionfactura.moc"
