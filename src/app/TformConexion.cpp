/*
 * The start-up password dialog. It shows the version, a link, the user (read only) and a password
 * box, and compares what is typed with the password given to its constructor. Conectar, Enter and
 * closing the window all end in that check, and only a match accepts; a wrong password shows an
 * error and keeps the dialog open. Cancelar and Esc ask for confirmation, then reject through the
 * base QDialog::done, which skips the check.
 */
#include "app/TformConexion.h"

#include "common/Mensajes.h"
#include "common/Programa.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {
const QString kWeb = QStringLiteral("http://www.dudovuv-aruduradore.example/");
}

TformConexion::TformConexion(const QString &contrasena, const QString &usuario,
                             const QString &version, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_guardada(contrasena) {
    setObjectName(QStringLiteral("formConexion"));
    setWindowTitle(Programa::titulo());
    setModal(true);

    auto *lVersion = new QLabel(version, this);
    lVersion->setObjectName(QStringLiteral("LVersion"));
    auto *lWeb = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(kWeb), this);
    lWeb->setObjectName(QStringLiteral("LWeb"));
    lWeb->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lWeb->setCursor(Qt::PointingHandCursor);
    lWeb->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // Clicking the link opens it in the system's browser through QDesktopServices.
    connect(lWeb, &QLabel::linkActivated, this,
            [](const QString &url) { QDesktopServices::openUrl(QUrl(url)); });

    auto *usuarioCaja = new QLineEdit(usuario, this);
    usuarioCaja->setObjectName(QStringLiteral("TxtUsuario"));
    // The user is only shown, so the password is the one thing the user types.
    usuarioCaja->setEnabled(false);
    m_contrasena = new QLineEdit(this);
    m_contrasena->setObjectName(QStringLiteral("TxtContrasena"));
    m_contrasena->setEchoMode(QLineEdit::Password);
    m_contrasena->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    auto *lUsuario = new QLabel(QStringLiteral("Usuario"), this);
    auto *lContrasena = new QLabel(QStringLiteral("C&ontraseña"), this);
    lContrasena->setBuddy(m_contrasena);

    auto *conectar = new QPushButton(QStringLiteral("&Conectar"), this);
    conectar->setObjectName(QStringLiteral("BConectar"));
    conectar->setDefault(true);
    auto *cancelarBoton = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelarBoton->setObjectName(QStringLiteral("BCancelar"));
    // accept() ends in the overridden done(), so this button is refused while the password is
    // wrong.
    connect(conectar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelarBoton, &QPushButton::clicked, this, &TformConexion::cancelar);

    auto *capa = new QGridLayout(this);
    capa->addWidget(lVersion, 0, 0, 1, 2);
    capa->addWidget(lWeb, 0, 2, 1, 2);
    capa->addWidget(lUsuario, 1, 0);
    capa->addWidget(usuarioCaja, 1, 1, 1, 3);
    capa->addWidget(lContrasena, 2, 0);
    capa->addWidget(m_contrasena, 2, 1, 1, 3);
    capa->addWidget(conectar, 3, 2);
    capa->addWidget(cancelarBoton, 3, 3);
    // The dialog is fixed to the size its grid asks for, so it cannot be resized.
    setFixedSize(sizeHint());
    m_contrasena->setFocus();
}

bool TformConexion::contrasenaCorrecta() {
    if (m_contrasena->text() == m_guardada)
        return true;
    msError(QStringLiteral("La contraseña introducida no es correcta. No podrá acceder a la "
                           "aplicación."));
    m_contrasena->setFocus();
    return false;
}

// Only a confirmed answer closes. The base done() is called by name, so the password check in the
// override is bypassed and the result is Rejected.
void TformConexion::cancelar() {
    if (msSi(QStringLiteral("¿Está seguro que desea cerrar la aplicación?")))
        QDialog::done(QDialog::Rejected);
}

// Esc is "Cancelar".
void TformConexion::reject() {
    cancelar();
}

// Every way of closing the window checks the password first.
void TformConexion::done(int) {
    // Whatever result was asked for is replaced by Accepted, and only after the password matches.
    if (contrasenaCorrecta())
        QDialog::done(QDialog::Accepted);
}

void TformConexion::closeEvent(QCloseEvent *e) {
    // The close is always refused; the dialog ends only through done() with a correct password.
    e->ignore();
    if (contrasenaCorrecta())
        QDialog::done(QDialog::Accepted);
}
