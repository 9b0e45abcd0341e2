// What users type in date boxes and filters, and the boxes' masks: a date read is a real date
// whose every written form reads back as the same date; any text through a mask gives a value.

#include "Comprobar.h"

#include "common/Mascaras.h"
#include "store/Dates.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *datos, size_t largo) {
    const QString texto =
        QString::fromUtf8(reinterpret_cast<const char *>(datos), qsizetype(largo));
    const QDate hoy(2026, 12, 13);

    const QDate d = Dates::parse(texto, hoy);
    if (d.isValid()) {
        COMPROBAR(Dates::parse(Dates::shortText(d), hoy) == d);
        COMPROBAR(Dates::fromIso(Dates::toIso(d)) == d);
        COMPROBAR(!Dates::isEmptyBox(Dates::boxText(d)));
    }
    if (Dates::isEmptyBox(texto))
        COMPROBAR(!d.isValid());
    const QDate iso = Dates::fromIso(texto);
    if (iso.isValid())
        COMPROBAR(Dates::fromIso(Dates::toIso(iso)) == iso);

    // The text as the date box shows it, then as the masks of the other boxes read it.
    for (const QString &m : {Mascaras::Fecha, Mascaras::Numero, Mascaras::NumeroBusqueda,
                             Mascaras::Factura, Mascaras::CodigoPostal}) {
        const QString v = Mascaras::valor(m, texto);
        COMPROBAR(v.size() <= texto.size());
        if (m == Mascaras::Fecha && !v.isEmpty())
            Dates::parse(v, hoy);
    }

    // The text taken as a mask of its own, up to the first line break, over the rest.
    const qsizetype corte = texto.indexOf(QLatin1Char('\n'));
    if (corte >= 0) {
        const QString mascara = texto.left(corte);
        const QString mostrado = texto.mid(corte + 1);
        const QString qt = Mascaras::aQt(mascara);
        COMPROBAR(qt.contains(QLatin1Char(';')));
        Mascaras::valor(mascara, mostrado);
    }
    return 0;
}
