#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

class Connection;

// The external expense load: the expenses another program keeps in an Access file (one table
// per kind) copied into the company's expenses ("Gastos.DB") and insurance ("Seguros.DB"), each
// copied source row then marked as loaded, with the date, in that file.
namespace CargaGastos {

// In the order of the pre-load summary.
enum class Clase { Varios, Telefono, Taller, SeguridadSocial, Itv, Sello, Seguros };

struct Opciones {
    QString ruta;          // the Access file
    QList<Clase> clases;   // the kinds ticked
    QDate desde, hasta;    // expense dates, both days whole
    int ejercicio = 0;     // the year the vehicle tax and insurance are spread over
    bool recargar = false; // rows already loaded are selected again and overwrite their copy
    QDate hoy = QDate::currentDate();
};

// "&Precarga": how much each ticked kind holds and how much of it the load would take, as the
// information message shows it. Writes nothing. Throws StoreError when the file cannot be read.
QString precarga(const Opciones &o);

// What a definitive load did with one kind.
struct Cuenta {
    int total = 0;        // rows selected (monthly records for vehicle tax and insurance)
    int nuevos = 0;       // inserted
    int recargados = 0;   // overwritten
    int noRecargados = 0; // duplicates left as they were
};

struct Resultado {
    QString informe; // the final report, as the information message shows it
    QList<QPair<Clase, Cuenta>> cuentas;
    QString copia; // the copy of the file taken before its first mark; empty when none
};

// What a definitive load tells as it goes; each part may be left empty.
struct Seguimiento {
    std::function<void(const QString &texto)> aviso; // a plate that is no truck of the company
    std::function<void(const QString &texto, int maximo)> fase;   // a kind begins, with its rows
    std::function<void(const QString &texto, int posicion)> paso; // one more row
};

// "&Carga definitiva". A row whose plate is no truck of the company is left alone and unmarked,
// with a warning through `s.aviso`. The company's records are written in
// one transaction; once it is stored, a copy of the file is kept beside it and the copied rows
// are marked there. Throws StoreError: before the commit nothing is written anywhere; a mark
// that fails afterwards leaves the company's records stored (a later load finds them by their
// duplicate keys) and the rows not yet marked as they were.
Resultado cargar(Connection &db, const Opciones &o, const Seguimiento &s = {});

// The file the dialog proposes: "CARGAS DE GASTOS/Gastos camiones.mdb" in the program folder.
QString rutaPredeterminada(const QString &carpetaPrograma);

} // namespace CargaGastos
