/*
 * Sends the open company's pending invoicing records to the tax agency on a background thread, and
 * shows every record with its sending state in a window. enviarRegistrosPendientes runs its checks
 * in order: the company must send, there must be pending records, no other sending may be running,
 * and a configured certificate must have a password. It then starts a QThread that opens its own
 * Connection to the same file or server and runs EnvioRegistros::enviarPendientes. The result
 * travels through a shared_ptr to a finished slot, which clears g_enviando, shows messages and
 * calls alAcabar. TFormEnvioRegistros fills its grid from EnvioRegistros::estados, shows the
 * selected row's XML, and its send button reuses the same function, waiting for the callback to
 * refresh.
 */
#include "invoicing/TFormEnvioRegistros.h"

#include "common/Configuracion.h"
#include "common/Mensajes.h"
#include "common/Programa.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/StoreError.h"
#include "store/TDatos.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <atomic>
#include <memory>

namespace {
// Set to true just before the thread starts and back to false by the finished handlers. The
// handler at the end has no context object, so Qt runs it on the worker thread, which is why the
// flag is atomic.
std::atomic<bool> g_enviando = false;
// The user declined to give the certificate's password: the sendings of their own do not ask
// again in this session, the user's command does.
bool g_sinClave = false;

// The XML laid out one element a line, for reading; a text that is no XML stays as it is.
QString sangrado(const QString &xml) {
    // Namespace processing is off so qualifiedName() returns prefixed names exactly as written,
    // and xmlns declarations come through as ordinary attributes to copy.
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(false);
    QString out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    // Only elements, attributes and non-blank text are copied, so the writer's auto-formatting
    // decides all the indentation. Comments and processing instructions are dropped.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            w.writeStartElement(r.qualifiedName().toString());
            w.writeAttributes(r.attributes());
        } else if (r.isEndElement()) {
            w.writeEndElement();
        } else if (r.isCharacters() && !r.isWhitespace()) {
            w.writeCharacters(r.text().toString());
        }
    }
    // Any parse error returns the input unchanged, so an error message put in place of XML by
    // mostrarXml is shown as it is.
    return r.hasError() ? xml : out.trimmed();
}

// Null when there is no TDatos instance, no connection, or a closed connection. Callers read null
// as "no company open".
Connection *baseAbierta() {
    TDatos *datos = TDatos::instancia();
    return datos && datos->db && datos->db->isOpen() ? datos->db : nullptr;
}
} // namespace

// Without ValoresPrincipales the issuer keeps its default fields. The installation number is never
// below 1: a codigo of 0 or -3 gives "1", and a codigo of 7 gives "7".
EmisorRegistro emisorDeEmpresa() {
    EmisorRegistro e;
    if (const ValoresPrincipales *v = ValoresPrincipales::instancia()) {
        e.nif = v->ajustes.cif.trimmed();
        e.nombre = v->ajustes.nombre.trimmed();
        e.instalacion = QString::number(qMax(1, v->ajustes.codigo));
    }
    return e;
}

bool enviarRegistrosPendientes(Connection &db, QWidget *padre, MotivoEnvio motivo,
                               std::function<void(const ResultadoEnvio &)> alAcabar) {
    // Every early return below shows a message only for a manual sending, so sendings at opening
    // or after registering fail silently.
    const bool aMano = motivo == MotivoEnvio::AMano;
    const EmisorRegistro emisor = emisorDeEmpresa();
    int pendientes = 0;
    try {
        // Any StoreError from these reads ends in the catch below, and the function returns false.
        if (!db.isOpen() || !RegistroFacturacion(db).existe() ||
            !RegistroFacturacion(db).ajustes().envia || !EnvioRegistros(db, emisor).activo()) {
            if (aMano)
                msAtencion(QStringLiteral("Esta empresa no envía sus registros de facturación a "
                                          "la Agencia Tributaria: actívelo en la configuración "
                                          "(Opciones de datos)."));
            return false;
        }
        pendientes = EnvioRegistros(db, emisor).numeroPendientes();
    } catch (const StoreError &e) {
        if (aMano)
            msError(e.message());
        return false;
    }
    if (pendientes == 0) {
        if (aMano)
            msInfo(QStringLiteral("No hay registros de facturación pendientes de enviar."));
        return false;
    }
    // This check comes after counting, so a manual request with nothing pending says so even while
    // another sending is running.
    if (g_enviando) {
        if (aMano)
            msAtencion(QStringLiteral("Ya se están enviando los registros pendientes."));
        return false;
    }
    // The connection settings are read from the ini file on every call, so changes to the
    // configuration apply to the next sending.
    ConexionEnvio conexion = ConexionEnvio::leer(IniFile(Programa::ficheroIni()));
    // The password is asked only when a certificate is configured without one. After a refusal,
    // automatic sendings return here silently, while a manual one asks again. Accepting the dialog
    // clears g_sinClave.
    if (!conexion.certificado.isEmpty() && conexion.clave.isEmpty()) {
        if (g_sinClave && !aMano)
            return false;
        bool aceptado = false;
        const QString clave = QInputDialog::getText(
            padre, QStringLiteral("Certificado de la empresa"),
            QStringLiteral("Hay %1 registros de facturación pendientes de enviar a la Agencia "
                           "Tributaria.\nContraseña del certificado %2:")
                .arg(pendientes)
                .arg(conexion.certificado),
            QLineEdit::Password, QString(), &aceptado);
        g_sinClave = !aceptado;
        if (!aceptado) {
            if (aMano)
                msInfo(QStringLiteral("Los registros quedan pendientes de enviar."));
            return false;
        }
        // The typed password is handed to ClaveCertificado for the session and also copied into
        // this sending's settings, which the thread receives by value.
        ClaveCertificado::guardarEnSesion(clave);
        conexion.clave = clave;
    }
    // From here on every path starts the thread, so the finished handlers are what clear the flag.
    g_enviando = true;
    // The thread's own connection: to the company file, or to its server database.
    const QString fichero = db.databaseFile();
    // When server parameters are set, the thread connects to the server and the file name goes
    // unused.
    const ServerParams servidor = db.serverParams();
    // Shared between the worker lambda, which writes it, and the finished slot, which reads it. It
    // lives as long as either of them holds it.
    auto resultado = std::make_shared<ResultadoEnvio>();
    QThread *hilo = QThread::create([fichero, servidor, emisor, conexion, resultado] {
        try {
            Connection c(QStringLiteral("ENVIO_REGISTROS"));
            if (servidor.isSet())
                c.setServer(servidor);
            else
                c.setDatabaseFile(fichero);
            c.open();
            *resultado = EnvioRegistros(c, emisor).enviarPendientes(conexion.transporte());
        } catch (const StoreError &e) {
            // Only StoreError is caught. The result keeps its defaults except fallo, which the
            // slot uses to choose between an information and an attention message.
            resultado->fallo = e.message();
        }
    });
    // The QThread object deletes itself through its own event loop once it has finished.
    QObject::connect(hilo, &QThread::finished, hilo, &QObject::deleteLater);
    // The QThread object lives on the thread that created it, so with either context the slot runs
    // on the windows' thread. With padre as context, the slot is dropped if padre is destroyed
    // first.
    QObject *contexto = padre ? static_cast<QObject *>(padre) : hilo;
    // Rejections are always reported, even for automatic sendings. Other outcomes are shown only
    // for a manual sending. alAcabar runs after the messages.
    QObject::connect(hilo, &QThread::finished, contexto, [resultado, aMano, alAcabar] {
        g_enviando = false;
        const ResultadoEnvio &r = *resultado;
        const QString titulo = QStringLiteral("Envío de registros a la Agencia Tributaria");
        if (r.rechazados > 0)
            msError(r.texto(), titulo);
        else if (aMano)
            (r.fallo.isEmpty() ? msInfo(r.texto(), titulo) : msAtencion(r.texto(), titulo));
        if (alAcabar)
            alAcabar(r);
    });
    // A sending cut short when the window goes still frees the flag.
    QObject::connect(hilo, &QThread::finished, [] { g_enviando = false; });
    hilo->start(QThread::LowPriority);
    // True means a thread was started. enviar uses this to keep its button disabled until
    // alAcabar.
    return true;
}

// Any value that is not one of the three known states, empty included, reads "Pendiente".
// actualizar shows an empty state as "No se envía" before it reaches this.
QString TFormEnvioRegistros::textoEstado(const QString &estado) {
    if (estado == EstadoEnvioRegistro::Correcto)
        return QStringLiteral("Aceptado");
    if (estado == EstadoEnvioRegistro::AceptadoConErrores)
        return QStringLiteral("Aceptado con errores");
    if (estado == EstadoEnvioRegistro::Incorrecto)
        return QStringLiteral("Rechazado");
    return QStringLiteral("Pendiente");
}

TFormEnvioRegistros::TFormEnvioRegistros(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormEnvioRegistros"));
    setWindowTitle(QStringLiteral("Registros de facturación enviados a la AEAT"));
    // The eight columns must match, in order, the eight cells built in actualizar. Column 6 is the
    // service's text.
    m_rejilla = new QTableWidget(0, 8, this);
    m_rejilla->setObjectName(QStringLiteral("RejillaRegistros"));
    m_rejilla->setHorizontalHeaderLabels(
        {QStringLiteral("Nº registro"), QStringLiteral("Tipo"), QStringLiteral("Factura"),
         QStringLiteral("Fecha expedición"), QStringLiteral("Estado"), QStringLiteral("Código"),
         QStringLiteral("Respuesta de la Agencia Tributaria"), QStringLiteral("Último intento")});
    m_rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rejilla->verticalHeader()->hide();
    m_rejilla->horizontalHeader()->setStretchLastSection(false);
    m_xml = new QPlainTextEdit(this);
    m_xml->setObjectName(QStringLiteral("TxtXml"));
    m_xml->setReadOnly(true);
    m_xml->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_resumen = new QLabel(this);
    m_resumen->setObjectName(QStringLiteral("LResumen"));
    m_enviar = new QPushButton(QStringLiteral("&Enviar registros pendientes"), this);
    m_enviar->setObjectName(QStringLiteral("BEnviar"));
    m_enviar->setToolTip(
        QStringLiteral("Envía a la Agencia Tributaria los registros que esperan su envío"));
    auto *actualizarBoton = new QPushButton(QStringLiteral("&Actualizar"), this);
    actualizarBoton->setObjectName(QStringLiteral("BActualizar"));
    auto *cerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
    cerrar->setObjectName(QStringLiteral("BCerrar"));
    connect(m_enviar, &QPushButton::clicked, this, &TFormEnvioRegistros::enviar);
    connect(actualizarBoton, &QPushButton::clicked, this, &TFormEnvioRegistros::actualizar);
    connect(cerrar, &QPushButton::clicked, this, &QWidget::close);
    // Each change of selected row redraws the XML pane.
    connect(m_rejilla, &QTableWidget::itemSelectionChanged, this, &TFormEnvioRegistros::mostrarXml);

    auto *division = new QSplitter(Qt::Vertical, this);
    division->addWidget(m_rejilla);
    division->addWidget(m_xml);
    division->setStretchFactor(0, 3);
    division->setStretchFactor(1, 2);
    auto *botones = new QHBoxLayout;
    botones->addWidget(m_resumen, 1);
    botones->addWidget(m_enviar);
    botones->addWidget(actualizarBoton);
    botones->addWidget(cerrar);
    auto *capa = new QVBoxLayout(this);
    capa->addWidget(division, 1);
    capa->addLayout(botones);
    resize(900, 560);
    // Filled at construction, so the window opens already showing the register.
    actualizar();
}

// Rebuilds m_estados from the store. A StoreError leaves whatever was read so far, even an empty
// list, and the grid is drawn from that.
void TFormEnvioRegistros::actualizar() {
    m_estados.clear();
    Connection *db = baseAbierta();
    int pendientes = 0;
    int rechazados = 0;
    try {
        if (db && RegistroFacturacion(*db).existe()) {
            EnvioRegistros envio(*db, emisorDeEmpresa());
            m_estados = envio.estados();
            // The maximum int asks for the whole queue, not a batch, so the pending count is
            // complete.
            const QList<RegistroFiscal> espera = envio.pendientes(std::numeric_limits<int>::max());
            pendientes = int(espera.size());
            // Records made before sending began are not sent: they show no state at all.
            QSet<qint64> enCola;
            for (const RegistroFiscal &r : espera)
                enCola.insert(r.numero);
            // For example, a record numbered 5 marked Pendiente but absent from the queue gets its
            // state cleared, and its row reads "No se envía".
            for (EstadoEnvioRegistro &e : m_estados)
                if (e.estado == EstadoEnvioRegistro::Pendiente &&
                    !enCola.contains(e.registro.numero))
                    e.estado.clear();
        }
    } catch (const StoreError &e) {
        msError(e.message());
    }
    // setRowCount and setItem replace the previous rows' items; the grid owns the new ones.
    m_rejilla->setRowCount(int(m_estados.size()));
    for (int i = 0; i < m_estados.size(); ++i) {
        const EstadoEnvioRegistro &e = m_estados.at(i);
        const bool rechazado = e.estado == EstadoEnvioRegistro::Incorrecto;
        // Only Incorrecto counts as rejected and is painted red. "Aceptado con errores" does not.
        rechazados += rechazado ? 1 : 0;
        const QStringList celdas{
            QString::number(e.registro.numero),
            e.registro.tipoRegistro == RegistroFiscal::Anulacion ? QStringLiteral("Anulación")
                                                                 : QStringLiteral("Alta"),
            e.registro.numSerie.trimmed(),
            e.registro.fechaExpedicion,
            e.estado.isEmpty() ? QStringLiteral("No se envía") : textoEstado(e.estado),
            e.codigo ? QString::number(e.codigo) : QString(),
            e.descripcion,
            e.ultimoIntento.isValid() ? e.ultimoIntento.toString(QStringLiteral("dd/MM/yyyy HH:mm"))
                                      : QString()};
        for (int c = 0; c < celdas.size(); ++c) {
            auto *item = new QTableWidgetItem(celdas.at(c));
            if (rechazado)
                item->setForeground(Qt::red);
            // The service's text can outgrow its column, so the tooltip carries it in full.
            if (c == 6)
                item->setToolTip(e.descripcion);
            m_rejilla->setItem(i, c, item);
        }
    }
    m_rejilla->resizeColumnsToContents();
    m_resumen->setText(QStringLiteral("%1 registros: %2 pendientes de enviar, %3 rechazados.")
                           .arg(m_estados.size())
                           .arg(pendientes)
                           .arg(rechazados));
    // The row shown may be the same as before the refresh while its state changed.
    if (!m_estados.isEmpty())
        m_rejilla->selectRow(int(m_estados.size()) - 1);
    // selectRow on the row already selected emits no selection change, so the pane is redrawn
    // explicitly. With no rows, mostrarXml clears it.
    mostrarXml();
}

// Records already sent carry their XML. Others have it rebuilt by XmlRegistro, and a StoreError
// message takes its place in the pane.
void TFormEnvioRegistros::mostrarXml() {
    const int fila = m_rejilla->currentRow();
    if (fila < 0 || fila >= m_estados.size()) {
        m_xml->clear();
        return;
    }
    const EstadoEnvioRegistro &e = m_estados.at(fila);
    QString xml = e.xml;
    if (xml.isEmpty()) {
        Connection *db = baseAbierta();
        try {
            if (db)
                xml = XmlRegistro(*db, emisorDeEmpresa()).registro(e.registro);
        } catch (const StoreError &error) {
            xml = error.message();
        }
    }
    QString texto;
    // A header precedes the XML when the service answered. For example, Incorrecto with code 42
    // gives "Rechazado 42: " followed by the text. Without a code it gives "Rechazado: " and the
    // text.
    if (!e.descripcion.isEmpty())
        texto = (e.codigo ? QStringLiteral("%1 %2: ").arg(textoEstado(e.estado)).arg(e.codigo)
                          : textoEstado(e.estado) + QStringLiteral(": ")) +
                e.descripcion + QStringLiteral("\n\n");
    if (!e.csv.isEmpty())
        texto += QStringLiteral("CSV: %1\n\n").arg(e.csv);
    m_xml->setPlainText(texto + sangrado(xml));
}

void TFormEnvioRegistros::enviar() {
    Connection *db = baseAbierta();
    if (!db) {
        msAtencion(QStringLiteral("Abra una empresa antes de continuar."));
        return;
    }
    // The window can be closed before the sending ends. The QPointer turns the callback into a
    // no-op then.
    QPointer<TFormEnvioRegistros> yo(this);
    const bool enMarcha =
        enviarRegistrosPendientes(*db, this, MotivoEnvio::AMano, [yo](const ResultadoEnvio &) {
            if (!yo)
                return;
            yo->m_enviar->setEnabled(true);
            yo->actualizar();
        });
    // The button stays disabled only while a thread runs. When nothing started, it stays enabled.
    m_enviar->setEnabled(!enMarcha);
}
