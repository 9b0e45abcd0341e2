/*
 * Exercises the start-up password window and the configuration dialog through their widgets, found
 * by object name, and checks the outcome in message texts, the main window's settings and the ini
 * file. Each test makes its own ProgramaTemporal, whose ini() path is read and written with
 * IniFile, and a MensajesGuionizados. That object is told with esperar which message type comes
 * next, and for questions which answer to give, before the call that raises the message;
 * ultimoTexto then returns the text that was shown. A modal window opened inside a call is driven
 * by a zero-delay QTimer, which fires from the first event loop that runs, inside that call.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/Arranque.h"
#include "app/TFormConfiguracion.h"
#include "app/TFormMenuPrincipal.h"
#include "app/TformConexion.h"
#include "common/Configuracion.h"
#include "store/IniFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The start-up password and the configuration dialog.
class TstConexion : public QObject {
    Q_OBJECT

    static void pulsar(QWidget *ventana, const char *boton) {
        // Finds the QPushButton with this object name anywhere below the window and clicks it,
        // failing the test with the name as the message when there is none.
        auto *b = ventana->findChild<QPushButton *>(QString::fromLatin1(boton));
        QVERIFY2(b, boton);
        b->click();
    }
    static void escribir(QWidget *ventana, const char *caja, const QString &texto) {
        // Same lookup for a QLineEdit; setText replaces the whole contents, so writing the same
        // box again overwrites the earlier text.
        auto *c = ventana->findChild<QLineEdit *>(QString::fromLatin1(caja));
        QVERIFY2(c, caja);
        c->setText(texto);
    }

private Q_SLOTS:
    void loginComparesExactly() {
        MensajesGuionizados mensajes;
        // The first argument is the password that the typed text is compared with; "secreto"
        // differs only in the case of its first letter, so any case-insensitive comparison would
        // let it through.
        TformConexion login(QStringLiteral("Secreto"), QStringLiteral("PEPE"),
                            QStringLiteral("v. 1"));
        login.show();
        login.cajaContrasena()->setText(QStringLiteral("secreto"));
        // The expectation must be queued before the click, because the error message is raised
        // during it.
        mensajes.esperar(TipoMensaje::Error);
        pulsar(&login, "BConectar");
        QVERIFY(login.isVisible());
        QCOMPARE(login.cajaContrasena()->text(), QStringLiteral("secreto"));
        QCOMPARE(
            mensajes.ultimoTexto(),
            QStringLiteral(
                "La contraseña introducida no es correcta. No podrá acceder a la aplicación."));
        // The close box checks as well.
        mensajes.esperar(TipoMensaje::Error);
        // close() returns false when the close event is ignored, so a wrong password also blocks
        // the window's close box.
        QVERIFY(!login.close());
        QVERIFY(login.isVisible());
        // "Cancelar" then No keeps the window and the text.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        pulsar(&login, "BCancelar");
        QVERIFY(login.isVisible());
        QCOMPARE(login.cajaContrasena()->text(), QStringLiteral("secreto"));
        login.cajaContrasena()->setText(QStringLiteral("Secreto"));
        // Return in the password box acts like BConectar: with the exact text the dialog is
        // accepted and hidden.
        QTest::keyClick(login.cajaContrasena(), Qt::Key_Return);
        QVERIFY(!login.isVisible());
        QCOMPARE(login.result(), int(QDialog::Accepted));
    }

    void cancellingTheLoginEndsBeforeTheMainWindow() {
        ProgramaTemporal programa;
        // A password stored under Clave::Otros is what makes the start show the login window; the
        // next test shows that an empty value shows none.
        IniFile(programa.ini()).writeString(Clave::Aplicacion, Clave::Otros, QStringLiteral("x"));
        MensajesGuionizados mensajes;
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        // Runs inside iniciar while the login window's modal loop is spinning; pressing BCancelar
        // raises a confirmation that the queued answer accepts.
        QTimer::singleShot(0, [] {
            if (auto *login = qobject_cast<TformConexion *>(QApplication::activeModalWidget()))
                login->findChild<QPushButton *>(QStringLiteral("BCancelar"))->click();
        });
        Arranque arranque;
        QVERIFY(!arranque.iniciar());
        QVERIFY(!arranque.ventana()->isVisible());
        // Cancelling leaves no data opened and the main window never shown.
        QVERIFY(arranque.datos() == nullptr);
    }

    void noCompanySavesZeros() {
        ProgramaTemporal programa;
        MensajesGuionizados mensajes;
        TFormMenuPrincipal v;
        TFormConfiguracion dialogo(&v);
        QList<QCheckBox *> cajas = dialogo.findChildren<QCheckBox *>();
        // The company's invoice register and its sending are no options of the file.
        cajas.removeAll(dialogo.findChild<QCheckBox *>(QStringLiteral("CBRegistroFacturacion")));
        cajas.removeAll(dialogo.findChild<QCheckBox *>(QStringLiteral("CBEnviaRegistros")));
        // Two of these ten boxes, CBCargarFormularios and CBInicio, start ticked; the other eight
        // start clear.
        QCOMPARE(cajas.size(), 10);
        for (QCheckBox *c : cajas) {
            const bool soloFichero = c->objectName() == QLatin1String("CBCargarFormularios") ||
                                     c->objectName() == QLatin1String("CBInicio");
            QVERIFY2(c->isChecked() == soloFichero, qPrintable(c->objectName()));
        }
        // Called directly rather than through BGuardar, so every option is written with the values
        // just checked.
        dialogo.guardar();
        IniFile ini(programa.ini());
        for (const QString &clave :
             {Clave::Progreso, Clave::Flat, Clave::MostrarTotal, Clave::MostrarFiltro,
              Clave::MostrarBBEnVentanas, Clave::EstadoCargaVentanas, Clave::MostrarBarrasDeBotones,
              Clave::MostrarBarraDeEstado})
            QCOMPARE(ini.readString(Clave::Aplicacion, clave, QStringLiteral("?")),
                     QStringLiteral("0"));
        QCOMPARE(ini.readString(Clave::Aplicacion, Clave::CargarFormularios, QString()),
                 QStringLiteral("1"));
        QCOMPARE(ini.readString(Clave::Aplicacion, Clave::InicioAplicacion, QString()),
                 QStringLiteral("1"));
    }

    void savingUpdatesMainWindowAndFile() {
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        // Starting from 0 means the 1 checked afterwards can only come from the dialog.
        v.ajustes.estadoCargaVentanas = 0;
        TFormConfiguracion dialogo(&v);
        dialogo.findChild<QCheckBox *>(QStringLiteral("CBEstadoCargaventanas"))->setChecked(true);
        dialogo.findChild<QCheckBox *>(QStringLiteral("CBCargarFormularios"))->setChecked(false);
        // One press both updates v.ajustes and writes the ini, as the next three checks show.
        pulsar(&dialogo, "BGuardar");
        QCOMPARE(v.ajustes.estadoCargaVentanas, 1);
        IniFile ini(programa.ini());
        QCOMPARE(ini.readInteger(Clave::Aplicacion, Clave::EstadoCargaVentanas, -1), 1);
        QCOMPARE(ini.readInteger(Clave::Aplicacion, Clave::CargarFormularios, -1), 0);
    }

    // How invoices print is the open company's setting: a configuration without it keeps the
    // stationery, a new company gets plain paper, and the dialog stores the choice.
    void invoicePaperChoice() {
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        // Settings read from this ini must give 0, which the dialog shows as RBPapelPreimpreso.
        v.ajustes = AjustesEmpresa::leer(IniFile(programa.ini()));
        v.ajustes.ruta = QStringLiteral("/empresa");
        QCOMPARE(v.ajustes.facturaPapelBlanco, 0);
        {
            // Each dialog lives in its own block, so it is destroyed before the checks that follow
            // and the second one is built afresh from v.ajustes.
            TFormConfiguracion dialogo(&v);
            QVERIFY(dialogo.findChild<QRadioButton *>(QStringLiteral("RBPapelPreimpreso"))
                        ->isChecked());
            dialogo.findChild<QRadioButton *>(QStringLiteral("RBPapelBlanco"))->setChecked(true);
            pulsar(&dialogo, "BGuardar");
        }
        QCOMPARE(v.ajustes.facturaPapelBlanco, 1);
        IniFile ini(programa.ini());
        QCOMPARE(AjustesEmpresa::leer(ini).facturaPapelBlanco, 1);
        {
            TFormConfiguracion dialogo(&v);
            QVERIFY(
                dialogo.findChild<QRadioButton *>(QStringLiteral("RBPapelBlanco"))->isChecked());
            dialogo.findChild<QRadioButton *>(QStringLiteral("RBPapelPreimpreso"))
                ->setChecked(true);
            // BCerrar drops the radio change, so the stored choice stays 1.
            pulsar(&dialogo, "BCerrar");
        }
        QCOMPARE(AjustesEmpresa::leer(ini).facturaPapelBlanco, 1);

        QTemporaryDir nueva;
        IniFile ininueva(nueva.filePath(QStringLiteral("Velmora.INI")));
        ininueva.writeInteger("Empresa", "Codigo", 7);
        // The code 7 matches the Codigo written just before; papelDeEmpresa then answers 1 for
        // code 7 and 0 for another code such as 8.
        AjustesEmpresa::escribirNueva(ininueva, 7);
        QCOMPARE(AjustesEmpresa::leer(ininueva).facturaPapelBlanco, 1);
        QCOMPARE(AjustesEmpresa::papelDeEmpresa(ininueva, 7), 1);
        QCOMPARE(AjustesEmpresa::papelDeEmpresa(ininueva, 8), 0);
    }

    // The dialog opens wide enough for every tab caption: no scroll arrows, nothing elided.
    void everyTabCaptionShows() {
        ProgramaTemporal programa;
        TFormMenuPrincipal v;
        TFormConfiguracion dialogo(&v);
        dialogo.show();
        // Waiting for exposure lets the tab bar lay out its tabs before their rectangles are
        // measured.
        QVERIFY(QTest::qWaitForWindowExposed(&dialogo));
        const QTabBar *pestanas = dialogo.findChild<QTabWidget *>()->tabBar();
        QCOMPARE(pestanas->count(), 5);
        for (int i = 0; i < pestanas->count(); ++i) {
            const QRect r = pestanas->tabRect(i);
            QVERIFY2(pestanas->rect().contains(r), qPrintable(pestanas->tabText(i)));
            // A tab wider than its caption's advance means the caption was not elided.
            QVERIFY2(r.width() > pestanas->fontMetrics().horizontalAdvance(pestanas->tabText(i)),
                     qPrintable(pestanas->tabText(i)));
        }
        // QTabBar's scroll arrows are QToolButton children; they stay hidden only when every tab
        // fits.
        for (const QToolButton *flecha : pestanas->findChildren<QToolButton *>())
            QVERIFY(!flecha->isVisible());
    }

    void closeWithoutSavingKeepsPasswordChange() {
        ProgramaTemporal programa;
        IniFile ini(programa.ini());
        ini.writeString(Clave::Aplicacion, Clave::Otros, QStringLiteral("vieja"));
        MensajesGuionizados mensajes;
        TFormMenuPrincipal v;
        TFormConfiguracion dialogo(&v);
        // The current password is shown masked, not as its stored text.
        QCOMPARE(dialogo.findChild<QLineEdit *>(QStringLiteral("TxtContrasenaActual"))->text(),
                 QStringLiteral("*****"));
        // This change is never saved, since the dialog is later closed with BCerrar.
        dialogo.findChild<QCheckBox *>(QStringLiteral("CBProgreso"))->setChecked(true);

        // Differs from the stored "vieja" only in case, and is refused.
        escribir(&dialogo, "TxtReintroducirActual", QStringLiteral("Vieja"));
        mensajes.esperar(TipoMensaje::Error);
        dialogo.cambiarContrasena();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("No ha introducido correctamente la cotraseña actual."));

        escribir(&dialogo, "TxtReintroducirActual", QStringLiteral("vieja"));
        escribir(&dialogo, "TxtNuevaContrasena", QStringLiteral("nueva"));
        // "nuev" does not match "nueva", so nothing is written and the ini still holds "vieja".
        escribir(&dialogo, "TxtReintroducirNueva", QStringLiteral("nuev"));
        mensajes.esperar(TipoMensaje::Error);
        dialogo.cambiarContrasena();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral(
                     "La nueva contraseña no coincide con la nueva contraseña reintroducida."));
        QCOMPARE(ini.readString(Clave::Aplicacion, Clave::Otros, QString()),
                 QStringLiteral("vieja"));

        escribir(&dialogo, "TxtReintroducirNueva", QStringLiteral("nueva"));
        mensajes.esperar(TipoMensaje::Informacion);
        dialogo.cambiarContrasena();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("La contraseña se ha modificado correctamente."));
        // After closing, the new password is in both the ini and v.ajustes.otros, while the
        // unsaved CBProgreso leaves progreso at 0 and writes no Progreso key.
        pulsar(&dialogo, "BCerrar");
        QCOMPARE(ini.readString(Clave::Aplicacion, Clave::Otros, QString()),
                 QStringLiteral("nueva"));
        QCOMPARE(v.ajustes.otros, QStringLiteral("nueva"));
        QCOMPARE(v.ajustes.progreso, 0);
        QVERIFY(!ini.keyExists(Clave::Aplicacion, Clave::Progreso));
    }

    void emptyPasswordAfterWarningRemovesLogin() {
        ProgramaTemporal programa;
        IniFile ini(programa.ini());
        ini.writeString(Clave::Aplicacion, Clave::Otros, QStringLiteral("clave"));
        MensajesGuionizados mensajes;
        {
            // The main window and dialog are destroyed at the end of this block, before a fresh
            // start is made from the same ini.
            TFormMenuPrincipal v;
            TFormConfiguracion dialogo(&v);
            // Only the current password is typed, so the new one is empty and a warning asks
            // first.
            escribir(&dialogo, "TxtReintroducirActual", QStringLiteral("clave"));
            mensajes.esperar(TipoMensaje::Atencion, false);
            dialogo.cambiarContrasena();
            QCOMPARE(ini.readString(Clave::Aplicacion, Clave::Otros, QString()),
                     QStringLiteral("clave"));
            // Answering Yes to the warning empties the stored password and is followed by an
            // information message.
            mensajes.esperar(TipoMensaje::Atencion, true).esperar(TipoMensaje::Informacion);
            dialogo.cambiarContrasena();
            QVERIFY(ini.readString(Clave::Aplicacion, Clave::Otros, QStringLiteral("?")).isEmpty());
        }
        // The next start asks for nothing: a login window would fail this test on its own,
        // since the scripted messages expect none and nobody would press its buttons.
        bool loginVisto = false;
        // If a login window does appear, this records it and lets the start finish, so the failure
        // shows up as loginVisto rather than a hang.
        QTimer::singleShot(0, [&] {
            if (auto *login = qobject_cast<TformConexion *>(QApplication::activeModalWidget())) {
                loginVisto = true;
                login->findChild<QLineEdit *>(QStringLiteral("TxtContrasena"))->setText(QString());
                login->accept();
            }
        });
        Arranque arranque;
        QVERIFY(arranque.iniciar());
        QVERIFY(!loginVisto);
    }
};

QTEST_MAIN(TstConexion)
#include "tst_conexion.moc"
