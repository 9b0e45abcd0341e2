/*
 * Exercises the sending from the user's side: the settings dialog, the window of records and the
 * commands that send. Each test opens a temporary company through TDatos and a main form whose
 * settings carry the issuer's NIF, with one client inserted. The session password is cleared
 * before and after every test. enviando switches on the register and sending; emitir issues one
 * invoice of 100 plus 21 %. MensajesGuionizados answers the program's message boxes in the
 * expected order and keeps their texts, while claveDeclinada answers the password dialog from a
 * timer.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormConfiguracion.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "invoicing/EnvioRegistros.h"
#include "invoicing/RegistroFacturacion.h"
#include "invoicing/TFormEnvioRegistros.h"
#include "store/IniFile.h"
#include "store/TDatos.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

// The sending of the invoice register's records as the user meets it: its settings in the
// configuration dialog, the window of the records and their states, and the command that sends.
class TstEnvioVentana : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Main form whose settings the dialog and the sending read; init fills them for the open
    // company.
    std::unique_ptr<TFormMenuPrincipal> principal;
    // Owns the database connection that every helper here uses.
    std::unique_ptr<TDatos> datos;

    // Issued at 09:00 plus segundo at UTC+1, so a larger segundo puts the record later in the
    // register.
    void emitir(const QString &num, int segundo) {
        ProgramaTemporal::insertar(*datos->db, "facturas.DB",
                                   {{"NumFactura", num},
                                    {"Fecha", QDate(2027, 2, 3)},
                                    {"C", "T"},
                                    {"CIF", "A11111111"},
                                    {"Iva", 21},
                                    {"Tbruto", 100},
                                    {"Base", 100},
                                    {"TotalIva", 21},
                                    {"TotalRecibo", 121},
                                    {"Retencion", 0}});
        ProgramaTemporal::insertar(*datos->db, "detalle.DB",
                                   {{"NumFactura", num}, {"Concepto", "PORTE"}, {"Importe", 100}});
        RegistroFacturacion(*datos->db)
            .emitir(num, QStringLiteral("B12345678"),
                    QDateTime(QDate(2027, 2, 3), QTime(9, 0, segundo), QTimeZone(3600)));
    }
    // Records issued after this call enter the queue; those issued before it stay out.
    void enviando() {
        RegistroFacturacion(*datos->db).guardarAjustes({true, QDate(2027, 1, 1), true});
        EnvioRegistros(*datos->db, emisorDeEmpresa()).activar();
    }
    QString celda(QTableWidget *t, int fila, int columna) {
        // A cell with no item reads as an empty string instead of dereferencing null.
        return t->item(fila, columna) ? t->item(fila, columna)->text() : QString();
    }

private slots:
    void init() {
        // Clears any password left in the session so each test starts without one.
        ClaveCertificado::guardarEnSesion(QString());
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        // The settings come from the temporary program's file; the NIF is set to the one emitir
        // issues with.
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.cif = QStringLiteral("B12345678");
        // A company on the server is named by its database, as opening it sets.
        if (datos->db->isPostgres())
            principal->ajustes.baseDatos = datos->db->serverParams().database;
        // Client of every invoice emitir issues.
        ProgramaTemporal::insertar(*datos->db, "cliente.DB",
                                   {{"CIF", "A11111111"}, {"Apellidos", "CLIENTE UNO"}});
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
        ClaveCertificado::guardarEnSesion(QString());
    }

    // The dialog stores the service and the certificate, switches the sending on for the open
    // company, and keeps the password for the session only: no file of the program holds it.
    void ajustesYClave() {
        MensajesGuionizados mensajes;
        // Saving asks for one confirmation, answered yes.
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        {
            TFormConfiguracion dialogo(principal.get());
            dialogo.findChild<QCheckBox *>(QStringLiteral("CBRegistroFacturacion"))
                ->setChecked(true);
            auto *envia = dialogo.findChild<QCheckBox *>(QStringLiteral("CBEnviaRegistros"));
            // Once the register box is ticked, the sending box must be enabled.
            QVERIFY(envia->isEnabled());
            envia->setChecked(true);
            dialogo.findChild<QLineEdit *>(QStringLiteral("TxtDireccionEnvio"))
                ->setText(QStringLiteral("https://localhost:9/VerifactuSOAP"));
            dialogo.findChild<QLineEdit *>(QStringLiteral("TxtCertificado"))
                ->setText(QStringLiteral("/home/oficina/empresa.p12"));
            dialogo.findChild<QLineEdit *>(QStringLiteral("TxtClaveCertificado"))
                ->setText(QStringLiteral("Clave-Muy-Secreta-77"));
            dialogo.findChild<QLineEdit *>(QStringLiteral("TxtAutoridad"))
                ->setText(QStringLiteral("/home/oficina/autoridad.crt"));
            dialogo.guardar();
        }
        // The expected confirmation was consumed, and no other message box appeared.
        QCOMPARE(mensajes.pendientes(), 0);
        const ConexionEnvio leida = ConexionEnvio::leer(IniFile(programa->ini()));
        QCOMPARE(leida.direccion, QStringLiteral("https://localhost:9/VerifactuSOAP"));
        QCOMPARE(leida.certificado, QStringLiteral("/home/oficina/empresa.p12"));
        QCOMPARE(leida.autoridad, QStringLiteral("/home/oficina/autoridad.crt"));
        QCOMPARE(ClaveCertificado::sesion(), QStringLiteral("Clave-Muy-Secreta-77"));
        QVERIFY(RegistroFacturacion(*datos->db).ajustes().envia);
        QVERIFY(EnvioRegistros(*datos->db, emisorDeEmpresa()).activo());
        // Closed so the scan reads the database files as stored.
        datos->db->close();
        // Every file under the program's folder is searched for the password.
        QDirIterator ficheros(programa->carpeta(), QDir::Files, QDirIterator::Subdirectories);
        int leidos = 0;
        while (ficheros.hasNext()) {
            QFile f(ficheros.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray contenido = f.readAll();
            QVERIFY2(!contenido.contains("Clave-Muy-Secreta-77"), qPrintable(f.fileName()));
            ++leidos;
        }
        // At least one file was read, so the scan above checked something.
        QVERIFY(leidos > 0);
        // A new session knows no password.
        ClaveCertificado::guardarEnSesion(QString());
        QVERIFY(ConexionEnvio::leer(IniFile(programa->ini())).clave.isEmpty());
    }

    // Every record with its state; a rejected one with the service's code and text, and the XML
    // of each record, sent or still to be sent.
    void ventana() {
        enviando();
        emitir("F-1", 0);
        emitir("F-2", 1);
        emitir("F-3", 2);
        EnvioRegistros envio(*datos->db, emisorDeEmpresa());
        // Built by hand and applied directly, so no service is involved.
        RespuestaEnvio respuesta;
        respuesta.valida = true;
        respuesta.estadoEnvio = QStringLiteral("ParcialmenteCorrecto");
        respuesta.lineas = {
            {"F-1", "Alta", "Correcto", 0, {}, {}},
            {"F-2", "Alta", "Incorrecto", 1104, "Valor del campo NumSerieFactura incorrecto.", {}}};
        const QList<RegistroFiscal> lote = envio.pendientes();
        ResultadoEnvio r;
        // Only the first two pending records receive the answer, with these XML texts; F-3 stays
        // pending.
        envio.aplicar(lote.mid(0, 2), {"<sf:RegistroAlta>uno</sf:RegistroAlta>", "<dos/>"},
                      respuesta, QDateTime::currentDateTime(), r);
        TFormEnvioRegistros w;
        QTableWidget *t = w.rejilla();
        QCOMPARE(t->rowCount(), 3);
        // Column 4 holds the state, 5 the service's code and 6 its text.
        QCOMPARE(celda(t, 0, 4), QStringLiteral("Aceptado"));
        QCOMPARE(celda(t, 1, 4), QStringLiteral("Rechazado"));
        QCOMPARE(celda(t, 1, 5), QStringLiteral("1104"));
        QCOMPARE(celda(t, 1, 6), QStringLiteral("Valor del campo NumSerieFactura incorrecto."));
        QCOMPARE(t->item(1, 2)->foreground().color(), QColor(Qt::red));
        QCOMPARE(celda(t, 2, 4), QStringLiteral("Pendiente"));
        QVERIFY(w.findChild<QLabel *>(QStringLiteral("LResumen"))
                    ->text()
                    .contains(QStringLiteral("1 pendientes de enviar, 1 rechazados")));
        // Selecting a row shows its answer first, then the XML stored for it.
        t->selectRow(1);
        QVERIFY(w.xml()->toPlainText().startsWith(
            QStringLiteral("Rechazado 1104: Valor del campo NumSerieFactura incorrecto.")));
        QVERIFY(w.xml()->toPlainText().contains(QStringLiteral("<dos/>")));
        // A pending record has no stored XML, so the text shown is built from the record and
        // carries its fingerprint.
        t->selectRow(2);
        QVERIFY(w.xml()->toPlainText().contains(lote.at(2).huella));
        QVERIFY(w.xml()->toPlainText().contains(QStringLiteral("<sf:RegistroAlta")));
        // One element a line, for reading.
        QVERIFY(w.xml()->toPlainText().contains(
            QStringLiteral("\n  <sf:IDVersion>1.0</sf:IDVersion>\n")));
        // The record shown is accepted meanwhile: a refresh shows its new answer.
        RespuestaEnvio aceptada;
        aceptada.valida = true;
        aceptada.estadoEnvio = QStringLiteral("Correcto");
        aceptada.csv = QStringLiteral("A-TERCERO");
        // F-3 is accepted with a CSV while the window stays open on it.
        envio.aplicar(lote.mid(2, 1), {"<tres/>"}, aceptada, QDateTime::currentDateTime(), r);
        // The refresh keeps row 2 selected and shows its new answer, starting with the CSV.
        w.actualizar();
        QCOMPARE(t->currentRow(), 2);
        QVERIFY2(w.xml()->toPlainText().startsWith(QStringLiteral("CSV: A-TERCERO")),
                 qPrintable(w.xml()->toPlainText()));
    }

    // Without the service the command tells the user the records wait; issuing went on.
    void enviarSinServicio() {
        enviando();
        emitir("F-1", 0);
        IniFile ini(programa->ini());
        // Nothing listens on port 1, so the command cannot connect.
        ini.writeString(Clave::EnvioRegistros, Clave::DireccionEnvio,
                        QStringLiteral("https://localhost:1/VerifactuSOAP"));
        MensajesGuionizados mensajes;
        // One warning is expected; the wait below gives it up to 20 s to appear and be answered.
        mensajes.esperar(TipoMensaje::Atencion);
        principal->accion(QStringLiteral("ActEnviarRegistros"))->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(mensajes.pendientes(), 0, 20000);
        QVERIFY2(mensajes.ultimoTexto().contains(QStringLiteral("No se puede conectar")),
                 qPrintable(mensajes.ultimoTexto()));
        QVERIFY(mensajes.ultimoTexto().contains(
            QStringLiteral("Registros pendientes de enviar: 1. Se enviarán más tarde.")));
        // Issuing still works after the failed sending, and the new record joins the queue.
        emitir("F-2", 1);
        const QList<EstadoEnvioRegistro> estados =
            EnvioRegistros(*datos->db, emisorDeEmpresa()).estados();
        QCOMPARE(estados.size(), 2);
        QCOMPARE(estados.at(0).estado, EstadoEnvioRegistro::Pendiente);
        // The failed try counts as one attempt on the record.
        QCOMPARE(estados.at(0).intentos, 1);
        QCOMPARE(EnvioRegistros(*datos->db, emisorDeEmpresa()).numeroPendientes(), 2);
    }

    // Declining the certificate's password keeps the sendings that follow an invoice or an
    // opening from asking again in the session; the user's command still asks.
    void claveDeclinada() {
        enviando();
        emitir("F-1", 0);
        IniFile ini(programa->ini());
        ini.writeString(Clave::EnvioRegistros, Clave::DireccionEnvio,
                        QStringLiteral("https://localhost:1/VerifactuSOAP"));
        // The certificate named here is not created in the folder, so it cannot be opened even
        // with a password.
        ini.writeString(Clave::EnvioRegistros, Clave::CertificadoEnvio,
                        programa->carpeta() + QStringLiteral("/empresa.p12"));
        int preguntas = 0;
        bool aceptar = false;
        QTimer vigia;
        // Every 20 ms, if the active modal widget is a QInputDialog, the password question is
        // counted and answered by the current choice.
        connect(&vigia, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            ++preguntas;
            if (aceptar) {
                d->setTextValue(QStringLiteral("clave"));
                d->accept();
            } else {
                d->reject();
            }
        });
        vigia.start(20);
        // The declined question makes the sending after an invoice return false.
        QVERIFY(
            !enviarRegistrosPendientes(*datos->db, principal.get(), MotivoEnvio::TrasRegistrar));
        QCOMPARE(preguntas, 1);
        // Neither a second sending after an invoice nor the one on opening asks again this
        // session.
        QVERIFY(
            !enviarRegistrosPendientes(*datos->db, principal.get(), MotivoEnvio::TrasRegistrar));
        QVERIFY(!enviarRegistrosPendientes(*datos->db, principal.get(), MotivoEnvio::AlAbrir));
        QCOMPARE(preguntas, 1);
        aceptar = true;
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Atencion);
        // The user's command asks despite the earlier refusal; the accepted password stays in the
        // session.
        QVERIFY(enviarRegistrosPendientes(*datos->db, principal.get(), MotivoEnvio::AMano));
        QCOMPARE(preguntas, 2);
        QCOMPARE(ClaveCertificado::sesion(), QStringLiteral("clave"));
        // The sending then fails on the certificate file and reports it in one warning.
        QTRY_COMPARE_WITH_TIMEOUT(mensajes.pendientes(), 0, 20000);
        QVERIFY2(
            mensajes.ultimoTexto().contains(QStringLiteral("No se puede abrir el certificado")),
            qPrintable(mensajes.ultimoTexto()));
    }
};

// Creates the application and runs every private slot in order, each between init and cleanup.
QTEST_MAIN(TstEnvioVentana)
#include "tst_envioventana.moc"
