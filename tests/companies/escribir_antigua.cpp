// velmora_escribir_antigua [--cp 850|1252] <carpeta de empresa> <carpeta antigua>
// Writes the company of a company folder as the former program kept it: one Paradox table per
// company table under its old file name, memo fields in ".MB" files. The company is only read.

#include "EscritorParadox.h"
#include "store/Connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream err(stderr);
    int codigoPagina = 1252;
    if (args.size() >= 2 && args[0] == QStringLiteral("--cp")) {
        codigoPagina = args[1].toInt();
        args = args.mid(2);
    }
    if (args.size() != 2 || (codigoPagina != 850 && codigoPagina != 1252)) {
        err << "Uso: velmora_escribir_antigua [--cp 850|1252] <carpeta de empresa> <carpeta "
               "antigua>\n";
        return 2;
    }
    const QString base = QDir(args[0]).filePath(QString::fromLatin1(Connection::kCompanyFile));
    QString error;
    if (!escribirEmpresaAntigua(base, args[1], codigoPagina, &error)) {
        err << "No se ha podido escribir la carpeta antigua: " << error << '\n';
        return 1;
    }
    QTextStream(stdout) << "Carpeta antigua escrita en " << QDir(args[1]).absolutePath() << '\n';
    return 0;
}
