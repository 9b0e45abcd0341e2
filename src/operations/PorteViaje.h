#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

class TDatos;
class Table;

// What a haul, or a report, brings to its trip: the trip is linked to the record it comes from
// by the haul's or the report's identity.
struct DatosPorte {
    enum class Origen { Porte, Reporte };
    Origen origen = Origen::Porte;
    QVariant id;
    QString numero;
    QDate fecha;
    QString matricula;
    QString carga;
    QString descarga;

    static DatosPorte de(const Table &portes); // the haul's current values, as on screen
    static DatosPorte deReporte(const Table &reportes);
    // The trip's field that names the record: "NumeroPorte" or "NumeroReporte".
    QString campoEnlace() const;
};

// The program's one definition of a trip made from a haul or a report: the trip numbered like
// it, linked to it, with its places, plate and date and the truck's usual driver.
class PasarAViaje {
public:
    enum Resultado {
        SinNumero, // the haul has no number yet
        Enlazado,  // a trip with that number existed: only its haul link changed
        Creado,    // a new trip was stored
    };
    // A number made only of the mask's blanks and "/" counts as none.
    static bool tieneNumero(const DatosPorte &porte);
    // Throws StoreError when the trip cannot be stored; nothing is left half done.
    static Resultado ejecutar(TDatos &datos, const DatosPorte &porte);
    // The driver (NIF) of the truck with that plate, or empty.
    static QString conductorDe(TDatos &datos, const QString &matricula);
};

// A report made from a haul, and the haul marked as reported, as one change.
class AnadirReporte {
public:
    // Throws StoreError when either cannot be stored; then neither is.
    static void ejecutar(TDatos &datos, Table &portes);
};

// A report typed in the report editor, stored with its trip: linked to the trip of its number,
// or with a new trip made from it when asked, all or nothing.
class GuardarReporte {
public:
    enum Resultado {
        Guardado,      // no trip has its number and none was asked for
        ViajeEnlazado, // the trip of its number now names the report
        ViajeCreado,
        ErrorReporte, // the report could not be stored; nothing was
        ErrorViaje,   // the trip could not be stored; neither was the report
    };
    // Whether a trip has that number; whether another report than `excepto` has it.
    static bool hayViaje(TDatos &datos, const QString &numero);
    static bool numeroOcupado(TDatos &datos, const QString &numero, const QVariant &excepto);
    // Posts the report being edited in `reportes` and links or creates its trip, in one
    // transaction. On failure the report is still being edited and `error` says why.
    static Resultado ejecutar(TDatos &datos, Table &reportes, bool crearViaje,
                              QString *error = nullptr);
};

// Keeping a trip in line with the haul of its number after the haul changed.
class SincronizacionViaje {
public:
    struct Cambio {
        QString campo; // the trip's field: "Destino", "Origen" or "MatricTractor"
        QString valor; // the haul's value for it
        QString pregunta;
    };
    // The questions to ask, in order, for the trip with the haul's number. None when the haul
    // has no number or no unloading place, or no trip has its number. The questions show the
    // trip's values as they are before any change.
    static QList<Cambio> cambios(TDatos &datos, const DatosPorte &porte);
    static void aplicar(TDatos &datos, const QString &numero, const Cambio &cambio);
};
