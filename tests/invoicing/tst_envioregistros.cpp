#include "ProgramaTemporal.h"
#include "invoicing/EnvioRegistros.h"
#include "invoicing/RegistroFacturacion.h"
#include "invoicing/XmlRegistro.h"
#include "store/Connection.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QDir>
#include <QDomDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

const QString kNif = QStringLiteral("B12345678");

// A stand-in for the tax agency's service on this machine: HTTPS on a local port, requiring the
// client's certificate, answering every message with the text `respuesta` builds from the
// request, or not at all while `callar` is set.
class ServicioLocal : public QObject {
public:
    std::function<QByteArray(const QByteArray &peticion)> respuesta;
    bool callar = false;
    QList<QByteArray> peticiones;
    QList<QSslCertificate> certificadosCliente;

    bool iniciar(const QSslCertificate &certificado, const QSslKey &clave,
                 const QSslCertificate &autoridadCliente) {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        c.setLocalCertificate(certificado);
        c.setPrivateKey(clave);
        c.setCaCertificates({autoridadCliente});
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        m_servidor.setSslConfiguration(c);
        connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection())
                atender(static_cast<QSslSocket *>(s));
        });
        return m_servidor.listen(QHostAddress::LocalHost);
    }
    QString direccion() const {
        return QStringLiteral("https://localhost:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/"
                              "VerifactuSOAP")
            .arg(m_servidor.serverPort());
    }

private:
    void atender(QSslSocket *s) {
        certificadosCliente << s->peerCertificate();
        auto *leido = new QByteArray;
        connect(s, &QObject::destroyed, this, [leido] { delete leido; });
        connect(s, &QIODevice::readyRead, this, [this, s, leido] {
            leido->append(s->readAll());
            const qsizetype fin = leido->indexOf("\r\n\r\n");
            if (fin < 0)
                return;
            static const QRegularExpression largo(QStringLiteral("content-length:\\s*(\\d+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
            const auto m = largo.match(QString::fromLatin1(leido->left(fin)));
            const qsizetype cuerpo = m.hasMatch() ? m.captured(1).toLongLong() : 0;
            if (leido->size() < fin + 4 + cuerpo)
                return;
            const QByteArray peticion = leido->mid(fin + 4, cuerpo);
            leido->clear();
            peticiones << peticion;
            if (callar)
                return;
            const QByteArray texto = respuesta(peticion);
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                     "Connection: close\r\nContent-Length: " +
                     QByteArray::number(texto.size()) + "\r\n\r\n" + texto);
            s->disconnectFromHost();
        });
        connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    }
    QSslServer m_servidor;
};

// The service's answer: one line per record of the request, each with the state `estado` gives
// its invoice number, as the service's documentation shows them.
QByteArray contestar(const QByteArray &peticion, int espera,
                     const std::function<QString(const QString &numero)> &estado) {
    QDomDocument d;
    d.setContent(peticion, true);
    QString lineas;
    bool todos = true;
    const QDomNodeList registros =
        d.elementsByTagNameNS(XmlRegistro::NsLR, QStringLiteral("RegistroFactura"));
    for (int i = 0; i < registros.size(); ++i) {
        const QDomElement r = registros.at(i).firstChildElement();
        const bool alta = r.localName() == QStringLiteral("RegistroAlta");
        const QString numero =
            r.firstChildElement(QStringLiteral("IDFactura")).childNodes().at(1).toElement().text();
        const QString e = estado(numero);
        todos = todos && e == QStringLiteral("Correcto");
        QString error;
        if (e != QStringLiteral("Correcto"))
            error = QStringLiteral("<tikR:CodigoErrorRegistro>%1</tikR:CodigoErrorRegistro>"
                                   "<tikR:DescripcionErrorRegistro>%2</"
                                   "tikR:DescripcionErrorRegistro>")
                        .arg(e == QStringLiteral("Incorrecto") ? 1100 : 2000)
                        .arg(e == QStringLiteral("Incorrecto")
                                 ? QStringLiteral("Valor o tipo incorrecto del campo: NIF")
                                 : QStringLiteral("El NIF del destinatario no está censado"));
        lineas +=
            QStringLiteral("<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>%1</"
                           "tik:IDEmisorFactura><tik:NumSerieFactura>%2</tik:NumSerieFactura>"
                           "<tik:FechaExpedicionFactura>14-01-2027</tik:FechaExpedicionFactura></"
                           "tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>%3</"
                           "tik:TipoOperacion></tikR:Operacion><tikR:EstadoRegistro>%4</"
                           "tikR:EstadoRegistro>%5</tikR:RespuestaLinea>")
                .arg(kNif, numero, alta ? QStringLiteral("Alta") : QStringLiteral("Anulacion"), e,
                     error);
    }
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
               "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/><env:Body "
               "Id=\"Body\"><tikR:RespuestaRegFactuSistemaFacturacion "
               "xmlns:tikR=\"https://www2.agenciatributaria.gob.es/static_files/common/internet/"
               "dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd\" "
               "xmlns:tik=\"%1\"><tikR:CSV>A-YDSW8NLFLANWPM</tikR:CSV><tikR:DatosPresentacion>"
               "<tik:NIFPresentador>%2</tik:NIFPresentador><tik:TimestampPresentacion>"
               "2027-01-15T10:00:05+01:00</tik:TimestampPresentacion></"
               "tikR:DatosPresentacion><tikR:Cabecera><tik:ObligadoEmision><tik:NombreRazon>"
               "TRANSPORTES</tik:NombreRazon><tik:NIF>%2</tik:NIF></tik:ObligadoEmision></"
               "tikR:Cabecera><tikR:TiempoEsperaEnvio>%3</tikR:TiempoEsperaEnvio>"
               "<tikR:EstadoEnvio>%4</tikR:EstadoEnvio>%5</"
               "tikR:RespuestaRegFactuSistemaFacturacion></env:Body></env:Envelope>")
        .arg(XmlRegistro::NsSF, kNif)
        .arg(espera)
        .arg(todos ? QStringLiteral("Correcto") : QStringLiteral("ParcialmenteCorrecto"), lineas)
        .toUtf8();
}

int registrosEn(const QByteArray &peticion) {
    return int(peticion.count("<sfLR:RegistroFactura>"));
}

} // namespace

// The records of the invoice register on their way to the tax agency: their XML against the
// agency's schemas, the queue and what the service's answers do to it, and the sending over
// HTTPS with the firm's certificate to a service on this machine.
class TstEnvioRegistros : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<Connection> db;
    QTemporaryDir claves;
    QSslCertificate certServidor;
    QSslKey claveServidor;
    QSslCertificate certCliente;
    const EmisorRegistro emisor{kNif, QStringLiteral("TRANSPORTES PRUEBA S.L."), "1"};

    static QDateTime momento(int segundos) {
        return QDateTime(QDate(2027, 1, 15), QTime(10, 0, 0), QTimeZone(3600)).addSecs(segundos);
    }

    // An invoice of the client with its totals as "Calcular factura" leaves them, issued.
    RegistroFiscal emitir(const QString &num, double base, double iva = 21, int segundo = 0) {
        const double cuota = base * iva / 100;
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
        ProgramaTemporal::insertar(*db, "detalle.DB",
                                   {{"NumFactura", num}, {"Concepto", "PORTE"}, {"Importe", base}});
        return RegistroFacturacion(*db).emitir(num, kNif, momento(segundo));
    }

    QString validar(const QString &xml) {
        const QString xsd = QStringLiteral(VELMORA_XSD_DIR);
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("mensaje.xml")));
        f.open(QIODevice::WriteOnly);
        f.write(xml.toUtf8());
        f.close();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XML_CATALOG_FILES"), xsd + QStringLiteral("/catalogo.xml"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("xmllint"),
                {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"),
                 xsd + QStringLiteral("/SuministroLR.xsd"), f.fileName()});
        p.waitForFinished();
        return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
    }

    QString estadoDe(const QString &numero) {
        for (const EstadoEnvioRegistro &e : EnvioRegistros(*db, emisor).estados())
            if (e.registro.numSerie == numero && e.registro.tipoRegistro == RegistroFiscal::Alta)
                return e.estado;
        return QString();
    }

    ConexionEnvio conexion(const ServicioLocal &s, const QString &clave = "secreta") {
        ConexionEnvio c;
        c.direccion = s.direccion();
        c.certificado = claves.filePath(QStringLiteral("cliente.p12"));
        c.clave = clave;
        c.segundosRespuesta = 2;
        c.autoridades = {certServidor};
        return c;
    }

    bool openssl(const QStringList &argumentos) {
        QProcess p;
        p.setWorkingDirectory(claves.path());
        p.start(QStringLiteral("openssl"), argumentos);
        return p.waitForFinished(60000) && p.exitCode() == 0;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
                 "openssl is installed by scripts/install-deps.sh");
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "servidor.key",
                         "-out", "servidor.crt", "-days", "2", "-subj", "/CN=localhost", "-addext",
                         "subjectAltName=DNS:localhost"}));
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "cliente.key",
                         "-out", "cliente.crt", "-days", "2", "-subj",
                         "/CN=TRANSPORTES PRUEBA/serialNumber=B12345678"}));
        QVERIFY(openssl({"pkcs12", "-export", "-in", "cliente.crt", "-inkey", "cliente.key", "-out",
                         "cliente.p12", "-passout", "pass:secreta"}));
        auto leer = [this](const char *nombre) {
            QFile f(claves.filePath(QString::fromLatin1(nombre)));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        certServidor = QSslCertificate(leer("servidor.crt"));
        claveServidor = QSslKey(leer("servidor.key"), QSsl::Rsa);
        certCliente = QSslCertificate(leer("cliente.crt"));
        QVERIFY(!certServidor.isNull() && !claveServidor.isNull() && !certCliente.isNull());
    }

    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        const QString carpeta = programa->crearEmpresa(1, QStringLiteral("Transportes"));
        db = std::make_unique<Connection>(QStringLiteral("VIVOZED"));
        db->setPath(carpeta);
        db->open();
        ProgramaTemporal::insertar(*db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "CARGAS & HIJOS <SUR>"}});
        RegistroFacturacion(*db).guardarAjustes({true, QDate(2027, 1, 1), true});
        EnvioRegistros(*db, emisor).activar();
    }
    void cleanup() {
        db.reset();
        programa.reset();
    }

    // Every kind of record the program makes passes the agency's schema.
    void xmlValido_data() {
        QTest::addColumn<QString>("caso");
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
        QList<RegistroFiscal> registros{emitir("F-1", 1234.5, caso == "exenta" ? 0 : 21)};
        RegistroFacturacion r(*db);
        if (caso == "anulacion")
            registros << r.anular("F-1", kNif, momento(10));
        if (caso == "sustitucion" || caso == "diferencias") {
            r.crearRectificativa("F-1", "R-1", "R1", caso == "sustitucion", QDate(2027, 1, 14));
            registros << r.emitir("R-1", kNif, momento(20));
        }
        const QString xml = XmlRegistro(*db, emisor).mensaje(registros);
        const QString error = validar(xml);
        QVERIFY2(error.isEmpty(), qPrintable(error + xml));
    }

    // Identification, amounts, chain and fingerprint are the register's own; the breakdown is
    // the invoice's.
    void xmlDelRegistro() {
        const RegistroFiscal a = emitir("F-1", 100, 21, 0);
        const RegistroFiscal b = emitir("F-2", 200.5, 21, 5);
        QDomDocument d;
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
        QCOMPARE(textos("PrimerRegistro"), QStringList{"S"});
        QCOMPARE(textos("FechaHoraHusoGenRegistro"), QStringList({a.fechaHora, b.fechaHora}));
        QCOMPARE(textos("ImporteTotal"), QStringList({"121.00", "242.61"}));
        QCOMPARE(textos("CuotaRepercutida"), QStringList({"21.00", "42.11"}));
        QCOMPARE(textos("BaseImponibleOimporteNoSujeto"), QStringList({"100.00", "200.50"}));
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
        QTest::newRow("aceptado") << "Correcto" << true << 0 << qint64(0);
        QTest::newRow("aceptado con errores") << "AceptadoConErrores" << true << 0 << qint64(2000);
        QTest::newRow("rechazado") << "Incorrecto" << false << 0 << qint64(1100);
    }
    void respuesta() {
        QFETCH(QString, estado);
        QFETCH(bool, enviado);
        QFETCH(int, pendientes);
        QFETCH(qint64, codigo);
        ServicioLocal servicio;
        QVERIFY(servicio.iniciar(certServidor, claveServidor, certCliente));
        servicio.respuesta = [&](const QByteArray &p) {
            return contestar(p, 60, [&](const QString &n) {
                return n == "F-2" ? estado : QStringLiteral("Correcto");
            });
        };
        emitir("F-1", 100);
        emitir("F-2", 200);
        EnvioRegistros envio(*db, emisor);
        const ResultadoEnvio r = envio.enviarPendientes(conexion(servicio).transporte());
        QVERIFY2(r.fallo.isEmpty(), qPrintable(r.fallo));
        QCOMPARE(servicio.peticiones.size(), 1);
        QCOMPARE(servicio.certificadosCliente.value(0), certCliente);
        QCOMPARE(r.pendientes, pendientes);
        QCOMPARE(estadoDe("F-1"), EstadoEnvioRegistro::Correcto);
        QCOMPARE(estadoDe("F-2"), estado);
        const EstadoEnvioRegistro e = envio.estados().at(1);
        QCOMPARE(e.enviado(), enviado);
        QCOMPARE(e.codigo, codigo);
        QCOMPARE(e.csv, QStringLiteral("A-YDSW8NLFLANWPM"));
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
        QVERIFY(servicio.iniciar(certServidor, claveServidor, certCliente));
        servicio.callar = caso == "callar";
        servicio.respuesta = [](const QByteArray &) {
            return QByteArrayLiteral(
                "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                "<env:Body><env:Fault><faultcode>env:Client</faultcode><faultstring>Codigo[4102]."
                "El XML no cumple el esquema.</faultstring></env:Fault></env:Body></env:Envelope>");
        };
        emitir("F-1", 100);
        emitir("F-2", 200);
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

    // The wait the answer demands holds for the next message, unless 1,000 records are ready:
    // 1,500 records go as a full message at once and the rest once the wait is over.
    void esperaYLotes() {
        ServicioLocal servicio;
        QVERIFY(servicio.iniciar(certServidor, claveServidor, certCliente));
        servicio.respuesta = [](const QByteArray &p) {
            return contestar(p, 60, [](const QString &) { return QStringLiteral("Correcto"); });
        };
        {
            Transaction t(*db);
            for (int i = 1; i <= 1500; ++i)
                emitir(QStringLiteral("F-%1").arg(i), 10 + i, 21, i);
            t.commit();
        }
        EnvioRegistros envio(*db, emisor);
        envio.reloj = [] { return momento(2000); };
        const TransporteEnvio transporte = conexion(servicio).transporte();
        ResultadoEnvio r = envio.enviarPendientes(transporte);
        QCOMPARE(servicio.peticiones.size(), 1);
        QCOMPARE(registrosEn(servicio.peticiones.at(0)), 1000);
        QCOMPARE(r.pendientes, 500);
        QCOMPARE(r.esperaHasta, momento(2060));
        envio.reloj = [] { return momento(2059); };
        QCOMPARE(envio.enviarPendientes(transporte).mensajes, 0);
        QCOMPARE(servicio.peticiones.size(), 1);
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
        programa.reset();
        db.reset();
        programa = std::make_unique<ProgramaTemporal>();
        db = std::make_unique<Connection>(QStringLiteral("VIVOZED"));
        db->setPath(programa->crearEmpresa(1, QStringLiteral("Transportes")));
        db->open();
        ProgramaTemporal::insertar(*db, "cliente.DB", {{"CIF", "A11111111"}, {"Apellidos", "X"}});
        RegistroFacturacion(*db).guardarAjustes({true, QDate(2027, 1, 1), false});
        emitir("F-1", 100);
        EnvioRegistros envio(*db, emisor);
        QCOMPARE(envio.numeroPendientes(), 0);
        envio.activar();
        emitir("F-2", 100, 21, 5);
        const QList<RegistroFiscal> p = envio.pendientes();
        QCOMPARE(p.size(), 1);
        QCOMPARE(p.first().numSerie, QStringLiteral("F-2"));
    }
};

QTEST_MAIN(TstEnvioRegistros)
#include "tst_envioregistros.moc"
