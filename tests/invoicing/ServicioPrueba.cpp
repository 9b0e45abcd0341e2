#include "ServicioPrueba.h"

#include "invoicing/XmlRegistro.h"

#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads as empty content,
// and for certificates as a null one.
QByteArray leer(const QString &fichero) {
    QFile f(fichero);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the whole of datos was written; a file that cannot be opened or a short write
// gives false.
bool escribir(const QString &fichero, const QByteArray &datos) {
    QFile f(fichero);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(datos) == datos.size();
}

// Draws twelve characters from the table, which leaves out i, l, o, I, O, 0 and 1. sizeof counts
// the terminating NUL, hence the minus one, since bounded(n) returns values from 0 to n - 1.
QString claveInventada() {
    static const char letras[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < 12; ++i)
        out += QLatin1Char(letras[QRandomGenerator::global()->bounded(int(sizeof letras) - 1)]);
    return out;
}

} // namespace

// Paths are built from carpeta, which preparar sets, so these are meaningful only after preparar
// has run.
QString CertificadosPrueba::ficheroAutoridad() const {
    return QDir(carpeta).filePath(QStringLiteral("autoridad.crt"));
}

QString CertificadosPrueba::ficheroCliente() const {
    return QDir(carpeta).filePath(QStringLiteral("cliente.p12"));
}

// The folder is reused only when all six files exist. If any one is missing, every key,
// certificate and the password are made again, overwriting the rest. In both cases the password
// and certificates are then read back from disk, so a reused folder keeps its old password and
// claveNueva is ignored.
bool CertificadosPrueba::preparar(const QString &destino, const QString &claveNueva,
                                  QString *error) {
    // Set before anything else so that failure messages and the file helpers name the absolute
    // folder, even when preparar fails.
    carpeta = QDir(destino).absolutePath();
    QDir dir(carpeta);
    auto fallo = [error](const QString &motivo) {
        if (error)
            *error = motivo;
        return false;
    };
    // mkpath of "." creates the folder and any missing parents, and it also succeeds when the
    // folder already exists.
    if (!dir.mkpath(QStringLiteral(".")))
        return fallo(QStringLiteral("No se puede crear la carpeta %1.").arg(carpeta));
    const QStringList ficheros{"autoridad.crt", "servidor.crt", "servidor.key",
                               "cliente.crt",   "cliente.p12",  "clave.txt"};
    bool completa = true;
    for (const QString &f : ficheros)
        completa = completa && dir.exists(f);
    if (!completa) {
        if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
            return fallo(QStringLiteral("No se encuentra openssl para crear los certificados."));
        clave = claveNueva.isEmpty() ? claveInventada() : claveNueva;
        QString motivo;
        // Runs one openssl command in the folder and waits up to 60 seconds. A timeout, a crash or
        // a non-zero exit stores the subcommand name and its standard error in motivo.
        auto openssl = [&](const QStringList &argumentos) {
            QProcess p;
            p.setWorkingDirectory(carpeta);
            p.start(QStringLiteral("openssl"), argumentos);
            if (p.waitForFinished(60000) && p.exitCode() == 0)
                return true;
            motivo = QStringLiteral("openssl %1 ha fallado: %2")
                         .arg(argumentos.value(0),
                              QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
            return false;
        };
        // Each certificate says what it is for: a client's is refused as a server's.
        const bool hechos =
            escribir(dir.filePath(QStringLiteral("servidor.ext")),
                     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,"
                     "keyEncipherment\nextendedKeyUsage=serverAuth\n"
                     "subjectAltName=DNS:localhost,IP:127.0.0.1\n") &&
            escribir(dir.filePath(QStringLiteral("cliente.ext")),
                     "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,"
                     "keyEncipherment\nextendedKeyUsage=clientAuth\n") &&
            openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "autoridad.key",
                     "-out", "autoridad.crt", "-days", "3650", "-subj",
                     "/O=Servicio de prueba/CN=Autoridad de prueba", "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"}) &&
            openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "servidor.key", "-out",
                     "servidor.csr", "-subj", "/O=Servicio de prueba/CN=localhost"}) &&
            openssl({"x509", "-req", "-in", "servidor.csr", "-CA", "autoridad.crt", "-CAkey",
                     "autoridad.key", "-CAcreateserial", "-days", "825", "-extfile", "servidor.ext",
                     "-out", "servidor.crt"}) &&
            openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "cliente.key", "-out",
                     "cliente.csr", "-subj",
                     "/O=Servicio de prueba/CN=CERTIFICADO DE PRUEBA/serialNumber=B12345678"}) &&
            openssl({"x509", "-req", "-in", "cliente.csr", "-CA", "autoridad.crt", "-CAkey",
                     "autoridad.key", "-CAcreateserial", "-days", "825", "-extfile", "cliente.ext",
                     "-out", "cliente.crt"}) &&
            openssl({"pkcs12", "-export", "-in", "cliente.crt", "-inkey", "cliente.key",
                     "-certfile", "autoridad.crt", "-out", "cliente.p12", "-passout",
                     QStringLiteral("pass:") + clave}) &&
            escribir(dir.filePath(QStringLiteral("clave.txt")), clave.toUtf8() + '\n');
        // The && chain stops at the first step that fails. The order is: extension files,
        // authority, server request and signature, client request and signature, PKCS#12 bundle,
        // password file. Only openssl fills motivo, so an empty motivo means a file write failed.
        if (!hechos)
            return fallo(
                !motivo.isEmpty()
                    ? motivo
                    : QStringLiteral("No se pueden escribir los ficheros en %1.").arg(carpeta));
    }
    // Read back from clave.txt even right after writing it; trimming drops the newline written
    // there.
    clave = QString::fromUtf8(leer(dir.filePath(QStringLiteral("clave.txt")))).trimmed();
    autoridad = QSslCertificate(leer(ficheroAutoridad()));
    servidor = QSslCertificate(leer(dir.filePath(QStringLiteral("servidor.crt"))));
    // Read as an unencrypted RSA key, matching the -nodes option the key was created with.
    claveServidor = QSslKey(leer(dir.filePath(QStringLiteral("servidor.key"))), QSsl::Rsa);
    cliente = QSslCertificate(leer(dir.filePath(QStringLiteral("cliente.crt"))));
    // An unreadable file fails here rather than later in iniciar. The message suggests deleting
    // the folder because a complete folder is never regenerated.
    if (autoridad.isNull() || servidor.isNull() || claveServidor.isNull() || cliente.isNull())
        return fallo(QStringLiteral("Los certificados de %1 no se pueden leer: borre la carpeta "
                                    "para crearlos de nuevo.")
                         .arg(carpeta));
    return true;
}

// Replacing the CA list with just autoridadCliente, together with VerifyPeer, makes the handshake
// demand a client certificate and accept only those that chain to that authority.
bool ServicioLocal::iniciar(const QSslCertificate &certificado, const QSslKey &clave,
                            const QSslCertificate &autoridadCliente, quint16 puerto) {
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setLocalCertificate(certificado);
    c.setPrivateKey(clave);
    c.setCaCertificates({autoridadCliente});
    c.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_servidor.setSslConfiguration(c);
    // Each queued connection is handed to atender. The cast relies on QSslServer handing out
    // QSslSocket connections.
    connect(&m_servidor, &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *s = m_servidor.nextPendingConnection())
            atender(static_cast<QSslSocket *>(s));
    });
    // Tells alFallar only of errors on sockets not yet encrypted, that is, failed handshakes such
    // as a refused or missing certificate.
    connect(&m_servidor, &QSslServer::errorOccurred, this,
            [this](QSslSocket *s, QAbstractSocket::SocketError) {
                if (alFallar && !s->isEncrypted())
                    alFallar(s->errorString());
            });
    // Binds to the loopback address only. A puerto of 0 lets the system choose, and direccion
    // later reads the chosen port back.
    return m_servidor.listen(QHostAddress::LocalHost, puerto);
}

// Gives a hint for a port already taken; any other failure falls back to the server's own error
// text.
QString ServicioLocal::error() const {
    if (m_servidor.serverError() == QAbstractSocket::AddressInUseError)
        return QStringLiteral("el puerto ya está en uso (¿hay otro servicio de prueba en marcha?)");
    return m_servidor.errorString();
}

// serverPort is the port actually bound, so the URL is right also when iniciar was given 0.
QString ServicioLocal::direccion() const {
    return QStringLiteral("https://localhost:%1/wlpl/TIKE-CONT/ws/SistemaFacturacion/"
                          "VerifactuSOAP")
        .arg(m_servidor.serverPort());
}

// The client certificate is recorded as soon as the connection arrives, so certificadosCliente
// grows once per connection even if no request follows.
void ServicioLocal::atender(QSslSocket *s) {
    certificadosCliente << s->peerCertificate();
    // The per-connection buffer lives on the heap and is freed when the socket is destroyed. The
    // disconnected handler below schedules that destruction.
    auto *leido = new QByteArray;
    connect(s, &QObject::destroyed, this, [leido] { delete leido; });
    connect(s, &QIODevice::readyRead, this, [this, s, leido] {
        leido->append(s->readAll());
        // Waits for the blank line that ends the headers; data arriving in pieces just accumulates
        // in the buffer.
        const qsizetype fin = leido->indexOf("\r\n\r\n");
        if (fin < 0)
            return;
        static const QRegularExpression largo(QStringLiteral("content-length:\\s*(\\d+)"),
                                              QRegularExpression::CaseInsensitiveOption);
        const auto m = largo.match(QString::fromLatin1(leido->left(fin)));
        // A missing or unreadable Content-Length means an empty body. Example: headers ending at
        // offset 100 with Content-Length: 50 need at least 154 bytes, the 4 being CR LF CR LF.
        const qsizetype cuerpo = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (leido->size() < fin + 4 + cuerpo)
            return;
        const QByteArray peticion = leido->mid(fin + 4, cuerpo);
        // Cleared before the callbacks run. The reply closes the connection, so one request per
        // connection is expected.
        leido->clear();
        peticiones << peticion;
        // alRecibir is told before the callar check, so silenced requests are still recorded and
        // reported.
        if (alRecibir)
            alRecibir(peticion);
        // With callar set, the connection stays open and unanswered, so the client has to time
        // out.
        if (callar)
            return;
        // respuesta must be set whenever callar is false. Its text goes back with status 200 and
        // an exact Content-Length, and then the connection is closed.
        const QByteArray texto = respuesta(peticion);
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n"
                 "Connection: close\r\nContent-Length: " +
                 QByteArray::number(texto.size()) + "\r\n\r\n" + texto);
        s->disconnectFromHost();
    });
    connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
}

// Parses the request with namespaces on and takes the issuer's NIF and name from the first
// ObligadoEmision. It then writes one RespuestaLinea per RegistroFactura in the NsLR namespace. A
// request that does not parse has no records, so it is answered Correcto with no lines.
QByteArray contestar(const QByteArray &peticion, int espera,
                     const std::function<QString(const QString &numero)> &estado,
                     QStringList *resumen) {
    QDomDocument d;
    d.setContent(peticion, true);
    const QDomElement obligado =
        d.elementsByTagNameNS(XmlRegistro::NsSF, QStringLiteral("ObligadoEmision"))
            .at(0)
            .toElement();
    // Missing elements give empty texts, which go into the answer escaped as they are.
    const QString nif = obligado.firstChildElement(QStringLiteral("NIF")).text();
    const QString nombre = obligado.firstChildElement(QStringLiteral("NombreRazon")).text();
    QString lineas;
    bool todos = true;
    bool alguno = false;
    const QDomNodeList registros =
        d.elementsByTagNameNS(XmlRegistro::NsLR, QStringLiteral("RegistroFactura"));
    for (int i = 0; i < registros.size(); ++i) {
        // The record is the first child element of RegistroFactura; any name other than
        // RegistroAlta is reported as an Anulacion.
        const QDomElement r = registros.at(i).firstChildElement();
        const bool alta = r.localName() == QStringLiteral("RegistroAlta");
        const QDomNodeList id = r.firstChildElement(QStringLiteral("IDFactura")).childNodes();
        // IDFactura's children are taken by position: first the issuer, second the invoice number,
        // third the date.
        const QString numero = id.at(1).toElement().text();
        const QString operacion = alta ? QStringLiteral("Alta") : QStringLiteral("Anulacion");
        const QString e = estado(numero);
        todos = todos && e == QStringLiteral("Correcto");
        alguno = alguno || e != QStringLiteral("Incorrecto");
        if (resumen)
            *resumen << QStringLiteral("%1 %2: %3").arg(numero, operacion, e);
        QString error;
        // Every state other than Correcto carries an error. Incorrecto gets code 1100; any other
        // state, such as AceptadoConErrores, gets 2000 with the census text.
        if (e != QStringLiteral("Correcto"))
            error = QStringLiteral("<tikR:CodigoErrorRegistro>%1</tikR:CodigoErrorRegistro>"
                                   "<tikR:DescripcionErrorRegistro>%2</"
                                   "tikR:DescripcionErrorRegistro>")
                        .arg(e == QStringLiteral("Incorrecto") ? 1100 : 2000)
                        .arg(e == QStringLiteral("Incorrecto")
                                 ? QStringLiteral("Valor o tipo incorrecto del campo: NIF")
                                 : QStringLiteral("El NIF del destinatario no está censado"));
        // Issuer, number and date come from the request and are escaped. The operation and the
        // state come from this code and from estado and go in unescaped.
        lineas += QStringLiteral("<tikR:RespuestaLinea><tikR:IDFactura><tik:IDEmisorFactura>%1</"
                                 "tik:IDEmisorFactura><tik:NumSerieFactura>%2</tik:NumSerieFactura>"
                                 "<tik:FechaExpedicionFactura>%3</tik:FechaExpedicionFactura></"
                                 "tikR:IDFactura><tikR:Operacion><tik:TipoOperacion>%4</"
                                 "tik:TipoOperacion></tikR:Operacion><tikR:EstadoRegistro>%5</"
                                 "tikR:EstadoRegistro>%6</tikR:RespuestaLinea>")
                      .arg(id.at(0).toElement().text().toHtmlEscaped(), numero.toHtmlEscaped(),
                           id.at(2).toElement().text().toHtmlEscaped(), operacion, e, error);
    }
    const QString estadoEnvio = todos    ? QStringLiteral("Correcto")
                                : alguno ? QStringLiteral("ParcialmenteCorrecto")
                                         : QStringLiteral("Incorrecto");
    // Converting to the current offset makes ISODate append that offset, such as +01:00, to the
    // timestamp.
    const QDateTime ahora = QDateTime::currentDateTime();
    // The first arg call fills %1 to %4, including both places of %2. Each later call fills the
    // lowest remaining marker: %5 with espera, then %6 and %7.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope "
               "xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\"><env:Header/><env:Body "
               "Id=\"Body\"><tikR:RespuestaRegFactuSistemaFacturacion "
               "xmlns:tikR=\"https://www2.agenciatributaria.gob.es/static_files/common/internet/"
               "dep/aplicaciones/es/aeat/tike/cont/ws/RespuestaSuministro.xsd\" "
               "xmlns:tik=\"%1\"><tikR:CSV>A-YDSW8NLFLANWPM</tikR:CSV><tikR:DatosPresentacion>"
               "<tik:NIFPresentador>%2</tik:NIFPresentador><tik:TimestampPresentacion>"
               "%3</tik:TimestampPresentacion></"
               "tikR:DatosPresentacion><tikR:Cabecera><tik:ObligadoEmision><tik:NombreRazon>"
               "%4</tik:NombreRazon><tik:NIF>%2</tik:NIF></tik:ObligadoEmision></"
               "tikR:Cabecera><tikR:TiempoEsperaEnvio>%5</tikR:TiempoEsperaEnvio>"
               "<tikR:EstadoEnvio>%6</tikR:EstadoEnvio>%7</"
               "tikR:RespuestaRegFactuSistemaFacturacion></env:Body></env:Envelope>")
        .arg(XmlRegistro::NsSF, nif.toHtmlEscaped(),
             ahora.toOffsetFromUtc(ahora.offsetFromUtc()).toString(Qt::ISODate),
             nombre.toHtmlEscaped())
        .arg(espera)
        .arg(estadoEnvio, lineas)
        .toUtf8();
}

// Parses with namespaces, so only RegistroFactura elements in the NsLR namespace count; a request
// that does not parse gives 0.
int registrosEn(const QByteArray &peticion) {
    QDomDocument d;
    d.setContent(peticion, true);
    return int(d.elementsByTagNameNS(XmlRegistro::NsLR, QStringLiteral("RegistroFactura")).size());
}
