#pragma once

#include "invoicing/XmlRegistro.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <functional>

class Connection;
class IniFile;

// The state of one record towards the tax agency's service. A record is sent once the service
// accepted it (Correcto, or AceptadoConErrores with the service's code and text); a rejected one
// (Incorrecto) keeps the code and text for the user; every other record waits (Pendiente), with
// the reason of its last failed attempt when there was one.
struct EstadoEnvioRegistro {
    static inline const QString Pendiente = QStringLiteral("Pendiente");
    static inline const QString Correcto = QStringLiteral("Correcto");
    static inline const QString AceptadoConErrores = QStringLiteral("AceptadoConErrores");
    static inline const QString Incorrecto = QStringLiteral("Incorrecto");

    RegistroFiscal registro;
    QString estado = Pendiente;
    qint64 codigo = 0;
    QString descripcion;
    QString xml;
    QString csv;
    int intentos = 0;
    QDateTime ultimoIntento;
    bool enviado() const { return estado == Correcto || estado == AceptadoConErrores; }
};

// The service's answer to one message, read from its SOAP envelope.
struct RespuestaEnvio {
    struct Linea {
        QString numSerie;
        QString operacion; // Alta or Anulacion
        QString estado;    // Correcto, AceptadoConErrores, Incorrecto
        qint64 codigo = 0;
        QString descripcion;
        QString estadoDuplicado; // the state the service already holds for a duplicate
    };
    bool valida = false;  // a RespuestaRegFactuSistemaFacturacion was found
    QString fallo;        // a SOAP fault's text, or why the answer cannot be read
    QString estadoEnvio;  // Correcto, ParcialmenteCorrecto, Incorrecto
    int tiempoEspera = 0; // seconds before the next message
    QString csv;
    QList<Linea> lineas;

    static RespuestaEnvio leer(const QByteArray &xml);
};

// What one HTTP exchange gave: the body received, or why nothing came.
struct RespuestaHttp {
    bool recibida = false;
    int estadoHttp = 0;
    QByteArray cuerpo;
    QString error;
};

// Posts one SOAP envelope and returns what came back.
using TransporteEnvio = std::function<RespuestaHttp(const QByteArray &sobre)>;

// How the records reach the service: its address, the firm's certificate (PKCS#12 file and its
// password) and how long an answer is awaited.
struct ConexionEnvio {
    static QString direccionPruebas();
    static QString direccionProduccion();

    // The settings of the configuration file, with the password kept for the session.
    static ConexionEnvio leer(const IniFile &ini);
    // Stores the settings; the password never.
    void escribir(IniFile &ini) const;

    int entorno = 0; // 0 the agency's test service, 1 production
    QString direccion;
    QString certificado;
    QString clave;
    // A file of the authority (PEM or DER) of a service with a certificate of its own, such as
    // a test service; empty for the agency's, which the system's authorities vouch for.
    QString autoridad;
    int segundosRespuesta = 60;
    // Authorities trusted besides the system's: the file's, once loaded, and any given here.
    QList<QSslCertificate> autoridades;

    // Adds the certificates of the file `autoridad` to `autoridades`; false, with the reason
    // for the user, when the file cannot be read or holds no certificate.
    bool cargarAutoridad(QString *error);

    // Posts with Qt Network over TLS, presenting the certificate, and waits for the answer on
    // an event loop of its own: usable on any thread.
    TransporteEnvio transporte() const;
};

// What a sending did, for the user.
struct ResultadoEnvio {
    int mensajes = 0;
    int aceptados = 0;
    int conErrores = 0;
    int rechazados = 0;
    int pendientes = 0;
    QString fallo;         // why sending stopped before every record went
    QDateTime esperaHasta; // the service asked to wait until then
    QStringList rechazos;  // "nº <invoice>: <code> - <service's text>"
    QString texto() const;
};

// The queue of the register's records towards the tax agency. The register's records stay as
// they are; their sending state lives beside them, one row per record, and whatever an answer
// changes is stored in one transaction. Records sent are never sent again; records made before
// sending was switched on are not sent.
class EnvioRegistros {
public:
    static constexpr int MaximoPorMensaje = 1000;

    EnvioRegistros(Connection &db, const EmisorRegistro &emisor) : m_db(db), m_emisor(emisor) {}

    // Sending starts with the record made next (or the first record, for an empty register).
    void activar();
    bool activo() const;
    // The records waiting, oldest first, at most `maximo`.
    QList<RegistroFiscal> pendientes(int maximo = MaximoPorMensaje) const;
    int numeroPendientes() const;
    // Every record of the register with its sending state, oldest first.
    QList<EstadoEnvioRegistro> estados() const;
    // The moment before which the service asked not to be sent another message.
    QDateTime esperaHasta() const;

    // Sends the waiting records, up to 1,000 a message, while the service's wait allows (a full
    // message may go at once), until none waits or the service cannot be reached.
    ResultadoEnvio enviarPendientes(const TransporteEnvio &transporte);

    // Stores what the answer `respuesta` to the message of `lote` says of each record.
    void aplicar(const QList<RegistroFiscal> &lote, const QStringList &xml,
                 const RespuestaEnvio &respuesta, const QDateTime &ahora, ResultadoEnvio &r);

    std::function<QDateTime()> reloj = [] { return QDateTime::currentDateTime(); };

private:
    void asegurarTablas();
    void anotarFallo(const QList<RegistroFiscal> &lote, const QStringList &xml,
                     const QString &motivo, const QDateTime &ahora);

    Connection &m_db;
    EmisorRegistro m_emisor;
};

// The certificate's password is kept only while the program runs: never written anywhere.
namespace ClaveCertificado {
QString sesion();
void guardarEnSesion(const QString &clave);
} // namespace ClaveCertificado
