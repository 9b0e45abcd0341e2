#pragma once

#include "store/PgBackend.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;

// Asks the password of a company's database server when the server wants one that ~/.pgpass
// does not give, or refused the one typed. The password is only handed back: the opening
// keeps it for the session and nothing writes it anywhere.
class TFormContrasenaServidor : public QDialog {
    Q_OBJECT
public:
    TFormContrasenaServidor(const ServerParams &servidor, const QString &motivo,
                            QWidget *parent = nullptr);

    QString contrasena() const;

    // Shows the dialog over the active window: the password typed, or nothing when cancelled.
    // Fits Empresas::PedirContrasena.
    static std::optional<QString> pedir(const ServerParams &servidor, const QString &motivo);

private:
    QLineEdit *m_contrasena;
};
