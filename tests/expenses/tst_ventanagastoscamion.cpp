/*
 * Drives the single-truck costs window over a temporary company where init writes one truck's
 * trips, a workshop refund and a tax expense in early 2005. Each test makes its own
 * TFormGastosCamion, chooses the truck and a period with periodo, then calls calcular or presses
 * Enter and reads the results back through cifras. A rejected run must show a message, move the
 * focus to the box at fault and keep the previous figures. A successful run must leave the data
 * module's shared tables unfiltered.
 */
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/ControlesDatos.h"
#include "common/Programa.h"
#include "expenses/TFormGastosCamion.h"
#include "store/IniFile.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QAction>
#include <QDate>
#include <QTest>

// The window of one truck's costs: its checks before running, the figures as shown, Enter and
// the shared tables left as they were.
class TstVentanaGastosCamion : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;

    void insertar(const char *tabla, const QVariantMap &valores) {
        ProgramaTemporal::insertar(*datos->db, QString::fromUtf8(tabla), valores);
    }
    // Reads the nine labelled figures in a fixed order: index 0 is fuel, 5 is taxes and 8 is the
    // grand total.
    static QStringList cifras(const TFormGastosCamion &v) {
        QStringList c;
        for (const char *e : {"T. combustible:", "T. autopista:", "T. gastos de taller:",
                              "T. gastos S. social:", "T. gastos teléfono:", "T. impuestos:",
                              "T. Seguros:", "T. otros gastos:", "TOTAL GASTOS:"})
            c << v.cifra(QString::fromUtf8(e));
        return c;
    }
    // Sets both dates as typed text, so empty masks and impossible dates reach the window as a
    // user would enter them.
    static void periodo(TFormGastosCamion &v, const QString &desde, const QString &hasta) {
        v.desde()->setText(desde);
        v.hasta()->setText(hasta);
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        Programa::fijarCarpeta(programa->carpeta());
        principal = std::make_unique<TFormMenuPrincipal>();
        datos = std::make_unique<TDatos>();
        ABRIR_EMPRESA(*programa, *datos->db, 1, QStringLiteral("TRANSPORTES PRUEBA"));
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        principal->ajustes.moneda = QStringLiteral("Euros");
        insertar("camiones.DB", {{"Matricula", "1111AAA"}, {"Tipo", "Tractor"}});
        // A quarter of 1111AAA: a fuel correction, a workshop refund, tolls and expenses.
        insertar("viaje.DB", {{"NumViaje", "000001/05"},
                              {"MatricTractor", "1111AAA"},
                              {"FechaSalida", QDate(2005, 1, 3)},
                              {"TotalCombustible", -12.40},
                              {"TotalAutopista", 1234.5}});
        // The April trip lies outside the first quarter and is the only cost in April.
        insertar("viaje.DB", {{"NumViaje", "000002/05"},
                              {"MatricTractor", "1111AAA"},
                              {"FechaSalida", QDate(2005, 4, 1)},
                              {"TotalCombustible", 500.0}});
        // Workshop refund of -12,40 in February.
        insertar("Taller.DB",
                 {{"Matricula", "1111AAA"}, {"Fecha", QDate(2005, 2, 1)}, {"Importe", -12.40}});
        insertar("Gastos.DB", {{"Matricula", "1111AAA"},
                               {"Fecha", QDate(2005, 3, 31)},
                               {"Tipo", "Impuestos"},
                               {"ImporteTotal", 100.0}});
    }
    void cleanup() {
        datos.reset();
        principal.reset();
        programa.reset();
    }

    void abreConElUltimoAno() {
        TFormGastosCamion v;
        // With no input the period covers the 365 days up to today, and printing stays off because
        // nothing has been calculated.
        QCOMPARE(v.desde()->fecha(), QDate::currentDate().addDays(-365));
        QCOMPARE(v.hasta()->fecha(), QDate::currentDate());
        QVERIFY(!v.findChild<QAction *>("ActImprimir")->isEnabled());
    }

    void trimestre() {
        MensajesGuionizados mensajes;
        TFormGastosCamion v;
        v.show();
        v.camion()->setValorClave("1111AAA");
        periodo(v, "01/01/05", "31/03/05");
        QVERIFY(v.calcular());
        // First quarter: fuel -12,40, tolls 1.234,50, workshop -12,40, taxes 100,00; total -12,40
        // + 1.234,50 - 12,40 + 100 = 1.309,70; empty categories show 0 Euros.
        QCOMPARE(cifras(v),
                 (QStringList{"-12 Euros", "1.234,50 Euros", "-12,40 Euros", "0 Euros", "0 Euros",
                              "100,00 Euros", "0 Euros", "0 Euros", "1.309,70 Euros"}));

        // Another period recomputes every figure from nothing.
        periodo(v, "01/04/05", "30/04/05");
        QVERIFY(v.calcular());
        QCOMPARE(cifras(v).first(), QStringLiteral("500,00 Euros"));
        // Taxes drop back to 0 because the tax expense is dated in March.
        QCOMPARE(cifras(v).at(5), QStringLiteral("0 Euros"));
        QCOMPARE(cifras(v).last(), QStringLiteral("500,00 Euros"));
    }

    // Enter in a box the user leaves runs "Calcular".
    void enterCalcula() {
        MensajesGuionizados mensajes;
        TFormGastosCamion v;
        v.show();
        v.camion()->setValorClave("1111AAA");
        periodo(v, "01/01/05", "31/03/05");
        v.hasta()->setFocus();
        QTest::keyClick(v.hasta(), Qt::Key_Return);
        QCOMPARE(v.cifra("TOTAL GASTOS:"), QStringLiteral("1.309,70 Euros"));
    }

    void sinCamionOPeriodo_data() {
        QTest::addColumn<bool>("camion");
        QTest::addColumn<QString>("desde");
        QTest::addColumn<QString>("hasta");
        QTest::addColumn<QString>("mensaje");
        QTest::addColumn<QString>("foco");
        QTest::newRow("sin camión") << false << "01/01/05"
                                    << "31/03/05"
                                    << "Seleccione la matrícula a filtrar."
                                    << "CBCamion";
        // "  /  /  " is an empty date mask; an empty end of either kind and the impossible 31
        // February all send the focus to the From box.
        QTest::newRow("desde vacío") << true << "  /  /  "
                                     << "31/03/05"
                                     << "Seleccione el intervalo de fechas a filtrar."
                                     << "TxtDesde";
        QTest::newRow("hasta vacío") << true << "01/01/05"
                                     << "  /  /  "
                                     << "Seleccione el intervalo de fechas a filtrar."
                                     << "TxtDesde";
        QTest::newRow("fecha imposible") << true << "01/01/05"
                                         << "31/02/05"
                                         << "Seleccione el intervalo de fechas a filtrar."
                                         << "TxtDesde";
    }
    void sinCamionOPeriodo() {
        QFETCH(bool, camion);
        QFETCH(QString, desde);
        QFETCH(QString, hasta);
        QFETCH(QString, mensaje);
        QFETCH(QString, foco);
        MensajesGuionizados mensajes;
        TFormGastosCamion v;
        v.show();
        // The window must be active so that QApplication::focusWidget reports a widget inside it.
        QVERIFY(QTest::qWaitForWindowActive(&v));
        v.camion()->setValorClave("1111AAA");
        periodo(v, "01/01/05", "31/03/05");
        // A good run comes first, so the rejected one can be shown to leave its figures untouched.
        QVERIFY(v.calcular());
        const QStringList antes = cifras(v);

        // An empty QVariant clears the truck selection.
        v.camion()->setValorClave(camion ? QVariant("1111AAA") : QVariant());
        periodo(v, desde, hasta);
        mensajes.esperar(TipoMensaje::Informacion);
        QVERIFY(!v.calcular());
        QCOMPARE(mensajes.ultimoTexto(), mensaje);
        QCOMPARE(QApplication::focusWidget()->objectName(), foco);
        QCOMPARE(cifras(v), antes);
    }

    // What other windows see of the shared tables is not narrowed by a calculation.
    void tablasCompartidasSinFiltro() {
        MensajesGuionizados mensajes;
        // TViajes is opened before the window, so any filter a calculation leaves on it would show
        // here.
        datos->TViajes->open();
        TFormGastosCamion v;
        v.show();
        v.camion()->setValorClave("1111AAA");
        periodo(v, "01/01/05", "31/01/05");
        QVERIFY(v.calcular());
        for (Table *t : {datos->TViajes, datos->TTaller, datos->TGastos, datos->TSeguros})
            QVERIFY(!t->filtered());
        // The April trip, outside the January period, can still be found in the shared trips
        // table.
        QVERIFY(datos->TViajes->locate("NumViaje", "000002/05"));
    }
};

// Runs every private slot as a test, calling init before and cleanup after each one.
QTEST_MAIN(TstVentanaGastosCamion)
#include "tst_ventanagastoscamion.moc"
