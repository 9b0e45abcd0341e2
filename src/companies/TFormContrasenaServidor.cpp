/*
 * Builds a modal dialog that says why a server password is needed and for which server, port and
 * database, with the user name fixed and a masked password field. The static pedir runs the dialog
 * over the active window and returns the typed text only when Conectar accepted it. While the
 * dialog waits, a busy cursor set by the caller is covered by an arrow and put back afterwards.
 */
#include "companies/TFormContrasenaServidor.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TFormContrasenaServidor::TFormContrasenaServidor(const ServerParams &servidor,
                                                 const QString &motivo, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormContrasenaServidor"));
    setWindowTitle(QStringLiteral("Contraseña del servidor"));
    setModal(true);

    auto *lMotivo = new QLabel(motivo, this);
    lMotivo->setObjectName(QStringLiteral("LMotivo"));
    lMotivo->setWordWrap(true);
    // An empty host is shown as "local"; any other host goes through toNativeSeparators, so a host
    // given as a path shows with the platform's separators.
    const QString lugar =
        servidor.host.isEmpty() ? QStringLiteral("local") : QDir::toNativeSeparators(servidor.host);
    auto *lDonde = new QLabel(QStringLiteral("Servidor %1, puerto %2, base de datos %3.")
                                  .arg(lugar)
                                  .arg(servidor.port)
                                  .arg(servidor.database),
                              this);
    lDonde->setObjectName(QStringLiteral("LServidor"));
    lDonde->setWordWrap(true);
    auto *usuario = new QLineEdit(servidor.user, this);
    usuario->setObjectName(QStringLiteral("TxtUsuario"));
    // The user comes from servidor.user and the field is disabled: only the password can be
    // entered here.
    usuario->setEnabled(false);
    m_contrasena = new QLineEdit(this);
    m_contrasena->setObjectName(QStringLiteral("TxtContrasena"));
    m_contrasena->setEchoMode(QLineEdit::Password);
    m_contrasena->setAccessibleName(QStringLiteral("Contraseña"));
    auto *lUsuario = new QLabel(QStringLiteral("Usuario"), this);
    auto *lContrasena = new QLabel(QStringLiteral("C&ontraseña"), this);
    // The buddy makes the Alt+O mnemonic of "C&ontraseña" move focus to the password field.
    lContrasena->setBuddy(m_contrasena);
    auto *nota = new QLabel(QStringLiteral("La contraseña solo se recuerda hasta que se cierre el "
                                           "programa."),
                            this);
    nota->setWordWrap(true);

    auto *conectar = new QPushButton(QStringLiteral("&Conectar"), this);
    conectar->setObjectName(QStringLiteral("BConectar"));
    // As the default button, Conectar is pressed by Enter typed in the password field.
    conectar->setDefault(true);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("BCancelar"));
    connect(conectar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    auto *capa = new QGridLayout(this);
    capa->addWidget(lMotivo, 0, 0, 1, 4);
    capa->addWidget(lDonde, 1, 0, 1, 4);
    capa->addWidget(lUsuario, 2, 0);
    capa->addWidget(usuario, 2, 1, 1, 3);
    capa->addWidget(lContrasena, 3, 0);
    capa->addWidget(m_contrasena, 3, 1, 1, 3);
    capa->addWidget(nota, 4, 0, 1, 4);
    capa->addWidget(conectar, 5, 2);
    capa->addWidget(cancelar, 5, 3);
    setMinimumWidth(420);
    m_contrasena->setFocus();
}

QString TFormContrasenaServidor::contrasena() const {
    return m_contrasena->text();
}

std::optional<QString> TFormContrasenaServidor::pedir(const ServerParams &servidor,
                                                      const QString &motivo) {
    // The hourglass of the opening would hide that the dialog waits for the user.
    const bool espera = QApplication::overrideCursor() != nullptr;
    // An arrow is pushed only when a caller already set an override cursor, and the restore below
    // runs under the same flag, so the cursor stack ends exactly as it was.
    if (espera)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    // The dialog lives on the stack: exec blocks until accept or reject, and the password is read
    // after exec returns but before the dialog is destroyed.
    TFormContrasenaServidor d(servidor, motivo, QApplication::activeWindow());
    const int r = d.exec();
    if (espera)
        QApplication::restoreOverrideCursor();
    // Any result other than Accepted, including closing the window, gives nullopt; an accepted
    // empty field gives an empty string, not nullopt.
    if (r != QDialog::Accepted)
        return std::nullopt;
    return d.contrasena();
}
