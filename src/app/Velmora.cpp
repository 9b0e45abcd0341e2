#include "app/Aplicacion.h"
#include "app/Arranque.h"
#include "common/Programa.h"
#include "companies/CopiaAlmacen.h"
#include "companies/ImportacionParadox.h"

#include <QCoreApplication>
#include <QTextStream>

// Picks the run mode from the first argument. The import and copy modes run without windows under
// a QCoreApplication, report on standard output (the copy also on standard error) and return their
// own exit code; anything else starts the windowed program.
int main(int argc, char *argv[]) {
    // Many old companies are moved at once from a script, without windows.
    if (argc > 1 && qstrcmp(argv[1], "--importar") == 0) {
        QCoreApplication app(argc, argv);
        QTextStream salida(stdout);
        // mid(2) drops the program name and the mode flag.
        return ImportacionParadox::lineaDeOrdenes(Programa::carpeta(), app.arguments().mid(2),
                                                  salida);
    }
    if (argc > 1 && qstrcmp(argv[1], "--copiar-empresa") == 0) {
        QCoreApplication app(argc, argv);
        QTextStream salida(stdout);
        QTextStream errores(stderr);
        return CopiaAlmacen::lineaDeOrdenes(Programa::carpeta(), app.arguments().mid(2), salida,
                                            errores);
    }
    Aplicacion app(argc, argv);
    Arranque arranque;
    return arranque.ejecutar(app);
}
