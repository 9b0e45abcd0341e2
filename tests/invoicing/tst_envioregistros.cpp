/*
 * Tests the path of the invoice register's records to the service. Each test opens a fresh
 * temporary company in init, with one client and sending already activated, and issues invoices
 * through RegistroFacturacion. Those records are handed to XmlRegistro, which builds the message,
 * or to EnvioRegistros, which queues, sends and stores the answers. ServicioLocal serves HTTPS on
 * this machine with certificates prepared once in initTestCase. It records each request and
 * replies through its respuesta callback, so each test decides what the service says. Where a wait
 * between messages matters, the clock of EnvioRegistros is replaced by a fixed instant built with
 * momento.
 */
#include "ProgramaTemporal.h"
#include "ServicioPrueba.h"
#include "invoicing/EnvioRegistros.h"
#include "invoicing/RegistroFacturacion.h"
#include "invoicing/XmlRegistro.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QDir>
#include <QDomDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// Issuer NIF given to every record emitir issues and to emisor, so the queue and the message name
// the same issuer as the records.
const QString kNif = QStringLiteral("B12345678");

} // namespace

// The records of the invoice register on their way to the tax agency: their XML against the
// agency's schemas, the queue and what the service's answers do to it, and the sending over
// HTTPS with the firm's certificate to a service on this machine.
class TstEnvioRegistros : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Recreated in init for each test function and data row; cleanup resets it before programa, so
    // the connection ends before the temporary program does.
    std::unique_ptr<Connection> db;
    // Holds the generated certificates and the settings file written by autoridad; it lives for
    // the whole run because initTestCase prepares the certificates only once.
    QTemporaryDir claves;
    // Prepared in initTestCase with the password "secreta", the default password conexion passes.
    CertificadosPrueba certificados;
    const EmisorRegistro emisor{kNif, QStringLiteral("TRANSPORTES PRUEBA S.L."), "1"};

    // Fixed instant at a UTC offset of 3600 s, shifted by segundos; momento(2060) is 34 min 20 s
    // after momento(0). Issue times and replaced clocks both come from it, so the waits compare
    // exactly.
    static QDateTime momento(int segundos) {
        return QDateTime(QDate(2027, 1, 15), QTime(10, 0, 0), QTimeZone(3600)).addSecs(segundos);
    }

    // An invoice of the client with its totals as "Calcular factura" leaves them, issued.
    RegistroFiscal emitir(const QString &num, double base, double iva = 21, int segundo = 0) {
        // With base 200.5 at 21 % this gives 42.105, which xmlDelRegistro expects as 42.11, with a
        // total of 242.61.
        const double cuota = base * iva / 100;
        // Header totals are filled in as already calculated, so the register reads them instead of
        // working them out.
        ProgramaTemporal::insertar(*db, "facturas.DB",
                                   {{"NumFactura", num},
                                    {"Fecha", QDate(2027, 1, 14)},
                                    {"C", "T"},
                                    {"CIF", "A11111111"},
                                    {"Iva", iva},
                                    {"Tbruto", base},
                                    {"Base", base},
                                    {"TotalIva", cuota},
                                    {"TotalRecibo", base + cuota},
                                    {"Retencion", 0}});
        // One detail line carrying the whole base.
        ProgramaTemporal::insertar(*db, "detalle.DB",
                                   {{"NumFactura", num}, {"Concepto", "PORTE"}, {"Importe", base}});
        // Distinct segundo values give the records distinct generation times, one after another in
        // the chain.
        return RegistroFacturacion(*db).emitir(num, kNif, momento(segundo));
    }

    // Returns an empty string when xmllint accepts the message against the main schema, otherwise
    // xmllint's error output.
    QString validar(const QString &xml) {
        const QString xsd = QStringLiteral(VELMORA_XSD_DIR);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("mensaje.xml")));
        f.open(QIODevice::WriteOnly);
        f.write(xml.toUtf8());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With --nonet xmllint fetches nothing from the network, so schemas imported by URL must
        // resolve through this catalog to the local copies.
        env.insert(QStringLiteral("XML_CATALOG_FILES"), xsd + QStringLiteral("/catalogo.xml"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xmllint"),
                {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                 xsd + QStringLiteral("/SuministroLR.xsd"), f.fileName()});
        // Blocks for at most the default timeout of QProcess, 30 s.
        p.waitForFinished();
        // A non-zero exit covers both an invalid message and an unreadable schema; the standard
        // error text says which.
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
    }

    // Reads the stored states through a new EnvioRegistros; returns an empty string when no Alta
    // record has that number.
    QString estadoDe(const QString &numero) {
        for (const EstadoEnvioRegistro &e : EnvioRegistros(*db, emisor).estados())
            if (e.registro.numSerie == numero && e.registro.tipoRegistro == RegistroFiscal::Alta)
                return e.estado;
        return QString();
    }

    // The CA goes in autoridades directly, so trust does not depend on any file. The 2 s answer
    // limit keeps the case of a silent service short.
    ConexionEnvio conexion(const ServicioLocal &s, const QString &clave = "secreta") {
        ConexionEnvio c;
        c.direccion = s.direccion();
        c.certificado = certificados.ficheroCliente();
        c.clave = clave;
        c.segundosRespuesta = 2;
        c.autoridades = {certificados.autoridad};
        return c;
    }

    // The server certificate is signed by the same authority that conexion gives the client, so
    // the TLS handshake succeeds.
    bool iniciar(ServicioLocal &s) {
        return s.iniciar(certificados.servidor, certificados.claveServidor, certificados.autoridad);
    }

private slots:
    void initTestCase() {
        // Certificate generation in certificados.preparar needs openssl; without it the whole run
        // stops here.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
                 "openssl is installed by scripts/install-deps.sh");
        QString error;
        QVERIFY2(certificados.preparar(claves.path(), QStringLiteral("secreta"), &error),
                 qPrintable(error));
        QCOMPARE(certificados.clave, QStringLiteral("secreta"));
    }

    // Every test function and data row starts with an empty company. Sending is activated before
    // any invoice exists, so every record issued afterwards is queued.
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        db = std::make_unique<Connection>(QStringLiteral("VIVOZED"));
        ABRIR_EMPRESA(*programa, *db, 1, QStringLiteral("Transportes"));
        // The client name holds & and <, which xmlDelRegistro reads back unchanged from the
        // message.
        ProgramaTemporal::insertar(*db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "CARGAS & HIJOS <SUR>"}});
        // The third value is true here; soloDesdeLaActivacion uses false and activates sending
        // later itself.
        RegistroFacturacion(*db).guardarAjustes({true, QDate(2027, 1, 1), true});
        EnvioRegistros(*db, emisor).activar();
    }
    void cleanup() {
        // The connection goes first, then the temporary program it was opened on.
        db.reset();
        programa.reset();
    }

    // Every kind of record the program makes passes the agency's schema.
    void xmlValido_data() {
        QTest::addColumn<QString>("caso");
        // Each row issues F-1 and then adds the records its case needs before building one
        // message.
        QTest::newRow("alta") << "alta";
        QTest::newRow("alta sin IVA") << "exenta";
        QTest::newRow("anulación") << "anulacion";
        QTest::newRow("rectificativa por sustitución") << "sustitucion";
        QTest::newRow("rectificativa por diferencias") << "diferencias";
    }
    void xmlValido() {
        if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("xmllint (libxml2-utils) is not installed");
        QFETCH(QString, caso);
        // F-1 is always an Alta; the exenta case issues it at 0 % VAT.
        QList<RegistroFiscal> registros{emitir("F-1", 1234.5, caso == "exenta" ? 0 : 21)};
        RegistroFacturacion r(*db);
        if (caso == "anulacion")
            registros << r.anular("F-1", kNif, momento(10));
        if (caso == "sustitucion" || caso == "diferencias") {
            // R-1 rectifies F-1, by substitution when the flag is true and by differences
            // otherwise, and is issued 20 s later.
            r.crearRectificativa("F-1", "R-1", "R1", caso == "sustitucion", QDate(2027, 1, 14));
            registros << r.emitir("R-1", kNif, momento(20));
        }
        // All records go into one message, as a sending would put them.
        const QString xml = XmlRegistro(*db, emisor).mensaje(registros);
        const QString error = validar(xml);
        // The message is appended to the error so a failure shows what was rejected.
        QVERIFY2(error.isEmpty(), qPrintable(error + xml));
    }

    // Identification, amounts, chain and fingerprint are the register's own; the breakdown is
    // the invoice's.
    void xmlDelRegistro() {
        const RegistroFiscal a = emitir("F-1", 100, 21, 0);
        // F-2 follows F-1 by 5 s, so it is the second link of the chain.
        const RegistroFiscal b = emitir("F-2", 200.5, 21, 5);
        QDomDocument d;
        // Namespace processing must be on for elementsByTagNameNS to find the elements.
        QVERIFY(d.setContent(XmlRegistro(*db, emisor).mensaje({a, b}), true));
        auto textos = [&d](const char *nombre) {
            QStringList out;
            const QDomNodeList l = d.elementsByTagNameNS(XmlRegistro::NsSF, nombre);
            for (int i = 0; i < l.size(); ++i)
                out << l.at(i).toElement().text();
            return out;
        };
        // The first record's fingerprint, then the second's link to it and its own.
        QCOMPARE(textos("Huella"), QStringList({a.huella, a.huella, b.huella}));
        // Only the first record carries this mark; the second carries its link to the first
        // instead.
        QCOMPARE(textos("PrimerRegistro"), QStringList{"S"});
        QCOMPARE(textos("FechaHoraHusoGenRegistro"), QStringList({a.fechaHora, b.fechaHora}));
        // 100 plus 21 % is 121.00; 200.5 plus 42.105 rounds to 242.61.
        QCOMPARE(textos("ImporteTotal"), QStringList({"121.00", "242.61"}));
        QCOMPARE(textos("CuotaRepercutida"), QStringList({"21.00", "42.11"}));
        QCOMPARE(textos("BaseImponibleOimporteNoSujeto"), QStringList({"100.00", "200.50"}));
        // Index 1 is the client's name: the DOM gives & and < back unescaped.
        QCOMPARE(textos("NombreRazon").mid(1, 1), QStringList{"CARGAS & HIJOS <SUR>"});
        QCOMPARE(textos("NombreSistemaInformatico").first(),
                 QStringLiteral("Dudovuv oz aruduradore"));
    }

    // What the service says of each record decides whether it is sent; only accepted records
    // leave the queue, a rejected one keeps the service's code and text.
    void respuesta_data() {
        QTest::addColumn<QString>("estado");
        QTest::addColumn<bool>("enviado");
        QTest::addColumn<int>("pendientes");
        QTest::addColumn<qint64>("codigo");
        // Columns: the state the service gives F-2, whether F-2 counts as sent, the records left
        // pending and the code stored on F-2.
        QTest::newRow("aceptado") << "Correcto" << true << 0 << qint64(0);
        QTest::newRow("aceptado con errores") << "AceptadoConErrores" << true << 0 << qint64(2000);
        // Pending is 0 even for Incorrecto: a rejected record stays out of the next sending.
        QTest::newRow("rechazado") << "Incorrecto" << false << 0 << qint64(1100);
    }
    void respuesta() {
        QFETCH(QString, estado);
        QFETCH(bool, enviado);
        QFETCH(int, pendientes);
        QFETCH(qint64, codigo);
        ServicioLocal servicio;
        QVERIFY(iniciar(servicio));
        // The answer asks for a 60 s wait, gives F-2 the row's state and every other record
        // Correcto.
        servicio.respuesta = [&](const QByteArray &p) {
            return contestar(p, 60, [&](const QString &n) {
                return n == "F-2" ? estado : QStringLiteral("Correcto");
            });
        };
        emitir("F-1", 100);
        emitir("F-2", 200);
        EnvioRegistros envio(*db, emisor);
        // Both records travel in a single request.
        const ResultadoEnvio r = envio.enviarPendientes(conexion(servicio).transporte());
        QVERIFY2(r.fallo.isEmpty(), qPrintable(r.fallo));
        QCOMPARE(servicio.peticiones.size(), 1);
        // The service saw the client certificate read from the file, so the handshake used it.
        QCOMPARE(servicio.certificadosCliente.value(0), certificados.cliente);
        QCOMPARE(r.pendientes, pendientes);
        QCOMPARE(estadoDe("F-1"), EstadoEnvioRegistro::Correcto);
        QCOMPARE(estadoDe("F-2"), estado);
        // Index 1 is expected to be F-2, the second record issued.
        const EstadoEnvioRegistro e = envio.estados().at(1);
        QCOMPARE(e.enviado(), enviado);
        QCOMPARE(e.codigo, codigo);
        // The message's CSV is stored on the record whatever state the service gave it.
        QCOMPARE(e.csv, QStringLiteral("A-YDSW8NLFLANWPM"));
        // The stored XML of the record is the one that was sent, with its fingerprint.
        QVERIFY(e.xml.contains(e.registro.huella));
        if (estado == "Incorrecto") {
            QCOMPARE(e.descripcion, QStringLiteral("Valor o tipo incorrecto del campo: NIF"));
            QVERIFY(r.texto().contains("Valor o tipo incorrecto del campo: NIF"));
        }
        // Nothing is sent twice: not the accepted, not the rejected.
        servicio.respuesta = [](const QByteArray &) { return QByteArray(); };
        envio.reloj = [] { return momento(3600); };
        QCOMPARE(envio.enviarPendientes(conexion(servicio).transporte()).mensajes, 0);
        QCOMPARE(servicio.peticiones.size(), 1);
    }

    // Without an answer, or without the service at all, every record waits for the next try.
    void sinRespuesta_data() {
        QTest::addColumn<QString>("caso");
        QTest::newRow("el servicio no contesta") << "callar";
        QTest::newRow("sin red") << "sinRed";
        QTest::newRow("contraseña equivocada") << "clave";
        QTest::newRow("error SOAP") << "fault";
    }
    void sinRespuesta() {
        QFETCH(QString, caso);
        ServicioLocal servicio;
        QVERIFY(iniciar(servicio));
        // With callar the service accepts the request and never answers; the 2 s limit of conexion
        // ends the wait.
        servicio.callar = caso == "callar";
        // Every case that gets an answer gets a SOAP Fault. With a wrong password or no network,
        // no request reaches the service.
        servicio.respuesta = [](const QByteArray &) {
            return QByteArrayLiteral(
                "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                "<env:Body><env:Fault><faultcode>env:Client</faultcode><faultstring>Codigo[4102]."
                "El XML no cumple el esquema.</faultstring></env:Fault></env:Body></env:Envelope>");
        };
        emitir("F-1", 100);
        emitir("F-2", 200);
        // A wrong password leaves the client certificate file unopened.
        ConexionEnvio c = conexion(servicio, caso == "clave" ? "otra" : "secreta");
        if (caso == "sinRed")
            c.direccion = QStringLiteral("https://localhost:1/VerifactuSOAP");
        EnvioRegistros envio(*db, emisor);
        const ResultadoEnvio r = envio.enviarPendientes(c.transporte());
        QVERIFY(!r.fallo.isEmpty());
        QCOMPARE(r.pendientes, 2);
        QCOMPARE(envio.numeroPendientes(), 2);
        for (const EstadoEnvioRegistro &e : envio.estados()) {
            QCOMPARE(e.estado, EstadoEnvioRegistro::Pendiente);
            // Each record keeps the failure text of the try as its description.
            QCOMPARE(e.descripcion, r.fallo);
        }
        if (caso == "callar")
            QVERIFY(r.fallo.contains("no ha respondido"));
        if (caso == "fault")
            QVERIFY(r.fallo.contains("El XML no cumple el esquema."));
        // The next try sends them.
        servicio.callar = false;
        servicio.respuesta = [](const QByteArray &p) {
            return contestar(p, 0, [](const QString &) { return QStringLiteral("Correcto"); });
        };
        const ResultadoEnvio otra = envio.enviarPendientes(conexion(servicio).transporte());
        QVERIFY2(otra.fallo.isEmpty(), qPrintable(otra.fallo));
        QCOMPARE(otra.aceptados, 2);
        QCOMPARE(envio.numeroPendientes(), 0);
    }

    // A service with a certificate of its own is trusted only through the authority file of
    // the settings; without it, or with a file that gives no authority, nothing goes and every
    // record waits with a reason the user can act on.
    void autoridad_data() {
        QTest::addColumn<QString>("fichero");
        QTest::addColumn<QString>("fallo");
        QTest::newRow("autoridad del servicio") << "autoridad.crt" << QString();
        QTest::newRow("sin autoridad") << ""
                                       << "el certificado del servicio no es de confianza";
        QTest::newRow("fichero que no existe") << "no-existe.crt"
                                               << "no existe";
        QTest::newRow("fichero sin certificados") << "clave.txt"
                                                  << "no contiene ningún certificado";
    }
    void autoridad() {
        QFETCH(QString, fichero);
        QFETCH(QString, fallo);
        ServicioLocal servicio;
        QVERIFY(iniciar(servicio));
        servicio.respuesta = [](const QByteArray &p) {
            return contestar(p, 0, [](const QString &) { return QStringLiteral("Correcto"); });
        };
        emitir("F-1", 100);
        ConexionEnvio c = conexion(servicio);
        // With the in-memory authorities cleared, trust can come only from the file named in
        // autoridad.
        c.autoridades.clear();
        c.autoridad = fichero.isEmpty() ? QString() : claves.filePath(fichero);
        {
            // The scope ends this IniFile before another one reads the same file back.
            IniFile ini(claves.filePath(QStringLiteral("Velmora.INI")));
            c.escribir(ini);
        }
        const ConexionEnvio leida =
            ConexionEnvio::leer(IniFile(claves.filePath(QStringLiteral("Velmora.INI"))));
        // The path survives the trip through the settings file unchanged, including the empty one.
        QCOMPARE(leida.autoridad, c.autoridad);
        c.autoridad = leida.autoridad;
        EnvioRegistros envio(*db, emisor);
        const ResultadoEnvio r = envio.enviarPendientes(c.transporte());
        if (fallo.isEmpty()) {
            QVERIFY2(r.fallo.isEmpty(), qPrintable(r.fallo));
            QCOMPARE(estadoDe("F-1"), EstadoEnvioRegistro::Correcto);
            QCOMPARE(servicio.peticiones.size(), 1);
            return;
        }
        QVERIFY2(r.fallo.contains(fallo), qPrintable(r.fallo));
        // Failure came before any request, so the service saw none and the record stays queued.
        QVERIFY(servicio.peticiones.isEmpty());
        QCOMPARE(envio.numeroPendientes(), 1);
        QCOMPARE(envio.estados().at(0).descripcion, r.fallo);
    }

    // The wait the answer demands holds for the next message, unless 1,000 records are ready:
    // 1,500 records go as a full message at once and the rest once the wait is over.
    void esperaYLotes() {
        ServicioLocal servicio;
        QVERIFY(iniciar(servicio));
        servicio.respuesta = [](const QByteArray &p) {
            return contestar(p, 60, [](const QString &) { return QStringLiteral("Correcto"); });
        };
        {
            // One transaction around the 1500 issues.
            Transaction t(*db);
            for (int i = 1; i <= 1500; ++i)
                emitir(QStringLiteral("F-%1").arg(i), 10 + i, 21, i);
            t.commit();
        }
        EnvioRegistros envio(*db, emisor);
        // With the clock at 2000 s, the 60 s wait in the answer ends at momento(2060).
        envio.reloj = [] { return momento(2000); };
        const TransporteEnvio transporte = conexion(servicio).transporte();
        ResultadoEnvio r = envio.enviarPendientes(transporte);
        QCOMPARE(servicio.peticiones.size(), 1);
        // One message carries 1000 records; the other 500 stay pending.
        QCOMPARE(registrosEn(servicio.peticiones.at(0)), 1000);
        QCOMPARE(r.pendientes, 500);
        QCOMPARE(r.esperaHasta, momento(2060));
        // One second before the wait ends nothing goes: 500 ready records are not enough to break
        // the wait.
        envio.reloj = [] { return momento(2059); };
        QCOMPARE(envio.enviarPendientes(transporte).mensajes, 0);
        QCOMPARE(servicio.peticiones.size(), 1);
        // At the exact end of the wait the remaining 500 go in one message.
        envio.reloj = [] { return momento(2060); };
        r = envio.enviarPendientes(transporte);
        QCOMPARE(r.mensajes, 1);
        QCOMPARE(registrosEn(servicio.peticiones.at(1)), 500);
        QCOMPARE(envio.numeroPendientes(), 0);
        // The first message carried the oldest records, in the register's order.
        QVERIFY(servicio.peticiones.at(0).contains("<sf:NumSerieFactura>F-1</"));
        QVERIFY(servicio.peticiones.at(1).contains("<sf:NumSerieFactura>F-1500</"));
    }

    // Records made before the company sent its records stay out of the queue.
    void soloDesdeLaActivacion() {
        // The company is rebuilt without the activation that init did.
        programa.reset();
        db.reset();
        programa = std::make_unique<ProgramaTemporal>();
        db = std::make_unique<Connection>(QStringLiteral("VIVOZED"));
        ABRIR_EMPRESA(*programa, *db, 1, QStringLiteral("Transportes"));
        ProgramaTemporal::insertar(*db, "cliente.DB", {{"CIF", "A11111111"}, {"Apellidos", "X"}});
        RegistroFacturacion(*db).guardarAjustes({true, QDate(2027, 1, 1), false});
        // F-1 is issued before activation, so it never enters the queue.
        emitir("F-1", 100);
        EnvioRegistros envio(*db, emisor);
        QCOMPARE(envio.numeroPendientes(), 0);
        envio.activar();
        // F-2 is issued after activation, 5 s after F-1, and is the only pending record.
        emitir("F-2", 100, 21, 5);
        const QList<RegistroFiscal> p = envio.pendientes();
        QCOMPARE(p.size(), 1);
        QCOMPARE(p.first().numSerie, QStringLiteral("F-2"));
    }
};

// Creates the application and runs every private slot in order, each between init and cleanup.
QTEST_MAIN(TstEnvioRegistros)
#include "tst_envioregistros.moc"
