// The numbers users type in boxes, grids and filters and files keep as text: a text read is a
// finite number, its sign read the same way, and the configuration file's form reads back as it.

#include "Comprobar.h"

#include "store/IniFile.h"
#include "store/Numbers.h"

#include <QString>
#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo) {
    const QString texto =
        QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const std::optional<double> v = Numbers::read(texto);
    if (!v)
        return 0;
    COMPROBAR(std::isfinite(*v));
    const QString t = texto.trimmed();
    if (!t.startsWith(QLatin1Char('-')) && !t.startsWith(QLatin1Char('+'))) {
        const std::optional<double> negativo = Numbers::read(QLatin1Char('-') + t);
        COMPROBAR(negativo && *negativo == -*v);
    }
    const std::optional<double> escrito = Numbers::read(IniFile::floatText(*v));
    COMPROBAR(escrito && *escrito == *v);
    return 0;
}
