// The log of a backup folder, read before a restore from whatever folder the user picks: any
// file gives the company it names, or none, and a moment that exists.

#include "Comprobar.h"
#include "Fichero.h"

#include "companies/CopiaSeguridad.h"

#include <QFileInfo>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo) {
    const QString fichero = ficheroConEntrada("CopiaSeguridad.log", datos, largo);
    const CopiaSeguridad::Datos d = CopiaSeguridad::leerLog(QFileInfo(fichero).absolutePath());
    COMPROBAR(d.fecha.isValid());
    COMPROBAR(d.hora.isValid());
    COMPROBAR(d.conId || d.id == 0);
    COMPROBAR(d.nombre == d.nombre.trimmed() && d.ruta == d.ruta.trimmed());
    COMPROBAR(!d.nombre.contains(QLatin1Char('\n')) && !d.ruta.contains(QLatin1Char('\n')));
    return 0;
}
