#pragma once

#include <QString>
#include <functional>

class QWidget;
class RejillaAgrupada;

// The grid's rows written out as the user sees them: its shown columns in their order, its rows
// in its order, each group heading before its rows with the group's sums. Every group counts as
// open. Writers throw StoreError with a message for the user when the file cannot be written.
namespace ExportarRejilla {

// A spreadsheet: the column titles, then the rows; numbers and dates keep their kind.
void excel(const RejillaAgrupada &rejilla, const QString &fichero);
// A web page with one table.
void html(const RejillaAgrupada &rejilla, const QString &fichero, const QString &titulo);
// <Filas><Grupo titulo=".."><Fila><Campo>valor</Campo>...</Fila></Grupo></Filas>, values as
// shown, dates as yyyy-mm-dd and numbers with a decimal point in attributes "valor".
void xml(const RejillaAgrupada &rejilla, const QString &fichero);
// Plain text: one line per row, cells separated by tabs, each line between "|".
void texto(const RejillaAgrupada &rejilla, const QString &fichero);
QString lineasTexto(const RejillaAgrupada &rejilla);
// The rows as text separated by tabs and as an HTML table, on the clipboard.
void portapapeles(const RejillaAgrupada &rejilla);

enum class Formato { Excel, Html, Xml, Texto };

// What the save dialog proposes for one kind of export.
struct Dialogo {
    QString titulo;
    QString tipos; // "Ficheros Excel (*.xlsx);;Todos los ficheros (*)"
    QString nombre;
    QString extension;
};

// The file the user chooses in the save dialog opened in the program's "Exportados" folder
// (created when missing); empty when cancelled. Tests replace it.
extern std::function<QString(QWidget *padre, const Dialogo &dialogo, const QString &propuesto)>
    elegirFichero;

// The export command: asks for the file and writes it, or says why it could not. False when
// nothing was written.
bool exportar(QWidget *padre, const RejillaAgrupada &rejilla, Formato formato,
              const Dialogo &dialogo);

} // namespace ExportarRejilla
