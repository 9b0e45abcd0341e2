#pragma once

#include <QDate>
#include <QStringList>
#include <QVariant>

class TDatos;
class Table;

// What is typed in the trip step of the new-trip wizard. An empty box is a null value.
struct LlegadaViaje {
    QDate fechaLlegada;
    QVariant numDias;
    QVariant kmSalida;
    QVariant kmLlegada;
    QVariant kmTotales;
    QString remolque;
};

// One cycle of the new-trip wizard: the haul, the report made with it and the trip, each stored
// as its step ends, and everything the cycle stored taken back when it is cancelled. Every step
// that writes runs in one transaction, and so does the undo: a failure leaves nothing of it.
class NuevoViaje {
public:
    explicit NuevoViaje(TDatos &datos);

    // The marks of the cycle: what is stored, and whether a new trip is being entered.
    bool porteGrabado() const { return m_porteGrabado; }
    bool reporteGrabado() const { return m_reporteGrabado; }
    bool viajeGrabado() const { return m_viajeGrabado; }
    bool pasoViaje() const { return m_pasoViaje; }
    // A trip that had the haul's number before the cycle, now linked to it.
    bool viajeEnlazado() const { return m_enlazado; }
    QString numero() const { return m_numero; }

    // Clears the marks: the next cycle starts.
    void empezarCiclo();

    // The haul being entered in `portes`, stored as reported, not invoiced and not collected.
    // Throws StoreError (a missing required field, a number already used); the haul stays
    // being entered.
    void grabarPorte(Table &portes);

    // The report being entered in `reportes` takes the stored haul's number and plate and
    // starts as not invoiced and not collected; its date, client and places are proposed from
    // the haul.
    void prepararReporte(Table &reportes) const;

    struct Paso3 {
        enum Tipo {
            LugaresIncompletos, // the haul lacks a place: the cycle can only be cancelled
            ViajeEnlazado,      // a trip had the haul's number: it now names the haul
            ViajeNuevo,         // the trip step follows
        };
        Tipo tipo = ViajeNuevo;
        QStringList errores; // the place messages, in order
        QString conductor;   // the driver of the haul's truck, for a new trip
    };
    // Stores the report being entered (linked to the trip of its number as any stored report
    // is), checks the haul's places and links an existing trip to the haul, all in one change.
    // Throws StoreError; then nothing of it is stored and the report stays being entered.
    Paso3 grabarReporte(Table &reportes);

    // The values the trip step fills in by itself: the days from the haul's date to the
    // arrival (null without arrival), and the kilometres between the readings, never negative
    // (an empty reading counts as 0).
    QVariant dias(const QDate &llegada) const;
    static QVariant kilometros(const QVariant &salida, const QVariant &llegada);

    // The trip of the cycle stored with what the trip step holds: the first time made from the
    // haul as any trip is, then given the report and the typed values. The trailer, readings,
    // kilometres, arrival and days are required. Throws StoreError; nothing is stored then.
    void grabarViaje(const LlegadaViaje &llegada);

    // Deletes what the cycle stored (the haul, the report, the trip with its cost lines) and
    // gives a linked trip back its former links, in one change. Records already gone are
    // skipped. Throws StoreError; then nothing is undone.
    void deshacer();

private:
    TDatos &m_datos;
    bool m_porteGrabado = false;
    bool m_reporteGrabado = false;
    bool m_viajeGrabado = false;
    bool m_pasoViaje = false;
    bool m_enlazado = false;
    QVariant m_idPorte;
    QVariant m_idReporte;
    QString m_numero;
    QString m_matricula;
    QDate m_fecha;
    QString m_carga;
    QString m_descarga;
    QString m_transportista;
    // The links the existing trip had before the cycle.
    QVariant m_porteAnterior;
    QVariant m_reporteAnterior;
};
