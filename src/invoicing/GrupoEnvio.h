#pragma once

#include <QGroupBox>

class IniFile;
class QComboBox;
class QLineEdit;

// The box of how the invoice register's records reach the tax agency: the agency's test or
// production service (its address, which the user may change), the firm's certificate (a
// PKCS#12 file) and its password, and the authority of a test service with a certificate of its
// own. The password is kept only while the program runs: it is never written to the
// configuration file nor anywhere else.
class GrupoEnvio : public QGroupBox {
    Q_OBJECT
public:
    explicit GrupoEnvio(QWidget *parent = nullptr);

    void cargar(const IniFile &ini);
    void guardar(IniFile &ini) const;

private:
    QComboBox *m_entorno;
    QLineEdit *m_direccion;
    QLineEdit *m_certificado;
    QLineEdit *m_clave;
    QLineEdit *m_autoridad;
};
