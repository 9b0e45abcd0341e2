/*
 * Opens a temporary company for each test, with three drivers (one whose amounts are 0), three
 * trucks of which two name the first driver, and a trip that names only the second driver. The
 * tests drive TFormCamioneros directly, or by keystrokes for the masked boxes, and check the
 * results by SQL counts through cuenta. MensajesGuionizados scripts the message boxes and their
 * answers, in the order the window raises them.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/MotorListado.h"
#include "fleet/TFormCamioneros.h"
#include "store/IniFile.h"
#include "store/Query.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QTest>

// The drivers window: delete refused for a vehicle's usual driver, amounts stored as 0 when left
// empty, the NIF as the table's key, the printed averages.
class TstCamioneros : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    // Holds the company settings read in init for the length of each test.
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    // sueldo and km are QVariant so a null could be stored; every call here passes numbers.
    void camionero(const char *nif, const char *apellidos, QVariant sueldo, QVariant km) {
        ProgramaTemporal::insertar(
            *datos->db, "Camioner.DB",
            {{"CIF", nif}, {"Apellidos", apellidos}, {"SueldoBase", sueldo}, {"PtsKm", km}});
    }
    // Reads the first column of the first row as an int; every query used here is a count, so it
    // always returns one row.
    int cuenta(const QString &sql) {
        Query q(datos->db);
        q.setSql(sql);
        q.open();
        return q.value(q.fieldNames().first()).toInt();
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        // ARANDA's NIF is the one the trucks 9999ZZZ and 1111AAA name; BLASCO's amounts are both
        // 0.
        camionero("11111111H", "ARANDA", 1200.0, 0.1);
        camionero("22222222J", "BLASCO", 0.0, 0.0);
        camionero("33333333P", "CASAS", 1500.0, 0.2);
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "9999ZZZ"}, {"CIF", "11111111H"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "1111AAA"}, {"CIF", "11111111H"}});
        ProgramaTemporal::insertar(*datos->db, "camiones.DB", {{"Matricula", "5555EEE"}});
        // A driver named only in trips can go.
        ProgramaTemporal::insertar(*datos->db, "viaje.DB",
                                   {{"NumViaje", "000001/05"}, {"CondCIF", "22222222J"}});
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void deleteRefusedForAVehiclesDriver() {
        MensajesGuionizados mensajes;
        TFormCamioneros v;
        v.preparar();
        // The table opens on ARANDA, the first of the three drivers.
        QCOMPARE(v.posicion(), QStringLiteral("1/3"));
        mensajes.esperar(TipoMensaje::Informacion);
        // ARANDA is a truck's usual driver, so deletion is refused with no confirmation asked.
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El camionero ARANDA tiene asignado el camión matrícula "
                                "[1111AAA]. No se puede eliminar."));
        QCOMPARE(cuenta("select count(*) from Camioner"), 3);
        v.tabla()->next();
        QCOMPARE(v.posicion(), QStringLiteral("2/3"));
        // BLASCO appears only in a trip, so a confirmation is asked; answering No keeps all three
        // drivers.
        mensajes.esperar(TipoMensaje::Confirmacion, false);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("¿Está seguro que desea eliminar el camionero [BLASCO] "
                                "permanentemente? Recuerde que no podrá recuperarlo."));
        QCOMPARE(cuenta("select count(*) from Camioner"), 3);
        mensajes.esperar(TipoMensaje::Confirmacion, true);
        // Answering Yes deletes BLASCO.
        v.eliminar();
        QCOMPARE(cuenta("select count(*) from Camioner where CIF = '22222222J'"), 0);
    }

    void newDriverStoresZeroAmounts() {
        MensajesGuionizados mensajes;
        TFormCamioneros v;
        v.preparar();
        // Only the NIF and surname are set; the amounts left empty must be stored as 0.
        v.nuevo();
        v.tabla()->setValue("CIF", "44444444A");
        v.tabla()->setValue("Apellidos", "DÍAZ");
        v.validar();
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        QCOMPARE(cuenta("select count(*) from Camioner where CIF = '44444444A' and SueldoBase = 0 "
                        "and PtsKm = 0"),
                 1);
        // A repeated NIF keeps the typed driver.
        v.nuevo();
        v.tabla()->setValue("CIF", "44444444A");
        // The repeated NIF raises two errors; only the first one's text is checked.
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        v.validar();
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("El CIF del camionero ya existe, cámbielo y vuelva a intentarlo."));
        // The insert stays open, so the typed driver is not lost.
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
    }

    // A NIF typed through its mask ("22222222-J") repeats the stored "22222222J"; a nine-digit
    // telephone is stored as its nine digits.
    void typedThroughTheMasks() {
        MensajesGuionizados mensajes;
        TFormCamioneros v;
        v.show();
        v.nuevo();
        // Types key by key into the focused box, so the box's mask shapes the text as a user would
        // see it.
        auto teclear = [&v](const char *caja, const char *texto) {
            auto *c = v.findChild<CajaDatos *>(QString::fromLatin1(caja));
            c->setFocus();
            QTest::keyClicks(c, QString::fromLatin1(texto));
        };
        // The mask turns the lower-case j into "22222222-J", which still counts as a repeat of the
        // stored "22222222J".
        teclear("TxtCIF", "22222222j");
        teclear("TxtApellidos", "BLASCO BIS");
        teclear("TxtTelefono", "612345678");
        mensajes.esperar(TipoMensaje::Error).esperar(TipoMensaje::Error);
        v.validar();
        QCOMPARE(mensajes.vistos().size(), 2);
        QCOMPARE(mensajes.vistos().first().texto,
                 QStringLiteral("El CIF del camionero ya existe, cámbielo y vuelva a intentarlo."));
        QCOMPARE(v.tabla()->state(), DataSet::Insert);
        QCOMPARE(v.tabla()->value("CIF").toString(), QStringLiteral("22222222-J"));

        auto *nif = v.findChild<CajaDatos *>(QStringLiteral("TxtCIF"));
        nif->setFocus();
        // Selecting all first makes the new keystrokes replace the old NIF.
        nif->selectAll();
        QTest::keyClicks(nif, QStringLiteral("44444444a"));
        v.validar();
        QCOMPARE(v.tabla()->state(), DataSet::Browse);
        // The NIF is stored with the mask's dash and upper-case letter.
        QCOMPARE(cuenta("select count(*) from Camioner where CIF = '44444444-A' and "
                        "Telefono = '612345678'"),
                 1);
    }

    // A vehicle's usual driver is found however either NIF is written.
    void vehiclesDriverWrittenOtherwise() {
        // The truck names CASAS in lower case and with a dash, and deletion is still refused.
        ProgramaTemporal::insertar(*datos->db, "camiones.DB",
                                   {{"Matricula", "7777GGG"}, {"CIF", "33333333-p"}});
        MensajesGuionizados mensajes;
        TFormCamioneros v;
        v.preparar();
        QVERIFY(v.tabla()->locate("CIF", "33333333P"));
        mensajes.esperar(TipoMensaje::Informacion);
        v.eliminar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("El camionero CASAS tiene asignado el camión matrícula "
                                "[7777GGG]. No se puede eliminar."));
        QCOMPARE(cuenta("select count(*) from Camioner"), 3);
    }

    // The averages count drivers whose amounts are 0.
    void printedAverages() {
        // Averages over all three drivers: (1200 + 0 + 1500) / 3 gives 900,00, and (0.1 + 0 + 0.2)
        // / 3 gives 0,10.
        TFormCamioneros v;
        v.preparar();
        // The listing reads TCamioneros, so it is opened before MotorListado lays out the pages.
        datos->TCamioneros->open();
        MotorListado motor(v.listado(), datos->TCamioneros);
        const QStringList textos = motor.paginas().first().textos();
        QVERIFY(textos.contains("LISTADO DE CAMIONEROS"));
        QVERIFY(textos.contains("Medias:"));
        QVERIFY2(textos.contains("900,00"), qPrintable(textos.join('|')));
        QVERIFY(textos.contains("0,10"));
    }
};

// Builds the application and runs each private slot in turn, with init before and cleanup after
// each one.
QTEST_MAIN(TstCamioneros)
#include "tst_camioneros.moc"
