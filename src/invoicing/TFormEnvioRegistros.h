#pragma once

#include "invoicing/EnvioRegistros.h"

#include <QWidget>
#include <functional>

class Connection;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// When the records of the open company go to the tax agency: at the company's opening, after a
// record is made, or on the user's command. Only companies that send their records send; the
// sending runs on a thread of its own, over its own connection to the company database, so
// issuing goes on meanwhile and no network is a normal state: the records wait. Rejected records
// are shown with the service's text; the outcome is shown in full only on the user's command.
enum class MotivoEnvio { AlAbrir, TrasRegistrar, AMano };
// False when nothing was started (nothing to send, sending off, already sending, password not
// given); `alAcabar` runs on the windows' thread once a sending ends.
bool enviarRegistrosPendientes(Connection &db, QWidget *padre, MotivoEnvio motivo,
                               std::function<void(const ResultadoEnvio &)> alAcabar = {});
// The issuer as the open company's settings give it.
EmisorRegistro emisorDeEmpresa();

// "Registros enviados a la AEAT": every record of the register with its sending state, the
// service's code and text, and the XML sent (or the XML it will be sent as); rejected records
// stand out. "Enviar registros pendientes" sends from here too.
class TFormEnvioRegistros : public QWidget {
    Q_OBJECT
public:
    explicit TFormEnvioRegistros(QWidget *parent = nullptr);

    QTableWidget *rejilla() const { return m_rejilla; }
    QPlainTextEdit *xml() const { return m_xml; }
    void actualizar();
    void enviar();

    // The state as the user reads it.
    static QString textoEstado(const QString &estado);

private:
    void mostrarXml();

    QTableWidget *m_rejilla;
    QPlainTextEdit *m_xml;
    QLabel *m_resumen;
    QPushButton *m_enviar;
    QList<EstadoEnvioRegistro> m_estados;
};
