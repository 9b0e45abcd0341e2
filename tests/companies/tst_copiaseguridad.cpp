#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Programa.h"
#include "companies/CopiaSeguridad.h"
#include "companies/TFormCopiaSeguridad.h"
#include "invoicing/CalculoFactura.h"
#include "invoicing/RegistroFacturacion.h"
#include "store/Connection.h"
#include "store/IniFile.h"
#include "store/StoreFiles.h"
#include "store/TDatos.h"
#include "store/Table.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

// Backups: where they may go and where a restore goes, what they copy and log, a copy that is
// whole or not there at all whatever stops it, and the window that asks and tells.
class TstCopiaSeguridad : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<QTemporaryDir> fuera; // outside the program folder: backups, links
    std::unique_ptr<TFormMenuPrincipal> principal;
    std::unique_ptr<TDatos> datos;
    QString empresa; // Emp7, the open company, registered with the relative folder "Emp7"
    QString otra;    // Emp8, another registered company
    QString lejana;  // company 9, registered with a folder outside the program folder

    struct Corte {};

    static void escribir(const QString &fichero, const QByteArray &contenido) {
        QFile f(fichero);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }
    static QByteArray leer(const QString &fichero) {
        QFile f(fichero);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every file under a folder with its bytes, the registry's files aside (reading it may
    // switch its journal).
    static QMap<QString, QByteArray> instantanea(const QString &carpeta) {
        QMap<QString, QByteArray> m;
        QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = QDir(carpeta).relativeFilePath(f);
            if (!rel.startsWith("empresas.db"))
                m.insert(rel, leer(f));
        }
        return m;
    }
    std::unique_ptr<Connection> abrir(const QString &fichero) {
        auto c = std::make_unique<Connection>(QStringLiteral("PRUEBA_COPIA"));
        c->setDatabaseFile(fichero);
        c->setTables({});
        c->open();
        return c;
    }
    std::unique_ptr<Connection> registro() {
        StoreFiles::ensureRegistry(programa->carpeta());
        return abrir(StoreFiles::registryFile(programa->carpeta()));
    }
    QVariant enRegistro(const QString &campo, int id) {
        auto c = registro();
        Statement &st =
            c->cached(QStringLiteral("SELECT %1 FROM empresas WHERE Id = ?").arg(campo));
        st.bind(1, id);
        QVariant v = st.step() ? st.column(0) : QVariant(QStringLiteral("<sin registro>"));
        st.reset();
        return v;
    }
    int registradas() {
        auto c = registro();
        Statement &st = c->cached(QStringLiteral("SELECT count(*) FROM empresas"));
        st.step();
        const int n = int(st.columnInt64(0));
        st.reset();
        return n;
    }
    CopiaSeguridad::Empresa abierta() const {
        return {7, QStringLiteral("TRANSPORTES PRUEBA"), empresa, QStringLiteral("ANA")};
    }
    QString enFuera(const QString &rel) const { return fuera->filePath(rel); }

    // The mark a database carries: which copy it is.
    QString marca(const QString &carpeta) {
        auto c = abrir(QDir(carpeta).filePath("datos.db"));
        Statement &st = c->cached(QStringLiteral("SELECT v FROM marca"));
        const QString v = st.step() ? st.column(0).toString() : QString();
        st.reset();
        return v;
    }
    // A backup folder of company `id`: a database marked `valor` and its log.
    void hacerCopiaFalsa(const QString &carpeta, int id, const QString &nombre, const QString &ruta,
                         const QString &valor, const QDate &fecha) {
        QDir().mkpath(carpeta);
        QFile::remove(QDir(carpeta).filePath("datos.db"));
        Connection::createDatabase(QDir(carpeta).filePath("datos.db"), {});
        {
            auto c = abrir(QDir(carpeta).filePath("datos.db"));
            c->exec("CREATE TABLE marca (v TEXT)");
            c->exec(QStringLiteral("INSERT INTO marca VALUES ('%1')").arg(valor));
        }
        IniFile log(QDir(carpeta).filePath(CopiaSeguridad::kLog));
        QVERIFY(log.writeString("Empresa", "Nombre", nombre));
        QVERIFY(log.writeInteger("Empresa", "ID", id));
        QVERIFY(log.writeString("Empresa", "Ruta", ruta));
        QVERIFY(log.writeDate("Copia Seguridad", "Fecha", fecha));
        QVERIFY(log.writeString("Copia Seguridad", "Hora", "08:15:00"));
        QVERIFY(log.writeString("Copia Seguridad", "Usuario", "LUIS"));
    }
    void marcarEmpresa(const QString &valor) {
        datos->db->ensureOpen();
        datos->db->exec("CREATE TABLE IF NOT EXISTS marca (v TEXT)");
        datos->db->exec("DELETE FROM marca");
        datos->db->exec(QStringLiteral("INSERT INTO marca VALUES ('%1')").arg(valor));
    }

private Q_SLOTS:
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        fuera = std::make_unique<QTemporaryDir>();
        empresa = programa->crearEmpresa(7, QStringLiteral("TRANSPORTES PRUEBA"));
        otra = programa->crearEmpresa(8, QStringLiteral("OTRA EMPRESA"), false);
        lejana = enFuera("empresa9");
        Connection::createDatabase(QDir(lejana).filePath("datos.db"), Connection::companySchema());
        StoreFiles::ensureTemplate(programa->carpeta());
        QDir().mkpath(programa->ruta("TEMP"));
        registro()->exec(
            QStringLiteral("INSERT INTO empresas (Id, NombreEmpresa, Ruta) VALUES (7, "
                           "'TRANSPORTES PRUEBA', 'Emp7'), (8, 'OTRA EMPRESA', 'Emp8'), (9, "
                           "'LEJANA', '%1')")
                .arg(lejana));
        IniFile(programa->ini())
            .writeString(QStringLiteral("Aplicacion"), QStringLiteral("Usuario"),
                         QStringLiteral("ANA"));
        principal = std::make_unique<TFormMenuPrincipal>();
        principal->ajustes = AjustesEmpresa::leer(IniFile(programa->ini()));
        datos = std::make_unique<TDatos>();
        datos->db->setPath(empresa);
        datos->db->open();
        datos->abrirTablasCompartidas();
        escribir(QDir(empresa).filePath("notas.val"), "uno");
    }
    void cleanup() {
        CopiaSeguridad::fijarCorte(nullptr);
        datos.reset();
        principal.reset();
        fuera.reset();
        programa.reset();
    }

    // Both rules on the same folders, each reached as written and through a link made outside
    // the program folder.
    void destinos_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("resto");
        QTest::addColumn<bool>("enlace");
        QTest::addColumn<bool>("copia");
        QTest::addColumn<bool>("restauracion");
        struct Caso {
            const char *nombre, *base, *resto;
            bool copia, restauracion;
        };
        const Caso casos[] = {
            {"program folder", "PROGRAMA", "", false, false},
            {"templates", "PROGRAMA/Tablas", "", false, false},
            {"inside the templates", "PROGRAMA/Tablas", "/nueva", false, false},
            {"TEMP reached from the templates by ..", "PROGRAMA/Tablas", "/../TEMP", false, false},
            {"TEMP", "PROGRAMA/TEMP", "", false, false},
            {"open company", "PROGRAMA/Emp7", "", false, true},
            {"inside the open company", "PROGRAMA/Emp7", "/copia", false, true},
            {"another company", "PROGRAMA/Emp8", "", false, false},
            {"inside another company", "PROGRAMA/Emp8", "/copia", false, false},
            {"another company outside the program", "FUERA/empresa9", "", false, false},
            {"new company folder in the program", "PROGRAMA", "/Emp12", false, true},
            {"templates in other letters are another folder", "PROGRAMA", "/tablas", false, true},
            {"home", "HOME", "", false, false},
            {"new folder inside home", "HOME", "/velmora-prueba-no-existe/copia", true, true},
            {"root", "/", "", false, false},
            {"system folder", "/etc", "", false, false},
            {"inside a system folder", "/usr", "/share", false, false},
            {"tmp itself", "/tmp", "", false, false},
            {"a fresh temporary folder", "FUERA", "/copias/nueva", true, true},
            {"the backup folder", "FUERA/copia", "", true, false},
        };
        for (const Caso &c : casos)
            for (const bool enlace : {false, true})
                QTest::newRow(
                    qPrintable(QString::fromLatin1(c.nombre) + (enlace ? ", through a link" : "")))
                    << c.base << c.resto << enlace << c.copia << c.restauracion;
    }
    void destinos() {
        QFETCH(QString, base);
        QFETCH(QString, resto);
        QFETCH(bool, enlace);
        QFETCH(bool, copia);
        QFETCH(bool, restauracion);
        base.replace("PROGRAMA", programa->carpeta());
        base.replace("FUERA", fuera->path());
        base.replace("HOME", QDir::homePath());
        const QString carpetaCopia = enFuera("copia");
        QDir().mkpath(carpetaCopia);
        QVERIFY(QFileInfo(base).isDir());
        if (enlace) {
            QVERIFY(QFile::link(base, enFuera("enlace")));
            base = enFuera("enlace");
        }
        const QString destino = base + resto;
        QCOMPARE(CopiaSeguridad::destinoPermitido(destino, empresa, programa->carpeta()), copia);
        const QString motivo = CopiaSeguridad::motivoRestauracionRechazada(
            destino, carpetaCopia, 7, programa->carpeta(), abierta());
        QVERIFY2(motivo.isEmpty() == restauracion, qPrintable(motivo));
    }

    // Twice into the same folder: only the database and the log are copied, other files stay;
    // the log in the company folder keeps a registry value that has become empty since.
    void backupTwiceAndItsLog() {
        registro()->exec("UPDATE empresas SET Moneda = 'Euros', Cambio = 166.386, CIF = "
                         "'B12345678' WHERE Id = 7");
        const QString destino = enFuera("copias");
        QDir().mkpath(destino);
        escribir(QDir(destino).filePath("ajeno.txt"), "ajeno");
        escribir(QDir(destino).filePath("notas.val"), "viejo");
        escribir(QDir(empresa).filePath("Velmora.lock"), "123");
        escribir(QDir(empresa).filePath("otro.lock"), "456");
        datos->db->close();
        QVERIFY(CopiaSeguridad::escribirLog(abierta(), programa->carpeta(),
                                            QDateTime(QDate(2026, 3, 5), QTime(10, 30, 15))));
        QStringList avisados;
        QVERIFY(CopiaSeguridad::copiarFicheros(empresa, destino,
                                               [&](const QString &f) { avisados << f; }));
        QCOMPARE(avisados, QStringList({"datos.db", "CopiaSeguridad.log"}));
        QCOMPARE(QDir(destino).entryList(
                     QDir::Files | QDir::Hidden | QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({"CopiaSeguridad.log", "ajeno.txt", "datos.db", "notas.val"}));
        QCOMPARE(leer(QDir(destino).filePath("notas.val")), QByteArray("viejo"));
        QCOMPARE(leer(QDir(destino).filePath(CopiaSeguridad::kLog)),
                 leer(QDir(empresa).filePath(CopiaSeguridad::kLog)));
        const CopiaSeguridad::Datos d = CopiaSeguridad::leerLog(destino);
        QCOMPARE(d.nombre, QStringLiteral("TRANSPORTES PRUEBA"));
        QCOMPARE(d.id, 7);
        QCOMPARE(d.ruta, empresa);
        QCOMPARE(d.fecha, QDate(2026, 3, 5));
        QCOMPARE(d.hora, QTime(10, 30, 15));
        QCOMPARE(d.usuario, QStringLiteral("ANA"));
        const IniFile log(QDir(empresa).filePath(CopiaSeguridad::kLog));
        QCOMPARE(log.readFloat("Empresa", "Cambio", 0), 166.386);
        QCOMPARE(log.readString("Empresa", "Ficheros", ""), QStringLiteral("1"));

        registro()->exec("UPDATE empresas SET CIF = NULL");
        marcarEmpresa("SEGUNDA");
        datos->db->close();
        QVERIFY(CopiaSeguridad::escribirLog(abierta(), programa->carpeta(),
                                            QDateTime(QDate(2026, 3, 6), QTime(9, 0))));
        QVERIFY(CopiaSeguridad::copiarFicheros(empresa, destino, {}));
        QCOMPARE(marca(destino), QStringLiteral("SEGUNDA"));
        QCOMPARE(
            IniFile(QDir(destino).filePath(CopiaSeguridad::kLog)).readString("Empresa", "CIF", ""),
            QStringLiteral("B12345678"));
        QCOMPARE(CopiaSeguridad::leerLog(destino).fecha, QDate(2026, 3, 6));
    }

    // A copy that cannot be made says which file failed and leaves the old files and nothing
    // else: a name held by a folder, a source that is not a database.
    void failedCopy_data() {
        QTest::addColumn<QString>("estorbo");
        QTest::addColumn<QByteArray>("origen");
        QTest::addColumn<QString>("fallido");
        QTest::newRow("database name is a folder") << "datos.db" << QByteArray() << "datos.db";
        QTest::newRow("log name is a folder")
            << "CopiaSeguridad.log" << QByteArray() << "CopiaSeguridad.log";
        QTest::newRow("source is not a database")
            << QString() << QByteArray("esto no es una base de datos") << "datos.db";
    }
    void failedCopy() {
        QFETCH(QString, estorbo);
        QFETCH(QByteArray, origen);
        QFETCH(QString, fallido);
        const QString desde = enFuera("origen");
        hacerCopiaFalsa(desde, 7, "TRANSPORTES PRUEBA", empresa, "NUEVA", QDate(2026, 1, 2));
        if (!origen.isEmpty())
            escribir(QDir(desde).filePath("datos.db"), origen);
        const QString hasta = enFuera("destino");
        hacerCopiaFalsa(hasta, 7, "TRANSPORTES PRUEBA", empresa, "VIEJA", QDate(2025, 1, 2));
        if (!estorbo.isEmpty()) {
            QFile::remove(QDir(hasta).filePath(estorbo));
            QDir().mkpath(QDir(hasta).filePath(estorbo));
        }
        const auto antes = instantanea(hasta);
        QString error;
        QVERIFY(!CopiaSeguridad::copiarFicheros(desde, hasta, {}, &error));
        QCOMPARE(error, fallido);
        QCOMPARE(instantanea(hasta), antes);
        QVERIFY(!QFileInfo::exists(QDir(hasta).filePath(CopiaSeguridad::kPreparacion)));
    }

    // A copy stopped at any moment, as a kill would, then recovered: the folder holds the old
    // database with the old log, or the new database with the new log, and no journal.
    void interruptedCopy_data() {
        QTest::addColumn<int>("paso");
        QTest::addColumn<int>("pasoRecuperacion"); // 0: the recovery runs through
        QTest::addColumn<bool>("nueva");
        using P = CopiaSeguridad::Paso;
        QTest::newRow("database prepared") << int(P::BasePreparada) << 0 << false;
        QTest::newRow("log prepared") << int(P::LogPreparado) << 0 << false;
        QTest::newRow("marked complete") << int(P::Marcada) << 0 << true;
        QTest::newRow("database replaced") << int(P::BaseReemplazada) << 0 << true;
        QTest::newRow("log replaced") << int(P::LogReemplazado) << 0 << true;
        QTest::newRow("marked, recovery stopped after the database")
            << int(P::Marcada) << int(P::BaseReemplazada) << true;
        QTest::newRow("database replaced, recovery stopped after the log")
            << int(P::BaseReemplazada) << int(P::LogReemplazado) << true;
    }
    void interruptedCopy() {
        QFETCH(int, paso);
        QFETCH(int, pasoRecuperacion);
        QFETCH(bool, nueva);
        const QString desde = enFuera("origen");
        hacerCopiaFalsa(desde, 7, "TRANSPORTES PRUEBA", empresa, "NUEVA", QDate(2026, 1, 2));
        const QString hasta = enFuera("destino");
        hacerCopiaFalsa(hasta, 7, "TRANSPORTES PRUEBA", empresa, "VIEJA", QDate(2025, 1, 2));
        escribir(QDir(hasta).filePath("ajeno.txt"), "ajeno");
        const auto viejo = instantanea(hasta);
        const QByteArray logNuevo = leer(QDir(desde).filePath(CopiaSeguridad::kLog));

        const auto cortarEn = [](int k) {
            CopiaSeguridad::fijarCorte([k](CopiaSeguridad::Paso p) {
                if (int(p) == k)
                    throw Corte{};
            });
        };
        cortarEn(paso);
        QVERIFY_THROWS_EXCEPTION(Corte, CopiaSeguridad::copiarFicheros(desde, hasta, {}));
        QVERIFY(QFileInfo::exists(QDir(hasta).filePath(CopiaSeguridad::kPreparacion)));
        if (pasoRecuperacion) {
            cortarEn(pasoRecuperacion);
            QVERIFY_THROWS_EXCEPTION(Corte, CopiaSeguridad::recuperar(hasta));
        }
        CopiaSeguridad::fijarCorte(nullptr);
        QVERIFY(CopiaSeguridad::recuperar(hasta));

        QVERIFY(!QFileInfo::exists(QDir(hasta).filePath(CopiaSeguridad::kPreparacion)));
        if (nueva) {
            QCOMPARE(marca(hasta), QStringLiteral("NUEVA"));
            QCOMPARE(leer(QDir(hasta).filePath(CopiaSeguridad::kLog)), logNuevo);
            QCOMPARE(leer(QDir(hasta).filePath("ajeno.txt")), QByteArray("ajeno"));
        } else {
            QCOMPARE(instantanea(hasta), viejo);
        }
        QVERIFY(CopiaSeguridad::recuperar(hasta)); // nothing left to do
    }

    // The old database's write-ahead journal left beside it must not be replayed into the new
    // one.
    void oldJournalIsNotApplied() {
        const QString desde = enFuera("origen");
        hacerCopiaFalsa(desde, 7, "TRANSPORTES PRUEBA", empresa, "NUEVA", QDate(2026, 1, 2));
        const QString hasta = enFuera("destino");
        hacerCopiaFalsa(hasta, 7, "TRANSPORTES PRUEBA", empresa, "VIEJA", QDate(2025, 1, 2));
        const QString base = QDir(hasta).filePath("datos.db");
        {
            auto c = abrir(base); // the store opens in WAL mode
            c->exec("PRAGMA wal_autocheckpoint=0");
            c->exec("CREATE TABLE relleno (v TEXT)");
            for (int i = 0; i < 50; ++i)
                c->exec("INSERT INTO relleno VALUES (hex(randomblob(500)))");
            c->exec("UPDATE marca SET v = 'VIEJA DEL DIARIO'");
            QVERIFY(QFile::copy(base + "-wal", enFuera("diario")));
        }
        QVERIFY(!QFile::exists(base + "-wal"));
        QVERIFY(QFile::copy(enFuera("diario"), base + "-wal"));

        QVERIFY(CopiaSeguridad::copiarFicheros(desde, hasta, {}));
        QVERIFY(!QFile::exists(base + "-wal"));
        QCOMPARE(marca(hasta), QStringLiteral("NUEVA"));
        auto c = abrir(base);
        QVERIFY(!c->tableExists("relleno"));
        Statement st(c->handle(), QStringLiteral("PRAGMA quick_check"));
        QVERIFY(st.step());
        QCOMPARE(st.column(0).toString(), QStringLiteral("ok"));
    }

    // Without a registry record the log names only the company; restoring it where the registry
    // lacks the company adds a record with code 0, dated today, in "pta" at 1, in the folder
    // really written.
    void restoreAddsTheCompanyToTheRegistry() {
        registro()->exec("DELETE FROM empresas WHERE Id = 7");
        const QString destino = enFuera("copias");
        QDir().mkpath(destino);
        datos->db->close();
        QVERIFY(CopiaSeguridad::escribirLog(abierta(), programa->carpeta(),
                                            QDateTime::currentDateTime()));
        QVERIFY(CopiaSeguridad::copiarFicheros(empresa, destino, {}));
        QVERIFY(!IniFile(QDir(destino).filePath(CopiaSeguridad::kLog)).keyExists("Empresa", "ID"));
        QCOMPARE(CopiaSeguridad::carpetaRestauracion(programa->carpeta(), 0),
                 programa->ruta("Emp0"));
        CopiaSeguridad::registrarEmpresa(programa->carpeta(), destino, programa->ruta("Emp0"),
                                         QDate(2026, 12, 11));
        QCOMPARE(enRegistro("NombreEmpresa", 0).toString(), QStringLiteral("TRANSPORTES PRUEBA"));
        QCOMPARE(enRegistro("Ruta", 0).toString(), programa->ruta("Emp0"));
        QCOMPARE(enRegistro("Ficheros", 0).toInt(), 1);
        QCOMPARE(enRegistro("FechaAlta", 0).toString(), QStringLiteral("2026-12-11"));
        QCOMPARE(enRegistro("Moneda", 0).toString(), QStringLiteral("pta"));
        QCOMPARE(enRegistro("Cambio", 0).toDouble(), 1.0);
        // An existing record stays as it is.
        registro()->exec("UPDATE empresas SET Moneda = 'Euros' WHERE Id = 0");
        CopiaSeguridad::registrarEmpresa(programa->carpeta(), destino, enFuera("otra"));
        QCOMPARE(enRegistro("Moneda", 0).toString(), QStringLiteral("Euros"));
        QCOMPARE(enRegistro("Ruta", 0).toString(), programa->ruta("Emp0"));
    }

    // The question before a backup says what is replaced and what stays, and names the company
    // whose backup the folder holds when it is another one. Cancelled, nothing changes.
    void backupQuestion_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("linea");
        QTest::newRow("empty folder") << -1 << QString() << QString();
        QTest::newRow("a backup of the same company") << 7 << "TRANSPORTES PRUEBA" << QString();
        QTest::newRow("a backup of another company")
            << 8 << "OTRA EMPRESA"
            << "\rLa carpeta ya contiene una copia de seguridad de la empresa \"8 - OTRA "
               "EMPRESA\", que será reemplazada.";
        QTest::newRow("same code, another name")
            << 7 << "TRANSPORTES VIEJOS"
            << "\rLa carpeta ya contiene una copia de seguridad de la empresa \"7 - "
               "TRANSPORTES VIEJOS\", que será reemplazada.";
    }
    void backupQuestion() {
        QFETCH(int, id);
        QFETCH(QString, nombre);
        QFETCH(QString, linea);
        const QString destino = enFuera("copias");
        QDir().mkpath(destino);
        if (id >= 0)
            hacerCopiaFalsa(destino, id, nombre, otra, "ANTERIOR", QDate(2025, 1, 2));
        const auto antes = instantanea(destino);
        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        v.seleccionarCarpetaCopia(destino);
        mensajes.esperar(TipoMensaje::Informacion, false);
        v.hacerCopia();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(mensajes.ultimoTexto(),
                 "Se va a realizar una copia de seguridad de la empresa: \r\rTRANSPORTES "
                 "PRUEBA [Ruta: " +
                     empresa + "]\r\rEn la ruta:\r\r" + destino + "\r\r\rATENCIÓN: en la carpeta " +
                     destino +
                     " se reemplazarán los ficheros de la copia (datos.db y CopiaSeguridad.log) "
                     "que ya existan; el resto de su contenido se conserva." +
                     linea);
        QCOMPARE(instantanea(destino), antes);
        QVERIFY(datos->db->isOpen());
    }

    // The restore goes where the registry keeps the log's company, or to "Emp" + code when it
    // does not know it, whatever folder the log names; the templates and the other company stay
    // as they were, byte for byte.
    void restoreGoesWhereTheRegistrySays_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("rutaLog");
        QTest::addColumn<QString>("destino");
        QTest::newRow("log names the templates") << 7 << "PROGRAMA/Tablas"
                                                 << "PROGRAMA/Emp7";
        QTest::newRow("log names another company, code unknown") << 12 << "PROGRAMA/Emp8"
                                                                 << "PROGRAMA/Emp12";
        QTest::newRow("log names another company, code known") << 9 << "PROGRAMA/Emp8"
                                                               << "FUERA/empresa9";
    }
    void restoreGoesWhereTheRegistrySays() {
        QFETCH(int, id);
        QFETCH(QString, rutaLog);
        QFETCH(QString, destino);
        for (QString *s : {&rutaLog, &destino}) {
            s->replace("PROGRAMA", programa->carpeta());
            s->replace("FUERA", fuera->path());
        }
        const QString copia = enFuera("copia");
        hacerCopiaFalsa(copia, id, "RESTAURADA", rutaLog, "RESTAURADA", QDate(2026, 2, 3));
        const bool existia = QFileInfo::exists(destino);
        const int antes = registradas();
        datos->db->close();
        const auto tablas = instantanea(programa->ruta("Tablas"));
        const auto deOtra = instantanea(otra);

        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        v.seleccionarCarpetaRestaurar(copia);
        QCOMPARE(v.textoDetalle("TxtRuta"), destino);
        QCOMPARE(v.textoDetalle("TxtEmpresaRestaurar"), QString::number(id) + " - RESTAURADA");
        mensajes.esperar(TipoMensaje::Informacion, true);
        if (existia)
            mensajes.esperar(TipoMensaje::Atencion, true);
        v.restaurar();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY(mensajes.vistos().first().texto.contains("En la ruta:\r\r" + destino + "\r\r"));
        if (existia)
            QCOMPARE(mensajes.vistos().last().texto,
                     "ATENCIÓN: se van a eliminar los datos de la carpeta:\r\r" + destino +
                         "\r\r\r Continúe sólo si está seguro.");

        QCOMPARE(marca(destino), QStringLiteral("RESTAURADA"));
        QCOMPARE(instantanea(programa->ruta("Tablas")), tablas);
        QCOMPARE(instantanea(otra), deOtra);
        QCOMPARE(registradas(), existia ? antes : antes + 1);
        QCOMPARE(enRegistro("Ruta", id).toString(), id == 7 ? QStringLiteral("Emp7") : destino);
    }

    // Cancelled at either question, a restore leaves every file and the registry as they were,
    // and makes no folder.
    void restoreCancelled_data() {
        QTest::addColumn<bool>("existe");
        QTest::addColumn<bool>("primera");
        QTest::newRow("at the first question, folder exists") << true << false;
        QTest::newRow("at the second question") << true << true;
        QTest::newRow("at the first question, new folder") << false << false;
    }
    void restoreCancelled() {
        QFETCH(bool, existe);
        QFETCH(bool, primera);
        const QString copia = enFuera("copia");
        hacerCopiaFalsa(copia, 12, "NUEVA", empresa, "NUEVA", QDate(2026, 2, 3));
        const QString destino = programa->ruta("Emp12");
        if (existe)
            hacerCopiaFalsa(destino, 12, "NUEVA", destino, "VIEJA", QDate(2025, 2, 3));
        const int antes = registradas();
        datos->db->close();
        const auto enPrograma = instantanea(programa->carpeta());
        const auto deCopia = instantanea(copia);

        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        v.seleccionarCarpetaRestaurar(copia);
        mensajes.esperar(TipoMensaje::Informacion, primera);
        if (primera)
            mensajes.esperar(TipoMensaje::Atencion, false);
        v.restaurar();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(instantanea(programa->carpeta()), enPrograma);
        QCOMPARE(instantanea(copia), deCopia);
        QCOMPARE(QFileInfo::exists(destino), existe);
        QCOMPARE(registradas(), antes);
    }

    // A restore that would take the company's invoice register back to an older one asks first,
    // saying how many records would go; declined, the company keeps its files.
    void restoreOlderRegisterAsks_data() {
        QTest::addColumn<bool>("acepta");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }
    void restoreOlderRegisterAsks() {
        QFETCH(bool, acepta);
        ProgramaTemporal::insertar(*datos->db, "cliente.DB", {{"CIF", "B1"}});
        RegistroFacturacion registro(*datos->db);
        registro.guardarAjustes({true, QDate(2020, 1, 1), false});
        for (const char *n : {"000001/27", "000002/27", "000003/27"}) {
            ProgramaTemporal::insertar(*datos->db, "facturas.DB",
                                       {{"NumFactura", n},
                                        {"Fecha", QDate(2027, 1, 5)},
                                        {"CIF", "B1"},
                                        {"Iva", 21},
                                        {"Cambio", 0}});
            ProgramaTemporal::insertar(*datos->db, "detalle.DB",
                                       {{"NumFactura", n}, {"Importe", 100}});
            CalculoFactura(*datos->db).calcular(QString::fromLatin1(n), QString());
        }
        registro.emitir(QStringLiteral("000001/27"), QStringLiteral("B7"));
        QVERIFY(CopiaSeguridad::escribirLog(abierta(), programa->carpeta(),
                                            QDateTime::currentDateTime()));
        datos->db->close();
        const QString copia = enFuera("copia");
        QDir().mkpath(copia);
        QVERIFY(CopiaSeguridad::copiarFicheros(empresa, copia, {}));
        datos->db->open();
        registro.emitir(QStringLiteral("000002/27"), QStringLiteral("B7"));
        registro.anular(QStringLiteral("000002/27"), QStringLiteral("B7"));
        datos->db->close();
        const QString base = QDir(empresa).filePath("datos.db");
        QCOMPARE(CopiaSeguridad::registrosPerdidos(copia, empresa), 2);
        QCOMPARE(CopiaSeguridad::registrosPerdidos(empresa, copia), 0);

        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        v.seleccionarCarpetaRestaurar(copia);
        mensajes.esperar(TipoMensaje::Informacion, true)
            .esperar(TipoMensaje::Atencion, true)
            .esperar(TipoMensaje::Atencion, acepta);
        v.restaurar();
        QCOMPARE(mensajes.pendientes(), 0);
        QVERIFY(mensajes.vistos().last().texto.contains("se perderán 2 registros de facturación"));
        QCOMPARE(RegistroFacturacion::registrosEnFichero(base), acepta ? 1 : 3);
    }

    // A restore whose company's folder is refused says why and touches nothing.
    void restoreRefused() {
        registro()->exec(QStringLiteral("UPDATE empresas SET Ruta = '%1' WHERE Id = 9")
                             .arg(programa->ruta("Tablas")));
        const QString copia = enFuera("copia");
        hacerCopiaFalsa(copia, 9, "LEJANA", lejana, "NUEVA", QDate(2026, 2, 3));
        datos->db->close();
        const auto enPrograma = instantanea(programa->carpeta());
        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        v.seleccionarCarpetaRestaurar(copia);
        mensajes.esperar(TipoMensaje::Atencion);
        v.restaurar();
        QCOMPARE(mensajes.ultimoTexto(),
                 "No se puede restaurar la copia de seguridad en la ruta " +
                     programa->ruta("Tablas") +
                     ": es la carpeta de las tablas del programa o está dentro de ella.\r\rRevise "
                     "la carpeta de la empresa 9 en el registro de empresas.");
        QCOMPARE(instantanea(programa->carpeta()), enPrograma);
    }

    // A disk that fills up in the middle of the database: the error is shown and the old
    // backup, or the company, stays whole.
    void fullDisk_data() {
        QTest::addColumn<bool>("restaurar");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    void fullDisk() {
        QFETCH(bool, restaurar);
        datos->db->exec("CREATE TABLE relleno (b BLOB)");
        datos->db->exec("INSERT INTO relleno VALUES (randomblob(4 * 1024 * 1024))");
        datos->db->close();
        const QString copia = enFuera("copia");
        hacerCopiaFalsa(copia, 7, "TRANSPORTES PRUEBA", empresa, "ANTERIOR", QDate(2025, 1, 2));
        if (restaurar) {
            QFile::remove(QDir(copia).filePath("datos.db"));
            Connection::copyDatabase(QDir(empresa).filePath("datos.db"),
                                     QDir(copia).filePath("datos.db"));
        }
        const QString escrita = restaurar ? empresa : copia;
        const auto antes = instantanea(escrita);
        const int enRegistro = registradas();

        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        rlimit original{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &original) == 0);
        const auto anterior = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limite = original;
        limite.rlim_cur = 1024 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &limite) == 0);
        if (restaurar) {
            v.seleccionarCarpetaRestaurar(copia);
            mensajes.esperar(TipoMensaje::Informacion, true)
                .esperar(TipoMensaje::Atencion, true)
                .esperar(TipoMensaje::Error);
            v.restaurar();
        } else {
            v.seleccionarCarpetaCopia(copia);
            mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Error);
            v.hacerCopia();
        }
        setrlimit(RLIMIT_FSIZE, &original);
        std::signal(SIGXFSZ, anterior);

        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(mensajes.ultimoTexto(),
                 restaurar ? QStringLiteral("No se ha podido restaurar la copia correctamente. "
                                            "Inténtelo en otro momento.")
                           : QStringLiteral("No se ha podido realizar la copia correctamente. "
                                            "Inténtelo en otro momento."));
        QCOMPARE(instantanea(escrita), antes);
        QVERIFY(!QFileInfo::exists(QDir(escrita).filePath(CopiaSeguridad::kPreparacion)));
        QCOMPARE(registradas(), enRegistro);
    }

    // Through the window: the home folder it opens on and the program folder refused, a backup,
    // then a restore cancelled at the second question and one carried through; the store
    // connects again at the next table.
    void windowBackupAndRestore() {
        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        for (const QString &refusada : {QDir::homePath(), programa->carpeta()}) {
            v.seleccionarCarpetaCopia(refusada);
            mensajes.esperar(TipoMensaje::Atencion);
            v.hacerCopia();
            QCOMPARE(mensajes.ultimoTexto(),
                     "No se puede realizar la copia de seguridad en la ruta especificada: \r\r" +
                         refusada +
                         "\r\r\r\rSeleccione otra carpeta donde hacer la copia de seguridad.");
        }
        QVERIFY(datos->db->isOpen());

        marcarEmpresa("COPIADA");
        const QString destino = enFuera("copias");
        QDir().mkpath(destino);
        escribir(QDir(destino).filePath("ajeno.txt"), "ajeno");
        v.seleccionarCarpetaCopia(destino);
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Informacion);
        v.hacerCopia();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("La copia de seguridad se ha realizado con éxito."));
        QVERIFY(!datos->db->isOpen());
        QCOMPARE(v.ficherosCopia(), 2); // datos.db and the log
        QVERIFY(QFile::exists(QDir(empresa).filePath(CopiaSeguridad::kLog)));
        QVERIFY(!QFile::exists(QDir(destino).filePath("notas.val")));

        v.seleccionarCarpetaRestaurar(destino);
        QCOMPARE(v.textoDetalle("TxtEmpresaRestaurar"), QStringLiteral("7 - TRANSPORTES PRUEBA"));
        QCOMPARE(v.textoDetalle("TxtUsuario"), QStringLiteral("ANA"));
        QCOMPARE(v.textoDetalle("TxtRuta"), empresa);
        marcarEmpresa("CAMBIADA");
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Atencion, false);
        v.restaurar();
        QCOMPARE(marca(empresa), QStringLiteral("CAMBIADA"));
        mensajes.esperar(TipoMensaje::Informacion, true).esperar(TipoMensaje::Atencion, true);
        v.restaurar();
        QCOMPARE(mensajes.pendientes(), 0);
        QCOMPARE(marca(empresa), QStringLiteral("COPIADA"));
        QCOMPARE(leer(QDir(empresa).filePath("notas.val")), QByteArray("uno"));

        // The next table to open connects again.
        Table portes(datos->db, QStringLiteral("portes.DB"));
        portes.open();
        QVERIFY(datos->db->isOpen());

        // A folder without a log: empty details, and restoring it only says so.
        const QString vacia = enFuera("vacia");
        QDir().mkpath(vacia);
        v.seleccionarCarpetaRestaurar(vacia);
        QCOMPARE(v.textoDetalle("TxtEmpresaRestaurar"), QString());
        QCOMPARE(v.textoDetalle("TxtRuta"), QString());
        mensajes.esperar(TipoMensaje::Informacion);
        v.restaurar();
        QCOMPARE(mensajes.ultimoTexto(),
                 QStringLiteral("No se ha encontrado ninguna copia de seguridad en la ruta "
                                "especificada. Seleccione otra ruta."));
    }

    // Opening the company finishes a restore a kill left half done in its folder, before any
    // table reads the database.
    void openingTheCompanyRecovers() {
        const QString desde = enFuera("origen");
        QDir().mkpath(desde);
        marcarEmpresa("RESTAURADA");
        datos->db->close();
        Connection::copyDatabase(QDir(empresa).filePath("datos.db"),
                                 QDir(desde).filePath("datos.db"));
        QVERIFY(CopiaSeguridad::escribirLog(abierta(), programa->carpeta(),
                                            QDateTime(QDate(2026, 4, 1), QTime(12, 0))));
        QVERIFY(QFile::copy(QDir(empresa).filePath(CopiaSeguridad::kLog),
                            QDir(desde).filePath(CopiaSeguridad::kLog)));
        marcarEmpresa("ANTES");
        datos->db->close();
        CopiaSeguridad::fijarCorte([](CopiaSeguridad::Paso p) {
            if (p == CopiaSeguridad::Paso::Marcada)
                throw Corte{};
        });
        QVERIFY_THROWS_EXCEPTION(Corte, CopiaSeguridad::copiarFicheros(desde, empresa, {}));
        CopiaSeguridad::fijarCorte(nullptr);
        QCOMPARE(marca(empresa), QStringLiteral("ANTES"));
        // As start-up arranges it: the company's folder is put right before its database opens.
        Connection::setFolderRecovery(&CopiaSeguridad::recuperar);
        const bool abierta = principal->AbrirEmpresa();
        Connection::setFolderRecovery(nullptr);
        QVERIFY(abierta);
        QCOMPARE(marca(empresa), QStringLiteral("RESTAURADA"));
        QVERIFY(!QFileInfo::exists(QDir(empresa).filePath(CopiaSeguridad::kPreparacion)));
    }

    // Showing a backup folder finishes the copy a kill left half done in it.
    void detailsRecoverTheFolder() {
        const QString desde = enFuera("origen");
        hacerCopiaFalsa(desde, 7, "TRANSPORTES PRUEBA", empresa, "NUEVA", QDate(2026, 1, 2));
        const QString hasta = enFuera("destino");
        hacerCopiaFalsa(hasta, 7, "TRANSPORTES PRUEBA", empresa, "VIEJA", QDate(2025, 1, 2));
        CopiaSeguridad::fijarCorte([](CopiaSeguridad::Paso p) {
            if (p == CopiaSeguridad::Paso::BaseReemplazada)
                throw Corte{};
        });
        QVERIFY_THROWS_EXCEPTION(Corte, CopiaSeguridad::copiarFicheros(desde, hasta, {}));
        CopiaSeguridad::fijarCorte(nullptr);
        QCOMPARE(CopiaSeguridad::leerLog(hasta).fecha, QDate(2025, 1, 2)); // new base, old log
        MensajesGuionizados mensajes;
        TFormCopiaSeguridad v;
        v.seleccionarCarpetaRestaurar(hasta);
        QCOMPARE(v.textoDetalle("TxtFechaCopia"), QStringLiteral("02/01/2026"));
        QCOMPARE(marca(hasta), QStringLiteral("NUEVA"));
        QVERIFY(!QFileInfo::exists(QDir(hasta).filePath(CopiaSeguridad::kPreparacion)));
    }
};

QTEST_MAIN(TstCopiaSeguridad)
#include "tst_copiaseguridad.moc"
