#include "ProgramaTemporal.h"
#include "companies/Carpetas.h"
#include "companies/CopiaAlmacen.h"
#include "companies/CopiaSeguridad.h"
#include "companies/Empresas.h"
#include "companies/ImportacionParadox.h"
#include "store/Connection.h"
#include "store/StoreFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

// Every command that writes or deletes a company's folder, pointed at a folder it must never
// touch, reached as written or through a link: it refuses with the reason and nothing changes
// on disk or in the registry.
class TstCarpetas : public QObject {
    Q_OBJECT

    std::unique_ptr<ProgramaTemporal> programa;
    std::unique_ptr<QTemporaryDir> fuera; // outside the program folder: links, the backup, home
    QString siete;                        // the open company
    QString ocho;                         // another company of the registry
    QString inicio;                       // the user's home for these tests
    QByteArray homeAnterior;

    // What a folder holds, each file with its contents; links are listed, never followed. The
    // registry goes apart: its engine may rewrite the file while reading it.
    static QStringList instantanea(const QString &carpeta) {
        QStringList out;
        QDirIterator it(carpeta,
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            if (fi.fileName().startsWith(QLatin1String("empresas.db")))
                continue;
            QString linea = QDir(carpeta).relativeFilePath(fi.filePath());
            if (fi.isSymLink()) {
                linea += QStringLiteral(" -> ") + fi.symLinkTarget();
            } else if (fi.isFile()) {
                QFile f(fi.filePath());
                if (f.open(QIODevice::ReadOnly))
                    linea +=
                        QLatin1Char(' ') +
                        QString::fromLatin1(
                            QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
            }
            out << linea;
        }
        out.sort();
        return out;
    }
    QStringList registro() const {
        QStringList out;
        for (const Carpetas::Registrada &r : Carpetas::registradas(programa->carpeta()))
            out << QStringLiteral("%1|%2|%3").arg(r.codigo).arg(r.nombre, r.ruta);
        out.sort();
        return out;
    }
    QStringList raiz() const {
        return QDir(QStringLiteral("/"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    void registrar(int codigo, const QString &nombre, const QString &ruta) {
        auto reg = Carpetas::registro(programa->carpeta());
        ProgramaTemporal::insertar(*reg, QStringLiteral("empresas.db"),
                                   {{"Id", codigo}, {"NombreEmpresa", nombre}, {"Ruta", ruta}});
    }

    // Each command as the program runs it: its check, and only when the check lets it through,
    // the work itself. Returns what the user is told ("" when it went ahead).
    QString ejecutar(const QString &orden, const QString &carpeta) {
        const QString prog = programa->carpeta();
        const Empresas::Empresa abierta{7, QStringLiteral("SIETE"), siete};
        // The root is never written, whatever the check says.
        const bool escribir = Carpetas::resuelta(carpeta) != QLatin1String("/");
        if (orden == QStringLiteral("creación")) {
            const QString motivo =
                Empresas::motivoCreacionRechazada(carpeta, 9, siete, prog, abierta);
            if (motivo.isEmpty() && escribir)
                Empresas::crear(prog, carpeta, abierta, {{Empresas::Grupo::Clientes, {}, {}}}, {});
            return motivo;
        }
        if (orden == QStringLiteral("eliminación")) {
            const QString motivo = Empresas::motivoEliminacionRechazada(carpeta, 9, prog, abierta);
            if (motivo.isEmpty() && escribir)
                Empresas::eliminarFicheros(carpeta);
            return motivo;
        }
        if (orden == QStringLiteral("copia de seguridad")) {
            if (!CopiaSeguridad::destinoPermitido(carpeta, siete, prog))
                return QStringLiteral("No se puede realizar la copia de seguridad en la ruta "
                                      "especificada");
            if (escribir)
                CopiaSeguridad::copiarFicheros(siete, carpeta, {});
            return QString();
        }
        if (orden == QStringLiteral("restauración")) {
            const QString copia = fuera->filePath(QStringLiteral("copia"));
            const QString motivo = CopiaSeguridad::motivoRestauracionRechazada(
                carpeta, copia, 9, prog, {7, QStringLiteral("SIETE"), siete, QString()});
            if (motivo.isEmpty() && escribir)
                CopiaSeguridad::copiarFicheros(copia, carpeta, {});
            return motivo;
        }
        if (orden == QStringLiteral("importación")) {
            QString salida;
            QTextStream s(&salida);
            if (escribir || !QFileInfo(carpeta).isDir())
                ImportacionParadox::lineaDeOrdenes(
                    prog, {fuera->filePath(QStringLiteral("ANTIGUA")), carpeta}, s);
            else
                s << ImportacionParadox::motivoRechazo(
                    prog, {9, QStringLiteral("ANTIGUA"), carpeta}, abierta);
            s.flush();
            return salida.contains(QLatin1String("creada en")) ? QString() : salida.trimmed();
        }
        if (orden == QStringLiteral("copia de empresa")) {
            QString salida, errores;
            QTextStream s(&salida), e(&errores);
            // The command line refuses before it writes anything, the root included.
            const int estado = CopiaAlmacen::lineaDeOrdenes(prog, {siete, carpeta}, s, e);
            e.flush();
            return estado == 0 ? QString() : errores.trimmed();
        }
        if (orden == QStringLiteral("cambio de carpeta"))
            return Empresas::motivoRutaRechazada(carpeta, 9, prog);
        qFatal("orden desconocida");
    }

private Q_SLOTS:
    void initTestCase() { homeAnterior = qgetenv("HOME"); }
    void cleanupTestCase() { qputenv("HOME", homeAnterior); }
    void init() {
        programa = std::make_unique<ProgramaTemporal>();
        fuera = std::make_unique<QTemporaryDir>();
        StoreFiles::ensureTemplate(programa->carpeta());
        StoreFiles::ensureWorkTable(programa->carpeta());
        siete = programa->crearEmpresa(7, QStringLiteral("SIETE"));
        ocho = programa->crearEmpresa(8, QStringLiteral("OCHO"), false);
        registrar(7, QStringLiteral("SIETE"), QStringLiteral("Emp7"));
        registrar(8, QStringLiteral("OCHO"), QStringLiteral("Emp8"));
        // A home that holds a company database, as if a company had been kept there.
        inicio = fuera->filePath(QStringLiteral("casa"));
        QVERIFY(QDir().mkpath(inicio));
        Connection::createDatabase(QDir(inicio).filePath(QStringLiteral("datos.db")),
                                   Connection::companySchema());
        qputenv("HOME", QFile::encodeName(inicio));
        // A backup of company 9 and an old program's folder with nothing to bring in.
        const QString copia = fuera->filePath(QStringLiteral("copia"));
        QVERIFY(QDir().mkpath(copia));
        Connection::createDatabase(QDir(copia).filePath(CopiaSeguridad::kBase),
                                   Connection::companySchema());
        QFile log(QDir(copia).filePath(CopiaSeguridad::kLog));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("[Empresa]\nNombre=NUEVE\nID=9\n[Copia Seguridad]\nFecha=01/12/2026\n");
        log.close();
        QVERIFY(QDir().mkpath(fuera->filePath(QStringLiteral("ANTIGUA"))));
    }
    void cleanup() {
        qputenv("HOME", homeAnterior);
        fuera.reset();
        programa.reset();
    }

    void ordenes_data() {
        QTest::addColumn<QString>("orden");
        QTest::addColumn<QString>("carpeta");
        QTest::addColumn<bool>("enlace");
        QTest::addColumn<QString>("motivo");
        struct Carpeta {
            const char *nombre;
            const char *motivo; // what the refusal names
        };
        const Carpeta carpetas[] = {
            {"PROGRAMA", "carpeta del programa"},
            {"PROGRAMA/Tablas", "tablas del programa"},
            {"PROGRAMA/TEMP", "temporales del programa"},
            {"/", ""},
            {"HOME", "carpeta personal"},
            {"PROGRAMA/Emp8", "8 - OCHO"},
        };
        // What the refusal names when the command has another reason to say first.
        const auto motivoDe = [](const QString &orden, const QString &carpeta,
                                 const QString &motivo) -> QString {
            // A backup says no more than where it cannot go.
            if (orden == QStringLiteral("copia de seguridad"))
                return QStringLiteral("ruta especificada");
            // A company's new folder must first hold a company database.
            if (orden == QStringLiteral("cambio de carpeta") &&
                (carpeta == QLatin1String("PROGRAMA") ||
                 carpeta == QLatin1String("PROGRAMA/TEMP") || carpeta == QLatin1String("/")))
                return QStringLiteral("no contiene los ficheros de ninguna empresa");
            // The root holds the program folder.
            if (carpeta == QLatin1String("/"))
                return orden == QStringLiteral("eliminación")
                           ? QStringLiteral("contiene la carpeta del programa")
                           : QStringLiteral("carpeta del sistema");
            return motivo;
        };
        for (const char *orden : {"creación", "eliminación", "copia de seguridad", "restauración",
                                  "importación", "cambio de carpeta", "copia de empresa"})
            for (const Carpeta &c : carpetas)
                for (const bool enlace : {false, true})
                    QTest::addRow("%s, %s%s", orden, c.nombre, enlace ? ", por un enlace" : "")
                        << QString::fromUtf8(orden) << QString::fromLatin1(c.nombre) << enlace
                        << motivoDe(QString::fromUtf8(orden), QString::fromLatin1(c.nombre),
                                    QString::fromUtf8(c.motivo));
    }
    void ordenes() {
        QFETCH(QString, orden);
        QFETCH(QString, carpeta);
        QFETCH(bool, enlace);
        QFETCH(QString, motivo);
        carpeta.replace(QStringLiteral("PROGRAMA"), programa->carpeta());
        carpeta.replace(QStringLiteral("HOME"), inicio);
        if (enlace) {
            const QString e = fuera->filePath(QStringLiteral("enlace"));
            QVERIFY(QFile::link(carpeta, e));
            carpeta = e;
        }
        const QStringList enPrograma = instantanea(programa->carpeta());
        const QStringList enFuera = instantanea(fuera->path());
        const QStringList registrada = registro();
        const QStringList enRaiz = raiz();

        const QString dicho = ejecutar(orden, carpeta);

        QVERIFY2(!dicho.isEmpty(), "la orden no se ha negado");
        QVERIFY2(dicho.contains(motivo), qPrintable(dicho));
        QCOMPARE(instantanea(programa->carpeta()), enPrograma);
        QCOMPARE(instantanea(fuera->path()), enFuera);
        QCOMPARE(registro(), registrada);
        QCOMPARE(raiz(), enRaiz);
    }

    // A folder no rule forbids but holding a company database the registry does not know: the
    // command line still never writes over it.
    void importLeavesAnUnregisteredCompanyAlone() {
        const QString carpeta = fuera->filePath(QStringLiteral("suelta"));
        QVERIFY(QDir().mkpath(carpeta));
        const QString base = QDir(carpeta).filePath(QStringLiteral("datos.db"));
        Connection::createDatabase(base, Connection::companySchema());
        const QStringList antes = instantanea(fuera->path());
        const QStringList registrada = registro();
        const QString dicho = ejecutar(QStringLiteral("importación"), carpeta);
        QVERIFY2(dicho.contains(QStringLiteral("ya hay una empresa en esa carpeta")),
                 qPrintable(dicho));
        QCOMPARE(instantanea(fuera->path()), antes);
        QCOMPARE(registro(), registrada);
    }
};

QTEST_GUILESS_MAIN(TstCarpetas)
#include "tst_carpetas.moc"
