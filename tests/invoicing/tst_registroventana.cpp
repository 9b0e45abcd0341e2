/*
 * Tests the invoice register through the invoices window, the company setting box and the printed
 * invoice. Each test gets a fresh temporary program and company from init, with client B1 and
 * company CIF B99999999, and cleanup tears them down. Helpers build invoices with computed totals,
 * count records and invoices, and read the QR code back from a PDF with pdftoppm and zbarimg.
 * Dialogs are scripted with MensajesGuionizados: each expected message is queued before the action
 * that raises it. A final pendientes() of zero checks that every queued message was used.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "common/RejillaEdicion.h"
#include "invoicing/CalculoFactura.h"
#include "invoicing/GrupoRegistro.h"
#include "invoicing/ImpresionFactura.h"
#include "invoicing/RegistroFacturacion.h"
#include "invoicing/TFormFacturacion.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// The invoice register in the invoices window and on the printed invoice: issuing, the locked
// fiscal data, cancelling and correcting, and the QR code read back from the PDF.
class TstRegistroVentana : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;
    QTemporaryDir dir;

    // Inserts a header for client B1 dated 3 Feb 2027 at 21% IVA and one detail line per amount,
    // then computes its totals. For example, {1000, 250} gives a base of 1250 and a total of 1250
    // × 1.21 = 1512.50, the importe in the expected QR address.
    void factura(const QString &num, QList<double> importes) {
        ProgramaTemporal::insertar(*datos->db, "facturas.DB",
                                   {{"NumFactura", num},
                                    {"Fecha", QDate(2027, 2, 3)},
                                    {"C", "T"},
                                    {"CIF", "B1"},
                                    {"Iva", 21},
                                    {"Cambio", 0},
                                    {"Retencion", 0}});
        for (double importe : importes)
            ProgramaTemporal::insertar(*datos->db, "detalle.DB",
                                       {{"NumFactura", num},
                                        {"Fecha", QDate(2027, 2, 1)},
                                        {"Concepto", "PORTE DESDE ZARAGOZA HASTA BURGOS"},
                                        {"Importe", importe}});
        // Runs only after the detail lines exist, so the totals include them; the client name
        // matches the one inserted by init.
        CalculoFactura(*datos->db).calcular(num, QStringLiteral("CLIENTE UNO"));
    }
    int registros() { return RegistroFacturacion(*datos->db).numeroRegistros(); }
    int facturas() {
        Statement st(*datos->db, QStringLiteral("SELECT count(*) FROM facturas"));
        st.step();
        return int(st.columnInt64(0));
    }
    // What zbarimg reads in the first page of the document, rendered as a scanner would see it.
    QString qrLeido(MotorListado &motor) {
        // The folder lives as long as the test object, and qrEnLaFactura reads twice, so old files
        // are removed first; otherwise a PDF or image left from the previous read could be scanned
        // instead.
        const QString pdf = dir.filePath(QStringLiteral("factura.pdf"));
        // With -singlefile, pdftoppm adds ".png" to this root itself, which is why the scanner is
        // given png + ".png".
        const QString png = dir.filePath(QStringLiteral("pagina"));
        QFile::remove(pdf);
        QFile::remove(png + QStringLiteral(".png"));
        // Each failing stage returns its own text, so a failed comparison shows where the chain
        // broke.
        if (!motor.guardarPdf(pdf))
            return QStringLiteral("sin pdf");
        QProcess render;
        render.start(QStringLiteral("pdftoppm"),
                     {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-f"),
                      QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                      QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
        // A timeout or a nonzero exit counts as having no image.
        if (!render.waitForFinished(60000) || render.exitCode() != 0)
            return QStringLiteral("sin imagen");
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"),
                   {QStringLiteral("--raw"), QStringLiteral("-q"), png + QStringLiteral(".png")});
        // The exit code of zbarimg is not checked. An image without a code produces no output, and
        // the empty string that results is what the invoice without a record expects.
        zbar.waitForFinished(60000);
        return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
    }

private slots:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // Settings come from the program's ini; the CIF and cambio are then overridden for every
        // test.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.cif = QStringLiteral("B99999999");
        principal->ajustes.cambio = 1;
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "B1"},
                                    {"Apellidos", "CLIENTE UNO"},
                                    {"Direccion", "AVDA. DEL EBRO 4"},
                                    {"Ciudad", "ZARAGOZA"}});
    }
    void cleanup() {
        // Destroys the objects in the reverse order of creation, so the data is released before
        // the temporary program goes away.
        datos.reset();
        principal.reset();
        programa.reset();
    }

    // Every printed form of an issued invoice carries the QR code of the tax agency's address;
    // an invoice without its record carries none.
    void qrEnLaFactura_data() {
        // forma picks the printed form: 0 preprinted paper, 1 blank paper, 2 in euros. envia is
        // the third register setting.
        QTest::addColumn<int>("forma");
        QTest::addColumn<bool>("envia");
        QTest::newRow("papel preimpreso") << 0 << false;
        QTest::newRow("papel blanco") << 1 << false;
        QTest::newRow("en euros") << 2 << false;
        QTest::newRow("papel blanco, con envío") << 1 << true;
    }
    void qrEnLaFactura() {
        QFETCH(int, forma);
        QFETCH(bool, envia);
        RegistroFacturacion registro(*datos->db);
        // The settings are {active, start date, envia}. The start date of 1 Jan 2027 comes before
        // the invoices' date of 3 Feb 2027.
        registro.guardarAjustes({true, QDate(2027, 1, 1), envia});
        factura(QStringLiteral("000007/27"), {1000, 250});
        factura(QStringLiteral("000008/27"), {10});
        registro.emitir(QStringLiteral("000007/27"), QStringLiteral("B99999999"));
        // Maps forma to the document: 2 uses facturaEuros, and otherwise factura receives true
        // only for blank paper.
        const auto documento = [forma](const ImpresionFactura &i) {
            return forma == 2 ? i.facturaEuros() : i.factura(forma == 1);
        };
        ImpresionFactura emitida(datos->db, QStringLiteral("000007/27"));
        MotorListado motor(documento(emitida), emitida.lineas());
        // arg fills only the lowest-numbered marker, %1, so the "%2F" in numserie stays as the
        // encoded "/". The path ends in "NoVerifactu" only when nothing is sent.
        const QString esperada =
            QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR%1?"
                           "nif=B99999999&numserie=000007%2F27&fecha=03-02-2027&importe=1512.50")
                .arg(envia ? QString() : QStringLiteral("NoVerifactu"));
        QCOMPARE(qrLeido(motor), esperada);
        // The "VERI*FACTU" text is printed on the first page exactly when sending is on.
        QCOMPARE(motor.paginas().value(0).textos().contains(QStringLiteral("VERI*FACTU")), envia);
        // 000008/27 was computed but never issued, so it has no QR address and its page scans to
        // nothing.
        ImpresionFactura sinRegistro(datos->db, QStringLiteral("000008/27"));
        QVERIFY(sinRegistro.direccionQR().isEmpty());
        MotorListado otro(documento(sinRegistro), sinRegistro.lineas());
        QCOMPARE(qrLeido(otro), QString());
    }

    // An issued invoice cannot be deleted, calculated again or edited in the window.
    void ventanaBloqueaLaEmitida() {
        RegistroFacturacion(*datos->db).guardarAjustes({true, QDate(2027, 1, 1), false});
        factura(QStringLiteral("000001/27"), {100});
        factura(QStringLiteral("000002/27"), {200});
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        // Before issuing, the issue action is visible and the number box can still be edited.
        v.tabla()->locate(QStringLiteral("NumFactura"), QStringLiteral("000001/27"));
        QVERIFY(v.accion(QStringLiteral("ActEmitirFactura"))->isVisible());
        QVERIFY(v.findChild<CajaDatos *>(QStringLiteral("TxtNumFactura"))->isEnabled());
        // The confirmation is answered yes and followed by an information message, both consumed
        // by emitirFactura.
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Informacion);
        v.emitirFactura();
        QCOMPARE(registros(), 1);
        // Issuing leaves the window on the same invoice.
        QCOMPARE(v.tabla()->value(QStringLiteral("NumFactura")).toString(),
                 QStringLiteral("000001/27"));
        QVERIFY(v.facturaRegistrada());
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("LEstadoRegistro"))->text(),
                 QStringLiteral("EMITIDA"));
        // Every fiscal field of the issued invoice is disabled, and so is editing of its lines.
        for (const char *caja : {"TxtNumFactura", "TxtFecha", "TxtCliente", "TxtIva"})
            QVERIFY2(!v.findChild<QWidget *>(QString::fromLatin1(caja))->isEnabled(), caja);
        QCOMPARE(v.rejillaLineas()->vista()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!v.accion(QStringLiteral("ActEmitirFactura"))->isEnabled());

        // Deleting only warns; both invoices remain.
        mensajes.esperar(TipoMensaje::Atencion);
        v.accion(QStringLiteral("ActEliminarPorte"))->trigger();
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("no se puede eliminar")));
        QCOMPARE(facturas(), 2);
        mensajes.esperar(TipoMensaje::Atencion);
        v.calcularFactura();
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("no se puede volver a calcular")));
        // A change that reaches the table anyway is refused by the store and not kept.
        v.tabla()->edit();
        v.tabla()->setValue(QStringLiteral("Iva"), 4);
        mensajes.esperar(TipoMensaje::Error);
        // grabar refuses the IVA change with an error, and cancel then discards the edit from the
        // table.
        QVERIFY(!v.grabar());
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("no se pueden modificar")));
        v.tabla()->cancel();
        // Booking it stays open.
        v.tabla()->edit();
        v.tabla()->setValue(QStringLiteral("Facturado"), true);
        QVERIFY(v.grabar());
        Statement iva(*datos->db,
                      QStringLiteral("SELECT Iva FROM facturas WHERE NumFactura = '000001/27'"));
        iva.step();
        QCOMPARE(iva.columnDouble(0), 21.0);

        // The other invoice stays free.
        v.tabla()->locate(QStringLiteral("NumFactura"), QStringLiteral("000002/27"));
        // Invoice 000002/27 was never issued, so its fields stay editable and it is deleted after
        // a yes.
        QVERIFY(v.findChild<CajaDatos *>(QStringLiteral("TxtNumFactura"))->isEnabled());
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.accion(QStringLiteral("ActEliminarPorte"))->trigger();
        QCOMPARE(facturas(), 1);
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // Printing an invoice not yet issued asks to issue it; No prints nothing and issues nothing.
    void imprimirPideEmitir() {
        RegistroFacturacion(*datos->db).guardarAjustes({true, QDate(2027, 1, 1), false});
        factura(QStringLiteral("000001/27"), {100});
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        // Answering no to the question about issuing.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.accion(QStringLiteral("ActPrevisualizar"))->trigger();
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("no está emitida")));
        // No record is created and no further message appears.
        QCOMPARE(registros(), 0);
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // Cancelling and correcting from the window.
    void anularYRectificar() {
        RegistroFacturacion registro(*datos->db);
        // The corrective invoice is dated today.
        registro.guardarAjustes({true, QDate(2020, 1, 1), false});
        factura(QStringLiteral("000001/27"), {100});
        factura(QStringLiteral("000002/27"), {300});
        // Both invoices are issued directly through the register, not through the window.
        registro.emitir(QStringLiteral("000001/27"), QStringLiteral("B99999999"));
        registro.emitir(QStringLiteral("000002/27"), QStringLiteral("B99999999"));
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        v.tabla()->locate(QStringLiteral("NumFactura"), QStringLiteral("000001/27"));
        // The cancellation is confirmed with yes and then reported.
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Informacion);
        v.anularFactura();
        QCOMPARE(registro.estado(QStringLiteral("000001/27")), EstadoRegistro::Anulada);
        QCOMPARE(v.findChild<QLabel *>(QStringLiteral("LEstadoRegistro"))->text(),
                 QStringLiteral("ANULADA"));
        // After cancelling, the invoice cannot be cancelled again.
        QVERIFY(!v.accion(QStringLiteral("ActAnularFactura"))->isEnabled());

        v.tabla()->locate(QStringLiteral("NumFactura"), QStringLiteral("000002/27"));
        // The rectification raises messages containing the new number 000003/27 and the type R1,
        // then a confirmation answered no and an information message. After this sequence the new
        // invoice exists but is not registered.
        mensajes.esperarTexto(QStringLiteral("000003/27"))
            .esperarTexto(QStringLiteral("R1"))
            .esperar(TipoMensaje::Confirmacion, false)
            .esperar(TipoMensaje::Informacion);
        v.facturaRectificativa();
        QCOMPARE(v.tabla()->value(QStringLiteral("NumFactura")).toString(),
                 QStringLiteral("000003/27"));
        // -363 is the negative of invoice 2's total: 300 × 1.21 = 363.
        QCOMPARE(v.tabla()->value(QStringLiteral("TotalRecibo")).toDouble(), -363.0);
        QVERIFY(!v.facturaRegistrada());
        mensajes.esperar(TipoMensaje::Confirmacion, true).esperar(TipoMensaje::Informacion);
        v.emitirFactura();
        const QList<RegistroFiscal> todos = registro.registros();
        // Two issues, the cancellation and the corrective invoice's issue make four records; the
        // last one links back to the corrected invoice.
        QCOMPARE(todos.size(), 4);
        QCOMPARE(todos.last().tipoFactura, QStringLiteral("R1"));
        QCOMPARE(todos.last().facturaRectificada, QStringLiteral("000002/27"));
        mensajes.esperar(TipoMensaje::Informacion);
        // The check goes over all four records.
        v.verificarRegistro();
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("4 registros comprobados")));
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // The setting box: switched on after the question, and kept on once the register holds a
    // record.
    void ajusteDeLaEmpresa() {
        MensajesGuionizados mensajes;
        GrupoRegistro grupo;
        // On a fresh company the box is enabled and unchecked.
        grupo.cargar(datos->db);
        QVERIFY(grupo.isEnabled());
        auto *activo = grupo.findChild<QCheckBox *>(QStringLiteral("CBRegistroFacturacion"));
        QVERIFY(!activo->isChecked());
        activo->setChecked(true);
        // Answering no leaves guardar failing, and the register is not even created.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        QVERIFY(!grupo.guardar(*datos->db));
        QVERIFY(!RegistroFacturacion(*datos->db).existe());
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        QVERIFY(grupo.guardar(*datos->db));
        QVERIFY(RegistroFacturacion(*datos->db).ajustes().activo);
        // When switched on, the register starts on the current date.
        QCOMPARE(RegistroFacturacion(*datos->db).ajustes().inicio, QDate::currentDate());
        factura(QStringLiteral("000001/27"), {100});
        RegistroFacturacion(*datos->db)
            .emitir(QStringLiteral("000001/27"), QStringLiteral("B99999999"));
        // Reloaded once the register holds a record; switching the box off then fails with an
        // error, and the register stays active.
        grupo.cargar(datos->db);
        activo->setChecked(false);
        mensajes.esperar(TipoMensaje::Error);
        QVERIFY(!grupo.guardar(*datos->db));
        QVERIFY(mensajes.ultimoTexto().contains(QStringLiteral("no se puede desactivar")));
        QVERIFY(RegistroFacturacion(*datos->db).ajustes().activo);
        QCOMPARE(mensajes.pendientes(), 0);
    }

    // A company that does not keep the register sees the window as it always was.
    void sinRegistro() {
        // guardarAjustes is never called here, so the register is not switched on.
        factura(QStringLiteral("000001/27"), {100});
        MensajesGuionizados mensajes;
        TFormFacturacion v;
        v.preparar();
        for (const char *a :
             {"ActEmitirFactura", "ActAnularFactura", "ActRectificativa", "ActVerificarRegistro"})
            QVERIFY2(!v.accion(QString::fromLatin1(a))->isVisible(), a);
        QVERIFY(v.findChild<CajaDatos *>(QStringLiteral("TxtNumFactura"))->isEnabled());
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        v.accion(QStringLiteral("ActEliminarPorte"))->trigger();
        // The invoice is deleted after the confirmation, and the register file was still never
        // created.
        QCOMPARE(facturas(), 0);
        QVERIFY(!RegistroFacturacion(*datos->db).existe());
    }
};

QTEST_MAIN(TstRegistroVentana)
#include "tst_registroventana.moc"
