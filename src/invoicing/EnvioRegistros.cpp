/*
 * Sends the invoicing register's records to the tax agency's SOAP service and keeps each record's
 * sending state. EnvioControl holds one row, created by activar, with the first record to send and
 * the wait the service asked for; EnvioRegistro holds one row per record tried. enviarPendientes
 * takes pending records in batches and writes their XML with XmlRegistro. It posts the envelope
 * through a TransporteEnvio, such as the one ConexionEnvio::transporte builds, and parses the
 * reply with RespuestaEnvio::leer. It stores the outcome with aplicar, or with anotarFallo when
 * nothing usable came back. The certificate password is kept only in memory for the session,
 * behind a mutex.
 */
#include "invoicing/EnvioRegistros.h"

#include "common/Configuracion.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/Statement.h"
#include "store/StoreError.h"
#include "store/Transaction.h"

#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslKey>
#include <QXmlStreamReader>

namespace {

// Intentos counts every attempt; UltimoIntento, like the other times here, is stored as ISO 8601
// text.
const QString kTablaEnvio =
    QStringLiteral("CREATE TABLE IF NOT EXISTS EnvioRegistro (NumRegistro INTEGER PRIMARY KEY, "
                   "Estado TEXT NOT NULL, Codigo INTEGER, Descripcion TEXT, Xml TEXT, CSV TEXT, "
                   "Intentos INTEGER NOT NULL DEFAULT 0, UltimoIntento TEXT)");
// One row: the first record to send and the moment before which the service asked for no
// other message.
const QString kTablaControl =
    QStringLiteral("CREATE TABLE IF NOT EXISTS EnvioControl (Id INTEGER PRIMARY KEY CHECK (Id = "
                   "1), PrimerRegistro INTEGER NOT NULL, EsperaHasta TEXT)");

// An insert starts Intentos at 1, and each later save of the same record adds one. Every other
// column takes the new values, so a failed attempt also clears an earlier CSV.
const QString kGuardar = QStringLiteral(
    "INSERT INTO EnvioRegistro (NumRegistro, Estado, Codigo, Descripcion, Xml, CSV, Intentos, "
    "UltimoIntento) VALUES (?, ?, ?, ?, ?, ?, 1, ?) ON CONFLICT(NumRegistro) DO UPDATE SET "
    "Estado = excluded.Estado, Codigo = excluded.Codigo, Descripcion = excluded.Descripcion, "
    "Xml = excluded.Xml, CSV = excluded.CSV, Intentos = EnvioRegistro.Intentos + 1, "
    "UltimoIntento = excluded.UltimoIntento");

// Empty text is stored as NULL.
QVariant nulo(const QString &s) {
    return s.isEmpty() ? QVariant() : QVariant(s);
}

QString momento(const QDateTime &d) {
    return d.toString(Qt::ISODate);
}

QString clave(const QString &numSerie, const QString &operacion) {
    // Reply lines and sent records are matched on this key. Trimming the number makes " F-1 " and
    // "F-1" both give "F-1|Alta".
    return numSerie.trimmed() + QLatin1Char('|') + operacion;
}

// Read and written only under the mutex, so any thread may call sesion or guardarEnSesion. The
// value is never written to the settings file.
QMutex g_claveMutex;
QString g_clave;

} // namespace

namespace ClaveCertificado {
QString sesion() {
    QMutexLocker l(&g_claveMutex);
    return g_clave;
}
void guardarEnSesion(const QString &clave) {
    QMutexLocker l(&g_claveMutex);
    g_clave = clave;
}
} // namespace ClaveCertificado

// Reads in a single forward pass. `enLinea` and `enDuplicado` track whether the reader is inside a
// RespuestaLinea or a RegistroDuplicado, and they are cleared on the matching end tags.
RespuestaEnvio RespuestaEnvio::leer(const QByteArray &xml) {
    RespuestaEnvio r;
    QXmlStreamReader x(xml);
    bool enLinea = false;
    bool enDuplicado = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isEndElement()) {
            if (x.name() == QLatin1String("RespuestaLinea"))
                enLinea = false;
            else if (x.name() == QLatin1String("RegistroDuplicado"))
                enDuplicado = false;
            continue;
        }
        if (!x.isStartElement())
            continue;
        const QString n = x.name().toString();
        if (n == QLatin1String("RespuestaRegFactuSistemaFacturacion")) {
            // Finding the response element is what marks the reply as coming from the service.
            r.valida = true;
        } else if (n == QLatin1String("faultstring")) {
            r.fallo = x.readElementText().trimmed();
        } else if (n == QLatin1String("RespuestaLinea")) {
            // Each RespuestaLinea starts a new line, which the fields below fill until its end
            // tag.
            r.lineas.append(Linea());
            enLinea = true;
        } else if (n == QLatin1String("RegistroDuplicado")) {
            enDuplicado = true;
        } else if (!enLinea) {
            // Outside a line only the wait, the send state and the CSV are read; a wait that is
            // not a number reads as 0.
            if (n == QLatin1String("TiempoEsperaEnvio"))
                r.tiempoEspera = x.readElementText().trimmed().toInt();
            else if (n == QLatin1String("EstadoEnvio"))
                r.estadoEnvio = x.readElementText().trimmed();
            else if (n == QLatin1String("CSV"))
                r.csv = x.readElementText().trimmed();
        } else {
            Linea &l = r.lineas.last();
            // The error code and text inside RegistroDuplicado are skipped, so each line keeps its
            // own.
            if (n == QLatin1String("NumSerieFactura"))
                l.numSerie = x.readElementText().trimmed();
            else if (n == QLatin1String("TipoOperacion"))
                l.operacion = x.readElementText().trimmed();
            else if (n == QLatin1String("EstadoRegistro"))
                l.estado = x.readElementText().trimmed();
            else if (n == QLatin1String("EstadoRegistroDuplicado"))
                l.estadoDuplicado = x.readElementText().trimmed();
            else if (n == QLatin1String("CodigoErrorRegistro") && !enDuplicado)
                l.codigo = x.readElementText().trimmed().toLongLong();
            else if (n == QLatin1String("DescripcionErrorRegistro") && !enDuplicado)
                l.descripcion = x.readElementText().trimmed();
        }
    }
    // A parse error is reported only when nothing better is known; a fault string or a recognised
    // response takes precedence.
    if (x.hasError() && !r.valida && r.fallo.isEmpty())
        r.fallo = QStringLiteral("La respuesta del servicio no es un XML válido: %1.")
                      .arg(x.errorString());
    // A reply without EstadoEnvio is not valid, and this reason replaces any earlier one.
    if (r.valida && r.estadoEnvio.isEmpty()) {
        r.valida = false;
        r.fallo = QStringLiteral("La respuesta del servicio no trae el estado del envío.");
    }
    return r;
}

QString ConexionEnvio::direccionPruebas() {
    return QStringLiteral("https://prewww1.aeat.es/wlpl/TIKE-CONT/ws/SistemaFacturacion/"
                          "VerifactuSOAP");
}

QString ConexionEnvio::direccionProduccion() {
    return QStringLiteral("https://www1.agenciatributaria.gob.es/wlpl/TIKE-CONT/ws/"
                          "SistemaFacturacion/VerifactuSOAP");
}

ConexionEnvio ConexionEnvio::leer(const IniFile &ini) {
    ConexionEnvio c;
    // Any value other than 1 selects 0. The default address follows that choice, and the default
    // reply wait is 60 seconds.
    c.entorno = ini.readInteger(Clave::EnvioRegistros, Clave::EntornoEnvio, 0) == 1 ? 1 : 0;
    c.direccion = ini.readString(Clave::EnvioRegistros, Clave::DireccionEnvio,
                                 c.entorno == 1 ? direccionProduccion() : direccionPruebas());
    c.certificado = ini.readString(Clave::EnvioRegistros, Clave::CertificadoEnvio, QString());
    c.autoridad = ini.readString(Clave::EnvioRegistros, Clave::AutoridadEnvio, QString());
    c.segundosRespuesta = ini.readInteger(Clave::EnvioRegistros, Clave::EsperaRespuesta, 60);
    // The password comes from the session, never from the settings.
    c.clave = ClaveCertificado::sesion();
    return c;
}

void ConexionEnvio::escribir(IniFile &ini) const {
    // Texts are trimmed when saved, and `clave` is not written.
    ini.writeInteger(Clave::EnvioRegistros, Clave::EntornoEnvio, entorno);
    ini.writeString(Clave::EnvioRegistros, Clave::DireccionEnvio, direccion.trimmed());
    ini.writeString(Clave::EnvioRegistros, Clave::CertificadoEnvio, certificado.trimmed());
    ini.writeString(Clave::EnvioRegistros, Clave::AutoridadEnvio, autoridad.trimmed());
    ini.writeInteger(Clave::EnvioRegistros, Clave::EsperaRespuesta, segundosRespuesta);
}

bool ConexionEnvio::cargarAutoridad(QString *error) {
    const QString fichero = autoridad.trimmed();
    // A missing authority file is not an error; nothing is added.
    if (fichero.isEmpty())
        return true;
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("No se puede abrir el fichero de la autoridad de "
                                    "certificación %1: %2.")
                         .arg(fichero, f.exists() ? QStringLiteral("no se puede leer")
                                                  : QStringLiteral("no existe"));
        return false;
    }
    const QByteArray datos = f.readAll();
    // PEM is tried first, and DER only when PEM yields nothing. Null certificates are dropped, and
    // the rest are appended to `autoridades`.
    QList<QSslCertificate> leidas = QSslCertificate::fromData(datos, QSsl::Pem);
    if (leidas.isEmpty())
        leidas = QSslCertificate::fromData(datos, QSsl::Der);
    leidas.removeIf([](const QSslCertificate &c) { return c.isNull(); });
    if (leidas.isEmpty()) {
        if (error)
            *error = QStringLiteral("El fichero de la autoridad de certificación %1 no contiene "
                                    "ningún certificado (PEM o DER).")
                         .arg(fichero);
        return false;
    }
    autoridades += leidas;
    return true;
}

TransporteEnvio ConexionEnvio::transporte() const {
    // The lambda holds its own copy, so it does not depend on this object staying alive. Each call
    // opens the certificate and authority files again.
    const ConexionEnvio c = *this;
    return [c](const QByteArray &sobre) {
        RespuestaHttp h;
        const QUrl url(c.direccion.trimmed());
        if (c.direccion.trimmed().isEmpty() || !url.isValid()) {
            h.error = QStringLiteral("No se ha indicado la dirección del servicio de la Agencia "
                                     "Tributaria en la configuración.");
            return h;
        }
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!c.certificado.isEmpty()) {
            QFile f(c.certificado);
            if (!f.open(QIODevice::ReadOnly)) {
                h.error = QStringLiteral("No se puede abrir el certificado %1.").arg(c.certificado);
                return h;
            }
            QSslKey clavePrivada;
            QSslCertificate certificado;
            QList<QSslCertificate> cadena;
            // The PKCS#12 file is opened with the session password in UTF-8. A wrong password and
            // a wrong file give the same message.
            if (!QSslCertificate::importPkcs12(&f, &clavePrivada, &certificado, &cadena,
                                               c.clave.toUtf8())) {
                h.error = QStringLiteral("No se puede leer el certificado %1: la contraseña no es "
                                         "correcta o el fichero no es un certificado PKCS#12.")
                              .arg(c.certificado);
                return h;
            }
            ssl.setLocalCertificate(certificado);
            ssl.setPrivateKey(clavePrivada);
            // The chain sent starts with the client certificate, followed by the certificates from
            // the file.
            if (!cadena.isEmpty())
                ssl.setLocalCertificateChain(QList<QSslCertificate>{certificado} + cadena);
        }
        // A copy is needed because the captured connection is const inside the lambda, and
        // cargarAutoridad fills `autoridades`.
        ConexionEnvio conAutoridad = c;
        if (!conAutoridad.cargarAutoridad(&h.error))
            return h;
        if (!conAutoridad.autoridades.isEmpty())
            ssl.addCaCertificates(conAutoridad.autoridades);
        // The local manager and event loop make the call blocking: the lambda returns only once
        // the reply has finished.
        QNetworkAccessManager red;
        QNetworkRequest peticion(url);
        peticion.setSslConfiguration(ssl);
        peticion.setHeader(QNetworkRequest::ContentTypeHeader,
                           QStringLiteral("text/xml; charset=utf-8"));
        peticion.setRawHeader("SOAPAction", "\"\"");
        // Zero or a negative wait becomes one second, so 0 gives 1000 ms.
        peticion.setTransferTimeout(qMax(1, c.segundosRespuesta) * 1000);
        QNetworkReply *respuesta = red.post(peticion, sobre);
        QEventLoop bucle;
        QObject::connect(respuesta, &QNetworkReply::finished, &bucle, &QEventLoop::quit);
        QStringList erroresTls;
        // TLS errors are only collected for the message below. They are not ignored, so the
        // handshake still fails.
        QObject::connect(respuesta, &QNetworkReply::sslErrors, &bucle,
                         [&erroresTls](const QList<QSslError> &errores) {
                             for (const QSslError &e : errores)
                                 erroresTls << e.errorString();
                         });
        // Skips the loop for a reply that finished before the connection was made, since exec
        // would then wait for a signal already sent.
        if (!respuesta->isFinished())
            bucle.exec();
        h.estadoHttp = respuesta->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        h.cuerpo = respuesta->readAll();
        const QNetworkReply::NetworkError error = respuesta->error();
        // An HTTP error status with a body counts as received, so RespuestaEnvio::leer can still
        // read a SOAP fault in it.
        if (error == QNetworkReply::NoError || (h.estadoHttp >= 400 && !h.cuerpo.isEmpty())) {
            h.recibida = true;
        } else if (error == QNetworkReply::OperationCanceledError ||
                   error == QNetworkReply::TimeoutError) {
            h.error = QStringLiteral("El servicio de la Agencia Tributaria no ha respondido en %1 "
                                     "segundos.")
                          .arg(c.segundosRespuesta);
        } else if (error == QNetworkReply::SslHandshakeFailedError && !erroresTls.isEmpty()) {
            h.error = QStringLiteral("No se puede conectar con el servicio de la Agencia "
                                     "Tributaria: el certificado del servicio no es de confianza "
                                     "(%1). Si el servicio tiene un certificado de una autoridad "
                                     "propia, indique su fichero en \"Autoridad de "
                                     "certificación\" en la configuración.")
                          .arg(erroresTls.join(QStringLiteral("; ")));
        } else {
            h.error = QStringLiteral("No se puede conectar con el servicio de la Agencia "
                                     "Tributaria: %1")
                          .arg(respuesta->errorString());
        }
        // Deleted here, before its parent manager goes out of scope.
        delete respuesta;
        return h;
    };
}

QString ResultadoEnvio::texto() const {
    QStringList partes;
    // The nothing-pending text appears only when no message was sent, nothing failed and no wait
    // held the send back.
    if (mensajes == 0 && fallo.isEmpty() && !esperaHasta.isValid())
        partes << QStringLiteral("No hay registros pendientes de enviar.");
    // Both accepted kinds are counted together: 2 accepted and 1 with errors read "3 (1 con
    // errores)".
    if (aceptados + conErrores > 0)
        partes << QStringLiteral("Registros aceptados por la Agencia Tributaria: %1 (%2 con "
                                 "errores).")
                      .arg(aceptados + conErrores)
                      .arg(conErrores);
    if (rechazados > 0)
        partes << QStringLiteral("Registros rechazados: %1\r%2")
                      .arg(rechazados)
                      .arg(rechazos.join(QLatin1Char('\r')));
    if (!fallo.isEmpty())
        partes << fallo;
    if (esperaHasta.isValid() && pendientes > 0)
        partes << QStringLiteral("La Agencia Tributaria pide esperar hasta las %1 para el "
                                 "siguiente envío.")
                      .arg(esperaHasta.toString(QStringLiteral("HH:mm:ss")));
    if (pendientes > 0)
        partes << QStringLiteral("Registros pendientes de enviar: %1. Se enviarán más tarde.")
                      .arg(pendientes);
    // Parts are separated by a blank line, written as two carriage returns.
    return partes.join(QStringLiteral("\r\r"));
}

void EnvioRegistros::asegurarTablas() {
    // Both statements use IF NOT EXISTS, so each writer can call this before saving without
    // checking first.
    m_db.exec(kTablaEnvio);
    m_db.exec(kTablaControl);
}

void EnvioRegistros::activar() {
    Transaction t(m_db);
    asegurarTablas();
    // With no register yet, sending starts at record 1. Otherwise it starts one past the highest
    // number, so records made before activation are never sent: a highest of 41 gives 42.
    qint64 siguiente = 1;
    if (m_db.tableExists(QStringLiteral("RegistroFacturas"))) {
        Statement st(m_db, QStringLiteral("SELECT coalesce(max(NumRegistro), 0) + 1 FROM "
                                          "RegistroFacturas"));
        st.step();
        siguiente = st.columnInt64(0);
    }
    // ON CONFLICT DO NOTHING keeps the number from the first activation when activar runs again.
    Statement st(m_db, QStringLiteral("INSERT INTO EnvioControl (Id, PrimerRegistro) "
                                      "VALUES (1, ?) ON CONFLICT(Id) DO NOTHING"));
    st.bind(1, siguiente);
    st.exec();
    t.commit();
}

bool EnvioRegistros::activo() const {
    // Active means that the control table exists and holds its row.
    if (!m_db.tableExists(QStringLiteral("EnvioControl")))
        return false;
    Statement st(m_db, QStringLiteral("SELECT 1 FROM EnvioControl"));
    return st.step();
}

QDateTime EnvioRegistros::esperaHasta() const {
    if (!m_db.tableExists(QStringLiteral("EnvioControl")))
        return {};
    Statement st(m_db, QStringLiteral("SELECT EsperaHasta FROM EnvioControl"));
    // No row, or a null EsperaHasta, gives an invalid QDateTime, which callers read as no wait.
    if (!st.step() || st.columnIsNull(0))
        return {};
    return QDateTime::fromString(st.column(0).toString(), Qt::ISODate);
}

QList<EstadoEnvioRegistro> EnvioRegistros::estados() const {
    QList<EstadoEnvioRegistro> out;
    Connection &db = m_db;
    const QList<RegistroFiscal> registros = RegistroFacturacion(db).registros();
    QHash<qint64, EstadoEnvioRegistro> guardados;
    if (db.tableExists(QStringLiteral("EnvioRegistro"))) {
        Statement st(db, QStringLiteral("SELECT NumRegistro, Estado, Codigo, "
                                        "Descripcion, Xml, CSV, Intentos, UltimoIntento "
                                        "FROM EnvioRegistro"));
        while (st.step()) {
            EstadoEnvioRegistro e;
            e.estado = st.column(1).toString();
            e.codigo = st.columnInt64(2);
            e.descripcion = st.columnIsNull(3) ? QString() : st.column(3).toString();
            e.xml = st.columnIsNull(4) ? QString() : st.column(4).toString();
            e.csv = st.columnIsNull(5) ? QString() : st.column(5).toString();
            e.intentos = int(st.columnInt64(6));
            e.ultimoIntento = QDateTime::fromString(st.column(7).toString(), Qt::ISODate);
            // Saved states are keyed by record number and merged below into the register's list.
            guardados.insert(st.columnInt64(0), e);
        }
    }
    for (const RegistroFiscal &r : registros) {
        // A record that was never tried gets a default-constructed state with `registro` set.
        EstadoEnvioRegistro e = guardados.value(r.numero);
        e.registro = r;
        out << e;
    }
    return out;
}

QList<RegistroFiscal> EnvioRegistros::pendientes(int maximo) const {
    QList<RegistroFiscal> out;
    if (!activo())
        return out;
    Statement primero(m_db, QStringLiteral("SELECT PrimerRegistro FROM EnvioControl"));
    primero.step();
    // Records numbered below PrimerRegistro are never pending.
    const qint64 desde = primero.columnInt64(0);
    for (const EstadoEnvioRegistro &e : estados()) {
        // Stops at `maximo`, keeping the order in which registros() returned the records.
        if (out.size() >= maximo)
            break;
        if (e.registro.numero >= desde && e.estado == EstadoEnvioRegistro::Pendiente)
            out << e.registro;
    }
    return out;
}

int EnvioRegistros::numeroPendientes() const {
    // Counts with no limit, which reads every state again.
    return int(pendientes(std::numeric_limits<int>::max()).size());
}

void EnvioRegistros::anotarFallo(const QList<RegistroFiscal> &lote, const QStringList &xml,
                                 const QString &motivo, const QDateTime &ahora) {
    Transaction t(m_db);
    asegurarTablas();
    Statement st(m_db, kGuardar);
    for (int i = 0; i < lote.size(); ++i) {
        // The one statement is reused for every record, so it is reset before each bind. A missing
        // XML reads as empty and is stored as NULL.
        st.reset();
        st.bindAll({lote[i].numero, EstadoEnvioRegistro::Pendiente, QVariant(), nulo(motivo),
                    nulo(xml.value(i)), QVariant(), momento(ahora)});
        st.exec();
    }
    t.commit();
}

void EnvioRegistros::aplicar(const QList<RegistroFiscal> &lote, const QStringList &xml,
                             const RespuestaEnvio &respuesta, const QDateTime &ahora,
                             ResultadoEnvio &res) {
    QHash<QString, RespuestaEnvio::Linea> lineas;
    // When two reply lines share number and operation, the later one is kept.
    for (const RespuestaEnvio::Linea &l : respuesta.lineas)
        lineas.insert(clave(l.numSerie, l.operacion), l);
    Transaction t(m_db);
    asegurarTablas();
    Statement st(m_db, kGuardar);
    for (int i = 0; i < lote.size(); ++i) {
        const RegistroFiscal &r = lote[i];
        const QString operacion = r.tipoRegistro == RegistroFiscal::Anulacion
                                      ? QStringLiteral("Anulacion")
                                      : QStringLiteral("Alta");
        QString estado = EstadoEnvioRegistro::Pendiente;
        qint64 codigo = 0;
        QString descripcion;
        const auto l = lineas.constFind(clave(r.numSerie, operacion));
        // A record the reply does not name counts as accepted only when the whole send was
        // Correcto; otherwise it stays pending with a note.
        if (l == lineas.cend()) {
            if (respuesta.estadoEnvio == QStringLiteral("Correcto"))
                estado = EstadoEnvioRegistro::Correcto;
            else
                descripcion = QStringLiteral("La respuesta del servicio no menciona este "
                                             "registro.");
        } else {
            codigo = l->codigo;
            descripcion = l->descripcion;
            if (l->estado == EstadoEnvioRegistro::Correcto ||
                l->estado == EstadoEnvioRegistro::AceptadoConErrores) {
                estado = l->estado;
            } else if (l->estado == EstadoEnvioRegistro::Incorrecto) {
                // A record the service already holds is as good as accepted.
                if (l->estadoDuplicado == QStringLiteral("Correcta"))
                    estado = EstadoEnvioRegistro::Correcto;
                else if (l->estadoDuplicado == QStringLiteral("AceptadaConErrores"))
                    estado = EstadoEnvioRegistro::AceptadoConErrores;
                else
                    estado = EstadoEnvioRegistro::Incorrecto;
            } else {
                // An unknown state keeps the record pending, with the state named in its
                // description.
                descripcion = QStringLiteral("Estado del registro desconocido: %1").arg(l->estado);
            }
        }
        if (estado == EstadoEnvioRegistro::Correcto)
            ++res.aceptados;
        else if (estado == EstadoEnvioRegistro::AceptadoConErrores)
            ++res.conErrores;
        else if (estado == EstadoEnvioRegistro::Incorrecto) {
            ++res.rechazados;
            res.rechazos << QStringLiteral("Factura nº %1 (%2): %3 - %4")
                                .arg(r.numSerie.trimmed(), operacion)
                                .arg(codigo)
                                .arg(descripcion);
        }
        st.reset();
        // Code 0 is stored as NULL, and every record of the batch stores the reply's single CSV.
        st.bindAll({r.numero, estado, codigo ? QVariant(codigo) : QVariant(), nulo(descripcion),
                    nulo(xml.value(i)), nulo(respuesta.csv), momento(ahora)});
        st.exec();
    }
    Statement espera(m_db, QStringLiteral("UPDATE EnvioControl SET EsperaHasta = ? WHERE Id = 1"));
    // The next wait is now plus the service's seconds, with negatives taken as 0: a wait of 60 at
    // 10:00:00 holds until 10:01:00.
    espera.bind(1, momento(ahora.addSecs(qMax(0, respuesta.tiempoEspera))));
    espera.exec();
    t.commit();
}

ResultadoEnvio EnvioRegistros::enviarPendientes(const TransporteEnvio &transporte) {
    ResultadoEnvio res;
    if (!activo()) {
        res.fallo = QStringLiteral("Esta empresa no envía sus registros de facturación a la "
                                   "Agencia Tributaria.");
        return res;
    }
    // Each turn sends one message of at most MaximoPorMensaje pending records. The loop ends when
    // none are left or at one of the stops below.
    for (;;) {
        const QList<RegistroFiscal> lote = pendientes(MaximoPorMensaje);
        if (lote.isEmpty())
            break;
        const QDateTime ahora = reloj();
        const QDateTime espera = esperaHasta();
        // The service's wait holds unless a full message is ready.
        if (espera.isValid() && ahora < espera && lote.size() < MaximoPorMensaje) {
            // The wait is reported, and the records stay pending for a later call.
            res.esperaHasta = espera;
            break;
        }
        QStringList xml;
        try {
            const XmlRegistro escritor(m_db, m_emisor);
            for (const RegistroFiscal &r : lote)
                xml << escritor.registro(r);
        } catch (const StoreError &e) {
            res.fallo = e.message();
            break;
        }
        const QByteArray sobre =
            XmlRegistro::sobreSoap(XmlRegistro(m_db, m_emisor).mensajeDe(xml)).toUtf8();
        const RespuestaHttp http = transporte(sobre);
        // Nothing was received, so every record of the batch stays pending with the error as its
        // reason.
        if (!http.recibida) {
            anotarFallo(lote, xml, http.error, ahora);
            res.fallo = http.error;
            break;
        }
        ++res.mensajes;
        const RespuestaEnvio respuesta = RespuestaEnvio::leer(http.cuerpo);
        // An unreadable reply and a service fault are handled the same way; when there is no fault
        // text, the message gives the HTTP status.
        if (!respuesta.valida) {
            const QString motivo =
                respuesta.fallo.isEmpty()
                    ? QStringLiteral("La respuesta del servicio no se puede leer (HTTP %1).")
                          .arg(http.estadoHttp)
                    : QStringLiteral("El servicio de la Agencia Tributaria ha respondido: %1")
                          .arg(respuesta.fallo);
            anotarFallo(lote, xml, motivo, ahora);
            res.fallo = motivo;
            break;
        }
        // The pending count is compared around aplicar. If it did not drop, the same batch would
        // be sent again on every turn, so the loop stops.
        const int antes = numeroPendientes();
        aplicar(lote, xml, respuesta, ahora, res);
        if (numeroPendientes() >= antes) {
            res.fallo = QStringLiteral("El servicio de la Agencia Tributaria no ha aceptado ni "
                                       "rechazado ningún registro del envío (estado: %1).")
                            .arg(respuesta.estadoEnvio);
            break;
        }
    }
    // Counted after the loop, so it includes records held back by a wait or a failure.
    res.pendientes = numeroPendientes();
    return res;
}
