/*
 * Tests the fiscal invoice register on a temporary company: fingerprints over fixed record fields,
 * the text forms of amounts, timestamps and QR addresses, and the issue, cancellation and
 * correction of invoices. Invoices come from factura, which by default calculates them with
 * CalculoFactura, and activar must run before RegistroFacturacion can issue anything. Each issue
 * or cancellation appends a record carrying the previous record's fingerprint, and verificar walks
 * that chain. The database itself refuses changes to records and issued invoices, which falla
 * recognises by the register's texts; one test drops the guarding trigger to alter a record.
 */
#include "ProgramaTemporal.h"
#include "invoicing/CalculoFactura.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/StoreError.h"

#include <QDate>
#include <QTest>
#include <QTimeZone>

// The invoice register: fingerprints and their texts, the chain, what the database refuses, the
// issue, cancellation and correction of invoices and the check of the chain.
class TstRegistroFacturacion : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Opened per test in init on the temporary program and released before it in cleanup.
    std::unique_ptr<Connection> db;
    // Issuer tax id passed to emissions, cancellations and one QR check.
    static inline const QString kNif = QStringLiteral("B12345678");

    // Instants at 10:00 plus the given seconds with a 3600 second offset, so their texts end in
    // +01:00; tests pass increasing seconds for records made in turn.
    static QDateTime momento(int segundos) {
        return QDateTime(QDate(2027, 1, 15), QTime(10, 0, segundos), QTimeZone(3600));
    }

    // Header with 21 % VAT, no exchange and no withholding, one detail line of quantity 1 per
    // amount, then totals unless calcular is false; an empty QVariant as cif builds the no-client
    // case.
    void factura(const QString &num, const QVariant &cif, const QList<double> &importes,
                 bool calcular = true) {
        ProgramaTemporal::insertar(*db, "facturas.DB",
                                   {{"NumFactura", num},
                                    {"Fecha", QDate(2027, 1, 14)},
                                    {"C", "T"},
                                    {"CIF", cif},
                                    {"Iva", 21},
                                    {"Cambio", 0},
                                    {"Retencion", 0}});
        for (double importe : importes)
            ProgramaTemporal::insertar(*db, "detalle.DB",
                                       {{"NumFactura", num},
                                        {"Concepto", "PORTE"},
                                        {"Cantidad", 1},
                                        {"Importe", importe}});
        if (calcular)
            CalculoFactura(*db).calcular(num, QStringLiteral("TRANSPORTES SUR"),
                                         QDate(2027, 1, 14));
    }
    // Switches the register on from the given start; the default start lies before the invoice
    // date factura writes.
    void activar(const QDate &inicio = QDate(2027, 1, 1)) {
        RegistroFacturacion(*db).guardarAjustes({true, inicio, false});
    }
    // Returns the first column of the first row, used for counts.
    int contar(const char *sql) {
        Statement st(*db, QString::fromLatin1(sql));
        st.step();
        return int(st.columnInt64(0));
    }
    // Whether the database refuses the statement with one of the register's own texts (any
    // other error fails the test).
    bool falla(const char *sql) {
        try {
            db->exec(QString::fromLatin1(sql));
        } catch (const StoreError &e) {
            // Only the two refusal texts of the register count; any other StoreError is logged and
            // gives false, failing the calling QVERIFY.
            const bool propio =
                e.detail().startsWith(QStringLiteral("Los registros de facturación no se pueden "
                                                     "modificar ni eliminar.")) ||
                e.detail().startsWith(QStringLiteral("La factura está registrada: sus datos "
                                                     "fiscales y sus líneas no se pueden "
                                                     "modificar y no se puede eliminar."));
            if (!propio)
                qWarning("%s", qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
            return propio;
        }
        // A statement that runs gives false.
        return false;
    }

private slots:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        db = std::make_unique<Connection>(QStringLiteral("VIVOZED"));
        ABRIR_EMPRESA(*programa, *db, 1, QStringLiteral("Transportes"));
        ProgramaTemporal::insertar(*db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "TRANSPORTES SUR"}});
    }
    void cleanup() {
        db.reset();
        programa.reset();
    }

    void huella_data() {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("anterior");
        QTest::addColumn<QString>("fechaHora");
        QTest::addColumn<QString>("esperada");
        // Each chained row carries the previous row's expected fingerprint as its anterior, so the
        // three rows form one chain; the first has none.
        const QString primera =
            QStringLiteral("3C464DAF61ACB827C65FDA19F352A4E3BDC2C640E9E9FC4CC058073F38F12F60");
        const QString segunda =
            QStringLiteral("F7B94CFD8924EDFF273501B01EE5153E4CE8F259766F88CF6ACB8935802A2B97");
        QTest::newRow("primer alta") << RegistroFiscal::Alta << "12345678/G33" << QString()
                                     << "2024-01-01T19:20:30+01:00" << primera;
        QTest::newRow("alta encadenada") << RegistroFiscal::Alta << "12345679/G34" << primera
                                         << "2024-01-01T19:20:35+01:00" << segunda;
        QTest::newRow("anulación encadenada")
            << RegistroFiscal::Anulacion << "12345679/G34" << segunda << "2024-01-01T19:20:40+01:00"
            << "177547C0D57AC74748561D054A9CEC14B4C4EA23D1BEFD6F2E69E3A388F90C68";
    }
    void huella() {
        QFETCH(QString, tipo);
        RegistroFiscal r;
        // The other fields are fixed, so each row's fingerprint depends only on type, number,
        // previous fingerprint and timestamp.
        r.tipoRegistro = tipo;
        r.idEmisor = QStringLiteral("89890001K");
        QFETCH(QString, numero);
        r.numSerie = numero;
        r.fechaExpedicion = QStringLiteral("01-01-2024");
        r.tipoFactura = QStringLiteral("F1");
        r.cuotaTotal = QStringLiteral("12.35");
        r.importeTotal = QStringLiteral("123.45");
        QFETCH(QString, anterior);
        QFETCH(QString, fechaHora);
        QFETCH(QString, esperada);
        r.huellaAnterior = anterior;
        r.fechaHora = fechaHora;
        QCOMPARE(r.calcularHuella(), esperada);
    }

    void textos_data() {
        QTest::addColumn<double>("importe");
        QTest::addColumn<QString>("texto");
        // Dot and two decimals; half a cent rounds up (0.125 to 0.13) and a value rounding to zero
        // from below prints 0.00 without a sign.
        QTest::newRow("cero") << 0.0 << "0.00";
        QTest::newRow("un decimal") << 1234.5 << "1234.50";
        QTest::newRow("negativo de una rectificativa") << -1234.5 << "-1234.50";
        QTest::newRow("medio céntimo hacia arriba") << 0.125 << "0.13";
        QTest::newRow("casi cero negativo") << -0.001 << "0.00";
    }
    void textos() {
        QFETCH(double, importe);
        QFETCH(QString, texto);
        QCOMPARE(RegistroFacturacion::textoImporte(importe), texto);
    }

    void fechaHoraYDireccion() {
        QCOMPARE(RegistroFacturacion::textoFechaHora(
                     QDateTime(QDate(2024, 1, 1), QTime(19, 20, 30), QTimeZone(3600))),
                 QStringLiteral("2024-01-01T19:20:30+01:00"));
        // Offsets are written as signed hh:mm: -(5 × 3600 + 1800) = -19800 seconds gives -05:30.
        QCOMPARE(RegistroFacturacion::textoFechaHora(
                     QDateTime(QDate(2024, 7, 1), QTime(8, 5, 0), QTimeZone(-(5 * 3600 + 1800)))),
                 QStringLiteral("2024-07-01T08:05:00-05:30"));
        // The serial number is percent-encoded ('&' as %26, '/' as %2F), the date is
        // day-month-year and 241.4 becomes 241.40; false as the last argument selects another
        // validation path.
        QCOMPARE(RegistroFacturacion::direccionQR(QStringLiteral("89890001K"),
                                                  QStringLiteral("12345678&G33"), QDate(2024, 1, 1),
                                                  241.4, true),
                 QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/"
                                "ValidarQR?nif=89890001K&numserie=12345678%26G33&fecha=01-01-"
                                "2024&importe=241.40"));
        QVERIFY(RegistroFacturacion::direccionQR(kNif, QStringLiteral("000001/27"),
                                                 QDate(2027, 1, 2), 10, false)
                    .startsWith(QStringLiteral("https://www2.agenciatributaria.gob.es/wlpl/"
                                               "TIKE-CONT/ValidarQRNoVerifactu?nif=B12345678&"
                                               "numserie=000001%2F27&")));
    }

    // A company that never switched the register on keeps its database as it was.
    void sinRegistroNadaCambia() {
        RegistroFacturacion r(*db);
        // With the register saved as off nothing is created: no register tables, no state,
        // emission throws and the invoice can still be deleted.
        r.guardarAjustes({false, QDate(), false});
        QVERIFY(!r.existe());
        QVERIFY(!r.ajustes().activo);
        factura(QStringLiteral("000001/27"), "A11111111", {100});
        QCOMPARE(r.estado(QStringLiteral("000001/27")), EstadoRegistro::SinRegistro);
        QVERIFY(!r.motivoNoEmitible(QStringLiteral("000001/27"), kNif).isEmpty());
        QVERIFY_THROWS_EXCEPTION(StoreError, r.emitir(QStringLiteral("000001/27"), kNif));
        QVERIFY(!db->tableExists(QStringLiteral("RegistroFacturas")));
        QVERIFY(!db->tableExists(QStringLiteral("RegistroAjustes")));
        db->exec(QStringLiteral("DELETE FROM facturas WHERE NumFactura = '000001/27'"));
        QCOMPARE(contar("SELECT count(*) FROM facturas"), 0);
    }

    // Three invoices issued and one cancelled make one chain in the order they were made.
    void emitirYAnularEncadenan() {
        activar();
        factura(QStringLiteral("000001/27"), "A11111111", {100, 50.5});
        factura(QStringLiteral("000002/27"), "A11111111", {1000});
        RegistroFacturacion r(*db);
        const RegistroFiscal a = r.emitir(QStringLiteral("000001/27"), kNif, momento(0));
        QCOMPARE(a.fechaExpedicion, QStringLiteral("14-01-2027"));
        QCOMPARE(a.tipoFactura, QStringLiteral("F1"));
        QCOMPARE(a.cuotaTotal, QStringLiteral("31.61"));
        QCOMPARE(a.importeTotal, QStringLiteral("182.11"));
        QCOMPARE(a.huellaAnterior, QString());
        QCOMPARE(a.fechaHora, QStringLiteral("2027-01-15T10:00:00+01:00"));
        const RegistroFiscal b = r.emitir(QStringLiteral("000002/27"), kNif, momento(5));
        QCOMPARE(b.huellaAnterior, a.huella);
        // A cancellation chains to the last record, here b, not to the cancelled invoice's own
        // record.
        const RegistroFiscal c = r.anular(QStringLiteral("000001/27"), kNif, momento(9));
        QCOMPARE(c.huellaAnterior, b.huella);
        // A cancellation's chained text holds issuer, number, date, previous fingerprint and
        // timestamp, with no amounts.
        QCOMPARE(c.cadena(), QStringLiteral("IDEmisorFacturaAnulada=B12345678&"
                                            "NumSerieFacturaAnulada=000001/27&"
                                            "FechaExpedicionFacturaAnulada=14-01-2027&Huella=") +
                                 b.huella +
                                 QStringLiteral("&FechaHoraHusoGenRegistro=2027-01-15T10:00:09+"
                                                "01:00"));
        const QList<RegistroFiscal> todos = r.registros();
        QCOMPARE(todos.size(), 3);
        QCOMPARE(todos[2].huella, c.huella);
        QCOMPARE(r.estado(QStringLiteral("000001/27")), EstadoRegistro::Anulada);
        QCOMPARE(r.estado(QStringLiteral("000002/27")), EstadoRegistro::Emitida);
        QVERIFY(r.verificar().correcta());
        QCOMPARE(r.verificar().registros, 3);
        // Issuing an issued invoice or cancelling a cancelled one throws and leaves three records.
        QVERIFY_THROWS_EXCEPTION(StoreError, r.emitir(QStringLiteral("000002/27"), kNif));
        QVERIFY_THROWS_EXCEPTION(StoreError, r.anular(QStringLiteral("000001/27"), kNif));
        QCOMPARE(r.numeroRegistros(), 3);
    }

    void emitirRechazado_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("motivo");
        // Each case names a substring expected both in motivoNoEmitible and in the thrown message.
        QTest::newRow("sin cliente") << "sin cliente"
                                     << "no tiene un cliente con CIF";
        QTest::newRow("cliente desconocido") << "cliente desconocido"
                                             << "no tiene un cliente";
        QTest::newRow("sin líneas") << "sin líneas"
                                    << "no tiene líneas";
        QTest::newRow("sin calcular") << "sin calcular"
                                      << "no están calculados";
        QTest::newRow("línea cambiada tras calcular") << "cambiada"
                                                      << "no están calculados";
        QTest::newRow("anterior al inicio") << "anterior"
                                            << "anterior al inicio";
        QTest::newRow("empresa sin NIF") << "sin nif"
                                         << "no tiene CIF/NIF";
        QTest::newRow("registro desactivado") << "desactivado"
                                              << "no está activado";
    }
    void emitirRechazado() {
        QFETCH(QString, caso);
        QFETCH(QString, motivo);
        const QString num = QStringLiteral("000001/27");
        // Every case but desactivado switches the register on; anterior starts it the day after
        // the invoice date, putting the invoice before the start.
        if (caso != QLatin1String("desactivado"))
            activar(caso == QLatin1String("anterior") ? QDate(2027, 1, 15) : QDate(2027, 1, 1));
        if (caso == QLatin1String("sin cliente"))
            factura(num, QVariant(), {100});
        else if (caso == QLatin1String("cliente desconocido"))
            factura(num, "B99999999", {100});
        else if (caso == QStringLiteral("sin líneas"))
            factura(num, "A11111111", QList<double>());
        else
            factura(num, "A11111111", {100}, caso != QLatin1String("sin calcular"));
        // A line changed after calculation leaves the stored totals stale, reported like an
        // uncalculated invoice.
        if (caso == QLatin1String("cambiada"))
            db->exec(QStringLiteral("UPDATE detalle SET Importe = 120"));
        RegistroFacturacion r(*db);
        // An empty issuer tax id gives the company-without-NIF case.
        const QString nif = caso == QLatin1String("sin nif") ? QString() : kNif;
        QVERIFY2(r.motivoNoEmitible(num, nif).contains(motivo),
                 qPrintable(r.motivoNoEmitible(num, nif)));
        try {
            r.emitir(num, nif);
            QFAIL("issued");
        } catch (const StoreError &e) {
            QVERIFY(e.message().contains(motivo));
        }
        // A refused emission writes no record and leaves the invoice without state.
        QCOMPARE(r.numeroRegistros(), 0);
        QCOMPARE(r.estado(num), EstadoRegistro::SinRegistro);
    }

    // The database itself keeps the records and the issued invoices as they are.
    void baseDeDatosRehusa() {
        activar();
        factura(QStringLiteral("000001/27"), "A11111111", {100});
        factura(QStringLiteral("000002/27"), "A11111111", {200});
        // Only invoice 1 is issued; invoice 2 stays as the control for what remains editable.
        RegistroFacturacion(*db).emitir(QStringLiteral("000001/27"), kNif, momento(0));
        // Records can be neither updated nor deleted, singly or in whole, and an issued invoice's
        // header and lines can't be altered, renumbered, deleted or added to.
        QVERIFY(falla("UPDATE RegistroFacturas SET ImporteTotal = '1.00'"));
        QVERIFY(falla("DELETE FROM RegistroFacturas"));
        QVERIFY(falla("DELETE FROM RegistroFacturas WHERE NumRegistro = 1"));
        QVERIFY(falla("UPDATE facturas SET Tbruto = 1 WHERE NumFactura = '000001/27'"));
        QVERIFY(falla("UPDATE facturas SET NumFactura = '000009/27' WHERE NumFactura = "
                      "'000001/27'"));
        QVERIFY(falla("DELETE FROM facturas WHERE NumFactura = '000001/27'"));
        QVERIFY(falla("UPDATE detalle SET Importe = 1 WHERE NumFactura = '000001/27'"));
        QVERIFY(falla("DELETE FROM detalle WHERE NumFactura = '000001/27'"));
        QVERIFY(falla("INSERT INTO detalle (NumFactura, Importe) VALUES ('000001/27', 5)"));
        QCOMPARE(contar("SELECT count(*) FROM RegistroFacturas"), 1);
        QCOMPARE(contar("SELECT count(*) FROM detalle WHERE NumFactura = '000001/27'"), 1);
        // Collection and booking are no fiscal data; an invoice not issued stays free.
        QVERIFY(!falla("UPDATE facturas SET Pagado = 1, Facturado = 1"));
        QVERIFY(!falla("UPDATE detalle SET Importe = 250 WHERE NumFactura = '000002/27'"));
        QVERIFY(!falla("DELETE FROM facturas WHERE NumFactura = '000002/27'"));
        // Recalculating an issued invoice throws, as does saving default settings, which leaves
        // the register on.
        QVERIFY_THROWS_EXCEPTION(
            StoreError, CalculoFactura(*db).calcular(QStringLiteral("000001/27"), QString()));
        QVERIFY_THROWS_EXCEPTION(StoreError, RegistroFacturacion(*db).guardarAjustes({}));
        QVERIFY(RegistroFacturacion(*db).ajustes().activo);
    }

    void rectificativa_data() {
        QTest::addColumn<bool>("sustitucion");
        QTest::addColumn<QString>("importeTotal");
        QTest::addColumn<QString>("tipoRectificativa");
        QTest::newRow("por diferencias") << false << "-181.50"
                                         << "I";
        QTest::newRow("por sustitución") << true << "181.50"
                                         << "S";
    }
    void rectificativa() {
        QFETCH(bool, sustitucion);
        QFETCH(QString, importeTotal);
        QFETCH(QString, tipoRectificativa);
        activar();
        factura(QStringLiteral("000001/27"), "A11111111", {100, 50});
        RegistroFacturacion r(*db);
        // A correction needs an issued original, a different number and a corrective type: before
        // issue, with the same number or with F1 it throws.
        QVERIFY_THROWS_EXCEPTION(StoreError, r.crearRectificativa(QStringLiteral("000001/27"),
                                                                  QStringLiteral("000002/27"),
                                                                  QStringLiteral("R1"), false));
        r.emitir(QStringLiteral("000001/27"), kNif, momento(0));
        QVERIFY_THROWS_EXCEPTION(StoreError, r.crearRectificativa(QStringLiteral("000001/27"),
                                                                  QStringLiteral("000001/27"),
                                                                  QStringLiteral("R1"), false));
        QVERIFY_THROWS_EXCEPTION(StoreError, r.crearRectificativa(QStringLiteral("000001/27"),
                                                                  QStringLiteral("000002/27"),
                                                                  QStringLiteral("F1"), false));
        r.crearRectificativa(QStringLiteral("000001/27"), QStringLiteral("000002/27"),
                             QStringLiteral("R4"), sustitucion, QDate(2027, 1, 20));
        // The corrective invoice holds two lines, as many as the original, all with IDPorte null.
        QCOMPARE(contar("SELECT count(*) FROM detalle WHERE NumFactura = '000002/27' AND "
                        "IDPorte IS NULL"),
                 2);
        const RegistroFiscal e = r.emitir(QStringLiteral("000002/27"), kNif, momento(3));
        QCOMPARE(e.tipoFactura, QStringLiteral("R4"));
        QCOMPARE(e.tipoRectificativa, tipoRectificativa);
        QCOMPARE(e.facturaRectificada, QStringLiteral("000001/27"));
        QCOMPARE(e.importeTotal, importeTotal);
        // The expedition date is the one given to crearRectificativa.
        QCOMPARE(e.fechaExpedicion, QStringLiteral("20-01-2027"));
        QVERIFY(e.cadena().contains(QStringLiteral("&TipoFactura=R4&")));
        QVERIFY(r.verificar().correcta());
    }

    // A record altered outside the program is found, by its number, with the database open and
    // from the file alone.
    void verificarEncuentraAlterado() {
        activar();
        for (const char *n : {"000001/27", "000002/27", "000003/27"})
            factura(QString::fromLatin1(n), "A11111111", {100});
        RegistroFacturacion r(*db);
        int s = 0;
        for (const char *n : {"000001/27", "000002/27", "000003/27"})
            r.emitir(QString::fromLatin1(n), kNif, momento(s++));
        QVERIFY(r.verificar().correcta());
        // The trigger guarding the records is dropped so one can be altered; on PostgreSQL DROP
        // TRIGGER also names the table.
        db->exec(db->isPostgres() ? QStringLiteral("DROP TRIGGER RegistroFacturas_SinCambios ON "
                                                   "RegistroFacturas")
                                  : QStringLiteral("DROP TRIGGER RegistroFacturas_SinCambios"));
        // Record 2's amount no longer matches its stored fingerprint, so the check stops at 2.
        db->exec(QStringLiteral("UPDATE RegistroFacturas SET ImporteTotal = '12.10' WHERE "
                                "NumRegistro = 2"));
        ComprobacionRegistro c = r.verificar();
        QCOMPARE(c.primerRoto, qint64(2));
        QVERIFY2(c.texto().contains(QStringLiteral(
                     "la huella del registro nº 2 (factura 000002/27) no corresponde")),
                 qPrintable(c.texto()));
        // A fingerprint made again to match the altered data breaks the link of the next one.
        RegistroFiscal alterado = r.registros()[1];
        // Index 1 is record 2; storing its fingerprint recomputed from the altered data makes it
        // consistent, but record 3 still carries the old one as previous, so the break moves to 3.
        db->exec(QStringLiteral("UPDATE RegistroFacturas SET Huella = '%1' WHERE NumRegistro = 2")
                     .arg(alterado.calcularHuella()));
        c = r.verificar();
        QCOMPARE(c.primerRoto, qint64(3));
        QCOMPARE(c.motivo, QStringLiteral("el registro nº 3 (factura 000003/27) no enlaza con el "
                                          "registro anterior"));
        if (db->isPostgres())
            return; // a server company has no file to read alone
        const QString fichero = db->databaseFile();
        // The check run on the database file alone finds the same break and three records.
        QCOMPARE(RegistroFacturacion::verificarFichero(fichero).primerRoto, qint64(3));
        QCOMPARE(RegistroFacturacion::registrosEnFichero(fichero), 3);
    }
};

// No widgets are built, so a GUI-less main runs the tests.
QTEST_GUILESS_MAIN(TstRegistroFacturacion)
#include "tst_registrofacturacion.moc"
