/*
 * Checks invoice calculation and the invoicing window against a fresh temporary company for each
 * test. init builds a ProgramaTemporal, the main window and a TDatos, opens company 1, reads its
 * settings and adds two clients; cleanup tears them down in reverse order. The private helpers
 * insert hauls, reports, trips, invoices and detail lines, and read single values back with valor
 * and conceptos. Each test seeds rows, runs CalculoFactura or drives a TFormFacturacion, then
 * queries the tables. Dialogs are answered by a MensajesGuionizados that is told beforehand which
 * message types to expect and what to reply.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/RejillaEdicion.h"
#include "invoicing/CalculoFactura.h"
#include "invoicing/TFormFacturacion.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// Invoices: the calculation of lines and totals, collection, delete and the window's filters.
class TstFacturas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Main window whose ajustes come from the company's ini file; collected reads its status label
    // and the window tests open windows in it.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Database handle that every helper below queries or inserts into.
    std::unique_ptr<TDatos> datos;

    // Inserts a haul dated 10 Jan 2005 with plate 1111AAA and all three flags "No", and returns
    // the id that insertar gives back, which tests pass as IDPorte or as a trip's NumeroPorte.
    qint64 porte(const char *num, const char *cliente, const char *carga, const char *descarga,
                 double precio) {
        return ProgramaTemporal::insertar(*datos->db, "portes.DB",
                                          {{"Numero", num},
                                           {"Fecha", QDate(2005, 1, 10)},
                                           {"Matricula", "1111AAA"},
                                           {"Transportista", cliente},
                                           {"Carga", carga},
                                           {"Descarga", descarga},
                                           {"Precio", precio},
                                           {"Facturado", "No"},
                                           {"Pagado", "No"},
                                           {"Reportado", "No"}});
    }
    // Same as porte for a report, dated 12 Jan 2005; linesFromHaulsAndReports expects that date to
    // be copied onto the report's line.
    qint64 reporte(const char *num, const char *cliente, const char *carga, const char *descarga,
                   double precio) {
        return ProgramaTemporal::insertar(*datos->db, "reportes.DB",
                                          {{"Numero", num},
                                           {"Fecha", QDate(2005, 1, 12)},
                                           {"Transportista", cliente},
                                           {"Carga", carga},
                                           {"Descarga", descarga},
                                           {"Precio", precio},
                                           {"Facturado", "No"},
                                           {"Pagado", "No"}});
    }
    // A null idPorte or idReporte leaves that link empty, so the trip can only be found through
    // its NumViaje.
    void viaje(const char *num, const char *remolque, QVariant idPorte, QVariant idReporte) {
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", num},
                                    {"MatricRemolque", remolque},
                                    {"NumeroPorte", idPorte},
                                    {"NumeroReporte", idReporte}});
    }
    // extra is taken by value so the default is an empty map; NumFactura and Fecha overwrite any
    // same keys in it, and a null cif leaves the invoice with no CIF.
    void factura(const char *num, const char *cif, QVariantMap extra = {}) {
        extra.insert("NumFactura", num);
        extra.insert("Fecha", QDate(2005, 1, 31));
        if (cif)
            extra.insert("CIF", cif);
        ProgramaTemporal::insertar(*datos->db, "facturas.DB", extra);
    }
    // Importe is null by default so the amount comes from the linked haul or report; Concepto is
    // set only when given.
    void linea(const char *factura, QVariant idPorte, QVariant idReporte,
               QVariant importe = QVariant(), const char *concepto = nullptr) {
        QVariantMap m{{"NumFactura", factura},
                      {"IDPorte", idPorte},
                      {"IDReporte", idReporte},
                      {"Importe", importe}};
        if (concepto)
            m.insert("Concepto", concepto);
        ProgramaTemporal::insertar(*datos->db, "detalle.DB", m);
    }
    // Returns the first column of the first row, or a null QVariant when the query finds nothing;
    // most callers query facturas with no WHERE because each test has one invoice there.
    QVariant valor(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QVariant() : q.value(q.fieldNames().first());
    }
    // Ordering by NumRegistro makes the list follow the detail records' order, which the exact
    // QStringList comparisons rely on.
    QStringList conceptos(const char *factura) {
        Query q(datos->db);
        q.setSql(QStringLiteral("select Concepto from detalle where NumFactura = '%1' order by "
                                "NumRegistro")
                     .arg(QString::fromLatin1(factura)));
        q.open();
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.value("Concepto").toString();
        return out;
    }

private Q_SLOTS:
    // The program comes first because ABRIR_EMPRESA opens the company inside it, and the settings
    // can only be read once the company's ini exists.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // B1 has Pais ESPAÑA, which newInvoiceAndItsClient reads back as textoPais; B2 has no
        // country.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        ProgramaTemporal::insertar(
            *datos->db, "cliente.DB",
            {{"CIF", "B1"}, {"Apellidos", "CLIENTE UNO"}, {"Pais", "ESPAÑA"}});
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "B2"}, {"Apellidos", "CLIENTE DOS"}});
    }
    // Reset in reverse order of creation, so the database handle goes before the main window and
    // the temporary program.
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Totals from the lines and the invoice's discount, VAT, rate, payment on account and
    // withholding, each stored rounded to the cent, halves away from zero.
    void totals_data() {
        // importes are the lines' amounts, factura the extra fields of the invoice, esperado the
        // stored columns to check; columns not named are not checked.
        QTest::addColumn<QVariantList>("importes");
        QTest::addColumn<QVariantMap>("factura");
        QTest::addColumn<QVariantMap>("esperado");
        // Gross of the two lines: 1000 + 250.5 = 1250.5.
        const QVariantList ejemplo{1000.0, 250.5};
        // VAT is 16 % of 1250.5 = 200.08 and the total 1250.5 + 200.08 = 1450.58; with nothing
        // paid or withheld APagar and Euros equal it.
        QTest::newRow("worked example")
            << ejemplo << QVariantMap{{"Iva", 16.0}, {"Cambio", 0.0}, {"Retencion", 0.0}}
            << QVariantMap{{"Tbruto", 1250.5},   {"Base", 1250.5},
                           {"TotalIva", 200.08}, {"TotalRecibo", 1450.58},
                           {"APagar", 1450.58},  {"Euros", 1450.58},
                           {"Iva", 16.0}};
        // 10 % off 1250.5 leaves a base of 1125.45; 16 % of it is 180.072, stored as 180.07, so
        // the total is 1305.52.
        QTest::newRow("discount 10")
            << ejemplo << QVariantMap{{"Iva", 16.0}, {"Dto", 10.0}, {"Cambio", 0.0}}
            << QVariantMap{{"Base", 1125.45}, {"TotalIva", 180.07}, {"TotalRecibo", 1305.52}};
        // A non-zero rate stores Iva and TotalIva as 0 and replaces the given OtroImporte with
        // 1250.5 × 1.1 = 1375.55; APagar is then the bare gross.
        QTest::newRow("other currency")
            << ejemplo
            << QVariantMap{{"Iva", 16.0}, {"Cambio", 1.1}, {"Moneda", "USD"}, {"OtroImporte", 5.0}}
            << QVariantMap{{"TotalIva", 0.0},
                           {"Iva", 0.0},
                           {"TotalRecibo", 1250.5},
                           {"APagar", 1250.5},
                           {"OtroImporte", 1375.55}};
        // With Cambio 0 the invoice's own Iva and OtroImporte are left as they were.
        QTest::newRow("rate 0 keeps VAT rate and other amount")
            << ejemplo << QVariantMap{{"Iva", 16.0}, {"Cambio", 0.0}, {"OtroImporte", 5.0}}
            << QVariantMap{{"Iva", 16.0}, {"OtroImporte", 5.0}};
        // The total is still 1450.58, and APagar takes off both: 1450.58 − 450.58 − 100 = 900.
        QTest::newRow("paid on account and withheld")
            << ejemplo
            << QVariantMap{{"Iva", 16.0},
                           {"Cambio", 0.0},
                           {"Acuenta", 450.58},
                           {"Retencion", 100.0}}
            << QVariantMap{{"TotalRecibo", 1450.58}, {"APagar", 900.0}};
        // 0.125 sits exactly on a half cent and is stored as 0.13; with no Iva given TotalIva is
        // 0.
        QTest::newRow("half cent up") << QVariantList{0.125} << QVariantMap{}
                                      << QVariantMap{{"Tbruto", 0.13}, {"TotalIva", 0.0}};
        // A line with a null amount adds nothing, so the gross is the 10 alone.
        QTest::newRow("free and empty lines")
            << QVariantList{QVariant(), 10.0} << QVariantMap{} << QVariantMap{{"Tbruto", 10.0}};
    }
    // Every line is a free one, with no haul or report and the concept LIBRE.
    void totals() {
        QFETCH(QVariantList, importes);
        QFETCH(QVariantMap, factura);
        QFETCH(QVariantMap, esperado);
        this->factura("000001/05", "B1", factura);
        for (const QVariant &i : importes)
            linea("000001/05", QVariant(), QVariant(), i, "LIBRE");
        // The client name passed here is what the lines' clients would be compared with; free
        // lines have none.
        CalculoFactura(*datos->db).calcular("000001/05", "CLIENTE UNO");
        // qFuzzyCompare cannot compare against 0 directly, hence the 1 + on both sides; the
        // failure message shows the stored value.
        for (auto it = esperado.begin(); it != esperado.end(); ++it)
            QVERIFY2(qFuzzyCompare(1 + valor("select " + it.key() + " from facturas").toDouble(),
                                   1 + it.value().toDouble()),
                     qPrintable(it.key() + " = " +
                                valor("select " + it.key() + " from facturas").toString()));
        // Free lines keep what was typed.
        QCOMPARE(conceptos("000001/05").value(0), QStringLiteral("LIBRE"));
    }

    // A rate set once forces VAT to 0 for good: setting it back to 0 does not bring VAT back.
    void rateBackToZeroKeepsNoVat() {
        // The first run with rate 1.1 stores Iva as 0, so after Cambio is cleared the second run
        // has no VAT rate left to apply.
        factura("000001/05", "B1", {{"Iva", 16.0}, {"Cambio", 1.1}});
        linea("000001/05", QVariant(), QVariant(), 100.0);
        CalculoFactura c(*datos->db);
        c.calcular("000001/05", "CLIENTE UNO");
        datos->db->exec("update facturas set Cambio = 0");
        c.calcular("000001/05", "CLIENTE UNO");
        QCOMPARE(valor("select TotalIva from facturas").toDouble(), 0.0);
        // 100 from the single line with no VAT added.
        QCOMPARE(valor("select APagar from facturas").toDouble(), 100.0);
    }

    // Lines filled from their haul or report: places, plate, price, date and number; only a to
    // z become capitals on a haul; a report keeps its places as stored.
    void linesFromHaulsAndReports() {
        // The accented places test the capitalising: only a to z are upper-cased, so Málaga
        // becomes MáLAGA.
        const qint64 p1 = porte("000010/05", "CLIENTE UNO", "Málaga", "león", 1000);
        const qint64 p2 = porte("000011/05", "CLIENTE UNO", "Teruel", "Zaragoza", 250.5);
        const qint64 r1 = reporte("000012/05", "CLIENTE UNO", "Málaga", "león", 300);
        const qint64 r2 = reporte("000013/05", "CLIENTE UNO", "Huesca", "Soria", 40);
        const qint64 r3 = reporte("000014/05", "CLIENTE UNO", "Jaca", "Tarbes", 60);
        viaje("000010/05", "R-111", p1, QVariant());
        viaje("000012/05", "R-222", QVariant(), r1);
        // Its NumViaje equals r2's number, which is how r2's line gets the plate R-333.
        viaje("000013/05", "R-333", QVariant(), QVariant()); // found through the report's number
        factura("000001/05", "B1", {{"Iva", 16.0}, {"Cambio", 0.0}});
        linea("000001/05", p1, QVariant());
        linea("000001/05", p2, QVariant()); // no trip: nothing after the dash
        linea("000001/05", QVariant(), r1);
        linea("000001/05", QVariant(), r2);
        linea("000001/05", QVariant(), r3);   // no trip at all: no plate
        // 9999 is an id no report has.
        linea("000001/05", QVariant(), 9999); // a report that no longer exists
        // The date passed is what a line gets when its report is gone.
        const ResultadoFactura r =
            CalculoFactura(*datos->db).calcular("000001/05", "CLIENTE UNO", QDate(2005, 2, 1));
        // A trip with no plate leaves the text ending in "- ", and the vanished report's concept
        // is empty.
        QCOMPARE(conceptos("000001/05"), QStringList({"PORTE DESDE MáLAGA HASTA LEóN - R-111",
                                                      "PORTE DESDE TERUEL HASTA ZARAGOZA - ",
                                                      "PORTE DESDE Málaga HASTA león - R-222",
                                                      "PORTE DESDE Huesca HASTA Soria - R-333",
                                                      "PORTE DESDE Jaca HASTA Tarbes - ", ""}));
        // All existing hauls and reports belong to CLIENTE UNO, so no warnings;
        // reportesSinMatricula is set because r3 has no trip.
        QVERIFY(r.avisos.isEmpty());
        QVERIFY(r.reportesSinMatricula);
        QCOMPARE(
            valor("select NumPorte from detalle where IDPorte = " + QString::number(p1)).toString(),
            QStringLiteral("000010/05"));
        QCOMPARE(
            valor("select Fecha from detalle where IDReporte = " + QString::number(r1)).toString(),
            QStringLiteral("2005-01-12"));
        // The vanished report's line: no amount, quantity 1, today's date, no number.
        QCOMPARE(valor("select Importe from detalle where IDReporte = 9999").toDouble(), 0.0);
        QCOMPARE(valor("select Cantidad from detalle where IDReporte = 9999").toDouble(), 1.0);
        QCOMPARE(valor("select Fecha from detalle where IDReporte = 9999").toString(),
                 QStringLiteral("2005-02-01"));
        QVERIFY(valor("select NumPorte from detalle where IDReporte = 9999").isNull());
        // 1000 + 250.5 + 300 + 40 + 60 + 0 = 1650.5.
        QCOMPARE(valor("select Tbruto from facturas").toDouble(), 1650.5);
        // Both hauls and the three existing reports are marked invoiced.
        QCOMPARE(valor("select count(*) from portes where Facturado = 'Sí'").toInt(), 2);
        QCOMPARE(valor("select count(*) from reportes where Facturado = 'Sí'").toInt(), 3);
        // Run again: the same lines and totals.
        CalculoFactura(*datos->db).calcular("000001/05", "CLIENTE UNO", QDate(2005, 2, 1));
        // A second run must not add to or rewrite the concepts or totals already stored.
        QCOMPARE(conceptos("000001/05").value(0),
                 QStringLiteral("PORTE DESDE MáLAGA HASTA LEóN - R-111"));
        QCOMPARE(valor("select Tbruto from facturas").toDouble(), 1650.5);
    }

    // Each haul or report line of another client warns once; an invoice without client warns
    // for every line whose client is named.
    void clientWarnings() {
        // p1 belongs to another client, p2 to none and r1 to the invoice's client.
        const qint64 p1 = porte("000010/05", "CLIENTE DOS", "A", "B", 10);
        const qint64 p2 = porte("000011/05", "", "A", "B", 10);
        const qint64 r1 = reporte("000012/05", "CLIENTE UNO", "A", "B", 10);
        factura("000001/05", "B1");
        linea("000001/05", p1, QVariant());
        linea("000001/05", p2, QVariant());
        linea("000001/05", QVariant(), r1);
        ResultadoFactura r = CalculoFactura(*datos->db).calcular("000001/05", "CLIENTE UNO");
        // Two warnings with the invoice's client set: p1 and the empty client of p2 both count as
        // not matching.
        QCOMPARE(r.avisos.size(), 2);
        // The haul's id goes between brackets; the parts are separated by double carriage returns.
        QCOMPARE(r.avisos.first(),
                 QStringLiteral("Atención: el cliente del porte: \r\r[%1] -> [CLIENTE DOS]\r\rno "
                                "coincide con el cliente de la factura: \r\r[CLIENTE UNO].")
                     .arg(p1));
        // With no invoice client, p2's empty client is not warned about, leaving p1 and r1, with
        // the report's warning last.
        r = CalculoFactura(*datos->db).calcular("000001/05", QString());
        QCOMPARE(r.avisos.size(), 2);
        QVERIFY(r.avisos.last().startsWith("Atención: el cliente del reporte: "));
    }

    // "Cobrada Sí": asked once (twice when already collected); the invoice, its hauls and its
    // reports collected; the count on the status bar.
    void collected() {
        // One haul and one report, plus a line naming haul 4444 that does not exist and so is not
        // counted on the status bar.
        const qint64 p1 = porte("000010/05", "CLIENTE UNO", "A", "B", 10);
        const qint64 r1 = reporte("000012/05", "CLIENTE UNO", "A", "B", 10);
        factura("000001/05", "B1");
        linea("000001/05", p1, QVariant());
        linea("000001/05", QVariant(), r1);
        linea("000001/05", 4444, QVariant()); // names no existing haul
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        // The first No leaves everything untouched.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.cobrada();
        QCOMPARE(valor("select Pagado from facturas").toInt(), 0);
        // Yes this time: the invoice and each linked haul and report are set paid.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.cobrada();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("Está seguro que desea actualizar la factura nº: 000001/05 y sus "
                                "velmora como cobrados?"));
        QCOMPARE(valor("select Pagado from facturas").toInt(), 1);
        QCOMPARE(valor("select Pagado from portes").toString(), QStringLiteral("Sí"));
        QCOMPARE(valor("select Pagado from reportes").toString(), QStringLiteral("Sí"));
        // BEEmpresa is the main window's label where the counts are shown.
        QCOMPARE(principal->findChild<QLabel *>("BEEmpresa")->text(),
                 QStringLiteral("1 Portes y 1 Reportes actualizados"));
        // The window's own record shows the new value without reopening.
        QVERIFY(v.tabla()->value("Pagado").toBool());
        // Already collected: the warning first; No to it changes nothing.
        datos->db->exec("update portes set Pagado = 'No'");
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.cobrada();
        QVERIFY(mensajes.ultimoTexto().startsWith("Atención la factura nº: 000001/05 ya ha sido "
                                                  "cobrada."));
        QCOMPARE(valor("select Pagado from portes").toString(), QStringLiteral("No"));
        // No left to that warning ends the command before any further question, so every scripted
        // answer has been used.
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // Deleting an invoice removes it and its lines but leaves its hauls marked invoiced.
    void deleteTakesTheLinesOnly() {
        const qint64 p1 = porte("000010/05", "CLIENTE UNO", "A", "B", 10);
        factura("000001/05", "B1");
        factura("000002/05", "B1");
        linea("000001/05", p1, QVariant());
        linea("000002/05", QVariant(), QVariant(), 5.0);
        // Only 000001/05 is calculated, so p1 is set Facturado 'Sí' before the delete.
        CalculoFactura(*datos->db).calcular("000001/05", "CLIENTE UNO");
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        // The first record is 000001/05, the one named in the question checked below.
        v.tabla()->first();
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("¿Está seguro que desea eliminar la factura nº: [000001/05] ?"));
        QCOMPARE(valor("select count(*) from facturas").toInt(), 2);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.eliminar();
        QCOMPARE(valor("select count(*) from facturas").toInt(), 1);
        // Only 000002/05's line remains.
        QCOMPARE(valor("select count(*) from detalle").toInt(), 1);
        QCOMPARE(valor("select Facturado from portes").toString(), QStringLiteral("Sí"));
    }

    // The window's filter expressions, and the bottom bar with and without "Mostrar total".
    void filtersAndTotals() {
        // Only 000001/05 is paid; the three amounts add up to 100 − 300 + 50 = −150.
        factura("000001/05", "B1", {{"APagar", 100.0}, {"Pagado", true}});
        factura("000002/05", "B1", {{"APagar", -300.0}});
        factura("000003/05", "B2", {{"APagar", 50.0}});
        TFormFacturacion v;
        v.preparar();
        QCOMPARE(v.textoFiltro(), QStringLiteral("Todas (sin filtro)"));
        // With acumular on, each new filter is joined to the current one with AND.
        v.setAcumular(true);
        v.filtrarPorValor("Pagado", "True", true);
        QCOMPARE(v.textoFiltro(), QStringLiteral("Pagado = 'True'"));
        v.filtrarPorValor("CIF", "B1", true);
        QCOMPARE(v.textoFiltro(), QStringLiteral("Pagado = 'True' AND [CIF] = 'B1'"));
        // One invoice is both paid and of client B1.
        QCOMPARE(v.textoNumero(), QStringLiteral("1"));
        // With acumular off, the CIF filter replaces the whole expression, which is why the period
        // filter below is joined to a bare CIF = 'B1'.
        v.setAcumular(false);
        v.filtrarPorValor("CIF", "B1", true);
        v.setAcumular(true);
        v.filtrarPorPeriodo("Fecha", "01/01/05", "31/01/05");
        QCOMPARE(v.textoFiltro(),
                 QStringLiteral("[Fecha] >= '01/01/05' AND [Fecha] <= '31/01/05' AND CIF = 'B1'"));
        // Both B1 invoices are dated 31 Jan 2005, inside the period.
        QCOMPARE(v.tabla()->recordCount(), 2);
        // Without "Mostrar total" the total of every invoice, in pesetas' form.
        v.setMostrarTotal(false);
        v.quitarFiltros();
        QCOMPARE(v.textoFiltro(), QStringLiteral("Todas (sin filtro)"));
        QCOMPARE(v.textoNumero(), QStringLiteral("3"));
        // Without "Mostrar total" the −150 of all three shows in parentheses with "Ptas.".
        QCOMPARE(v.textoImporte(), QStringLiteral("(150,00) Ptas."));
        v.setMostrarTotal(true);
        v.quitarFiltros();
        // With it, a leading minus sign; only the figure is checked, not what follows it.
        QVERIFY2(v.textoImporte().startsWith(QStringLiteral("-150,00 ")),
                 qPrintable(v.textoImporte()));
    }

    // On a usual 1280-pixel screen every command of the bar and the search box show, none
    // behind the overflow arrow; Ctrl+N adds an invoice in the window as the main window opens
    // it, before anything in it was clicked.
    void barFitsAndCtrlNAddsAnInvoice() {
        // One invoice so the window has a record to show.
        factura("000001/05", "B1");
        // Both settings are set before the window opens, as the main window reads them while
        // opening it.
        principal->ajustes.estadoCargaVentanas = 1;
        principal->ajustes.mostrarBBEnVentanas = 1;
        // 1280 pixels wide, the width the bar must fit in.
        principal->setGeometry(0, 0, 1280, 1024);
        principal->show();
        QVERIFY(QTest::qWaitForWindowActive(principal.get()));
        // The lambda builds the window only if abrirVentana needs a new one.
        auto *v = qobject_cast<TFormFacturacion *>(principal->abrirVentana(
            QStringLiteral("FormFacturacion"), [] { return new TFormFacturacion; }));
        QVERIFY(v);
        QTRY_VERIFY(v->isVisible());
        const QList<QToolBar *> barras = v->findChildren<QToolBar *>();
        QVERIFY(!barras.isEmpty());
        int comandos = 0;
        for (QToolBar *barra : barras) {
            // qt_toolbar_ext_button is the name Qt gives a QToolBar's overflow button; it is
            // visible only when some actions do not fit.
            const auto *desborde = barra->findChild<QToolButton *>("qt_toolbar_ext_button");
            QVERIFY2(!desborde || !desborde->isVisible(), qPrintable(barra->objectName()));
            for (QAction *a : barra->actions()) {
                if (a->isSeparator())
                    continue;
                QVERIFY2(barra->widgetForAction(a)->isVisible(), qPrintable(a->text()));
                // Only actions whose name starts with Act are counted as commands; 13 are
                // expected.
                comandos += a->objectName().startsWith(QLatin1String("Act"));
            }
        }
        QCOMPARE(comandos, 13);
        QVERIFY(v->findChild<QLineEdit *>("TxtBuscar")->isVisible());

        // The key goes to the main window, not the invoicing window, before anything in it was
        // clicked.
        QTest::keyClick(principal.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(v->tabla()->state(), DataSet::Insert);
        QCOMPARE(v->paginaActual(), Pagina::Edicion);
        // Cancelled so no half-made record is left in insert state.
        v->tabla()->cancel();
        // The window goes before the company's tables do.
        QPointer<TFormFacturacion> abierta(v);
        // The QPointer turns null once the window is deleted, which must happen before cleanup
        // drops the tables it uses.
        principal->areaTrabajo()->closeAllSubWindows();
        QTRY_VERIFY(abierta.isNull());
    }

    // Opened narrower than its command bar, the window still takes the focus, so its keys work
    // without a click.
    void narrowWindowTakesTheFocus() {
        principal->ajustes.estadoCargaVentanas = 1;
        principal->ajustes.mostrarBBEnVentanas = 1;
        // 400 pixels is narrower than the command bar.
        principal->setGeometry(0, 0, 400, 600);
        principal->show();
        QVERIFY(QTest::qWaitForWindowActive(principal.get()));
        auto *v = qobject_cast<TFormFacturacion *>(principal->abrirVentana(
            QStringLiteral("FormFacturacion"), [] { return new TFormFacturacion; }));
        // Waits until the focus is inside the window without clicking in it.
        QTRY_VERIFY(v->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(v->tabla()->state(), DataSet::Insert);
        v->tabla()->cancel();
        QPointer<TFormFacturacion> abierta(v);
        principal->areaTrabajo()->closeAllSubWindows();
        QTRY_VERIFY(abierta.isNull());
    }

    // Loading an invoice, the defaults of a new one, saving, its lines grid and a duplicate
    // number.
    void newInvoiceAndItsClient() {
        // The client box shows the invoice's client, not the first of its list.
        factura("000001/05", "B2");
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        QCOMPARE(v.findChild<ListaBusquedaDatos *>("TxtCliente")->textoMostrado(),
                 QStringLiteral("CLIENTE DOS"));
        // A new record starts dated today, with C set to "T" and rate 0.
        v.nuevo();
        QCOMPARE(v.tabla()->value("Fecha").toDate(), QDate::currentDate());
        QCOMPARE(v.tabla()->value("C").toString(), QStringLiteral("T"));
        QCOMPARE(v.tabla()->value("Cambio").toDouble(), 0.0);
        v.tabla()->setValue("NumFactura", "000009/05");
        v.tabla()->setValue("CIF", "B1");
        v.tabla()->setValue("Moneda", "USD");
        // The country comes from client B1 as soon as its CIF is set.
        QCOMPARE(v.textoPais(), QStringLiteral("ESPAÑA"));
        // The label takes the currency typed into Moneda.
        QCOMPARE(v.etiquetaOtroImporte(), QStringLiteral("A pagar (USD):"));
        QVERIFY(v.grabar());
        // LCliente is looked up from the CIF, giving B1's name.
        QCOMPARE(v.tabla()->value("LCliente").toString(), QStringLiteral("CLIENTE UNO"));
        // Neither collected nor booked, stored as such rather than empty.
        for (const char *campo : {"Pagado", "Facturado"}) {
            const QVariant guardado =
                valor(QStringLiteral("select %1 from facturas where NumFactura = '000009/05'")
                          .arg(QString::fromLatin1(campo)));
            QVERIFY2(!guardado.isNull(), campo);
            QCOMPARE(guardado.toInt(), 0);
        }
        // Moving down past the last line adds one to the invoice, once.
        QTableView *lineas = v.rejillaLineas()->vista();
        // A line added and left untouched is dropped.
        QTest::keyClick(lineas, Qt::Key_Down);
        QVERIFY(v.rejillaLineas()->grabar());
        QCOMPARE(valor("select count(*) from detalle").toInt(), 0);
        QTest::keyClick(lineas, Qt::Key_Down);
        QCOMPARE(v.lineas()->state(), DataSet::Insert);
        QCOMPARE(v.lineas()->value("NumFactura").toString(), QStringLiteral("000009/05"));
        // A third Down on the new line adds no second one.
        QTest::keyClick(lineas, Qt::Key_Down);
        QCOMPARE(lineas->model()->rowCount(), 1);
        // Column 5 gets the amount typed with a decimal comma; it is stored as 7.5.
        QVERIFY(lineas->model()->setData(lineas->model()->index(0, 5), QStringLiteral("7,5"),
                                         Qt::EditRole));
        QVERIFY(v.rejillaLineas()->grabar());
        QCOMPARE(valor("select Importe from detalle where NumFactura = '000009/05'").toDouble(),
                 7.5);
        // A repeated number keeps the typed invoice; the window tells it in a plain box.
        v.nuevo();
        v.tabla()->setValue("NumFactura", "000009/05");
        // A plain box and then an error are expected, and the plain box is the first message seen.
        mensajes.esperar(TipoMensaje::Plano).esperar(TipoMensaje::Error);
        QVERIFY(!v.grabar());
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("El número de factura ya existe, cámbielo y vuelva a intentarlo."));
        // The record stays in insert state, so the typed values are not lost.
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
    }
};

// QTEST_MAIN creates the application the window tests need and runs every private slot.
QTEST_MAIN(TstFacturas)
#include "tst_facturas.moc"
