/*
 * A Qt test that damages the files of a temporary program install and checks how start-up and the
 * open company cope with it. The damage includes cut, garbled, emptied or deleted databases, a
 * dropped table, a damaged registry, a missing or unreadable INI, and read-only folders or files.
 * arranque damages one thing per data row, snapshots every file by digest, and starts the program.
 * It then checks the one error text, the window caption, that nothing is left open, and that the
 * listed files kept their bytes. discoLleno runs out of room during a batch post and a backup,
 * using either a small tmpfs or a page cap. It checks the error text, that the database and the
 * old backup are unchanged, and that a record posts once room is back.
 */
#include "Huella.h"
#include "MensajesGuionizados.h"
#include "ProgramaTemporal.h"
#include "app/Arranque.h"
#include "app/TFormMenuPrincipal.h"
#include "common/Programa.h"
#include "companies/CopiaSeguridad.h"
#include "store/Connection.h"
#include "store/StoreError.h"
#include "store/StoreFiles.h"
#include "store/TDatos.h"
#include "store/Table.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDirIterator>
#include <QFile>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Expected main-window captions after start-up: the first when no company ended up open, the
// second when company 1 was opened; arranque compares the caption against one of them and, for the
// first, also checks that no database or shared table was left open.
const QString kSinEmpresa = QStringLiteral("No hay ninguna empresa abierta...");
const QString kConEmpresa = QStringLiteral("Empresa: 1 - TRANSPORTES ABC");

// Every file of a folder with a digest of its contents; the locks the program leaves are not
// the firm's data.
QMap<QString, QByteArray> ficheros(const QString &carpeta) {
    QMap<QString, QByteArray> out;
    // Hidden and system files are included and subfolders are walked, so any file the program
    // creates anywhere under the folder is compared; keys are paths relative to carpeta so two
    // snapshots of the same folder line up.
    QDirIterator it(carpeta, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        if (fi.fileName() == QLatin1String(Connection::kLockFile))
            continue;
        QFile f(fi.filePath());
        // A file that cannot be opened gets a fixed marker instead of a digest, so it still counts
        // as present; two unreadable snapshots of it compare equal.
        out.insert(QDir(carpeta).relativeFilePath(fi.filePath()),
                   f.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1)
                       : QByteArray("ilegible"));
    }
    return out;
}

// With en negative the file is truncated and replaced whole; with en zero or more it is opened
// read-write and overwritten in place from that offset, keeping the rest and growing if the bytes
// run past the end. QVERIFY and QCOMPARE here return from this helper only, after marking the test
// failed.
void escribir(const QString &fichero, const QByteArray &bytes, qint64 en = -1) {
    QFile f(fichero);
    QVERIFY(f.open(en < 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite));
    if (en >= 0)
        QVERIFY(f.seek(en));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray basura(int n) {
    QByteArray b(n, '\0');
    // A fixed seed gives the same n bytes on every run, so each damaged file is the same from run
    // to run.
    QRandomGenerator r(11);
    for (char &c : b)
        c = char(r.bounded(256));
    return b;
}

// A mount this test made (a small tmpfs, or a read-only view of a folder), undone on leaving.
class Montaje {
public:
    Montaje() = default;
    // Not copyable: a copy would unmount the same path a second time.
    Montaje(const Montaje &) = delete;
    Montaje &operator=(const Montaje &) = delete;
    // MNT_DETACH detaches the mount even while files under it are still open; with no mount made
    // m_ruta is empty and nothing is undone.
    ~Montaje() {
        if (!m_ruta.isEmpty())
            ::umount2(QFile::encodeName(m_ruta).constData(), MNT_DETACH);
    }
    // False, with the reason, where this process may not mount (not root, a container...).
    bool tmpfs(const QString &ruta, const QByteArray &tamano, QString *porque) {
        // For example tamano "3m" gives the option string "size=3m".
        const QByteArray opciones = "size=" + tamano;
        if (::mount("tmpfs", QFile::encodeName(ruta).constData(), "tmpfs", 0,
                    opciones.constData()) != 0)
            return fallo(porque);
        m_ruta = ruta;
        return true;
    }
    bool soloLectura(const QString &ruta, QString *porque) {
        const QByteArray r = QFile::encodeName(ruta);
        // A bind mount cannot be made read-only in the call that creates it, so the folder is
        // first bound onto itself and then that bind is remounted read-only.
        if (::mount(r.constData(), r.constData(), nullptr, MS_BIND, nullptr) != 0)
            return fallo(porque);
        // Set before the remount so that, if the remount fails, the destructor still undoes the
        // bind.
        m_ruta = ruta;
        if (::mount(nullptr, r.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0)
            return fallo(porque);
        return true;
    }

private:
    // Reads errno, so it must run right after the failing mount call; porque must not be null.
    static bool fallo(QString *porque) {
        *porque = QStringLiteral("no se puede montar aquí (%1)")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    QString m_ruta;
};

// Makes a file or folder read-only for this process: by its permissions for a user, through a
// read-only mount for root, whom permissions do not stop.
bool hacerSoloLectura(Montaje &montaje, const QString &ruta, QString *porque) {
    // A normal user keeps owner read, plus execute on a folder so it can still be entered and
    // listed, and loses every write bit.
    if (::geteuid() != 0) {
        const QFileInfo fi(ruta);
        return QFile::setPermissions(ruta, fi.isDir() ? QFile::ReadOwner | QFile::ExeOwner
                                                      : QFile::Permissions(QFile::ReadOwner));
    }
    // As root only a folder can be covered by the bind mount; a single file gets a reason and
    // false, which callers turn into a skipped row.
    if (QFileInfo(ruta).isDir())
        return montaje.soloLectura(ruta, porque);
    *porque = QStringLiteral("root lee y escribe cualquier fichero suelto");
    return false;
}

} // namespace

// Damaged, missing, unreadable and unwritable files under the program: start-up and the opening
// of the configured company say what is wrong in Spanish, open no company half-way, and leave
// every file of the firm as it was.
class TstDanos : public QObject {
    Q_OBJECT

    // A company with enough hauls to fill a few dozen pages of its database.
    static QString prepararEmpresa(ProgramaTemporal &programa) {
        const QString carpeta = programa.crearEmpresa(1, QStringLiteral("TRANSPORTES ABC"));
        StoreFiles::ensureTemplate(programa.carpeta());
        StoreFiles::ensureRegistry(programa.carpeta());
        Connection db(QStringLiteral("fixture"));
        db.setPath(carpeta);
        db.open();
        db.exec(QStringLiteral("BEGIN"));
        // All 300 inserts sit inside one BEGIN/COMMIT so they commit together. Numbers run
        // 000001/05 to 000300/05 (i = 7 gives 000007/05), dates start on 2 January 2005, and each
        // Carga is repeated four times to make rows long.
        for (int i = 1; i <= 300; ++i)
            ProgramaTemporal::insertar(
                db, QStringLiteral("portes.DB"),
                {{"Numero", QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'))},
                 {"Fecha", QDate(2005, 1, 1).addDays(i)},
                 {"Matricula", "1234BCD"},
                 {"Carga", QStringLiteral("CARGA DEL PORTE %1 ").arg(i).repeated(4)},
                 {"Precio", 100.0 + i},
                 {"Facturado", "No"},
                 {"Pagado", "No"},
                 {"Reportado", "No"}});
        db.exec(QStringLiteral("COMMIT"));
        return carpeta;
    }

    static QString valorDe(const QString &fichero, const QString &sql) {
        return Huella::valor(fichero, sql);
    }

private Q_SLOTS:
    void arranque_data() {
        QTest::addColumn<QString>("dano");
        QTest::addColumn<QString>("mensaje");  // part of the one message shown; "" for none
        QTest::addColumn<QString>("titulo");   // the main window's caption afterwards
        QTest::addColumn<QString>("intactos"); // files that must stay byte for byte

        // Rows end in three ways: an error containing mensaje with no company open; an error yet
        // the company open (missing table, damaged registry); or an empty mensaje, where no error
        // message is expected at all.
        const QString danada = QStringLiteral("La base de datos está dañada");
        QTest::newRow("datos.db cortado en la cabecera")
            << "cortar 50" << danada << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db cortado a media página")
            << "cortar mitad" << danada << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db con basura en su primera página")
            << "basura primera" << danada << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db con basura en una página de los portes")
            << "basura portes" << danada << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db que no es una base de datos")
            << "texto" << danada << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db vacío") << "vaciar" << danada << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db borrado")
            << "borrar" << QStringLiteral("No se encuentra el fichero de datos") << kSinEmpresa
            << "";
        // A sound database lacking a table opens the tables before it, as any failure to open a
        // shared table does; the message names the table.
        QTest::newRow("falta la tabla de viajes")
            << "sin tabla" << QStringLiteral("No se encuentra la tabla viaje.DB") << kConEmpresa
            << "Emp1/datos.db";
        // An empty registry raises no message and the company still opens; afterwards the registry
        // must pass an integrity check.
        QTest::newRow("empresas.db vacío") << "registro vacío"
                                           << "" << kConEmpresa << "";
        QTest::newRow("empresas.db dañado")
            << "registro dañado" << QStringLiteral("empresas.db") << kConEmpresa << "empresas.db";
        QTest::newRow("sin Velmora.INI") << "sin ini"
                                         << "" << kSinEmpresa << "";
        QTest::newRow("Velmora.INI ilegible")
            << "ini ilegible" << QStringLiteral("Velmora.INI") << kSinEmpresa << "";
        QTest::newRow("carpeta de la empresa de solo lectura")
            << "carpeta solo lectura"
            << QStringLiteral("No hay permiso para escribir en la carpeta de la empresa")
            << kSinEmpresa << "Emp1/datos.db";
        QTest::newRow("datos.db de solo lectura")
            << "datos solo lectura" << QStringLiteral("No hay permiso para escribir") << kSinEmpresa
            << "Emp1/datos.db";
    }
    void arranque() {
        QFETCH(QString, dano);
        QFETCH(QString, mensaje);
        QFETCH(QString, titulo);
        QFETCH(QString, intactos);
        ProgramaTemporal programa;
        const QString empresa = prepararEmpresa(programa);
        const QString base = QDir(empresa).filePath(QStringLiteral("datos.db"));
        const QString registro = programa.ruta(QStringLiteral("empresas.db"));
        // The lock goes after the mount is undone.
        std::shared_ptr<QLockFile> bloqueo;
        Montaje montaje;
        QString porque;

        if (dano == QStringLiteral("cortar 50")) {
            QVERIFY(QFile::resize(base, 50));
        } else if (dano == QStringLiteral("cortar mitad")) {
            // Half the size plus 1234 bytes, so for example a 409600-byte file is cut to 206034
            // bytes.
            QVERIFY(QFile::resize(base, QFileInfo(base).size() / 2 + 1234));
        } else if (dano == QStringLiteral("basura primera")) {
            // The 4000 random bytes start just after SQLite's 100-byte file header, so the
            // header's own fields survive while the rest of the first page is overwritten.
            escribir(base, basura(4000), 100);
        } else if (dano == QStringLiteral("basura portes")) {
            // Pages are numbered from 1, so the portes root page begins at byte (raiz - 1) *
            // pagina; with 4096-byte pages and root page 5 the garbage covers bytes 16384 to
            // 20479. raiz above 1 keeps page 1, the schema page, untouched.
            const qint64 pagina = valorDe(base, QStringLiteral("PRAGMA page_size")).toLongLong();
            const qint64 raiz =
                valorDe(base, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE "
                                             "name = 'portes'"))
                    .toLongLong();
            QVERIFY(raiz > 1);
            escribir(base, basura(int(pagina)), (raiz - 1) * pagina);
        } else if (dano == QStringLiteral("texto")) {
            // No offset is given, so the whole file is replaced with text.
            escribir(base, QByteArray("Esto no es una base de datos.\n").repeated(200));
        } else if (dano == QStringLiteral("vaciar")) {
            QVERIFY(QFile::resize(base, 0));
        } else if (dano == QStringLiteral("borrar")) {
            QVERIFY(QFile::remove(base));
        } else if (dano == QStringLiteral("sin tabla")) {
            // The database itself stays sound; only the viaje table is gone.
            Connection db(QStringLiteral("dano"));
            db.setPath(empresa);
            db.open();
            db.exec(QStringLiteral("DROP TABLE viaje"));
        } else if (dano == QStringLiteral("registro vacío")) {
            QVERIFY(QFile::resize(registro, 0));
        } else if (dano == QStringLiteral("registro dañado")) {
            escribir(registro, basura(3000), 100);
        } else if (dano == QStringLiteral("sin ini")) {
            QVERIFY(QFile::remove(programa.ini()));
        } else if (dano == QStringLiteral("ini ilegible")) {
            // Root reads any file: a folder in the file's place reads as nothing for anyone.
            QVERIFY(QFile::remove(programa.ini()));
            if (::geteuid() == 0)
                QVERIFY(QDir().mkdir(programa.ini()));
            else
                escribir(programa.ini(), "[Empresa]\nRuta=Emp1\n");
            // Every permission bit is removed, whether the path is the file or the root-made
            // folder; owner read and write are given back at the end of arranque.
            QFile::setPermissions(programa.ini(), QFile::Permissions());
        } else if (dano == QStringLiteral("carpeta solo lectura")) {
            // QSKIP ends this row as skipped where no read-only state can be made.
            if (!hacerSoloLectura(montaje, empresa, &porque))
                QSKIP(qPrintable(porque));
        } else if (dano == QStringLiteral("datos solo lectura")) {
            // Root: the whole folder read-only but for its lock, as a share mounted so is.
            if (::geteuid() == 0) {
                bloqueo = Connection::holdFolder(empresa); // in place before the mount
                if (!hacerSoloLectura(montaje, empresa, &porque))
                    QSKIP(qPrintable(porque));
            } else if (!hacerSoloLectura(montaje, base, &porque)) {
                QSKIP(qPrintable(porque));
            }
        }
        // Taken after the damage, so the later comparison sees only what start-up changed.
        const QMap<QString, QByteArray> antes = ficheros(programa.carpeta());

        // One Error message is queued only when mensaje is set, and pendientes() is checked
        // against 0 after start-up.
        MensajesGuionizados mensajes;
        if (!mensaje.isEmpty())
            mensajes.esperar(TipoMensaje::Error);
        {
            Arranque arranque;
            // iniciar() must return true even when the company cannot be opened.
            QVERIFY(arranque.iniciar());
            QCOMPARE(mensajes.pendientes(), 0);
            if (!mensaje.isEmpty())
                QVERIFY2(mensajes.ultimoTexto().contains(mensaje),
                         qPrintable(mensajes.ultimoTexto()));
            QCOMPARE(arranque.ventana()->windowTitle(), titulo);
            // A company not opened leaves neither its database nor any table of it open.
            if (titulo == kSinEmpresa)
                QVERIFY(!arranque.datos()->db->isOpen());
            if (titulo == kSinEmpresa)
                for (Table *t : arranque.datos()->tablasCompartidas())
                    QVERIFY2(!t->isActive(), qPrintable(t->objectName()));
        }

        // Nothing of the firm's files went, and the damaged ones are as they were.
        const QMap<QString, QByteArray> despues = ficheros(programa.carpeta());
        // Every file that existed before must still exist; byte equality is checked only for the
        // files named in intactos.
        for (auto it = antes.cbegin(); it != antes.cend(); ++it)
            QVERIFY2(despues.contains(it.key()), qPrintable(it.key()));
        // intactos holds space-separated paths relative to the program folder; an empty string
        // checks none.
        for (const QString &f : intactos.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(despues.value(f) == antes.value(f), qPrintable(f));
        if (dano == QStringLiteral("registro vacío"))
            QCOMPARE(Huella::integridad(registro), QStringLiteral("ok"));
        // Restores owner read and write, which the unreadable and read-only rows took away.
        QFile::setPermissions(programa.ini(), QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner);
    }

    // The disk fills while a record is posted and while a backup is written: the user is told,
    // the record is not stored half, the old backup stays, and once there is room again the
    // company is whole and takes the record.
    void discoLleno_data() {
        // True runs on a small tmpfs; false keeps the ordinary folder and caps the database's page
        // count instead.
        QTest::addColumn<bool>("montado");
        QTest::newRow("tmpfs pequeño") << true;
        QTest::newRow("base de datos sin páginas libres") << false;
    }
    void discoLleno() {
        QFETCH(bool, montado);
        QTemporaryDir dir;
        Montaje montaje;
        QString porque;
        // A 3 MB tmpfs is mounted over the temporary folder, so the company and its backup both
        // live on this small disk.
        if (montado && !montaje.tmpfs(dir.path(), "3m", &porque))
            QSKIP(qPrintable(porque));
        const QString empresa = dir.filePath(QStringLiteral("Emp1"));
        const QString copia = dir.filePath(QStringLiteral("Copia"));
        const QString base = QDir(empresa).filePath(QStringLiteral("datos.db"));
        QVERIFY(QDir().mkpath(copia));
        Connection::createDatabase(base, Connection::companySchema());
        {
            Connection db(QStringLiteral("fixture"));
            db.setPath(empresa);
            db.open();
            // Twenty hauls dated 1 to 20 January 2005, priced 10 to 200; the final count of 21
            // builds on them.
            for (int i = 1; i <= 20; ++i)
                ProgramaTemporal::insertar(
                    db, QStringLiteral("portes.DB"),
                    {{"Numero", QStringLiteral("%1/05").arg(i, 6, 10, QChar('0'))},
                     {"Fecha", QDate(2005, 1, i)},
                     {"Matricula", "1234BCD"},
                     {"Precio", 10.0 * i},
                     {"Facturado", "No"},
                     {"Pagado", "No"},
                     {"Reportado", "No"}});
        }
        escribir(QDir(empresa).filePath(CopiaSeguridad::kLog),
                 "[Empresa]\r\nNombre=TRANSPORTES ABC\r\n");
        // This first backup must succeed while there is still room; its datos.db is the old copy
        // whose bytes are checked after the failure.
        QVERIFY(CopiaSeguridad::copiarFicheros(empresa, copia, {}));
        // The fingerprint of the committed contents before the failed batch.
        const QByteArray huella = Huella::deBase(base);
        const QByteArray copiaAntes = Huella::deFichero(QDir(copia).filePath("datos.db"));
        const QString relleno = dir.filePath(QStringLiteral("relleno"));

        Connection db(QStringLiteral("VIVOZED"));
        db.setPath(empresa);
        db.open();
        if (montado) {
            // Everything left of the disk.
            QFile f(relleno);
            QVERIFY(f.open(QIODevice::WriteOnly));
            const QByteArray bloque(64 * 1024, 'x');
            // 64 KiB blocks are written until a write comes up short or a flush fails, which
            // leaves the tmpfs with no free space.
            while (f.write(bloque) == bloque.size() && f.flush()) {
            }
            f.close();
        } else {
            db.exec(QStringLiteral("PRAGMA max_page_count = ") +
                    valorDe(base, QStringLiteral("PRAGMA page_count")));
        }

        Table portes(&db, QStringLiteral("portes.DB"));
        portes.open();
        QString dicho;
        try {
            // Hauls with long texts, a whole batch in one transaction, as a command posts them.
            Transaction::run(db, [&] {
                for (int i = 0; i < 200; ++i) {
                    portes.append();
                    portes.setValue(QStringLiteral("Numero"),
                                    QStringLiteral("%1/06").arg(i, 6, 10, QChar('0')));
                    portes.setValue(QStringLiteral("Fecha"), QDate(2006, 1, 1));
                    portes.setValue(QStringLiteral("Matricula"), QStringLiteral("1234BCD"));
                    portes.setValue(QStringLiteral("Carga"), QString(150, QChar('M')));
                    portes.setValue(QStringLiteral("Observaciones"), QString(2000, QChar('O')));
                    for (const char *marca : {"Facturado", "Pagado", "Reportado"})
                        portes.setValue(QLatin1String(marca), QStringLiteral("No"));
                    portes.post();
                }
            });
        } catch (const StoreError &e) {
            dicho = e.cause();
        }
        QCOMPARE(dicho,
                 QStringLiteral("No queda espacio libre en el disco para guardar los datos."));
        // A record can still be in edit mode if post() was what failed; cancel drops it before the
        // table is closed.
        if (portes.isEditing())
            portes.cancel();
        portes.close();
        if (montado)
            QVERIFY(!CopiaSeguridad::copiarFicheros(empresa, copia, {}));
        db.close();

        // Removing the filler gives the disk its room back; without a mount there is no filler,
        // and the page cap ended when the connection closed.
        QVERIFY(!montado || QFile::remove(relleno));
        QCOMPARE(Huella::integridad(base), QStringLiteral("ok"));
        // The same fingerprint as before the batch: none of the 200 rows was kept.
        QCOMPARE(Huella::deBase(base), huella);
        QCOMPARE(Huella::deFichero(QDir(copia).filePath("datos.db")), copiaAntes);
        QCOMPARE(Huella::integridad(QDir(copia).filePath("datos.db")), QStringLiteral("ok"));

        // With room again the same record goes in.
        db.open();
        Table otra(&db, QStringLiteral("portes.DB"));
        otra.open();
        otra.append();
        otra.setValue(QStringLiteral("Numero"), QStringLiteral("000001/06"));
        otra.setValue(QStringLiteral("Fecha"), QDate(2006, 1, 1));
        otra.setValue(QStringLiteral("Matricula"), QStringLiteral("1234BCD"));
        for (const char *marca : {"Facturado", "Pagado", "Reportado"})
            otra.setValue(QLatin1String(marca), QStringLiteral("No"));
        otra.post();
        db.close();
        // The 20 fixture hauls plus the one just posted.
        QCOMPARE(valorDe(base, QStringLiteral("SELECT COUNT(*) FROM portes")),
                 QStringLiteral("21"));
    }
};

int main(int argc, char **argv) {
    // QApplication rather than QCoreApplication, since start-up builds a main window whose caption
    // the test reads.
    QApplication app(argc, argv);
    TstDanos prueba;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&prueba, argc, argv);
}
#include "tst_danos.moc"
