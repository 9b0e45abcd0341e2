/*
 * Checks password changes made in the configuration dialog against a scratch program whose ini
 * file starts with the password "vieja". Each row types a new password and its repetition, clicks
 * the change button, and compares the messages recorded by mensajes with the expected text and the
 * stored value with what it should be. A refused row must leave "vieja" stored. An accepted row
 * must show only the success text. Its stored value is then given to the start-up dialog, and
 * typing the same password there must be accepted without any message.
 */
#include "EntradaVentana.h"
#include "ProgramaTemporal.h"
#include "app/TFormConfiguracion.h"
#include "app/TFormMenuPrincipal.h"
#include "app/TformConexion.h"
#include "common/Configuracion.h"
#include "store/IniFile.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Passwords typed in the configuration dialog: a refused one leaves the stored password as it
// was; an accepted one is stored so that the start-up password box takes it again, as typed.
class TstEntradaPrograma : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contrasena_data() {
        QTest::addColumn<QString>("nueva");
        QTest::addColumn<QString>("repetida");
        QTest::addColumn<QString>("mensaje"); // the first box; for an accepted one, the last
        // contrasena() picks its branch by comparing mensaje with this same literal, so the two
        // texts must stay identical or accepted rows would be checked as refusals.
        const QString bien = QStringLiteral("La contraseña se ha modificado correctamente.");
        const QString blancos = QStringLiteral(
            "La nueva contraseña no puede empezar ni terminar con espacios en blanco.");
        QTest::newRow("distinta al repetirla")
            << "clave"
            << "Clave"
            << "La nueva contraseña no coincide con la nueva contraseña reintroducida.";
        // This row checks only the first message and that "vieja" is still stored.
        QTest::newRow("vacía, sin aceptar la desactivación")
            << ""
            << ""
            << "La contraseña de inicio se desactivará. Pulse \"Aceptar\" para "
               "continuar, \"Cancelar\" para no realizar cambios.";
        QTest::newRow("blancos detrás") << "clave  "
                                        << "clave  " << blancos;
        QTest::newRow("blancos delante") << " clave"
                                         << " clave" << blancos;
        // These rows use characters that matter to SQL, to the configuration file syntax and to
        // wildcards; each must be stored and typed back unchanged.
        QTest::newRow("comilla") << "O'Brien"
                                 << "O'Brien" << bien;
        QTest::newRow("sql") << "\"; DROP TABLE portes.DB; --"
                             << "\"; DROP TABLE portes.DB; --" << bien;
        QTest::newRow("signos del fichero de configuración") << "a=b;[c]#"
                                                             << "a=b;[c]#" << bien;
        QTest::newRow("comodines") << "%_\\"
                                   << "%_\\" << bien;
        QTest::newRow("blanco en medio") << "mi clave"
                                         << "mi clave" << bien;
    }
    void contrasena() {
        QFETCH(QString, nueva);
        QFETCH(QString, repetida);
        QFETCH(QString, mensaje);
        ProgramaTemporal programa;
        // The old password is written under Clave::Aplicacion/Clave::Otros before any dialog is
        // built; the same key is read back into guardada.
        IniFile(programa.ini())
            .writeString(Clave::Aplicacion, Clave::Otros, QStringLiteral("vieja"));
        TFormMenuPrincipal principal;
        // mensajes is created before the click, so textos() covers every message from here on;
        // limpiar() empties it before the start-up part.
        MensajesAnotados mensajes;
        TFormConfiguracion dialogo(&principal);
        dialogo.show();
        Entrada::rellenar(&dialogo, {{"TxtReintroducirActual", "vieja"},
                                     {"TxtNuevaContrasena", nueva},
                                     {"TxtReintroducirNueva", repetida}});
        dialogo.findChild<QPushButton *>(QStringLiteral("BCambiarContrasena"))->click();
        // Every row, whether accepted or refused, must show at least one message.
        QVERIFY(!mensajes.textos().isEmpty());
        const QString guardada =
            IniFile(programa.ini()).readString(Clave::Aplicacion, Clave::Otros, QString());
        // Any expected text other than the success one means a refusal.
        if (mensaje != QStringLiteral("La contraseña se ha modificado correctamente.")) {
            QCOMPARE(mensajes.textos().first(), mensaje);
            QCOMPARE(guardada, QStringLiteral("vieja"));
            return;
        }
        QCOMPARE(mensajes.textos(), QStringList{mensaje});
        // The start-up box takes the password as it was typed, and nothing else.
        mensajes.limpiar();
        // The start-up dialog gets the stored value, so it compares the typed text with what the
        // configuration dialog saved.
        TformConexion login(guardada, QStringLiteral("PEPE"), QStringLiteral("v. 1"));
        login.show();
        Entrada::escribir(&login, QStringLiteral("TxtContrasena"), nueva);
        QTest::keyClick(login.cajaContrasena(), Qt::Key_Return);
        // On failure, the recorded messages are joined into the report.
        QVERIFY2(mensajes.textos().isEmpty(), qPrintable(mensajes.textos().join(" / ")));
        QCOMPARE(login.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TstEntradaPrograma)
#include "tst_entradaprograma.moc"
